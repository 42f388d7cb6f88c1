#include "platform/ConsoleMessages.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <cstring>

namespace {
const QString kHeadlessPlatform = QStringLiteral("offscreen");
// QPlatformWindow's default for every window-manager request that a platform leaves out.
const QString kUnsupportedPrefix = QStringLiteral("This plugin does not support ");
// The web engine on a platform without OpenGL; it draws in software there.
const QString kNoGraphicsBackend = QStringLiteral("No suitable graphics backend found");

QtMessageHandler gPrevious = nullptr;
QString gPlatformName;

void filterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (ConsoleMessages::isHeadlessNotice(type, context.category, message, gPlatformName))
        return;
    if (gPrevious)
        gPrevious(type, context, message);
}
} // namespace

namespace ConsoleMessages {
void install()
{
    QLoggingCategory::setFilterRules(kQuietRules);
    gPlatformName = QGuiApplication::platformName();
    if (gPlatformName == kHeadlessPlatform && !gPrevious)
        gPrevious = qInstallMessageHandler(filterMessage);
}

bool isHeadlessNotice(QtMsgType type, const char* category, const QString& message, const QString& platformName)
{
    if (type != QtWarningMsg || platformName != kHeadlessPlatform)
        return false;
    // Both come through Qt's default category; a categorised message is somebody's real warning.
    if (category && std::strcmp(category, "default") != 0)
        return false;
    const QString text = message.trimmed();
    return text.startsWith(kUnsupportedPrefix) || text == kNoGraphicsBackend;
}
} // namespace ConsoleMessages
