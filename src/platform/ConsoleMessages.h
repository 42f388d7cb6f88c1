#pragma once
// What reaches standard error: the program writes warnings there and nothing else. Libraries it
// loads write more, and this keeps exactly that off:
// - informational lines: the web engine's start-up report (category "qt.webenginecontext": its
//   graphics set-up and switches) and its uncategorised notes ("Sandboxing disabled by user.");
//   they stay off unless the user's rules turn them on (QT_LOGGING_RULES="qt.webenginecontext.info=true"
//   or "default.info=true", or the same in QT_LOGGING_CONF or QtProject/qtlogging.ini), since the
//   user's rules come after these defaults;
// - on the headless "offscreen" platform, Qt's notices that the platform ignores a request meant
//   for a window manager ("This plugin does not support raise()") and the web engine's notice that
//   it has no graphics backend there: with no screen they tell nobody anything.
// Every other message, warnings first of all, passes on to the handler that was installed before.

#include <QString>
#include <QtGlobal>

namespace ConsoleMessages {
// The logging rules in force unless the user's own rules say otherwise.
inline const QString kQuietRules = QStringLiteral("qt.webenginecontext.info=false\ndefault.info=false");

// Installs the rules (kQuietRules, then the user's QtProject/qtlogging.ini) and the message
// filter. Call once, after the application object exists (the filter asks it for the platform's
// name).
void install();

// True when the message is one of the headless platform's notices that install() drops.
bool isHeadlessNotice(QtMsgType type, const char* category, const QString& message, const QString& platformName);
} // namespace ConsoleMessages
