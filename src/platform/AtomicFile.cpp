#include "platform/AtomicFile.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void writeFileAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disk, a file size limit) shows in write()'s count;
    // a buffered write is flushed by commit(), which does not notice it and keeps a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw IOException(QStringLiteral("Unable to write \"%1\": %2").arg(path, file.errorString()), 2);
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw IOException(QStringLiteral("Unable to write \"%1\": %2").arg(path, reason), 2);
    }
    if (!file.commit())
        throw IOException(QStringLiteral("Unable to write \"%1\": %2").arg(path, file.errorString()), 2);
}

bool tryWriteFileAtomically(const QString& path, const QByteArray& data) noexcept
{
    try {
        writeFileAtomically(path, data);
        return true;
    } catch (...) {
        return false;
    }
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IOException(QStringLiteral("Unable to read \"%1\": %2").arg(path, file.errorString()), 3);
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw IOException(QStringLiteral("Unable to read \"%1\": %2").arg(path, file.errorString()), 3);
    return data;
}

QByteArray readRegularFile(const QString& path, qint64 maxBytes)
{
    const auto failure = [&path](const QString& reason) {
        return IOException(QStringLiteral("Unable to read \"%1\": %2").arg(path, reason), 3);
    };
    // Opened without waiting, so that a pipe without a writer cannot hold us here; what it is
    // is then asked of the open file itself, so it cannot be swapped between the two.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw failure(QString::fromLocal8Bit(std::strerror(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw failure(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        throw failure(QStringLiteral("it is not a regular file."));
    if (info.st_size > maxBytes)
        throw failure(QStringLiteral("it is larger than %1 bytes.").arg(maxBytes));

    // The file may still grow while it is read: one byte past the bound tells.
    QByteArray data;
    data.resize(qsizetype(info.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (filled > maxBytes)
                throw failure(QStringLiteral("it is larger than %1 bytes.").arg(maxBytes));
            data.resize(std::min<qsizetype>(data.size() * 2, qsizetype(maxBytes) + 1));
        }
        const ssize_t got = ::read(fd, data.data() + filled, size_t(data.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw failure(QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        throw failure(QStringLiteral("it is larger than %1 bytes.").arg(maxBytes));
    data.resize(filled);
    return data;
}

bool createFileAtomically(const QString& path, const QByteArray& data)
{
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        return false;
    QTemporaryFile temporary(target.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    const auto fail = [&](const QString& reason) {
        return IOException(QStringLiteral("Unable to write \"%1\": %2").arg(path, reason), 2);
    };
    if (!temporary.open())
        throw fail(temporary.errorString());
    if (temporary.write(data) != data.size() || !temporary.flush())
        throw fail(temporary.errorString());
    if (::fsync(temporary.handle()) != 0)
        throw fail(QString::fromLocal8Bit(std::strerror(errno)));
    // link() gives the finished file its name only while the name is free: it never replaces.
    if (::link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        if (errno == EEXIST)
            return false;
        throw fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return true;
}
