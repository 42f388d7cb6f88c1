/*
 * Tests a recent-projects list that keeps project paths, newest first, in one settings value. Each
 * test gets a fresh temporary folder holding both the settings store and the project files, and
 * the list is built on that store, so text a test writes through settings is exactly what the list
 * reads. recentPaths reads back through GetRecents, stored reads the raw value, and storedText
 * builds the value the tests expect for given paths. The tests cover ordering, duplicates judged
 * by file identity, files deleted from disk, empty and damaged values, and the changed signal.
 */
#include "TestSupport.h"
#include "app/RecentList.h"
#include "core/SettingsProvider.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// A settings folder and a few project files in a private folder.
class RecentListTest : public testing::Test {
protected:
    // The initializers rely on declaration order: dir is built before settings uses its path, and
    // settings before list is given it.
    RecentListTest() : settings(SettingsProvider::inFolder(dir.filePath(QStringLiteral("settings")))), list(settings) {}

    // Writes the file only when absent, so naming the same project twice returns the same path to
    // one existing file.
    QString project(const QString& name)
    {
        const QString path = dir.filePath(name + QStringLiteral(".quillstack"));
        if (!QFile::exists(path))
            writeTextFile(path, "{}");
        return path;
    }
    BookmarkedFolderItemPtr item(const QString& path)
    {
        return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
    }
    QString stored() { return settings.Lookup(RecentList::kSettingsKey, QStringLiteral("<none>")); }
    QStringList recentPaths()
    {
        QStringList paths;
        for (const BookmarkedFolderItemPtr& entry : list.GetRecents())
            paths.append(entry->NativePath());
        return paths;
    }
    // The compact text the store writes for these paths.
    static QString storedText(const QStringList& paths)
    {
        QString text = QStringLiteral("[");
        for (int i = 0; i < paths.size(); ++i)
            text += (i ? QStringLiteral(",\"") : QStringLiteral("\"")) + paths[i] + QStringLiteral("\"");
        return text + QStringLiteral("]");
    }

    QTemporaryDir dir;
    SettingsProvider settings;
    RecentList list;
};

} // namespace

TEST_F(RecentListTest, OperationsKeepNewestFirstOnceEach)
{
    // Each step runs one operation and then checks the returned paths; storedExactly, when set,
    // replaces the comparison with storedText.
    struct Step {
        const char* op; // "add", "remove", "clear", "delete" (deletes the file on disk)
        const char* name;
        QStringList expected; // names newest first, as GetRecents returns them
        std::optional<QString> storedExactly;
    };
    const QList<Step> steps = {
        {"add", "A", {"A"}, {}},
        {"add", "B", {"B", "A"}, {}},
        {"add", "A", {"A", "B"}, {}}, // re-adding moves to the front, stored once
        {"add", "C", {"C", "A", "B"}, {}},
        {"delete", "A", {"C", "B"}, {}}, // vanished file: not returned ...
        {"add", "B", {"B", "C"}, {}},    // ... and dropped from the text by the next change
        {"remove", "C", {"B"}, {}},
        {"remove", "Z", {"B"}, {}}, // not in the list: unchanged
        {"remove", "B", {}, QStringLiteral("{}")},
        {"add", "D", {"D"}, {}},
        {"clear", "", {}, QStringLiteral("[]")},
    };
    // path is computed without creating the file, so "remove Z" names a file that never existed,
    // and "delete" removes one made by an earlier "add".
    for (const Step& step : steps) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(step.op, step.name).toStdString());
        const QString op = QString::fromLatin1(step.op);
        const QString path = dir.filePath(QString::fromLatin1(step.name) + QStringLiteral(".quillstack"));
        if (op == QStringLiteral("add"))
            list.UpdateRecents(item(project(QString::fromLatin1(step.name))));
        else if (op == QStringLiteral("remove"))
            list.RemoveRecent(item(path));
        else if (op == QStringLiteral("clear"))
            list.ClearRecents();
        else {
            ASSERT_TRUE(QFile::remove(path));
        }

        QStringList expectedPaths;
        for (const QString& name : step.expected)
            expectedPaths.append(dir.filePath(name + QStringLiteral(".quillstack")));
        EXPECT_EQ(recentPaths(), expectedPaths);
        // Emptying the list by removal leaves "{}" while clear leaves "[]"; after "delete" the
        // text is not checked because the vanished path stays stored until the next change.
        if (step.storedExactly) {
            EXPECT_EQ(stored(), *step.storedExactly);
        } else if (op != QStringLiteral("delete")) {
            EXPECT_EQ(stored(), storedText(expectedPaths));
        }
    }
}

// After A is deleted, GetRecents skips it, but the stored text still holds both paths, newest
// first.
TEST_F(RecentListTest, DeletedFileStaysInTheTextUntilTheNextChange)
{
    const QString a = project(QStringLiteral("A"));
    const QString b = project(QStringLiteral("B"));
    list.UpdateRecents(item(a));
    list.UpdateRecents(item(b));
    QFile::remove(a);
    EXPECT_EQ(recentPaths(), QStringList{b});
    EXPECT_EQ(stored(), storedText({b, a}));
}

// viaDotDot and link are the same file as A, while "a" is a different file on a case-sensitive
// disk; re-adding A through the link moves it to the front under the link's spelling, leaving
// [link, upper].
TEST_F(RecentListTest, DuplicatesAreJudgedByTheFileNotTheText)
{
    const QString a = project(QStringLiteral("A"));
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    const QString viaDotDot = dir.filePath(QStringLiteral("sub/../A.quillstack"));
    const QString link = dir.filePath(QStringLiteral("link.quillstack"));
    ASSERT_TRUE(QFile::link(a, link));
    const QString upper = project(QStringLiteral("a")); // another file on a case-sensitive disk

    list.UpdateRecents(item(a));
    list.UpdateRecents(item(upper));
    list.UpdateRecents(item(viaDotDot)); // the same file as A
    EXPECT_EQ(recentPaths().size(), 2);
    list.UpdateRecents(item(link)); // the same file as A through a link
    const QStringList paths = recentPaths();
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths[0], link);
    EXPECT_EQ(paths[1], upper);
}

// Duplicates already present in the stored value are returned as they are, not merged when read.
TEST_F(RecentListTest, StoredDuplicatesAreReturnedAsStored)
{
    const QString a = project(QStringLiteral("A"));
    settings.SetValue(RecentList::kSettingsKey, storedText({a, a}));
    EXPECT_EQ(recentPaths(), (QStringList{a, a}));
}

// Each of these reads as empty without counting as damage: empty strings and non-string elements
// are skipped.
TEST_F(RecentListTest, EmptyForms)
{
    for (const QString& text : {QStringLiteral("[]"), QStringLiteral("{}"), QString(), QStringLiteral("  "),
                                QStringLiteral("[\"\"]"), QStringLiteral("[1,null,[]]")}) {
        SCOPED_TRACE(text.toStdString());
        settings.SetValue(RecentList::kSettingsKey, text);
        EXPECT_TRUE(list.GetRecents().isEmpty());
        EXPECT_FALSE(list.isDamaged());
        EXPECT_FALSE(list.hasEntriesOrDamage());
    }
}

TEST_F(RecentListTest, NoKeyReadsEmpty)
{
    EXPECT_TRUE(list.GetRecents().isEmpty());
    EXPECT_EQ(stored(), QStringLiteral("<none>"));
}

// Fifty additions keep all fifty; prepend mirrors the newest-first order.
TEST_F(RecentListTest, FiftyProjectsAreAllKept)
{
    QStringList expected;
    for (int i = 0; i < 50; ++i) {
        const QString path = project(QStringLiteral("P%1").arg(i));
        list.UpdateRecents(item(path));
        expected.prepend(path);
    }
    EXPECT_EQ(recentPaths(), expected);
}

namespace {
// A global because the message handler is a plain function and cannot capture test state.
QStringList gLogged;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gLogged.append(message);
}
} // namespace

TEST_F(RecentListTest, DamagedValueReadsEmptyIsLoggedAndClearRepairsIt)
{
    const QString a = project(QStringLiteral("A"));
    for (const QString& damaged : {QStringLiteral("abc"), QStringLiteral("[\"unterminated"), QStringLiteral("42")}) {
        SCOPED_TRACE(damaged.toStdString());
        settings.SetValue(RecentList::kSettingsKey, damaged);
        gLogged.clear();
        // The handler is installed only around GetRecents, so the one message counted is the one
        // logged while reading, and the previous handler is restored before any assertion can
        // fail.
        QtMessageHandler previous = qInstallMessageHandler(captureMessages);
        const QList<BookmarkedFolderItemPtr> recents = list.GetRecents();
        qInstallMessageHandler(previous);
        EXPECT_TRUE(recents.isEmpty());
        EXPECT_TRUE(list.isDamaged());
        EXPECT_TRUE(list.hasEntriesOrDamage()); // so the menu offers Clear
        ASSERT_EQ(gLogged.size(), 1);
        EXPECT_TRUE(gLogged[0].contains(QStringLiteral("recent list")));

        list.ClearRecents();
        EXPECT_EQ(stored(), QStringLiteral("[]"));
        EXPECT_FALSE(list.isDamaged());
        EXPECT_FALSE(list.hasEntriesOrDamage());
    }
    // A change on top of a damaged value writes a fresh list.
    settings.SetValue(RecentList::kSettingsKey, QStringLiteral("abc"));
    list.UpdateRecents(item(a));
    EXPECT_EQ(stored(), storedText({a}));
}

TEST_F(RecentListTest, EveryChangeAnnouncesItself)
{
    QSignalSpy changed(&list, &RecentList::changed);
    const QString a = project(QStringLiteral("A"));
    list.UpdateRecents(item(a));
    list.RemoveRecent(item(a));
    list.ClearRecents();
    // A null item stores nothing and emits nothing, so the three earlier changes make the count.
    list.UpdateRecents(nullptr); // nothing to store
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(RecentListTest, MissingFileIsStoredButNotReturned)
{
    const QString ghost = dir.filePath(QStringLiteral("ghost.quillstack"));
    // The ghost file is never created: its path is written to the store but filtered out when
    // read.
    list.UpdateRecents(item(ghost));
    EXPECT_EQ(stored(), storedText({ghost}));
    EXPECT_TRUE(list.GetRecents().isEmpty());
}
