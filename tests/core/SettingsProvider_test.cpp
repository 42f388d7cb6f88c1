/*
 * Tests a settings provider that keeps string values in a settings.json file inside a folder.
 * Lookup reads the file again on each call and falls back to a default for an absent key. SetValue
 * reads the file again, merges the one key and writes two-space indented JSON that keeps the
 * existing key order and any hand edits. Value answers only from the last read. A malformed file
 * counts as empty and is copied aside on the next write, a non-object top level throws, and a
 * failed write is swallowed.
 */
#include "TestSupport.h"
#include "core/SettingsProvider.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

TEST(SettingsProvider, FreshFolderIsCreatedAndNothingIsWritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("com.vovura.quillstack"));
    // The folder exists as soon as the provider does, but the file appears only with the first
    // SetValue, so a Lookup on a fresh folder writes nothing.
    SettingsProvider settings = SettingsProvider::inFolder(folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(settings.Lookup(QStringLiteral("recents"), QStringLiteral("[]")), QStringLiteral("[]"));
    EXPECT_FALSE(QFile::exists(settings.path()));
}

TEST(SettingsProvider, FirstWriteIsTwoSpaceJson)
{
    QTemporaryDir dir;
    SettingsProvider settings = SettingsProvider::inFolder(dir.path());
    settings.SetValue(QStringLiteral("recents"), QStringLiteral("[]"));
    EXPECT_EQ(readTextFile(settings.path()), QByteArray("{\n  \"recents\": \"[]\"\n}"));
    settings.SetValue(QStringLiteral("other"), QStringLiteral("x"));
    // Rewriting an existing key keeps its place: "recents" stays ahead of the later "other", so
    // keys keep the order they were added in rather than being sorted.
    settings.SetValue(QStringLiteral("recents"), QStringLiteral("[\"/a\"]"));
    EXPECT_EQ(readTextFile(settings.path()),
              QByteArray("{\n  \"recents\": \"[\\\"/a\\\"]\",\n  \"other\": \"x\"\n}"));
}

TEST(SettingsProvider, HandEditsBetweenCallsAreSeenAndKept)
{
    QTemporaryDir dir;
    SettingsProvider settings = SettingsProvider::inFolder(dir.path());
    settings.SetValue(QStringLiteral("a"), QStringLiteral("1"));
    // The file is changed behind the provider; the next Lookup sees the edit, and the next
    // SetValue merges onto the edited file, not onto what the provider wrote.
    writeTextFile(settings.path(), R"({"a": "edited", "hand": "kept"})");
    EXPECT_EQ(settings.Lookup(QStringLiteral("a"), {}), QStringLiteral("edited"));
    settings.SetValue(QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_EQ(readTextFile(settings.path()),
              QByteArray("{\n  \"a\": \"edited\",\n  \"hand\": \"kept\",\n  \"b\": \"2\"\n}"));
}

TEST(SettingsProvider, ValuesOfOtherTypesReadAsText)
{
    QTemporaryDir dir;
    SettingsProvider settings = SettingsProvider::inFolder(dir.path());
    // Non-string values come back as their compact JSON text, and a JSON null gives "null", not
    // the default; only an absent key gives the default.
    writeTextFile(settings.path(), R"({"n": 12, "b": true, "o": {"k": [1]}, "s": "text", "nul": null})");
    EXPECT_EQ(settings.Lookup(QStringLiteral("n"), {}), QStringLiteral("12"));
    EXPECT_EQ(settings.Lookup(QStringLiteral("b"), {}), QStringLiteral("true"));
    EXPECT_EQ(settings.Lookup(QStringLiteral("o"), {}), QStringLiteral("{\"k\":[1]}"));
    EXPECT_EQ(settings.Lookup(QStringLiteral("s"), {}), QStringLiteral("text"));
    EXPECT_EQ(settings.Lookup(QStringLiteral("nul"), {}), QStringLiteral("null"));
    EXPECT_EQ(settings.Lookup(QStringLiteral("absent"), QStringLiteral("dflt")), QStringLiteral("dflt"));
}

TEST(SettingsProvider, ValueGetterDoesNotReadAndThrowsForAbsentKey)
{
    QTemporaryDir dir;
    SettingsProvider settings = SettingsProvider::inFolder(dir.path());
    settings.SetValue(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(settings.Value(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_THROW(settings.Value(QStringLiteral("absent")), KeyNotFoundException);
    // Value answers from the content read by the last Lookup or SetValue, so this edit stays
    // unseen.
    writeTextFile(settings.path(), R"({"k": "changed"})");
    EXPECT_EQ(settings.Value(QStringLiteral("k")), QStringLiteral("v")) << "the getter uses what was last read";
}

TEST(SettingsProvider, MalformedFileCountsAsEmptyButIsKeptAside)
{
    // Three kinds of broken content, each in a fresh folder so one case's kept copy cannot affect
    // the next.
    for (const QByteArray& broken : {QByteArray("{not json"), QByteArray("\xff\xfe garbage"), QByteArray("{\"a\": \"b\"")}) {
        QTemporaryDir dir;
        SettingsProvider settings = SettingsProvider::inFolder(dir.path());
        writeTextFile(settings.path(), broken);
        EXPECT_EQ(settings.Lookup(QStringLiteral("a"), QStringLiteral("dflt")), QStringLiteral("dflt"));
        settings.SetValue(QStringLiteral("recents"), QStringLiteral("[]"));
        EXPECT_EQ(readTextFile(settings.path()), QByteArray("{\n  \"recents\": \"[]\"\n}"));
        // The broken bytes are copied unchanged to settings.json.corrupt before the file is
        // replaced.
        EXPECT_EQ(readTextFile(settings.path() + QStringLiteral(".corrupt")), broken);
        settings.SetValue(QStringLiteral("x"), QStringLiteral("y"));
        EXPECT_EQ(readTextFile(settings.path() + QStringLiteral(".corrupt")), broken)
            << "a later good write does not touch the kept copy";
    }
}

TEST(SettingsProvider, EmptyOrBlankFileIsAnEmptyObjectAndNotKept)
{
    QTemporaryDir dir;
    SettingsProvider settings = SettingsProvider::inFolder(dir.path());
    // Whitespace alone counts as an empty object, not as malformed content, so no copy is kept.
    writeTextFile(settings.path(), "  \n ");
    settings.SetValue(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_FALSE(QFile::exists(settings.path() + QStringLiteral(".corrupt")));
}

TEST(SettingsProvider, TopLevelArrayFailsWithInvalidJson)
{
    QTemporaryDir dir;
    SettingsProvider settings = SettingsProvider::inFolder(dir.path());
    // Valid JSON that is not an object is an error, not an empty object: both calls throw and the
    // file is left as it was.
    writeTextFile(settings.path(), "[1, 2]");
    EXPECT_THROW(settings.Lookup(QStringLiteral("a"), {}), InvalidJSONException);
    EXPECT_THROW(settings.SetValue(QStringLiteral("a"), QStringLiteral("b")), InvalidJSONException);
    EXPECT_EQ(readTextFile(settings.path()), QByteArray("[1, 2]"));
}

TEST(SettingsProvider, FailedWriteIsDroppedSilently)
{
    QTemporaryDir dir;
    SettingsProvider settings = SettingsProvider::inFolder(dir.path());
    settings.SetValue(QStringLiteral("kept"), QStringLiteral("old"));

    // A one-byte file-size limit makes every write fail, for root as for anyone.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going past the size limit makes the write fail with an error instead
    // of ending the test process.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Any exception is caught so that the limit and the handler are restored before any assertion
    // runs; an assertion failing here would leave the process with the one-byte limit.
    const bool threw = [&] {
        try {
            settings.SetValue(QStringLiteral("a"), QStringLiteral("b"));
            return false;
        } catch (...) {
            return true;
        }
    }();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(threw);
    EXPECT_EQ(settings.Lookup(QStringLiteral("a"), QStringLiteral("gone")), QStringLiteral("gone"));
    EXPECT_EQ(settings.Lookup(QStringLiteral("kept"), {}), QStringLiteral("old")) << "the old file stays whole";
}

TEST(SettingsProvider, ApplicationIdentifierFolderUnderApplicationData)
{
    // Given only an identifier, the provider places settings.json in a folder of that name under
    // the generic data location.
    SettingsProvider settings(QStringLiteral("com.vovura.quillstack.test"));
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/com.vovura.quillstack.test/settings.json");
    EXPECT_EQ(settings.path(), expected);
    // The folder is in the real data location, not a temporary one, so the test removes it itself.
    QDir(QFileInfo(expected).absolutePath()).removeRecursively();
}
