// The page file's folder and its writing: private, fresh, exclusive, bounded.

#include "TestSupport.h"
#include "platform/Errors.h"
#include "web/PageFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The permission bits of the file or folder at path.
int posixMode(const QString& path)
{
    struct stat info {};
    // Masking with 07777 keeps the permission bits together with setuid, setgid and sticky, and
    // drops the file type; a failed stat gives -1, which matches no mode checked below.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Two folders made in the same parent get distinct names, each sits directly in that parent with
// mode 0700 and starts empty, and leaving the block destroys first, which must remove it even with
// a file inside.
TEST(PageFileTest, FolderIsNewPrivateAndRemovedWithItsContent)
{
    QTemporaryDir parent;
    QString path;
    {
        PrivatePageFolder first(parent.path());
        PrivatePageFolder second(parent.path());
        ASSERT_TRUE(first.isValid());
        path = first.path();
        EXPECT_NE(path, second.path());
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(parent.path()).absoluteFilePath());
        EXPECT_EQ(posixMode(path), 0700);
        EXPECT_TRUE(QDir(path).isEmpty());
        writeNewPrivateFile(QDir(path).filePath("page.html"), "<html></html>");
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(PageFileTest, FolderInAMissingOrRelativePlaceIsInvalid)
{
    // A missing parent, an empty string and a relative path must each give an invalid folder whose
    // path is empty.
    for (const QString& parent : {QStringLiteral("/nonexistent-quillstack-folder/sub"), QString(), QStringLiteral("relative")}) {
        PrivatePageFolder folder(parent);
        EXPECT_FALSE(folder.isValid()) << parent.toStdString();
        EXPECT_TRUE(folder.path().isEmpty());
    }
}

TEST(PageFileTest, NewFileIsOwnerOnlyAndHoldsTheData)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("page.html");
    writeNewPrivateFile(path, "content \xC3\xA9");
    EXPECT_EQ(readTextFile(path), QByteArray("content \xC3\xA9"));
    // The new file must be readable and writable by its owner alone.
    EXPECT_EQ(posixMode(path), 0600);

    // Given in pieces (empty ones among them), the file holds them one after the other.
    const QString piecewise = folder.filePath("pieces.html");
    // A 3 MiB piece between small ones checks that a large piece is written whole, and the default
    // QByteArrayView is empty and must add no bytes.
    const QByteArray large(3 * 1024 * 1024, 'x');
    writeNewPrivateFile(piecewise, QList<QByteArrayView>{"<head>", QByteArrayView(), large, "\xC3\xA9</body>"});
    EXPECT_EQ(readTextFile(piecewise), "<head>" + large + "\xC3\xA9</body>");
    EXPECT_EQ(posixMode(piecewise), 0600);
}

TEST(PageFileTest, AFileAlreadyInPlaceIsNeitherOverwrittenNorTaken)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("page.html");
    writeTextFile(path, "planted");
    // An existing file makes the write throw IOException instead of truncating the file, and its
    // planted content stays as it was.
    EXPECT_THROW(writeNewPrivateFile(path, "ours"), IOException);
    EXPECT_EQ(readTextFile(path), QByteArray("planted"));

    // A symbolic link in place is refused as well, and its target stays untouched.
    const QString target = folder.filePath("target.txt");
    writeTextFile(target, "target");
    const QString link = folder.filePath("link.html");
    ASSERT_TRUE(QFile::link(target, link));
    // The link resolves to an existing file, yet writing through it must still throw and leave the
    // target's content unchanged.
    EXPECT_THROW(writeNewPrivateFile(link, "ours"), IOException);
    EXPECT_EQ(readTextFile(target), QByteArray("target"));
}

TEST(PageFileTest, WaitingForAFileIsBounded)
{
    QTemporaryDir folder;
    const QString present = folder.filePath("present");
    writeTextFile(present, "x");
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(waitForFile(present, 1000));
    // A file already present must be reported at once, well inside the 1000 ms limit.
    EXPECT_LT(elapsed.elapsed(), 100);

    elapsed.restart();
    EXPECT_FALSE(waitForFile(folder.filePath("absent"), 150));
    // For an absent file the whole 150 ms must pass before false comes back, but the wait must not
    // run far past that limit.
    EXPECT_GE(elapsed.elapsed(), 150);
    EXPECT_LT(elapsed.elapsed(), 1000);
}

} // namespace
