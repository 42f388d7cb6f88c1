/*
 * Checks that FileDigest gives the lowercase hex MD5 of a file or device, the same as
 * QCryptographicHash over the same bytes, for sizes around the chunk boundary. digestDevice reads
 * in chunks and calls a callback with the percent done after each one. A false return from the
 * callback stops the read and yields an empty string. DigestThread digests a file and emits
 * progressed once per chunk, then digested with the digest and a failure text.
 */
#include "TestSupport.h"
#include "updater/FileDigest.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The bytes vary with position, so a chunk that is skipped, repeated or read out of order changes
// the digest. Every byte is written, so the Uninitialized allocation is never read.
QByteArray pattern(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 7919) >> 3);
    return data;
}
} // namespace

TEST(FileDigest, DigestOfFilesOfEverySize)
{
    QTemporaryDir dir;
    // Zero, one, exactly one chunk and one byte past it cover the empty read, a short last chunk
    // and the exact boundary.
    for (qint64 size : {qint64(0), qint64(1), FileDigest::kChunkBytes, FileDigest::kChunkBytes + 1, qint64(2'500'000)}) {
        SCOPED_TRACE(size);
        const QByteArray data = pattern(size);
        const QString path = dir.filePath(QStringLiteral("f%1").arg(size));
        writeTextFile(path, data);
        EXPECT_EQ(FileDigest::digestFile(path),
                  QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
    }
    // The empty file is also compared with a fixed literal, so this check does not rest only on
    // QCryptographicHash agreeing with digestFile.
    EXPECT_EQ(FileDigest::digestFile(dir.filePath(QStringLiteral("f0"))), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    // An empty path and a missing file both give an empty string instead of throwing.
    EXPECT_EQ(FileDigest::digestFile(QString()), QString());
    EXPECT_EQ(FileDigest::digestFile(dir.filePath(QStringLiteral("missing"))), QString());
}

TEST(FileDigest, ProgressAfterEachChunkAndStop)
{
    QByteArray data = pattern(2'500'000);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QList<double> shares;
    FileDigest::digestDevice(buffer, data.size(), [&](double share) {
        shares.append(share);
        return true;
    });
    // The callback gets a percent after each chunk: 1,000,000 of 2,500,000 bytes is 40, two chunks
    // make 80, and the short last chunk brings it to 100.
    EXPECT_EQ(shares, (QList<double>{40.0, 80.0, 100.0}));

    // The first pass left the buffer at its end, so without rewinding the second pass would hash
    // nothing.
    buffer.seek(0);
    int chunks = 0;
    // The callback returns true on its first call and false on its second, so reading stops after
    // two chunks and the result is empty.
    EXPECT_EQ(FileDigest::digestDevice(buffer, data.size(), [&](double) { return ++chunks < 2; }), QString());
    EXPECT_EQ(chunks, 2);
}

TEST(FileDigest, ThreadReportsProgressThenTheDigest)
{
    QTemporaryDir dir;
    struct Case {
        qint64 size;
        QList<double> progress;
    };
    for (const Case& c : {Case{2'000'000, {50.0, 100.0}}, Case{0, {}}}) {
        SCOPED_TRACE(c.size);
        const QByteArray data = pattern(c.size);
        const QString path = dir.filePath(QStringLiteral("update.bin"));
        writeTextFile(path, data);
        DigestThread thread(path);
        // Received on this thread (the thread object lives here), not on the digest's own.
        QList<double> progress;
        QStringList results;
        QObject::connect(&thread, &DigestThread::progressed, &thread, [&](double percent) { progress.append(percent); });
        QObject::connect(&thread, &DigestThread::digested, &thread, [&](const QString& digest, const QString& failure) {
            results << digest << failure;
        });
        thread.start();
        ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }));
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(results, (QStringList{QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()), QString()}));
    }
    DigestThread missing(dir.filePath(QStringLiteral("gone.bin")));
    QStringList results;
    QObject::connect(&missing, &DigestThread::digested, &missing, [&](const QString& digest, const QString& failure) {
        results << digest << failure;
    });
    missing.start();
    ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }));
    // A missing file gives an empty digest and an empty failure text alike.
    EXPECT_EQ(results, (QStringList{QString(), QString()}));
}
