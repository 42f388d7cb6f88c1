/*
 * Tests the base build action: a plain BuildAction writes only its name and the type "Unknown",
 * cannot run, and reads its name from any JSON scalar. It also tests placeholder expansion against
 * a given instant. Script subclasses round-trip their content with placeholders unexpanded, and
 * their prepareScript reads the service clock on each call.
 */
#include "core/BuildAction.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildActionShellScript.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
const QDateTime kInstant(QDate(2026, 12, 12), QTime(14, 5, 9));
}

TEST(BuildAction, PlainActionWritesNameThenTypeOnly)
{
    const BuildAction action(QStringLiteral("A"));
    const Json object = action.toJSON();
    EXPECT_EQ(toCompactJson(object), R"({"name":"A","type":"Unknown"})");
    EXPECT_EQ(action.GetType(), QStringLiteral("Unknown"));
}

TEST(BuildAction, PlainActionCannotRun)
{
    BuildAction action(Json::parse(R"({"name":"Mystery","type":"Foo"})"));
    EXPECT_EQ(action.Name, QStringLiteral("Mystery"));
    try {
        // Execute throws a RuntimeException with number 0 and the type name "RuntimeException".
        action.Execute();
        FAIL() << "a plain action ran";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Must override superclass function."));
        EXPECT_EQ(error.ErrorNumber(), 0);
        EXPECT_STREQ(error.TypeName(), "RuntimeException");
    }
}

TEST(BuildAction, NameOfAnyJsonTypeIsReadAsText)
{
    struct Case {
        const char* object;
        const char* name;
    };
    // A missing or null name becomes empty, while numbers and booleans become their JSON text, so
    // 1.5 reads as "1.5".
    const Case cases[] = {
        {R"({"type":"Unknown"})", ""},
        {R"({"name":null})", ""},
        {R"({"name":"Sign"})", "Sign"},
        {R"({"name":42})", "42"},
        {R"({"name":true})", "true"},
        {R"({"name":1.5})", "1.5"},
    };
    for (const Case& c : cases) {
        const BuildAction action(Json::parse(c.object));
        EXPECT_EQ(action.Name, QString::fromUtf8(c.name)) << c.object;
    }
}

TEST(BuildAction, PlaceholdersComeFromOneInstantInOrder)
{
    // {CURRENTTIME} follows the locale's short time format, so the expected text is computed with
    // the same QLocale rather than written out.
    const QString time = QLocale().toString(kInstant.time(), QLocale::ShortFormat);
    struct Case {
        QString text;
        QString expected;
    };
    // Every occurrence of an exact upper-case token is replaced. Other braces, lower case and an
    // unclosed token stay as they are, and line ends pass through unchanged.
    const Case cases[] = {
        {QStringLiteral("echo {CURRENTDATE}"), QStringLiteral("echo 2026-12-12")},
        {QStringLiteral("{CURRENTDATETIME}"), QStringLiteral("2026-12-12 14:05:09")},
        {QStringLiteral("at {CURRENTTIME}!"), QStringLiteral("at ") + time + QStringLiteral("!")},
        {QStringLiteral("{CURRENTDATE}/{CURRENTDATE}"), QStringLiteral("2026-12-12/2026-12-12")},
        {QStringLiteral("{OTHER} {currentdate} {CURRENTDATE"), QStringLiteral("{OTHER} {currentdate} {CURRENTDATE")},
        {QStringLiteral("a\r\nb\n"), QStringLiteral("a\r\nb\n")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildAction::expandPlaceholders(c.text, kInstant), c.expected) << c.text.toStdString();
}

TEST(BuildAction, ScriptActionsRoundTripWithPlaceholdersUnexpanded)
{
    const QString content = QStringLiteral("print(\"{CURRENTDATE}\")\r\nprint(\"ä\")\n");
    // Content with CR LF and a non-ASCII character must survive toJSON and back unchanged.
    const BuildActionIDEScript ide(QStringLiteral("Stamp"), content);
    const BuildActionIDEScript ideBack(ide.toJSON());
    EXPECT_EQ(ideBack.Name, ide.Name);
    EXPECT_EQ(ideBack.Content, content);
    EXPECT_EQ(toCompactJson(ide.toJSON()),
              toStd(QStringLiteral(R"({"name":"Stamp","type":"IDEScript","content":"print(\"{CURRENTDATE}\")\r\nprint(\"ä\")\n"})")));

    const BuildActionShellScript shell(QStringLiteral("Sh"), QStringLiteral("echo {CURRENTTIME}"));
    const BuildActionShellScript shellBack(shell.toJSON());
    EXPECT_EQ(shellBack.Content, QStringLiteral("echo {CURRENTTIME}"));
    EXPECT_EQ(shellBack.GetType(), QStringLiteral("ShellScript"));

    // JSON holding only a type gives an empty Name and empty Content.
    const BuildActionShellScript onlyType(Json::parse(R"({"type":"ShellScript"})"));
    EXPECT_TRUE(onlyType.Name.isEmpty());
    EXPECT_TRUE(onlyType.Content.isEmpty());
}

TEST(BuildAction, EachRunReadsTheClockOnceAndLeavesContentAlone)
{
    auto clock = std::make_shared<FakeClock>(kInstant);
    ServicesOverride services(nullptr, clock);
    const BuildActionIDEScript action(QStringLiteral("S"), QStringLiteral("a {CURRENTDATETIME}\nb {CURRENTDATE}"));
    // Both placeholders in one call come from the same reading of the clock.
    EXPECT_EQ(action.prepareScript(action.Content), QStringLiteral("a 2026-12-12 14:05:09\nb 2026-12-12"));
    clock->setNow(kInstant.addDays(1));
    // After the clock moves by a day the next call shows the new day, so the clock is read on
    // every call.
    EXPECT_EQ(action.prepareScript(action.Content), QStringLiteral("a 2026-12-13 14:05:09\nb 2026-12-13"));
    EXPECT_EQ(action.Content, QStringLiteral("a {CURRENTDATETIME}\nb {CURRENTDATE}"));
}
