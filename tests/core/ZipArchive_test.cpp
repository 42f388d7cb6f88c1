/*
 * Tests for ZipArchive covering zipping a folder in either layout, listing entries, password
 * encryption and unpacking. Unpacking is checked under its bounds: size, entry count, protected
 * paths and a stop flag. Path-escape refusal is checked too. The helpers in the anonymous
 * namespace either build a sample folder or write archives directly through libzip. That second
 * route gives unzip names and size fields ZipArchive itself would never produce. Results are
 * checked through the filesystem or by reading the archive back with libzip. Each test, or each
 * loop case, works in its own QTemporaryDir, which is deleted when it leaves scope. Every refusal
 * must surface as an IOException, and nothing may be written before it.
 */
#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "core/ZipArchive.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <zip.h>

namespace {

// Makes folder/a.txt and folder/f/b.txt (executable).
QString makeSample(const QTemporaryDir& dir)
{
    const QString folder = dir.filePath(QStringLiteral("Sample"));
    // mkpath creates Sample and Sample/f in one call, so the two files below have their folders.
    QDir().mkpath(folder + QStringLiteral("/f"));
    writeTextFile(folder + QStringLiteral("/a.txt"), "alpha");
    writeTextFile(folder + QStringLiteral("/f/b.txt"), "beta");
    // Only b.txt gets the owner-execute bit, so the unpack test can check that the bit comes back
    // on one file and stays off the other.
    QFile::setPermissions(folder + QStringLiteral("/f/b.txt"),
                          QFile::permissions(folder + QStringLiteral("/f/b.txt")) | QFile::ExeOwner);
    return folder;
}

// Writes an archive holding one entry of each given name, straight through libzip.
void writeArchiveWithNames(const QString& path, const QStringList& names)
{
    int code = 0;
    // ZIP_TRUNCATE makes the archive start empty even if the path already holds a file.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const QString& name : names) {
        // The buffer is static because libzip reads a buffer source only at zip_close, so it must
        // outlive the loop iteration; freep 0 means libzip never frees it.
        static const char content[] = "x";
        zip_source_t* source = zip_source_buffer(archive, content, 1, 0);
        // ZIP_FL_ENC_UTF_8 stores the name as UTF-8 exactly as given, so names like
        // "../escape.txt" or backslash paths reach unzip unchanged.
        ASSERT_GE(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0) << name.toStdString();
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// An archive of one deflated entry "zeros.bin" of that many zero bytes, claiming claimedSize when
// given (its size fields rewritten, as a hostile archive would have them).
void writeZeros(const QString& path, qint64 size, std::optional<quint32> claimedSize = std::nullopt)
{
    // Zero bytes deflate to very little, so a 1 MiB entry still makes a small archive.
    const QByteArray zeros(size, '\0');
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    // zeros is read at zip_close, so it must stay alive until then, which it does as a local of
    // this function.
    zip_source_t* source = zip_source_buffer(archive, zeros.constData(), zip_uint64_t(zeros.size()), 0);
    // Flags 0 leave libzip's default compression, so the entry is stored deflated.
    ASSERT_GE(zip_file_add(archive, "zeros.bin", source, 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
    if (!claimedSize)
        return;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Finds the first occurrence of a header signature and writes value little-endian at the given
    // offset. For example, 100 becomes the bytes 0x64, 0, 0, 0. With a single entry there is one
    // local header and one central directory record to find.
    const auto patch = [&bytes](const QByteArray& signature, int offset, quint32 value) {
        const qsizetype at = bytes.indexOf(signature);
        ASSERT_GE(at, 0);
        for (int i = 0; i < 4; ++i)
            bytes[at + offset + i] = char((value >> (8 * i)) & 0xff);
    };
    patch(QByteArray("PK\x03\x04", 4), 22, *claimedSize); // local header: uncompressed size
    patch(QByteArray("PK\x01\x02", 4), 24, *claimedSize); // central directory: uncompressed size
    // The rewritten bytes have the same length, so writing them back from the start replaces the
    // file in place without changing its size.
    file.seek(0);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(ZipArchive, UnzipStaysWithinItsBounds)
{
    // Each case builds one archive of size zero bytes, optionally lies about its size, and says
    // whether unzip must throw.
    struct Case {
        const char* what;
        qint64 size;
        std::optional<quint32> claimed;
        ZipArchive::UnpackBounds bounds;
        bool refused;
    };
    // The bounds hold an empty first member, then a 1 MiB size bound, then an entry bound. For
    // example, 1048576 bytes against a 1048576 bound is allowed, so the bound is inclusive, while
    // 1048577 is refused. An archive holding 1 MiB but claiming 100 bytes must be caught while
    // inflating. One entry against an entry bound of 0 is refused.
    const Case cases[] = {
        {"within the bound", 1 << 20, std::nullopt, {{}, 1 << 20, 10}, false},
        {"claims more than the bound", (1 << 20) + 1, std::nullopt, {{}, 1 << 20, 10}, true},
        {"claims less than it holds", 1 << 20, 100, {{}, 1 << 20, 10}, true},
        {"more entries than the bound", 1, std::nullopt, {{}, 1 << 20, 0}, true},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("z.zip"));
        writeZeros(archive, c.size, c.claimed);
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString written = out + QStringLiteral("/zeros.bin");
        if (!c.refused) {
            ZipArchive::unzip(archive, out, QString(), c.bounds);
            // On success the written file must hold the true size, not just the claimed one.
            EXPECT_EQ(QFileInfo(written).size(), c.size) << c.what;
            continue;
        }
        EXPECT_THROW(ZipArchive::unzip(archive, out, QString(), c.bounds), IOException) << c.what;
        // Refused before writing, or stopped as soon as the entry outgrew its claim.
        EXPECT_LE(QFileInfo(written).size(), qint64(c.claimed.value_or(0)) + 64 * 1024) << c.what;
    }
}

TEST(ZipArchive, UnzipRefusesToWriteOverTheArchiveOrProtectedItems)
{
    struct Case {
        const char* entry;
        const char* refusedBecause; // the item it would overwrite, or null when allowed
    };
    // "./lib.zip" resolves to the archive itself. "lib.zip/inner.txt" would need the archive path
    // to become a folder. "Kept.txt" only shares a prefix with Kept, so it is allowed, which shows
    // the match is by whole path component.
    const Case cases[] = {
        {"lib.zip", "lib.zip"},
        {"./lib.zip", "lib.zip"},
        {"lib.zip/inner.txt", "lib.zip"},
        {"Kept/file.txt", "Kept"},
        {"Kept", "Kept"},
        {"Kept.txt", nullptr},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("lib.zip"));
        // first.txt comes before the bad entry. Finding it absent afterwards shows that every name
        // is checked before any file is written.
        writeArchiveWithNames(archive, {QStringLiteral("first.txt"), QString::fromUtf8(c.entry)});
        const QByteArray original = readTextFile(archive);
        // Kept exists and is empty, so the check at the end proves nothing was written inside it.
        QDir().mkpath(dir.filePath(QStringLiteral("Kept")));
        ZipArchive::UnpackBounds bounds;
        bounds.protectedPaths = {dir.filePath(QStringLiteral("Kept"))};
        if (!c.refusedBecause) {
            // Unpacking goes into the archive's own folder, which is what puts lib.zip in the path
            // of an entry.
            ZipArchive::unzip(archive, dir.path(), QString(), bounds);
            EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::fromUtf8(c.entry)))) << c.entry;
            continue;
        }
        try {
            ZipArchive::unzip(archive, dir.path(), QString(), bounds);
            ADD_FAILURE() << c.entry << " was unpacked";
        } catch (const IOException& error) {
            // The message must name the full path of the item that would have been overwritten.
            EXPECT_TRUE(error.Message().contains(dir.filePath(QString::fromUtf8(c.refusedBecause))))
                << error.Message().toStdString();
        }
        EXPECT_EQ(readTextFile(archive), original) << c.entry;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("first.txt")))) << "written before refusing";
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Kept"))).isEmpty()) << c.entry;
    }
}

TEST(ZipArchive, BothLayoutsListTheTreeInNameOrder)
{
    QTemporaryDir dir;
    const QString folder = makeSample(dir);

    const QString contents = dir.filePath(QStringLiteral("contents.zip"));
    // ContentsOnly stores the folder's children at the top level. Directories get their own
    // entries ending in "/", and entries come sorted by name.
    ZipArchive::zipFolder(folder, contents, ZipArchive::Layout::ContentsOnly);
    EXPECT_EQ(ZipArchive::entryNames(contents),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("f/"), QStringLiteral("f/b.txt")}));

    const QString whole = dir.filePath(QStringLiteral("whole.zip"));
    // FolderAsTopEntry adds the folder's own name, "Sample/", as the first entry and prefixes
    // every path with it.
    ZipArchive::zipFolder(folder, whole, ZipArchive::Layout::FolderAsTopEntry);
    EXPECT_EQ(ZipArchive::entryNames(whole),
              (QStringList{QStringLiteral("Sample/"), QStringLiteral("Sample/a.txt"), QStringLiteral("Sample/f/"),
                           QStringLiteral("Sample/f/b.txt")}));
    EXPECT_EQ(readZipEntry(whole, "Sample/f/b.txt"), QByteArray("beta"));
}

TEST(ZipArchive, PasswordEncryptsEveryFile)
{
    QTemporaryDir dir;
    const QString folder = makeSample(dir);
    const QString archive = dir.filePath(QStringLiteral("secret.zip"));
    ZipArchive::zipFolder(folder, archive, ZipArchive::Layout::ContentsOnly, QStringLiteral("s3cret"));

    // readZipEntry gives nothing when the entry cannot be opened or read, so both a missing and a
    // wrong password must fail.
    EXPECT_FALSE(readZipEntry(archive, "a.txt").has_value()) << "readable without the password";
    EXPECT_FALSE(readZipEntry(archive, "a.txt", "wrong").has_value()) << "readable with a wrong password";
    EXPECT_EQ(readZipEntry(archive, "a.txt", "s3cret"), QByteArray("alpha"));
    EXPECT_EQ(readZipEntry(archive, "f/b.txt", "s3cret"), QByteArray("beta"));

    int code = 0;
    // The archive is reopened read-only with libzip to check the cipher actually recorded for an
    // entry.
    zip_t* handle = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(handle, nullptr);
    zip_stat_t info;
    ASSERT_EQ(zip_stat(handle, "a.txt", 0, &info), 0);
    EXPECT_EQ(info.encryption_method, ZIP_EM_AES_256);
    // zip_discard closes the read-only handle without writing anything back.
    zip_discard(handle);
}

TEST(ZipArchive, EmptyFolderGivesAValidEmptyArchive)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(folder);
    const QString archive = dir.filePath(QStringLiteral("empty.zip"));
    // The archive path already holds a plain file, so the test also shows zipFolder replaces it.
    writeTextFile(archive, "old content");
    ZipArchive::zipFolder(folder, archive, ZipArchive::Layout::ContentsOnly);
    ASSERT_TRUE(QFileInfo::exists(archive));
    // The result must exist on disk as an archive that libzip opens and lists as having no
    // entries.
    EXPECT_TRUE(ZipArchive::entryNames(archive).isEmpty());
}

TEST(ZipArchive, UnzipRestoresTreeAndExecutableBit)
{
    QTemporaryDir dir;
    const QString folder = makeSample(dir);
    const QString archive = dir.filePath(QStringLiteral("lib.zip"));
    ZipArchive::zipFolder(folder, archive, ZipArchive::Layout::FolderAsTopEntry);

    const QString out = dir.filePath(QStringLiteral("out"));
    ZipArchive::unzip(archive, out);
    EXPECT_EQ(readTextFile(out + QStringLiteral("/Sample/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(readTextFile(out + QStringLiteral("/Sample/f/b.txt")), QByteArray("beta"));
    // The owner-execute bit set on b.txt by makeSample must survive the round trip, and a.txt must
    // not gain it.
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/Sample/f/b.txt")).isExecutable());
    EXPECT_FALSE(QFileInfo(out + QStringLiteral("/Sample/a.txt")).isExecutable());
}

TEST(ZipArchive, UnzipRefusesEntriesLeavingTheFolder)
{
    // The names cover a parent step, an absolute path, a climb two levels out of "ok", and the
    // same climb with backslashes, so backslash must count as a separator.
    const QStringList unsafe = {QStringLiteral("../escape.txt"), QStringLiteral("/abs.txt"),
                                QStringLiteral("ok/../../escape.txt"), QStringLiteral("ok\\..\\..\\escape.txt")};
    for (const QString& name : unsafe) {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("evil.zip"));
        writeArchiveWithNames(archive, {QStringLiteral("first.txt"), name});
        // Output goes two levels deep, so a one-level escape would land in deep/ and a two-level
        // one in the temporary folder's root; both places are checked below.
        const QString out = dir.filePath(QStringLiteral("deep/out"));
        EXPECT_THROW(ZipArchive::unzip(archive, out), IOException) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/first.txt"))) << "written before refusing";
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("deep/escape.txt"))));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escape.txt"))));
    }
    // Names that only look alike stay allowed.
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("fine.zip"));
    // ".." is refused only as a whole path component; "a..b.txt" and "..y" are plain names.
    writeArchiveWithNames(archive, {QStringLiteral("a..b.txt"), QStringLiteral("x/..y/z.txt")});
    ZipArchive::unzip(archive, dir.filePath(QStringLiteral("out")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("out/a..b.txt"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("out/x/..y/z.txt"))));
}

TEST(ZipArchive, NamesBeginningWithAColonAreOrdinaryNames)
{
    QTemporaryDir dir;
    // Both ways round: zipped from a folder and unpacked again.
    const QString folder = dir.path() + QStringLiteral("/:Sample");
    // Every folder and file name starts with a colon, in the folder tree as well as the archive
    // path.
    QDir().mkpath(folder + QStringLiteral("/:f"));
    writeTextFile(folder + QStringLiteral("/:a.txt"), "alpha");
    writeTextFile(folder + QStringLiteral("/:f/:b.txt"), "beta");
    const QString archive = dir.path() + QStringLiteral("/:lib.zip");
    ZipArchive::zipFolder(folder, archive, ZipArchive::Layout::FolderAsTopEntry);
    EXPECT_EQ(ZipArchive::entryNames(archive),
              QStringList({":Sample/", ":Sample/:a.txt", ":Sample/:f/", ":Sample/:f/:b.txt"}));
    const QString out = dir.filePath(QStringLiteral("out"));
    ZipArchive::unzip(archive, out);
    EXPECT_EQ(readTextFile(out + QStringLiteral("/:Sample/:a.txt")), QByteArray("alpha"));
    EXPECT_EQ(readTextFile(out + QStringLiteral("/:Sample/:f/:b.txt")), QByteArray("beta"));

    // Entries at the top level, as another tool writes them.
    const QString flat = dir.filePath(QStringLiteral("flat.zip"));
    // ":/x.txt" unpacks as a folder named ":" holding x.txt, and ":a:b" keeps its inner colons.
    writeArchiveWithNames(flat, {QStringLiteral(":top.txt"), QStringLiteral(":a:b"), QStringLiteral(":/x.txt")});
    const QString flatOut = dir.filePath(QStringLiteral("flat"));
    ZipArchive::unzip(flat, flatOut);
    // Sorted by name, the top level must hold exactly the folder ":" and the two files.
    EXPECT_EQ(QDir(flatOut).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({":", ":a:b", ":top.txt"}));
    // ":/" begins every Qt resource path.
    EXPECT_EQ(readTextFile(flatOut + QStringLiteral("/:/x.txt")), QByteArray("x"));
}

TEST(ZipArchive, FailuresAreIOExceptions)
{
    QTemporaryDir dir;
    // A missing source folder, a file that is not an archive, and a missing archive to list must
    // each throw IOException.
    EXPECT_THROW(ZipArchive::zipFolder(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("a.zip")),
                                       ZipArchive::Layout::ContentsOnly),
                 IOException);
    writeTextFile(dir.filePath(QStringLiteral("not.zip")), "plain text, not an archive");
    EXPECT_THROW(ZipArchive::unzip(dir.filePath(QStringLiteral("not.zip")), dir.filePath(QStringLiteral("out"))),
                 IOException);
    EXPECT_THROW(ZipArchive::entryNames(dir.filePath(QStringLiteral("nothing.zip"))), IOException);
}

// An unpacking told to stop (its build has ended) begins no further file, whether it unpacks on
// one thread or spreads the files over several, and says so.
TEST(ZipArchive, UnzipToldToStopBeginsNoFurtherFile)
{
    // Three files and 2000 files are both tried, so that both the single-thread and the
    // spread-over-threads unpacking paths see the stop flag.
    for (const int files : {3, 2000}) {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Lib");
        for (int i = 0; i < files; ++i)
            writeTextFile(folder + QStringLiteral("/Data/f%1.txt").arg(i), "x");
        const QString archive = dir.filePath("Lib.zip");
        ZipArchive::zipFolder(folder, archive, ZipArchive::Layout::FolderAsTopEntry);
        // The flag is already set before unzip is called, so no file may be begun at all.
        const std::atomic_bool stop{true};
        ZipArchive::UnpackBounds bounds;
        bounds.stop = &stop;
        const QString out = dir.filePath("out");
        try {
            ZipArchive::unzip(archive, out, QString(), bounds);
            ADD_FAILURE() << files << ": the unpacking did not stop";
        } catch (const IOException& error) {
            // The exception must say "stopped", so callers can tell a stop from other failures.
            EXPECT_TRUE(error.Message().contains(QStringLiteral("stopped"))) << error.Message().toStdString();
        }
        // Data must hold no files, even though unzip may already have created folders.
        EXPECT_TRUE(QDir(out + QStringLiteral("/Lib/Data")).entryList(QDir::Files).isEmpty()) << files;
    }
}
