/*
 * Gives a page file a private home. PrivatePageFolder owns a new temporary folder that only its
 * owner may use. writeNewPrivateFile creates a new owner-only file and writes the data in one or
 * more pieces. waitForFile polls until the file can be seen. A caller makes the folder, checks
 * isValid, writes into path() and then waits for the file; the folder and everything in it go when
 * the PrivatePageFolder is destroyed.
 */
#include "web/PageFile.h"

#include "platform/Errors.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

PrivatePageFolder::PrivatePageFolder(const QString& parent)
{
    // Only an absolute parent: a relative one would put the page into whatever the current folder is.
    if (parent.isEmpty() || QDir::isRelativePath(parent))
        return;
    // QTemporaryDir replaces the trailing Xs with random characters, so each control gets a folder
    // name of its own.
    mFolder = std::make_unique<QTemporaryDir>(QDir(parent).filePath(QStringLiteral("VelvaneWebUIControl-XXXXXX")));
    // The folder comes from mkdtemp, so it is new and private already; say so explicitly anyway.
    if (mFolder->isValid())
        QFile::setPermissions(mFolder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

PrivatePageFolder::~PrivatePageFolder() = default;

bool PrivatePageFolder::isValid() const
{
    return mFolder && mFolder->isValid();
}

QString PrivatePageFolder::path() const
{
    return isValid() ? mFolder->path() : QString();
}

void writeNewPrivateFile(const QString& path, const QByteArray& data)
{
    writeNewPrivateFile(path, QList<QByteArrayView>{data});
}

void writeNewPrivateFile(const QString& path, const QList<QByteArrayView>& pieces)
{
    QFile file(path);
    // NewOnly makes the open fail rather than reuse a file that is already there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw IOException(QStringLiteral("Cannot create the page file %1: %2").arg(path, file.errorString()),
                          static_cast<int>(file.error()));
    bool written = true;
    for (const QByteArrayView piece : pieces) {
        // Empty pieces are skipped, so an empty piece costs no write call and cannot count as a
        // failed write.
        if (!piece.isEmpty() && file.write(piece.data(), piece.size()) != piece.size()) {
            written = false;
            break;
        }
    }
    if (!written || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        // A partly written file is removed, so no truncated page is left behind.
        file.remove();
        throw IOException(QStringLiteral("Cannot write the page file %1: %2").arg(path, reason));
    }
    file.close();
}

bool waitForFile(const QString& path, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}
