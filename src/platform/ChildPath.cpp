/*
 * Joins folder and name as plain text.
 */
#include "platform/ChildPath.h"

#include <QDir>

QString childPath(const QString& folder, const QString& name)
{
    QString path = QDir::cleanPath(folder.isEmpty() ? QStringLiteral(".") : folder);
    // The root "/" already ends in a slash.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + name;
}
