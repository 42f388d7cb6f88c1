/*
 * Implements FolderItem over one absolute, cleaned path string, where an empty string is the null
 * item. Queries ask QFileInfo afresh on each call, so results follow the disk rather than a
 * snapshot. Parent and Child build new items from path text. CreateFolder, CopyTo and Remove
 * report failure by throwing IOException with number 1, and CopyTo passes the recursive work to
 * copyFileOrFolder.
 */
#include "platform/FolderItem.h"

#include "platform/Errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

FolderItem::FolderItem(const QString& path, PathMode mode, bool /*followAliases*/)
{
    QString local = path;
    // A URL that does not parse, or that is not a file URL, leaves mPath empty and so gives a null
    // item.
    if (mode == PathMode::URL) {
        const QUrl url(path);
        if (!url.isValid() || !url.isLocalFile())
            return;
        local = url.toLocalFile();
    }
    if (local.isEmpty())
        return;
    // cleanPath folds "." and ".." without touching the disk: "a/../b", run from /home, becomes
    // "/home/b".
    mPath = QDir::cleanPath(QFileInfo(local).absoluteFilePath());
}

FolderItem::~FolderItem() = default;

QString FolderItem::URLPath() const
{
    if (IsNull())
        return {};
    QString url = QUrl::fromLocalFile(mPath).toString(QUrl::FullyEncoded);
    if (IsFolder() && !url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

QString FolderItem::CanonicalPath() const
{
    if (IsNull())
        return {};
    const QString canonical = QFileInfo(mPath).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; mPath, already absolute and
    // cleaned, serves instead.
    return canonical.isEmpty() ? mPath : canonical;
}

QString FolderItem::Name() const
{
    return QFileInfo(mPath).fileName();
}

QString FolderItem::DisplayNameWithoutExtension() const
{
    // completeBaseName drops only the last suffix ("a.tar.gz" gives "a.tar"). It is empty for a
    // name such as ".bashrc", which then keeps its full name.
    return QFileInfo(mPath).completeBaseName().isEmpty() ? Name() : QFileInfo(mPath).completeBaseName();
}

bool FolderItem::Exists() const
{
    return !IsNull() && QFileInfo::exists(mPath);
}

bool FolderItem::IsFolder() const
{
    return !IsNull() && QFileInfo(mPath).isDir();
}

bool FolderItem::IsReadable() const
{
    return !IsNull() && QFileInfo(mPath).isReadable();
}

bool FolderItem::IsWriteable() const
{
    return !IsNull() && QFileInfo(mPath).isWritable();
}

bool FolderItem::IsExecutable() const
{
    const QFileInfo info(mPath);
    return !IsNull() && info.isFile() && info.isExecutable();
}

qint64 FolderItem::Length() const
{
    return IsNull() ? 0 : QFileInfo(mPath).size();
}

FolderItem FolderItem::Parent() const
{
    if (IsNull() || mPath == QLatin1String("/"))
        return {};
    return FolderItem(QFileInfo(mPath).absolutePath(), PathMode::Native);
}

FolderItem FolderItem::Child(const QString& name) const
{
    if (IsNull())
        return {};
    // name is appended as it stands and the constructor cleans the result, so a name of ".." gives
    // the parent.
    return FolderItem(mPath + QLatin1Char('/') + name, PathMode::Native);
}

QList<FolderItem> FolderItem::Children() const
{
    QList<FolderItem> result;
    if (!IsFolder())
        return result;
    const QStringList names =
        QDir(mPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        result.append(Child(name));
    return result;
}

void FolderItem::CreateFolder() const
{
    if (IsNull() || !QDir().mkpath(mPath))
        throw IOException(QStringLiteral("Unable to create the folder \"%1\".").arg(mPath), 1);
}

void copyFileOrFolder(const QString& source, const QString& target)
{
    const QFileInfo info(source);
    // A symbolic link to a folder is not followed: it is recreated as a link instead of being
    // copied with its contents.
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir().mkpath(target))
            throw IOException(QStringLiteral("Unable to create the folder \"%1\".").arg(target), 1);
        const QStringList names =
            QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names)
            copyFileOrFolder(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name);
        return;
    }
    if (info.isSymLink()) {
        if (!QFile::link(info.symLinkTarget(), target))
            throw IOException(QStringLiteral("Unable to copy \"%1\".").arg(source), 1);
        return;
    }
    if (!QFile::copy(source, target))
        throw IOException(QStringLiteral("Unable to copy \"%1\" to \"%2\".").arg(source, target), 1);
}

void FolderItem::CopyTo(const FolderItem& destination) const
{
    if (!Exists() || destination.IsNull())
        throw IOException(QStringLiteral("Unable to copy \"%1\".").arg(mPath), 1);
    QString target = destination.NativePath();
    if (destination.IsFolder())
        target = destination.Child(Name()).NativePath();
    // An existing target is refused before anything is copied, so nothing is overwritten.
    if (QFileInfo::exists(target))
        throw IOException(QStringLiteral("Unable to copy \"%1\": \"%2\" exists.").arg(mPath, target), 1);
    copyFileOrFolder(mPath, target);
}

void FolderItem::Remove() const
{
    const QFileInfo info(mPath);
    // A dangling symbolic link reports exists() false but can still be removed, so isSymLink is
    // tested as well.
    if (IsNull() || (!info.exists() && !info.isSymLink()))
        throw IOException(QStringLiteral("Unable to delete \"%1\": it does not exist.").arg(mPath), 1);
    // A link to a folder is removed as a link, not through removeRecursively, so the folder it
    // points to stays.
    const bool removed = (info.isDir() && !info.isSymLink()) ? QDir(mPath).removeRecursively() : QFile::remove(mPath);
    if (!removed)
        throw IOException(QStringLiteral("Unable to delete \"%1\".").arg(mPath), 1);
}
