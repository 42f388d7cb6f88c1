/*
 * Serves the shared version record, its dotted text and the build instant from a fixed second
 * count.
 */
#include "app/AppInfo.h"

namespace {
// Fixed when the program is built: 2026-02-18 14:59:51 UTC.
constexpr qint64 kBuildSecondsSinceEpoch = 1771426791;
} // namespace

QString AppVersion::versionText() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision);
}

const AppVersion& applicationVersion()
{
    // Built from the struct's defaults on the first call.
    static const AppVersion version;
    return version;
}

QDateTime BuildDateTime()
{
    return QDateTime::fromSecsSinceEpoch(kBuildSecondsSinceEpoch, Qt::LocalTime);
}
