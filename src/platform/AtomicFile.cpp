#include "platform/AtomicFile.h"

#include "platform/Errors.h"

#include <QFile>
#include <QSaveFile>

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
