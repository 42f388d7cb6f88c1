#pragma once
// The MD5 digest of a downloaded update, read in chunks of kChunkBytes so memory use does not
// grow with the file: synchronously with digestFile, or on DigestThread, which reports its
// progress and its result through queued signals and never touches a widget.

#include <QString>
#include <QThread>
#include <functional>

class QIODevice;

namespace FileDigest {
constexpr qint64 kChunkBytes = 1'000'000;

// The lowercase hexadecimal MD5 digest of device's bytes from its position to its end, read
// chunk by chunk; after each chunk onChunk gets the share read so far (0 to 100) of length and
// may return false to stop, which gives an empty result. Throws IOException on a read failure.
QString digestDevice(QIODevice& device, qint64 length, const std::function<bool(double)>& onChunk = {});
// The digest of the file at path; empty when path is empty or names no file. Throws IOException
// when the file exists but cannot be read.
QString digestFile(const QString& path);
} // namespace FileDigest

class DigestThread : public QThread {
    Q_OBJECT
public:
    explicit DigestThread(QString path, QObject* parent = nullptr);
    // Asks a running digest to stop and waits for it (at most one chunk).
    ~DigestThread() override;

signals:
    // After each chunk: the share of the file read so far, 0 to 100.
    void progressed(double percent);
    // Once, at the end: the digest (empty when the file was missing) or, when the file could not
    // be read, an empty digest and the failure. Not sent when the digest was stopped.
    void digested(const QString& digest, const QString& failure);

protected:
    void run() override;

private:
    QString mPath;
};
