/*
 * Exercises LibraryMerger's stages: unpacking each delivered library archive into a per-target
 * folder of the build folder, merging those folders into the first library, stamping metadata into
 * its LibraryInfo.json, zipping the result and cleaning up. MergeWorld holds the shared setting (a
 * temporary build folder, the unpacked libraries in delivery order, the folders to remove and each
 * library's item names as delivered), and job() hands these to runFinalPhase. The tests compare
 * resulting trees and archive entries. They check that hostile or overwriting entries are refused
 * before writing, that failures and cancellation leave no library behind, and that concurrent
 * clean-ups on a two-thread pool finish.
 */
#include "BuildTestSupport.h"
#include "core/LibraryMerger.h"
#include "core/ZipArchive.h"
#include "platform/Errors.h"
#include "platform/WorkPool.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

namespace {

// Lists every entry under folder, hidden ones included, as paths relative to it. The walk is depth
// first with each directory in name order, so a parent precedes its children ("MyLib",
// "MyLib/Desktop", ...). The std::function is needed because the lambda calls itself.
QStringList tree(const QString& folder)
{
    QStringList names;
    QDir root(folder);
    std::function<void(const QString&)> walk = [&](const QString& relative) {
        const QDir dir(root.filePath(relative));
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
            const QString path = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
            names << path;
            if (QFileInfo(root.filePath(path)).isDir())
                walk(path);
        }
    };
    walk(QString());
    return names;
}

FolderItem item(const QString& path)
{
    return FolderItem(path, FolderItem::PathMode::Native);
}

struct MergeWorld {
    QTemporaryDir dir;
    // The build folder is T inside the temporary directory, so everything the merger writes stays
    // under dir and is removed with it.
    FolderItem build{dir.path() + QStringLiteral("/T"), FolderItem::PathMode::Native};
    QList<FolderItem> libraries;
    QList<FolderItem> cleanupPaths;
    QHash<QString, QStringList> delivered; // each library's items as unpacked
    // Passed by reference to runFinalPhase; a test sets it to true to request cancellation.
    std::atomic_bool cancelled{false};

    // Creates the build folder up front so every test starts with it present and empty.
    MergeWorld() { build.CreateFolder(); }

    // Delivers a library of name and type built for target, as the processor does.
    void deliver(const QString& name, const QString& type, int target, const QByteArray& info = "{\"Name\":\"x\"}")
    {
        // Target and type pick the source folder (target 5 with Desktop gives src/5Desktop), so
        // deliveries for different targets or types do not share a source archive.
        const QString source = dir.path() + QStringLiteral("/src/") + QString::number(target) + type;
        // Item names carry the target number (MyLib with target 5 gives MyLib5), which is how the
        // merged trees below show which delivery each file came from.
        BuildWorld::writeLibrary(source, name, type, name + QString::number(target), info);
        const QString folder = type + QStringLiteral(" - ") + QString::number(target);
        // Registers the per-target folder as something the final phase must remove.
        cleanupPaths << build.Child(folder);
        libraries << LibraryMerger::unpackDelivered(build, folder, item(source + QLatin1Char('/') + name + QStringLiteral(".zazo_library")));
        // Records the item names right after unpacking, keyed by the library's path, so items
        // added to the library later can be told apart from what was delivered.
        delivered.insert(libraries.last().NativePath(), LibraryMerger::itemNames(libraries.last()));
    }

    LibraryMerger::Job job(Json metadata = nullptr) const
    {
        // Fields in order: libraries, clean-up paths, build folder, metadata and a fixed date, so
        // the year stamped into metadata does not depend on when the test runs.
        LibraryMerger::Job work{libraries, cleanupPaths, build, std::move(metadata), QDate(2026, 5, 1)};
        work.deliveredItems = delivered;
        return work;
    }
};

} // namespace

TEST(LibraryMerger, UnpacksIntoThePerTargetFolder)
{
    MergeWorld world;
    world.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 5);
    // The library lands in <build>/<type> - <target>/<name>, and the archive itself also stays in
    // that folder, as the tree's last entry shows.
    EXPECT_EQ(world.libraries[0].NativePath(), world.build.NativePath() + QStringLiteral("/Desktop - 5/MyLib"));
    EXPECT_EQ(tree(world.build.NativePath() + QStringLiteral("/Desktop - 5")),
              QStringList({"MyLib", "MyLib/Desktop", "MyLib/Desktop/API", "MyLib/Desktop/API/MyLib5.api",
                           "MyLib/Desktop/MyLib5.bin", "MyLib/Desktop/Resources", "MyLib/Desktop/Resources/MyLib5.res",
                           "MyLib/LibraryInfo.json", "MyLib.zazo_library"}));
}

// The archive comes from outside: an entry that would land outside the folder refuses the library
// before anything is written.
TEST(LibraryMerger, UnpackingRefusesEscapingEntries)
{
    // The three cases are a parent-relative entry, an absolute one and one that climbs out through
    // an inner "..". The first case also holds a harmless entry to show that not even that one
    // gets written.
    for (const QStringList& names : {QStringList{"MyLib/ok.txt", "../escaped.txt"}, QStringList{"/tmp/absolute-entry.txt"},
                                     QStringList{"MyLib/../../escaped.txt"}}) {
        QTemporaryDir dir;
        const QString archive = dir.path() + QStringLiteral("/MyLib.zazo_library");
        BuildWorld::writeRawArchive(archive, names);
        // Confirms the archive really stores the raw names, so the refusal comes from unpacking
        // and not from the writer normalising them.
        ASSERT_EQ(ZipArchive::entryNames(archive), names);
        const FolderItem build = item(dir.path() + QStringLiteral("/T"));
        build.CreateFolder();
        EXPECT_THROW(LibraryMerger::unpackDelivered(build, QStringLiteral("Desktop - 5"), item(archive)), IOException)
            << names.join(",").toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/escaped.txt")));
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/T/escaped.txt")));
        // The harmless entry listed first is absent too.
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/T/Desktop - 5/MyLib/ok.txt")));
    }
}

// Entries may not write over the archive being read nor over another library the build still needs.
TEST(LibraryMerger, UnpackingRefusesEntriesOverwritingWhatTheBuildNeeds)
{
    // The three entries would land on the archive copied into the per-target folder, on the other
    // library's info file, and on the other library's archive.
    for (const QString& entry : {QStringLiteral("MyLib.zazo_library"), QStringLiteral("Other/LibraryInfo.json"),
                                 QStringLiteral("Other.zazo_library")}) {
        MergeWorld world;
        world.deliver(QStringLiteral("Other"), QStringLiteral("Desktop"), 5);
        const QString folder = world.build.NativePath() + QStringLiteral("/Desktop - 5");
        // Snapshots of the other library's files, compared after the refused unpack to prove
        // nothing was replaced.
        const QByteArray otherInfo = readTextFile(folder + QStringLiteral("/Other/LibraryInfo.json"));
        const QByteArray otherArchive = readTextFile(folder + QStringLiteral("/Other.zazo_library"));

        const QString archive = world.dir.path() + QStringLiteral("/MyLib.zazo_library");
        BuildWorld::writeRawArchive(archive, {QStringLiteral("MyLib/LibraryInfo.json"), entry});
        const QByteArray original = readTextFile(archive);
        EXPECT_THROW(LibraryMerger::unpackDelivered(world.build, QStringLiteral("Desktop - 5"), item(archive)), IOException)
            << entry.toStdString();
        // The archive copy in the per-target folder must still equal the original, so the
        // same-named entry did not overwrite it.
        EXPECT_EQ(readTextFile(folder + QStringLiteral("/MyLib.zazo_library")), original) << entry.toStdString();
        EXPECT_EQ(readTextFile(archive), original);
        EXPECT_EQ(readTextFile(folder + QStringLiteral("/Other/LibraryInfo.json")), otherInfo);
        EXPECT_EQ(readTextFile(folder + QStringLiteral("/Other.zazo_library")), otherArchive);
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/MyLib"))) << "written before refusing";
    }
}

TEST(LibraryMerger, MergesLaterLibrariesTypeFoldersAndKeepsFirstApiAndResources)
{
    MergeWorld world;
    world.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 5);
    // The same library for another target: its Desktop items merge into the first delivery's
    // Desktop folder.
    world.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 1);
    // A different library name and type: its iOS folder joins the result under the first library's
    // name.
    world.deliver(QStringLiteral("Mobile"), QStringLiteral("iOS"), 11);
    // Items named like API and Resources in any letter case come from the first library only.
    const QString second = world.libraries[1].NativePath() + QStringLiteral("/Desktop/");
    // Neither the lowercase api folder nor the RESOURCES file appears in the expected tree below.
    QDir().mkpath(second + QStringLiteral("api"));
    writeTextFile(second + QStringLiteral("RESOURCES"), "later");

    // The result is named after the first library and placed directly in the build folder.
    const FolderItem result = LibraryMerger::runFinalPhase(world.job(), world.cancelled);
    EXPECT_EQ(result.NativePath(), world.build.NativePath() + QStringLiteral("/MyLib.zazo_library"));
    // Only the built library remains in the build folder.
    EXPECT_EQ(tree(world.build.NativePath()), QStringList({"MyLib.zazo_library"}));

    QTemporaryDir out;
    ZipArchive::unzip(result.NativePath(), out.path());
    EXPECT_EQ(tree(out.path()),
              QStringList({"MyLib", "MyLib/Desktop", "MyLib/Desktop/API", "MyLib/Desktop/API/MyLib5.api",
                           "MyLib/Desktop/MyLib1.bin", "MyLib/Desktop/MyLib5.bin", "MyLib/Desktop/Resources",
                           "MyLib/Desktop/Resources/MyLib5.res", "MyLib/LibraryInfo.json", "MyLib/iOS", "MyLib/iOS/API",
                           "MyLib/iOS/API/Mobile11.api", "MyLib/iOS/Mobile11.bin", "MyLib/iOS/Resources",
                           "MyLib/iOS/Resources/Mobile11.res"}));
    // Every entry sits under the one top folder.
    for (const QString& entry : ZipArchive::entryNames(result.NativePath()))
        EXPECT_TRUE(entry.startsWith(QStringLiteral("MyLib/"))) << entry.toStdString();
}

TEST(LibraryMerger, StampsTypedMetadata)
{
    struct Case {
        const char* name;
        Json metadata;
        const char* expected;
    };
    const Case cases[] = {
        {"typed rows",
         Json{{"Version", 1.5}, {"Build", 42}, {"Beta", true}, {"Copyright", "Since {year} and {YEAR}"}, {"Note", "{YEAR}"}},
         R"({"Name":"x","Copyright":"Since 2026 and 2026","Version":1.5,"Build":42,"Beta":true,"Note":"{YEAR}"})"},
        {"copyright of type integer becomes text", Json{{"copyright", 7}}, R"({"Name":"x","Copyright":"","copyright":"7"})"},
        {"no rows", Json::object(), R"({"Name":"x","Copyright":""})"},
        {"not set", nullptr, R"({"Name":"x","Copyright":""})"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/LibraryInfo.json");
        writeTextFile(file, R"({"Name":"x","Copyright":""})");
        // setLibraryMetadata is given its date directly, independent of any Job.
        LibraryMerger::setLibraryMetadata(item(file), c.metadata, QDate(2026, 1, 2));
        const QByteArray text = readTextFile(file);
        EXPECT_EQ(parseJson(text), parseJson(std::string(c.expected))) << c.name;
        EXPECT_TRUE(text.contains("\n    \"Name\": \"x\"")) << c.name << ": four-space indentation";
    }
}

TEST(LibraryMerger, YearIsWrittenWithFourDigits)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/LibraryInfo.json");
    writeTextFile(file, "{}");
    // A three-digit year is zero-padded to four digits: 987 becomes 0987.
    LibraryMerger::setLibraryMetadata(item(file), Json{{"Copyright", "(c) {YEAR}"}}, QDate(987, 1, 1));
    EXPECT_EQ(parseJson(readTextFile(file))["Copyright"], "(c) 0987");
}

// A broken or partial library is never handed on: each failure throws, and nothing is left in the
// build folder, neither the merged folder nor an archive.
TEST(LibraryMerger, FailuresLeaveNoLibraryBehind)
{
    struct Case {
        const char* name;
        std::function<void(MergeWorld&)> arrange;
    };
    // Each case breaks one thing the final phase needs: the metadata text, its top-level type, the
    // metadata file, a later library's layout, the library folder, or the delivery list itself.
    const Case cases[] = {
        {"unparsable metadata",
         [](MergeWorld& w) { w.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 5, "{ \"Name\": "); }},
        {"metadata is not an object",
         [](MergeWorld& w) { w.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 5, "[1, 2]"); }},
        {"missing metadata",
         [](MergeWorld& w) {
             w.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 5);
             QFile::remove(w.libraries[0].NativePath() + QStringLiteral("/LibraryInfo.json"));
         }},
        {"later library without a type folder",
         [](MergeWorld& w) {
             w.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 5);
             w.deliver(QStringLiteral("Odd"), QStringLiteral("Other"), 6);
         }},
        {"library folder gone",
         [](MergeWorld& w) {
             w.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 5);
             QDir(w.libraries[0].NativePath()).removeRecursively();
         }},
        {"nothing delivered", [](MergeWorld&) {}},
    };
    for (const Case& c : cases) {
        MergeWorld world;
        c.arrange(world);
        // Metadata is always given, so the stamping step is reached where the library survives
        // that far. Every case must throw, and the build folder must then be empty, per-target
        // folders included.
        EXPECT_THROW(LibraryMerger::runFinalPhase(world.job(Json{{"Version", "2"}}), world.cancelled), RuntimeException)
            << c.name;
        EXPECT_EQ(tree(world.build.NativePath()), QStringList()) << c.name;
    }
}

TEST(LibraryMerger, CancelStopsAndRemovesEverything)
{
    MergeWorld world;
    world.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 5);
    world.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 1);
    // Cancelled before the call: runFinalPhase must still throw and remove both per-target
    // folders.
    world.cancelled = true;
    EXPECT_THROW(LibraryMerger::runFinalPhase(world.job(), world.cancelled), FinalPhaseCancelled);
    EXPECT_EQ(tree(world.build.NativePath()), QStringList());
}

TEST(LibraryMerger, CopyTargetFoldersNeedsBothFolders)
{
    QTemporaryDir dir;
    std::atomic_bool cancelled{false};
    try {
        // The source folder is missing while the destination exists, so one absent folder is
        // enough to fail.
        LibraryMerger::copyTargetFolders(item(dir.path() + QStringLiteral("/missing")), item(dir.path()), cancelled);
        FAIL() << "no failure";
    } catch (const IOException& error) {
        // The message is compared word for word.
        EXPECT_EQ(error.Message(), QStringLiteral("fromPath or toPath inaccessible in BuildProcessor.copyTargetFolders"));
    }
}

TEST(LibraryMerger, CleanupSkipsMissingAndNullItemsAndEmptiesTheList)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/a/b"));
    writeTextFile(dir.path() + QStringLiteral("/a/b/f"), "x");
    // The list holds a folder and its own child, which is already gone once the parent is removed,
    // a null item and a path that never existed. None of these may make cleanup throw.
    QList<FolderItem> paths{item(dir.path() + QStringLiteral("/a")), item(dir.path() + QStringLiteral("/a/b")),
                            FolderItem(), item(dir.path() + QStringLiteral("/never"))};
    LibraryMerger::cleanup(paths);
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/a")));
}

// Fault mended: the clean-ups of two targets' folders on the two threads of a machine with two
// cores (a cancelled build removes them in the background) each waited for removal tasks queued
// behind the other, for good, and the window closing the build with them.
TEST(LibraryMerger, CleanupsOnEveryThreadOfThePoolAtOnceEnd)
{
    QThreadPool* pool = WorkPool::instance();
    const int threadsBefore = pool->maxThreadCount();
    // Two threads, so the two clean-up calls fill the pool.
    pool->setMaxThreadCount(2);
    QTemporaryDir dir;
    QList<QList<FolderItem>> folders(2);
    for (int target = 0; target < 2; ++target) {
        const QString folder = dir.path() + QStringLiteral("/target%1").arg(target);
        QDir().mkpath(folder + QStringLiteral("/sub"));
        for (int file = 0; file < 200; ++file)
            writeTextFile(folder + QStringLiteral("/sub/f%1").arg(file), "x");
        folders[target] << item(folder);
    }
    std::atomic<int> started{0};
    // Each task waits until both have started, so both clean-ups run while the pool has no free
    // thread.
    const auto cleanUp = [&](int target) {
        ++started;
        while (started.load() < 2) // both threads of the pool are busy now
            QThread::usleep(500);
        LibraryMerger::cleanup(folders[target]);
    };
    QFuture<void> first = QtConcurrent::run(pool, cleanUp, 0);
    QFuture<void> second = QtConcurrent::run(pool, cleanUp, 1);
    const bool ended = waitUntil([&] { return first.isFinished() && second.isFinished(); });
    // The pool size is restored before asserting, because a failing ASSERT returns from the test
    // and the shared pool would otherwise stay at two threads.
    pool->setMaxThreadCount(threadsBefore);
    ASSERT_TRUE(ended);
    // Both target folders must be gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The library archive holds the folder as its one top entry, folders before their items in name
// order, file modes kept, a link to a folder stored as an empty folder; and it unpacks to the same
// files byte for byte.
TEST(LibraryMerger, LibraryArchiveRoundTrips)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/MyLib");
    QDir().mkpath(root + QStringLiteral("/Desktop/API"));
    QDir().mkpath(root + QStringLiteral("/Desktop/Empty"));
    // The link points to a folder outside the root that holds a file; the archive must not carry
    // that file.
    QDir().mkpath(dir.path() + QStringLiteral("/elsewhere/deep"));
    writeTextFile(dir.path() + QStringLiteral("/elsewhere/deep/secret"), "not inside");
    QFile::link(dir.path() + QStringLiteral("/elsewhere"), root + QStringLiteral("/Desktop/Link"));
    writeTextFile(root + QStringLiteral("/LibraryInfo.json"), "{}");
    // Forty files of 1000 + 37·i bytes, each filled with one letter. Names are zero-padded (f09
    // before f10) so name order matches numeric order.
    for (int i = 0; i < 40; ++i)
        writeTextFile(root + QStringLiteral("/Desktop/API/f%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                      QByteArray(1000 + i * 37, char('a' + i % 26)));
    writeTextFile(root + QStringLiteral("/Desktop/tool"), "#!/bin/sh\n");
    // Owner-only read, write and execute; the unpacked copy must still be executable.
    QFile(root + QStringLiteral("/Desktop/tool")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString archive = dir.path() + QStringLiteral("/MyLib.zazo_library");
    std::atomic_bool cancelled{false};
    LibraryMerger::zipLibraryFolder(root, archive, cancelled);

    // Folder entries end in '/', and each folder is followed by its contents before the next
    // sibling, so API's files come before Empty.
    QStringList expected{"MyLib/", "MyLib/Desktop/", "MyLib/Desktop/API/"};
    for (int i = 0; i < 40; ++i)
        expected << QStringLiteral("MyLib/Desktop/API/f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    expected << "MyLib/Desktop/Empty/" << "MyLib/Desktop/Link/" << "MyLib/Desktop/tool" << "MyLib/LibraryInfo.json";
    EXPECT_EQ(ZipArchive::entryNames(archive), expected);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"MyLib.zazo_library"})) << "no part archive left";

    QTemporaryDir out;
    ZipArchive::unzip(archive, out.path());
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("/MyLib/Desktop/API/f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(readTextFile(out.path() + name), readTextFile(dir.path() + name)) << i;
    }
    EXPECT_TRUE(QFileInfo(out.path() + QStringLiteral("/MyLib/Desktop/tool")).isExecutable());
    // The link comes back as an ordinary folder without the outside file.
    EXPECT_TRUE(QDir(out.path() + QStringLiteral("/MyLib/Desktop/Link")).isEmpty());

    cancelled = true;
    // The cancelled attempt must leave no Again.zip behind; only the first archive remains.
    EXPECT_THROW(LibraryMerger::zipLibraryFolder(root, dir.path() + QStringLiteral("/Again.zip"), cancelled), FinalPhaseCancelled);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"MyLib.zazo_library"}));
    // With cancellation still set, a missing source folder yields IOException rather than
    // FinalPhaseCancelled, so the source is checked before cancellation.
    EXPECT_THROW(LibraryMerger::zipLibraryFolder(dir.path() + QStringLiteral("/missing"), archive, cancelled), IOException);
}

// Each file's data is deflated at level 6 (or stored when that is no smaller), whatever came
// before it through the same compression state.
TEST(LibraryMerger, LibraryArchiveDeflatesAtLevelSixOrStores)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/MyLib");
    QDir().mkpath(root);
    // A fixed seed makes the noise the same on every run.
    QRandomGenerator random(7);
    QByteArray noise(300 * 1024, '\0');
    // fillRange counts quint32 values, hence size / 4 for 300 KiB of bytes.
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QByteArray text;
    while (text.size() < 700 * 1024) // longer than one read of the compressor
        text += "method " + QByteArray::number(random.bounded(100000)) + " returns the value\n";
    struct Case {
        const char* name;
        QByteArray content;
        int method;
    };
    // The a–e prefixes fix the archive order, so the second text file is compressed after the
    // noise and the empty files. Random noise cannot shrink, and files of zero or two bytes gain
    // nothing, so those three are stored.
    const Case cases[] = {
        {"a-text", text, ZIP_CM_DEFLATE},
        {"b-noise", noise, ZIP_CM_STORE},
        {"c-empty", QByteArray(), ZIP_CM_STORE},
        {"d-short", QByteArray("ab"), ZIP_CM_STORE},
        {"e-text-again", text.left(5000), ZIP_CM_DEFLATE},
    };
    for (const Case& c : cases)
        writeTextFile(root + QLatin1Char('/') + QLatin1String(c.name), c.content);

    const QString archive = dir.path() + QStringLiteral("/MyLib.zazo_library");
    std::atomic_bool cancelled{false};
    LibraryMerger::zipLibraryFolder(root, archive, cancelled);

    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(zip, nullptr);
    QTemporaryDir out;
    ZipArchive::unzip(archive, out.path());
    for (const Case& c : cases) {
        zip_stat_t stat;
        ASSERT_EQ(zip_stat(zip, (QByteArray("MyLib/") + c.name).constData(), 0, &stat), 0) << c.name;
        EXPECT_EQ(stat.comp_method, c.method) << c.name;
        EXPECT_EQ(stat.size, zip_uint64_t(c.content.size())) << c.name;
        if (c.method == ZIP_CM_DEFLATE) {
            // What deflate at level 6 makes of the file on its own.
            z_stream stream{};
            // Negative window bits give raw deflate with no zlib header, which is what a zip entry
            // holds; memory level 8 and the default strategy match.
            ASSERT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
            // deflateBound gives the worst-case output size, so a single deflate call with
            // Z_FINISH must end the stream.
            QByteArray deflated(int(deflateBound(&stream, uLong(c.content.size()))), '\0');
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(c.content.constData()));
            stream.avail_in = uInt(c.content.size());
            stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
            stream.avail_out = uInt(deflated.size());
            ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
            // An exact match of compressed sizes shows the entry was deflated with these settings
            // from a fresh state.
            EXPECT_EQ(stat.comp_size, zip_uint64_t(stream.total_out)) << c.name;
            deflateEnd(&stream);
        }
        EXPECT_EQ(readTextFile(out.path() + QStringLiteral("/MyLib/") + QLatin1String(c.name)), c.content) << c.name;
    }
    // Closes the archive without writing anything back.
    zip_discard(zip);
}

TEST(LibraryMerger, ArchiveThatCannotBeMadeFailsTheFinalPhase)
{
    MergeWorld world;
    world.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 5);
    // Something that is not ours already stands where the archive goes.
    QDir().mkpath(world.build.NativePath() + QStringLiteral("/MyLib.zazo_library/keep"));
    EXPECT_THROW(LibraryMerger::runFinalPhase(world.job(), world.cancelled), IOException);
    // The final phase must fail and leave that folder and its content untouched, while the
    // delivered folders are still removed.
    EXPECT_EQ(tree(world.build.NativePath()), QStringList({"MyLib.zazo_library", "MyLib.zazo_library/keep"}));
}

// Two steps that build the same library for the same target deliver into one per-target folder;
// the second delivery replaces the first there, and the build still yields the library once.
TEST(LibraryMerger, SameLibraryDeliveredTwiceIsMergedOnce)
{
    MergeWorld world;
    world.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 5);
    world.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 5);
    world.deliver(QStringLiteral("Mobile"), QStringLiteral("iOS"), 11);
    // Both deliveries unpack into the same folder, so the library list holds that path twice; the
    // result still carries MyLib5 files only once.
    ASSERT_EQ(world.libraries[0].NativePath(), world.libraries[1].NativePath());

    const FolderItem result = LibraryMerger::runFinalPhase(world.job(), world.cancelled);
    EXPECT_EQ(tree(world.build.NativePath()), QStringList({"MyLib.zazo_library"}));
    QTemporaryDir out;
    ZipArchive::unzip(result.NativePath(), out.path());
    EXPECT_EQ(tree(out.path()),
              QStringList({"MyLib", "MyLib/Desktop", "MyLib/Desktop/API", "MyLib/Desktop/API/MyLib5.api",
                           "MyLib/Desktop/MyLib5.bin", "MyLib/Desktop/Resources", "MyLib/Desktop/Resources/MyLib5.res",
                           "MyLib/LibraryInfo.json", "MyLib/iOS", "MyLib/iOS/API", "MyLib/iOS/API/Mobile11.api",
                           "MyLib/iOS/Mobile11.bin", "MyLib/iOS/Resources", "MyLib/iOS/Resources/Mobile11.res"}));
}

// What the build's post-build actions add to the root of a library delivered after the first (the
// library root of a step with several targets is its last target's library) reaches the merged
// library. What the merged folder holds already wins, further type folders keep to the type-folder
// rules, and a library whose delivered items are not known brings only its type folder.
TEST(LibraryMerger, ItemsAddedToTheRootOfALaterLibraryAreMerged)
{
    MergeWorld world;
    world.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 5);
    world.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 1);
    world.deliver(QStringLiteral("Mobile"), QStringLiteral("iOS"), 11);
    // Library indexes used below: 0 is the first MyLib (target 5), 1 is MyLib for target 1, 2 is
    // Mobile, and 3 is MyLib for target 9.
    world.deliver(QStringLiteral("MyLib"), QStringLiteral("Desktop"), 9);
    const auto add = [&](int library, const QString& name, const QByteArray& text) {
        writeTextFile(world.libraries[library].NativePath() + QLatin1Char('/') + name, text);
    };
    add(0, QStringLiteral("Shared.txt"), "first");
    add(1, QStringLiteral("NOTICE.txt"), "notice");
    add(1, QStringLiteral("Docs/guide.txt"), "guide");
    // An iOS folder inside a Desktop library; the expected MyLib/iOS tree below has no stray.txt.
    add(1, QStringLiteral("iOS/stray.txt"), "a type folder of a Desktop library");
    add(2, QStringLiteral("MOBILE.txt"), "mobile");
    add(2, QStringLiteral("Shared.txt"), "third");
    add(3, QStringLiteral("Unknown.txt"), "not known to be added");
    // Forgetting library 3's delivered items hides its additions: Unknown.txt is missing from the
    // expected root list.
    world.delivered.remove(world.libraries[3].NativePath());

    const FolderItem result = LibraryMerger::runFinalPhase(world.job(), world.cancelled);
    EXPECT_EQ(tree(world.build.NativePath()), QStringList({"MyLib.zazo_library"}));
    QTemporaryDir out;
    ZipArchive::unzip(result.NativePath(), out.path());
    const QStringList root = QDir(out.filePath(QStringLiteral("MyLib"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(root, QStringList({"Desktop", "Docs", "LibraryInfo.json", "MOBILE.txt", "NOTICE.txt", "Shared.txt", "iOS"}));
    EXPECT_EQ(readTextFile(out.filePath(QStringLiteral("MyLib/NOTICE.txt"))), QByteArray("notice"));
    EXPECT_EQ(readTextFile(out.filePath(QStringLiteral("MyLib/Docs/guide.txt"))), QByteArray("guide"));
    // Library 2 also adds a Shared.txt reading "third", yet the first library's copy is kept.
    EXPECT_EQ(readTextFile(out.filePath(QStringLiteral("MyLib/Shared.txt"))), QByteArray("first"));
    EXPECT_EQ(tree(out.filePath(QStringLiteral("MyLib/iOS"))),
              QStringList({"API", "API/Mobile11.api", "Mobile11.bin", "Resources", "Resources/Mobile11.res"}));
}
