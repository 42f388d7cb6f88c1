/*
 * Tests the zip build action: its JSON form in both directions, and Execute. Execute archives each
 * target at the top level of an archive placed either at an absolute destination or under a file
 * name inside a library root passed to Execute. PrivateTemp points TMPDIR at a private folder, so
 * a test can check that a run, failed or not, leaves nothing in the temporary folder. Further
 * tests check that the password guards every entry and stays out of log messages, that misplacing
 * names are refused before anything is written, and that the work folder is owner-only.
 */
#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "core/BuildActionZip.h"
#include "core/ZipArchive.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace {
using Types = BuildActionZip::DestinationTypes;

// Wraps a native path as the bookmarked item form that targets and destinations take.
BookmarkedFolderItemPtr item(const QString& path)
{
    return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
}

// Points the temporary folder at a private one for the test's lifetime, so that what a run leaves
// behind there can be seen.
class PrivateTemp {
public:
    // The earlier value is saved before TMPDIR is changed. The destructor restores it, or unsets
    // the variable when the saved value is null.
    PrivateTemp() : mOld(qgetenv("TMPDIR")) { qputenv("TMPDIR", mDir.path().toUtf8()); }
    ~PrivateTemp()
    {
        if (mOld.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", mOld);
    }
    // Hidden entries are included, so leftovers whose names start with a dot count too.
    QStringList leftovers() const { return QDir(mDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

private:
    // Removed with its contents when the object is destroyed, after the destructor body has
    // already restored TMPDIR.
    QTemporaryDir mDir;
    QByteArray mOld;
};

// A file a.txt and a folder f holding g/b.txt, under dir/src.
QList<BookmarkedFolderItemPtr> makeTargets(const QTemporaryDir& dir)
{
    QDir().mkpath(dir.filePath(QStringLiteral("src/f/g")));
    writeTextFile(dir.filePath(QStringLiteral("src/a.txt")), "alpha");
    writeTextFile(dir.filePath(QStringLiteral("src/f/g/b.txt")), "beta");
    return {item(dir.filePath(QStringLiteral("src/a.txt"))), item(dir.filePath(QStringLiteral("src/f")))};
}

// Folders appear with a trailing slash, and each level of f gets its own entry, in this order.
const QStringList kEntries = {QStringLiteral("a.txt"), QStringLiteral("f/"), QStringLiteral("f/g/"),
                              QStringLiteral("f/g/b.txt")};

// Gathers every Qt log message while collectMessage is the installed handler.
QStringList gMessages;
void collectMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gMessages.append(message);
}
} // namespace

TEST(BuildActionZip, WritesItsMembersInOrder)
{
    BuildActionZip absolute(QStringLiteral("Zip"), {item(QStringLiteral("/in/a.txt"))}, item(QStringLiteral("/out/lib.zip")));
    absolute.Password = QStringLiteral("pw");
    // Members come in a fixed order: name, type, password, targets as an array of native paths,
    // destinationType as a number, destinationFilename, then destination when one is set.
    EXPECT_EQ(toCompactJson(absolute.toJSON()),
              R"({"name":"Zip","type":"Zip","password":"pw","targets":["/in/a.txt"],"destinationType":0,)"
              R"("destinationFilename":"","destination":"/out/lib.zip"})");

    BuildActionZip root(QStringLiteral("Zip"), {}, Types::LibraryRoot);
    root.DestinationFilename = QStringLiteral("report");
    EXPECT_EQ(toCompactJson(root.toJSON()),
              R"({"name":"Zip","type":"Zip","password":"","targets":{},"destinationType":1,"destinationFilename":"report"})");
    root.DestinationPath = item(QStringLiteral("/kept/anyway.zip"));
    EXPECT_EQ(root.toJSON().at("destination"), "/kept/anyway.zip") << "a set destination is written for any type";
}

TEST(BuildActionZip, ReadsItsMembers)
{
    struct Case {
        const char* object;
        qsizetype targets;
        qint64 type;
        const char* destination; // "" for none
        const char* filename;
        const char* password;
    };
    // Missing members take defaults, an object for targets reads as no targets, and an empty
    // destination reads as none. Keys are case-sensitive: "destinationtype" is ignored, so the
    // type stays 0.
    const Case cases[] = {
        {R"({"type":"Zip"})", 0, 0, "", "", ""},
        {R"({"targets":{},"destinationType":1,"destinationFilename":"report","password":"x"})", 0, 1, "", "report", "x"},
        {R"({"targets":{"a":1},"destination":""})", 0, 0, "", "", ""},
        {R"({"targets":["/a b","/c"],"destination":"/out/z.zip","destinationtype":1})", 2, 0, "/out/z.zip", "", ""},
    };
    for (const Case& c : cases) {
        const BuildActionZip action(Json::parse(c.object));
        EXPECT_EQ(action.Targets.size(), c.targets) << c.object;
        EXPECT_EQ(qint64(action.DestinationType), c.type) << c.object;
        EXPECT_EQ(action.DestinationPath ? action.DestinationPath->NativePath() : QString(), QString::fromUtf8(c.destination))
            << c.object;
        EXPECT_EQ(action.DestinationFilename, QString::fromUtf8(c.filename)) << c.object;
        EXPECT_EQ(action.Password, QString::fromUtf8(c.password)) << c.object;
    }
    // A string, number or boolean as targets is rejected with InvalidJSONException.
    for (const char* bad : {R"({"targets":"/a"})", R"({"targets":1})", R"({"targets":true})"})
        EXPECT_THROW(BuildActionZip(Json::parse(bad)), InvalidJSONException) << bad;

    BuildActionZip original(QStringLiteral("Z"), {item(QStringLiteral("/x/a"))}, item(QStringLiteral("/x/out.zip")));
    original.Password = QStringLiteral("p");
    original.DestinationFilename = QStringLiteral("n.zip");
    // Reading the written JSON back and writing it again gives identical text.
    const BuildActionZip back(original.toJSON());
    EXPECT_EQ(toCompactJson(back.toJSON()), toCompactJson(original.toJSON()));
}

TEST(BuildActionZip, ArchiveHoldsTheTargetsAtItsTopLevelAndReplacesTheDestination)
{
    QTemporaryDir dir;
    PrivateTemp temp;
    const QString destination = dir.filePath(QStringLiteral("out/lib.zip"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    // A file already at the destination must be replaced by the new archive.
    writeTextFile(destination, "an older archive");

    BuildActionZip action(QStringLiteral("Pack"), makeTargets(dir), item(destination));
    EXPECT_TRUE(action.Execute(nullptr));
    EXPECT_EQ(ZipArchive::entryNames(destination), kEntries);
    EXPECT_EQ(readZipEntry(destination, "f/g/b.txt", nullptr), QByteArray("beta"));
    // Only lib.zip remains in out, hidden files included, so no work copy is left beside it.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("lib.zip")});
    EXPECT_TRUE(temp.leftovers().isEmpty()) << temp.leftovers().join(QLatin1Char(' ')).toStdString();
}

TEST(BuildActionZip, PasswordIsNeededToReadTheArchiveAndIsNeverLogged)
{
    QTemporaryDir dir;
    PrivateTemp temp;
    const QString destination = dir.filePath(QStringLiteral("secret.zip"));
    BuildActionZip action(QStringLiteral("Pack"), makeTargets(dir), item(destination));
    action.Password = QStringLiteral("Tr0ub4dor&3");

    // Messages are collected only between installing and restoring the handler, a span that covers
    // both Execute and toJSON.
    gMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    const bool done = action.Execute(nullptr);
    const Json written = action.toJSON();
    qInstallMessageHandler(previous);

    EXPECT_TRUE(done);
    EXPECT_EQ(ZipArchive::entryNames(destination), kEntries);
    // Without a password, or with a wrong one, the entry cannot be read and readZipEntry returns
    // no value.
    EXPECT_FALSE(readZipEntry(destination, "a.txt", nullptr).has_value());
    EXPECT_FALSE(readZipEntry(destination, "a.txt", "guess").has_value());
    EXPECT_EQ(readZipEntry(destination, "a.txt", "Tr0ub4dor&3"), QByteArray("alpha"));
    // The password is written to JSON as plain text, yet it must not appear in any collected
    // message.
    EXPECT_EQ(written.at("password"), "Tr0ub4dor&3") << "the project file keeps the password";
    for (const QString& message : gMessages)
        EXPECT_FALSE(message.contains(QStringLiteral("Tr0ub4dor"))) << message.toStdString();
    EXPECT_TRUE(temp.leftovers().isEmpty());
}

TEST(BuildActionZip, LibraryRootGetsTheArchiveUnderItsPlainName)
{
    QTemporaryDir dir;
    PrivateTemp temp;
    const QString root = dir.filePath(QStringLiteral("root"));
    QDir().mkpath(root);
    // A LibraryRoot action gets no path at construction; the root folder is supplied to Execute.
    BuildActionZip action(QStringLiteral("Pack"), makeTargets(dir), Types::LibraryRoot);
    action.DestinationFilename = QStringLiteral("report");
    EXPECT_TRUE(action.Execute(item(root)));
    // The file is named exactly "report", with no extension added.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("report")});
    EXPECT_EQ(ZipArchive::entryNames(root + QStringLiteral("/report")), kEntries);
    EXPECT_TRUE(temp.leftovers().isEmpty());

    // An action without targets still writes an archive, which has no entries.
    BuildActionZip empty(QStringLiteral("Empty"), {}, Types::LibraryRoot);
    empty.DestinationFilename = QStringLiteral("empty.zip");
    EXPECT_TRUE(empty.Execute(item(root)));
    EXPECT_TRUE(ZipArchive::entryNames(root + QStringLiteral("/empty.zip")).isEmpty());
}

TEST(BuildActionZip, NamesBeginningWithAColonAreOrdinaryNames)
{
    QTemporaryDir dir;
    PrivateTemp temp;
    QDir().mkpath(dir.filePath(QStringLiteral("src/:f")));
    writeTextFile(dir.filePath(QStringLiteral("src/:a.txt")), "alpha");
    writeTextFile(dir.filePath(QStringLiteral("src/:f/:b.txt")), "beta");
    const QList<BookmarkedFolderItemPtr> targets = {item(dir.filePath(QStringLiteral("src/:a.txt"))),
                                                    item(dir.filePath(QStringLiteral("src/:f")))};
    const QStringList entries = {QStringLiteral(":a.txt"), QStringLiteral(":f/"), QStringLiteral(":f/:b.txt")};

    // ":/" begins every Qt resource path; ":" alone names the resource root.
    for (const char* name : {":report", ":/report", "::", ":", ":.zip"}) {
        const QString fileName = QString::fromUtf8(name);
        // The test's rule: a name holding a slash must throw, and every other name must produce a
        // file of exactly that name.
        const bool plain = !fileName.contains(QLatin1Char('/'));
        // Each name gets its own root folder, named from the name's hex bytes, so no file from one
        // run can satisfy another run's check.
        const QString root = dir.filePath(QStringLiteral("root %1").arg(QString::fromUtf8(QByteArray(name).toHex())));
        QDir().mkpath(root);
        BuildActionZip action(QStringLiteral("Pack"), targets, Types::LibraryRoot);
        action.DestinationFilename = fileName;
        if (!plain) {
            EXPECT_THROW(action.Execute(item(root)), RuntimeException) << name;
            continue;
        }
        EXPECT_TRUE(action.Execute(item(root))) << name;
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{fileName})
            << name;
        EXPECT_EQ(ZipArchive::entryNames(root + QLatin1Char('/') + fileName), entries) << name;
    }

    // An absolute destination whose file name starts with a colon is written under that exact name
    // as well.
    const QString destination = dir.path() + QStringLiteral("/:out.zip");
    BuildActionZip absolute(QStringLiteral("Pack"), targets, item(destination));
    EXPECT_TRUE(absolute.Execute(nullptr));
    EXPECT_EQ(ZipArchive::entryNames(destination), entries);
    EXPECT_EQ(readZipEntry(destination, ":f/:b.txt", nullptr), QByteArray("beta"));
    EXPECT_TRUE(temp.leftovers().isEmpty()) << temp.leftovers().join(QLatin1Char(' ')).toStdString();
}

TEST(BuildActionZip, RefusesNamesAndDestinationsThatWouldMisplaceTheArchive)
{
    QTemporaryDir dir;
    PrivateTemp temp;
    const QString root = dir.filePath(QStringLiteral("lib/root"));
    QDir().mkpath(root);
    // Each of these names must throw: names with a separator, dot names, an empty name, a name
    // holding "..", and an absolute path.
    for (const char* name : {"../escape.zip", "sub/x.zip", "..", ".", "", "a..zip", "/abs.zip"}) {
        BuildActionZip action(QStringLiteral("Pack"), makeTargets(dir), Types::LibraryRoot);
        action.DestinationFilename = QString::fromUtf8(name);
        EXPECT_THROW(action.Execute(item(root)), RuntimeException) << name;
    }
    // The root is still empty and nothing escaped beside it, so every refusal came before any
    // writing.
    EXPECT_TRUE(QDir(root).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("lib/escape.zip"))));
    EXPECT_TRUE(temp.leftovers().isEmpty()) << "a refused run made a work folder";

    BuildActionZip noRoot(QStringLiteral("Pack"), {}, Types::LibraryRoot);
    noRoot.DestinationFilename = QStringLiteral("ok.zip");
    // A LibraryRoot action run without a root item, and an action with a null destination item,
    // each raise NilObjectException.
    EXPECT_THROW(noRoot.Execute(nullptr), NilObjectException);
    BuildActionZip noDestination(QStringLiteral("Pack"), {}, BookmarkedFolderItemPtr());
    EXPECT_THROW(noDestination.Execute(nullptr), NilObjectException);

    // A folder at the destination is never deleted to make room for the archive.
    const QString folder = dir.filePath(QStringLiteral("precious"));
    QDir().mkpath(folder);
    writeTextFile(folder + QStringLiteral("/keep.txt"), "keep");
    BuildActionZip ontoFolder(QStringLiteral("Pack"), makeTargets(dir), item(folder));
    // Execute throws IOException rather than removing the folder, and the folder's file survives
    // unchanged.
    EXPECT_THROW(ontoFolder.Execute(nullptr), IOException);
    EXPECT_EQ(readTextFile(folder + QStringLiteral("/keep.txt")), QByteArray("keep"));

    // A failing copy leaves the earlier archive in place and no work folder behind.
    const QString destination = dir.filePath(QStringLiteral("old.zip"));
    writeTextFile(destination, "old");
    // The only target does not exist, so building the archive fails after the run has started.
    BuildActionZip failing(QStringLiteral("Pack"), {item(dir.filePath(QStringLiteral("missing")))}, item(destination));
    EXPECT_THROW(failing.Execute(nullptr), IOException);
    EXPECT_EQ(readTextFile(destination), QByteArray("old"));
    EXPECT_TRUE(temp.leftovers().isEmpty());
}

TEST(BuildActionZip, WorkFolderIsPrivate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("work"));
    BuildActionZip::createPrivateFolder(path);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Only the permission bits are compared, and they must be read, write and search for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // A path that already exists is refused instead of being reused.
    EXPECT_THROW(BuildActionZip::createPrivateFolder(path), IOException) << "an existing folder was taken over";
}
