/*
 * Computes the MD5 digest of a file by feeding fixed-size chunks into one hash, either on the
 * caller's thread or on a worker thread. digestFile and DigestThread::run both open the file and
 * hand it to digestDevice. The thread passes a callback that reports progress, yields, and stops
 * the loop once interruption is requested. The thread's destructor requests interruption and then
 * waits, so a running digest ends after its current chunk.
 */
#include "updater/FileDigest.h"

#include "platform/Errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

QString FileDigest::digestDevice(QIODevice& device, qint64 length, const std::function<bool(double)>& onChunk)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray chunk;
    qint64 position = 0;
    while (!device.atEnd()) {
        chunk.resize(kChunkBytes);
        const qint64 got = device.read(chunk.data(), kChunkBytes);
        if (got < 0)
            throw IOException(QStringLiteral("Cannot read the downloaded file: ") + device.errorString());
        // A device that is not at its end but returns no bytes would otherwise spin this loop
        // forever.
        if (got == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), got));
        position += got;
        // For a length of 2,500,000, the first chunk reports 1,000,000 / 2,500,000 * 100 = 40. A
        // length of 0 or less reports 100 after every chunk.
        if (onChunk && !onChunk(length > 0 ? double(position) / double(length) * 100.0 : 100.0))
            return {};
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString FileDigest::digestFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IOException(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    return digestDevice(file, file.size());
}

DigestThread::DigestThread(QString path, QObject* parent) : QThread(parent), mPath(std::move(path)) {}

DigestThread::~DigestThread()
{
    // Without the request first, wait would block until the whole file had been read.
    requestInterruption();
    wait();
}

void DigestThread::run()
{
    QString digest;
    QString failure;
    try {
        if (!mPath.isEmpty() && QFileInfo(mPath).isFile()) {
            QFile file(mPath);
            if (!file.open(QIODevice::ReadOnly))
                throw IOException(QStringLiteral("Cannot open %1: %2").arg(mPath, file.errorString()));
            const qint64 length = file.size();
            digest = FileDigest::digestDevice(file, length, [this](double percent) {
                if (isInterruptionRequested())
                    return false;
                emit progressed(percent);
                yieldCurrentThread();
                return true;
            });
        }
    } catch (const RuntimeException& error) {
        failure = error.Message();
        // Only one of digest and failure is set when digested is sent.
        digest.clear();
    }
    // A stopped run sends nothing, so its empty result is never taken for a missing file.
    if (!isInterruptionRequested())
        emit digested(digest, failure);
}
