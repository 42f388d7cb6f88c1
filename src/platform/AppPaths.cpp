/*
 * Names the user's special folders: each is Qt's writable standard location, or a folder under
 * home when Qt reports none.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
// An empty answer from Qt selects the fallback, which is returned uncleaned.
QString writable(QStandardPaths::StandardLocation location, const QString& fallback)
{
    const QString path = QStandardPaths::writableLocation(location);
    return path.isEmpty() ? fallback : QDir::cleanPath(path);
}
} // namespace

namespace AppPaths {
QString applicationData() { return writable(QStandardPaths::GenericDataLocation, QDir::homePath() + QStringLiteral("/.local/share")); }
QString caches() { return writable(QStandardPaths::GenericCacheLocation, QDir::homePath() + QStringLiteral("/.cache")); }
QString downloads() { return writable(QStandardPaths::DownloadLocation, QDir::homePath()); }
QString temporary() { return writable(QStandardPaths::TempLocation, QDir::tempPath()); }
QString home() { return QDir::homePath(); }
} // namespace AppPaths
