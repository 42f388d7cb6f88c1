#include "core/CoreLogging.h"

// Debug lines are off by default; info and above show.
Q_LOGGING_CATEGORY(lcBuild, "quillstack.build", QtInfoMsg)
Q_LOGGING_CATEGORY(lcIDE, "quillstack.ide", QtInfoMsg)
