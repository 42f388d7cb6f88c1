#pragma once
// The application's identity: its identifier, version data and build date.

#include <QDateTime>
#include <QString>

// The reverse-DNS identifier: the name of the application's data folder, of the single-instance
// lock and of the application's entry in the update feed.
inline const QString kApplicationIdentifier = QStringLiteral("com.vovura.quillstack");

struct AppVersion {
    int major = 1;
    int minor = 0;
    int revision = 0;
    int nonReleaseBuild = 55;
    int stageCode = 0;
    QString shortVersion = QStringLiteral("1.0");
    QString copyright = QStringLiteral("Copyright © 2026 Vovura");

    // "1.0.0", the three numbers joined by dots.
    QString versionText() const;
};

// The version data the application is given at start-up.
const AppVersion& applicationVersion();

// The instant the program was built, in the local time zone; a new value on every call.
QDateTime BuildDateTime();
