/*
 * Exercises the atomic file writer and reader in a temporary folder. A write replaces the whole
 * content and leaves no temporary file beside it. A write that fails part-way, or that cannot
 * reach its folder, throws IOException and leaves the earlier file as it was. Reading a file that
 * is not there also throws.
 */
#include "TestSupport.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

TEST(AtomicFile, WritesAndReplaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    writeFileAtomically(path, "first");
    EXPECT_EQ(readWholeFile(path), QByteArray("first"));
    writeFileAtomically(path, "second, longer");
    EXPECT_EQ(readWholeFile(path), QByteArray("second, longer"));
    // Counting the folder's files catches any temporary file the replace step left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file is left behind";
}

TEST(AtomicFile, FailedWriteLeavesTheOldFileIntact)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    writeFileAtomically(path, "precious");

    // A file-size limit makes the write itself fail half-way, for root as for anyone.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going over the size limit makes the write fail with an error instead
    // of ending the test process.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered, so the saved value can be restored later without privilege.
    // 4096 bytes is far below the 1 MiB written next.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QByteArray big(1 << 20, 'x');
    const bool threw = [&] {
        try {
            writeFileAtomically(path, big);
            return false;
        } catch (const IOException&) {
            return true;
        }
    }();
    // tryWriteFileAtomically reports the same failure by returning false instead of throwing.
    const bool tried = tryWriteFileAtomically(path, big);
    // Limit and handler are restored before the checks, so the reads below and later tests run
    // without the 4096-byte cap.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(threw);
    EXPECT_FALSE(tried);
    EXPECT_EQ(readWholeFile(path), QByteArray("precious"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "the partial file is removed";
}

TEST(AtomicFile, FailedWriteIntoMissingFolderLeavesNothing)
{
    QTemporaryDir dir;
    // The parent is a file, so no writer can create anything below it, even as root.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    writeFileAtomically(blocker, "x");
    // No folder can be created below a regular file, so this write fails whatever the user's
    // rights.
    EXPECT_THROW(writeFileAtomically(blocker + QStringLiteral("/doc.json"), "data"), IOException);
    EXPECT_EQ(readWholeFile(blocker), QByteArray("x"));
}

TEST(AtomicFile, ReadingAMissingFileThrows)
{
    QTemporaryDir dir;
    EXPECT_THROW(readWholeFile(dir.filePath(QStringLiteral("absent"))), IOException);
}
