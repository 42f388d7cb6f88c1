/*
 * Checks BuildActionCopyFiles in three areas: its JSON form, reading that form back with defaults
 * for missing members, and Execute. Execute copies each source file or folder into either the
 * action's own destination or a library root passed in. Tests build real trees in a temporary
 * folder with makeSources and check the copies with expectCopied. A run stops at the first failing
 * source. A missing destination, a null source or a name already present at the destination makes
 * Execute throw.
 */
#include "TestSupport.h"
#include "core/BuildActionCopyFiles.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using Types = BuildActionCopyFiles::DestinationTypes;

// Wraps a path as a shared item; nothing requires the path to exist.
BookmarkedFolderItemPtr item(const QString& path)
{
    return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
}

// A file a.txt and a folder f holding g/b.txt, under dir/src.
QList<BookmarkedFolderItemPtr> makeSources(const QTemporaryDir& dir)
{
    QDir().mkpath(dir.filePath(QStringLiteral("src/f/g")));
    writeTextFile(dir.filePath(QStringLiteral("src/a.txt")), "alpha");
    writeTextFile(dir.filePath(QStringLiteral("src/f/g/b.txt")), "beta");
    return {item(dir.filePath(QStringLiteral("src/a.txt"))), item(dir.filePath(QStringLiteral("src/f")))};
}

void expectCopied(const QString& folder)
{
    EXPECT_EQ(readTextFile(folder + QStringLiteral("/a.txt")), QByteArray("alpha")) << folder.toStdString();
    EXPECT_EQ(readTextFile(folder + QStringLiteral("/f/g/b.txt")), QByteArray("beta")) << folder.toStdString();
}
} // namespace

TEST(BuildActionCopyFiles, WritesItsMembersInOrder)
{
    struct Case {
        Types type;
        bool withDestination;
        bool withSources;
        const char* expected;
    };
    // Members come out in the order name, type, sources, destinationtype, destination. An empty
    // source list is written as an empty object rather than an array. The destination is left out
    // when unset, and a LibraryRoot action leaves it out even when one is set, as the third case
    // shows.
    const Case cases[] = {
        {Types::AbsolutePath, true, false,
         R"({"name":"Copy","type":"CopyFiles","sources":{},"destinationtype":0,"destination":"/out/dir with space"})"},
        {Types::AbsolutePath, false, false, R"({"name":"Copy","type":"CopyFiles","sources":{},"destinationtype":0})"},
        {Types::LibraryRoot, true, true,
         R"({"name":"Copy","type":"CopyFiles","sources":["/in/a.txt","/in/f"],"destinationtype":1})"},
    };
    for (const Case& c : cases) {
        QList<BookmarkedFolderItemPtr> sources;
        if (c.withSources)
            sources = {item(QStringLiteral("/in/a.txt")), item(QStringLiteral("/in/f"))};
        BuildActionCopyFiles action(QStringLiteral("Copy"), sources, c.type);
        if (c.withDestination)
            action.DestinationPath = item(QStringLiteral("/out/dir with space"));
        EXPECT_EQ(toCompactJson(action.toJSON()), c.expected);
    }
}

TEST(BuildActionCopyFiles, ReadsItsMembers)
{
    const BuildActionCopyFiles full(Json::parse(
        R"({"name":"C","type":"CopyFiles","sources":["/in/a b.txt","/in/f"],"destinationtype":0,"destination":"/out/x"})"));
    ASSERT_EQ(full.Sources.size(), 2);
    EXPECT_EQ(full.Sources.at(0)->NativePath(), QStringLiteral("/in/a b.txt"));
    EXPECT_EQ(full.Sources.at(1)->NativePath(), QStringLiteral("/in/f"));
    ASSERT_TRUE(full.DestinationPath);
    EXPECT_EQ(full.DestinationPath->NativePath(), QStringLiteral("/out/x"));
    EXPECT_EQ(full.DestinationType, Types::AbsolutePath);

    struct Case {
        const char* object;
        qsizetype sources;
        qint64 type;
        bool destination;
    };
    // Missing members read as defaults: no sources, type 0 and no destination. An empty object
    // counts as no sources, and an out-of-range type such as 7 is kept as is. An empty destination
    // string gives none, and a text that is not an absolute path still takes a place in Sources.
    const Case cases[] = {
        {R"({"type":"CopyFiles"})", 0, 0, false},
        {R"({"sources":{},"destinationtype":1})", 0, 1, false},
        {R"({"sources":[],"destinationtype":7})", 0, 7, false},
        {R"({"sources":["/a"],"destination":""})", 1, 0, false},
        {R"({"sources":["/a","not a bookmark"],"destination":"/d"})", 2, 0, true},
    };
    for (const Case& c : cases) {
        const BuildActionCopyFiles action(Json::parse(c.object));
        EXPECT_EQ(action.Sources.size(), c.sources) << c.object;
        EXPECT_EQ(qint64(action.DestinationType), c.type) << c.object;
        EXPECT_EQ(bool(action.DestinationPath), c.destination) << c.object;
    }
    // A string or a number where the sources list belongs throws instead of reading as empty.
    for (const char* bad : {R"({"sources":"/a"})", R"({"sources":3})"})
        EXPECT_THROW(BuildActionCopyFiles(Json::parse(bad)), InvalidJSONException) << bad;
}

TEST(BuildActionCopyFiles, LibraryRootActionDropsDestinationOnRoundTrip)
{
    BuildActionCopyFiles action(QStringLiteral("C"), {}, Types::LibraryRoot);
    action.DestinationPath = item(QStringLiteral("/somewhere"));
    // The round trip goes through toJSON, which omits the destination for LibraryRoot, so the
    // rebuilt action has none.
    const BuildActionCopyFiles back(action.toJSON());
    EXPECT_FALSE(back.DestinationPath);
    EXPECT_TRUE(back.Sources.isEmpty());
    EXPECT_EQ(back.DestinationType, Types::LibraryRoot);
}

TEST(BuildActionCopyFiles, CopiesFilesAndFoldersToEitherDestination)
{
    QTemporaryDir dir;
    const QList<BookmarkedFolderItemPtr> sources = makeSources(dir);
    const QString chosen = dir.filePath(QStringLiteral("chosen"));
    const QString root = dir.filePath(QStringLiteral("root"));
    QDir().mkpath(chosen);
    QDir().mkpath(root);

    // Given a destination item, the action copies there and ignores the root passed to Execute,
    // which stays empty.
    BuildActionCopyFiles absolute(QStringLiteral("Abs"), sources, item(chosen));
    EXPECT_TRUE(absolute.Execute(item(root)));
    expectCopied(chosen);
    EXPECT_TRUE(QDir(root).isEmpty());

    BuildActionCopyFiles toRoot(QStringLiteral("Root"), sources, Types::LibraryRoot);
    // For LibraryRoot the action's destination is ignored and the passed root receives the copies.
    toRoot.DestinationPath = item(chosen + QStringLiteral("/unused"));
    EXPECT_TRUE(toRoot.Execute(item(root)));
    expectCopied(root);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("src/a.txt"))).exists()) << "a copy moved its source";

    BuildActionCopyFiles otherType(QStringLiteral("Other"), sources, Types(5));
    // An unknown type still reports success, even with a root folder that does not exist.
    EXPECT_TRUE(otherType.Execute(item(dir.filePath(QStringLiteral("nowhere")))));

    BuildActionCopyFiles none(QStringLiteral("None"), {}, Types::LibraryRoot);
    // With no sources there is nothing to copy, so a null root is no error here, unlike noRoot
    // below.
    EXPECT_TRUE(none.Execute(nullptr));
}

TEST(BuildActionCopyFiles, FirstFailureEndsTheRun)
{
    QTemporaryDir dir;
    QList<BookmarkedFolderItemPtr> sources = makeSources(dir);
    // Order matters: a.txt copies, the missing file at index 1 throws, and f after it is never
    // reached.
    sources.insert(1, item(dir.filePath(QStringLiteral("src/missing.txt"))));
    const QString chosen = dir.filePath(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    BuildActionCopyFiles action(QStringLiteral("C"), sources, item(chosen));
    EXPECT_THROW(action.Execute(nullptr), IOException);
    EXPECT_TRUE(QFileInfo::exists(chosen + QStringLiteral("/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(chosen + QStringLiteral("/f"))) << "went on after a failed copy";

    // Nowhere to copy to: refused before anything lands anywhere.
    const QString file = dir.filePath(QStringLiteral("plain.txt"));
    writeTextFile(file, "x");
    BuildActionCopyFiles noDestination(QStringLiteral("C"), makeSources(dir), BookmarkedFolderItemPtr());
    // An action built with a null destination throws even when a root is passed, because only
    // LibraryRoot uses the root.
    EXPECT_THROW(noDestination.Execute(item(chosen)), NilObjectException);
    BuildActionCopyFiles noRoot(QStringLiteral("C"), makeSources(dir), Types::LibraryRoot);
    EXPECT_THROW(noRoot.Execute(nullptr), NilObjectException);
    BuildActionCopyFiles intoFile(QStringLiteral("C"), makeSources(dir), item(file));
    // A destination that is a file or does not exist fails with IOException; the file keeps its
    // content and the missing folder is not created.
    EXPECT_THROW(intoFile.Execute(nullptr), IOException);
    EXPECT_EQ(readTextFile(file), QByteArray("x"));
    BuildActionCopyFiles intoMissing(QStringLiteral("C"), makeSources(dir), item(dir.filePath(QStringLiteral("gone"))));
    EXPECT_THROW(intoMissing.Execute(nullptr), IOException);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));

    // A null entry among the sources throws NilObjectException.
    BuildActionCopyFiles unresolved(QStringLiteral("C"), {nullptr}, item(chosen));
    EXPECT_THROW(unresolved.Execute(nullptr), NilObjectException);
}

// An item of the same name already in the destination is never copied into: a folder is not nested
// inside its earlier copy, a file is not overwritten; the run fails and says so.
TEST(BuildActionCopyFiles, ItemAlreadyInTheDestinationIsRefused)
{
    QTemporaryDir dir;
    const QList<BookmarkedFolderItemPtr> sources = makeSources(dir);
    const QString chosen = dir.filePath(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    // Each source is copied alone, so the second run's refusal is checked for a file and for a
    // folder separately.
    for (const BookmarkedFolderItemPtr& source : sources) {
        BuildActionCopyFiles action(QStringLiteral("Again"), {source}, item(chosen));
        EXPECT_TRUE(action.Execute(nullptr));
        EXPECT_THROW(action.Execute(nullptr), IOException) << source->Name().toStdString();
    }
    expectCopied(chosen);
    EXPECT_FALSE(QFileInfo::exists(chosen + QStringLiteral("/f/f")));
    EXPECT_EQ(QDir(chosen + QStringLiteral("/f")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"g"}));
}
