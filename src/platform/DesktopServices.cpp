/*
 * QtDesktopServices hands each request to QDesktopServices, turning local paths into file URLs.
 * FakeDesktopServices only appends a Request of the matching Kind and returns its configured
 * result.
 */
#include "platform/DesktopServices.h"

#include <QDesktopServices>
#include <QFileInfo>

DesktopServices::~DesktopServices() = default;

bool QtDesktopServices::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool QtDesktopServices::openFile(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtDesktopServices::revealFolder(const QString& path)
{
    const QFileInfo info(path);
    // A folder is opened itself; for a file, the folder that holds it is opened instead.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
}

bool FakeDesktopServices::openUrl(const QUrl& url)
{
    requests.append({Kind::Url, url.toString()});
    return result;
}

bool FakeDesktopServices::openFile(const QString& path)
{
    requests.append({Kind::File, path});
    return result;
}

bool FakeDesktopServices::revealFolder(const QString& path)
{
    requests.append({Kind::Folder, path});
    return result;
}
