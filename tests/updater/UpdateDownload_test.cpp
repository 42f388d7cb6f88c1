/*
 * Tests how a download's file name is taken from its URL and how the file is created in the
 * download folder. fileNameFor keeps the decoded last path segment and ignores the query and
 * fragment. It returns empty for anything that isn't a plain file name. createFresh opens a new
 * empty file, adding " (n)" before the extension until the name is free, and throws IOException
 * when the folder is missing.
 */
#include "TestSupport.h"
#include "platform/ChildPath.h"
#include "platform/Errors.h"
#include "updater/UpdateDownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(UpdateDownload, FileNameIsTheLastPathSegment)
{
    struct Case {
        const char* url;
        const char* expected; // empty: refused
    };
    // Dot segments, names that decode to a slash, backslash or line break, and URLs with no last
    // segment are all refused.
    const Case cases[] = {
        {"https://h/updates/Setup-2.0.dmg", "Setup-2.0.dmg"},
        {"https://h/updates/Setup-2.0.dmg?token=abc&x=/y", "Setup-2.0.dmg"},
        {"https://h/updates/Setup-2.0.dmg#part", "Setup-2.0.dmg"},
        {"https://h/updates/Quill%20Stack.tar.gz", "Quill Stack.tar.gz"},
        {"https://h/updates/", ""},
        {"https://h", ""},
        {"https://h/updates/.", ""},
        {"https://h/updates/..", ""},
        {"https://h/updates/..%2F..%2Fevil", ""},
        {"https://h/updates/a%5Cb", ""},
        {"https://h/updates/line%0Abreak", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(UpdateDownload::fileNameFor(QUrl(QString::fromLatin1(c.url))), QString::fromUtf8(c.expected));
    }
}

TEST(UpdateDownload, NewFileNeverReplacesOrFollowsWhatIsThere)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QDir dir(folder.path());
    writeTextFile(dir.filePath(QStringLiteral("Setup-2.0.dmg")), "older download");
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("victim"));
    writeTextFile(target, "keep me");
    // "(2)" is a symlink to a file outside the folder and "(3)" is a dangling symlink. Both count
    // as taken, so Setup-2.0.dmg moves on to "(4)".
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("Setup-2.0 (2).dmg"))));
    ASSERT_TRUE(QFile::link(QDir(elsewhere.path()).filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("Setup-2.0 (3).dmg"))));
    ASSERT_TRUE(dir.mkdir(QStringLiteral("README")));
    writeTextFile(dir.filePath(QStringLiteral("Quill.tar.gz")), "older archive");

    struct Case {
        const char* name;
        const char* created;
    };
    // A folder blocks its name just as a file does. The counter goes before the whole .tar.gz. The
    // second :Setup.dmg gets "(2)" because the first call created the file.
    for (const Case& c : {Case{"Setup-2.0.dmg", "Setup-2.0 (4).dmg"}, Case{"README", "README (2)"},
                              Case{"Quill.tar.gz", "Quill (2).tar.gz"}, Case{"fresh.bin", "fresh.bin"},
                              Case{":Setup.dmg", ":Setup.dmg"}, Case{":Setup.dmg", ":Setup (2).dmg"}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QFile> file = UpdateDownload::createFresh(folder.path(), QString::fromLatin1(c.name));
        ASSERT_TRUE(file && file->isOpen());
        // A name beginning with ":" is an ordinary name in the folder, not a resource path.
        EXPECT_EQ(file->fileName(), childPath(folder.path(), QString::fromLatin1(c.created)));
        EXPECT_TRUE(QFileInfo::exists(file->fileName()));
        EXPECT_EQ(file->size(), 0);
        file->write("new");
    }
    // After "new" was written to each created file, the older file and the symlink's target are
    // unchanged, and the dangling link's target was never created.
    EXPECT_EQ(readTextFile(dir.filePath(QStringLiteral("Setup-2.0.dmg"))), QByteArray("older download"));
    EXPECT_EQ(readTextFile(target), QByteArray("keep me"));
    EXPECT_FALSE(QFile::exists(QDir(elsewhere.path()).filePath(QStringLiteral("missing"))));

    EXPECT_THROW(UpdateDownload::createFresh(dir.filePath(QStringLiteral("no/such/folder")), QStringLiteral("x")), IOException);
}
