#pragma once
// The diagnostic categories of the build core. Their debug lines (the markers of a build's course,
// every read from the IDE, replies nobody asked for) are off unless turned on, for example with
// QT_LOGGING_RULES="quillstack.*.debug=true"; warnings always show.

#include <QLoggingCategory>

// The build: steps, their runs, the build processor and the final phase.
Q_DECLARE_LOGGING_CATEGORY(lcBuild)
// The link to the IDE: launching instances, the IPC socket and its packets.
Q_DECLARE_LOGGING_CATEGORY(lcIDE)
