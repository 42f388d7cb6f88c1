#include "platform/ConsoleMessages.h"

#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <cstring>

namespace {
const QString kHeadlessPlatform = QStringLiteral("offscreen");
// QPlatformWindow's default for every window-manager request that a platform leaves out.
const QString kUnsupportedPrefix = QStringLiteral("This plugin does not support ");
// The web engine on a platform without OpenGL; it draws in software there.
const QString kNoGraphicsBackend = QStringLiteral("No suitable graphics backend found");
// The user's own logging configuration, in the place Qt reads it from.
const QString kUserLoggingConfig = QStringLiteral("QtProject/qtlogging.ini");

QtMessageHandler gPrevious = nullptr;
QString gPlatformName;

void filterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (ConsoleMessages::isHeadlessNotice(type, context.category, message, gPlatformName))
        return;
    if (gPrevious)
        gPrevious(type, context, message);
}

// The quiet defaults, then the user's configuration file: Qt ranks a program's rules above that
// file, so it is repeated after them to keep the user's word last (the environment's rules still
// come after both).
QString filterRules()
{
    QString rules = ConsoleMessages::kQuietRules;
    const QString userFile = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, kUserLoggingConfig);
    QFile file(userFile);
    if (!userFile.isEmpty() && file.open(QIODevice::ReadOnly | QIODevice::Text))
        rules += QLatin1Char('\n') + QString::fromUtf8(file.readAll());
    return rules;
}
} // namespace

namespace ConsoleMessages {
void install()
{
    QLoggingCategory::setFilterRules(filterRules());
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
