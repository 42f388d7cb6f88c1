#include "TestSupport.h"
#include "core/BuildActionShellScript.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QDateTime kInstant(QDate(2026, 12, 12), QTime(14, 5, 9));

// Runs the script; returns the error it raised, or nothing when it succeeded.
std::optional<RuntimeException> run(BuildActionShellScript& action)
{
    try {
        EXPECT_TRUE(action.Execute());
        return std::nullopt;
    } catch (const RuntimeException& error) {
        return error;
    }
}
} // namespace

TEST(BuildActionShellScript, StopsAtTheFirstFailingCommand)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    // A comment line, a blank line and a trailing line end must not break the script; the command
    // after the failing one must not run.
    BuildActionShellScript action(QStringLiteral("Fails"), QStringLiteral("echo one >> '%1'\n"
                                                                          "# a comment line\n"
                                                                          "\n"
                                                                          "false\n"
                                                                          "echo two >> '%1'\n")
                                                               .arg(out));
    const std::optional<RuntimeException> error = run(action);
    ASSERT_TRUE(error.has_value()) << "a failing script was reported as success";
    EXPECT_EQ(error->ErrorNumber(), 1);
    EXPECT_TRUE(error->Message().contains(QStringLiteral("exit status 1"))) << error->what();
    EXPECT_TRUE(error->Message().contains(QStringLiteral("\"Fails\""))) << error->what();
    EXPECT_EQ(readTextFile(out), QByteArray("one\n"));
}

TEST(BuildActionShellScript, RunsEveryLineWithPlaceholdersAndOwnPath)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    ServicesOverride services(nullptr, std::make_shared<FakeClock>(kInstant));
    BuildActionShellScript action(QStringLiteral("Stamp"), QStringLiteral("echo {CURRENTDATE} > '%1'\r\n"
                                                                          "\r\n"
                                                                          "# comment\r\n"
                                                                          "echo \"$PATH\" >> '%1'\r\n"
                                                                          "echo '{CURRENTDATETIME}' >> '%1'\r\n")
                                                               .arg(out));
    const std::optional<RuntimeException> error = run(action);
    ASSERT_FALSE(error.has_value()) << error->what();
    EXPECT_EQ(QString::fromUtf8(readTextFile(out)),
              QStringLiteral("2026-12-12\n%1\n2026-12-12 14:05:09\n").arg(qEnvironmentVariable("PATH")));
    EXPECT_TRUE(action.Content.contains(QStringLiteral("{CURRENTDATE}"))) << "running changed the content";
}

TEST(BuildActionShellScript, FailureCarriesStatusAndTheEndOfTheOutput)
{
    struct Case {
        const char* script;
        int number;
        const char* mustContain;
    };
    const Case cases[] = {
        {"echo first-line\ni=0\nwhile [ $i -lt 3000 ]; do echo filler; i=$((i+1)); done\necho LAST-WORDS >&2\nexit 3\n", 3,
         "LAST-WORDS"},
        {"no-such-command-anywhere-xyz\necho never", 127, "no-such-command-anywhere-xyz"},
        {"kill -9 $$", 0, "stopped before it finished"},
    };
    for (const Case& c : cases) {
        BuildActionShellScript action(QStringLiteral("S"), QString::fromUtf8(c.script));
        const std::optional<RuntimeException> error = run(action);
        ASSERT_TRUE(error.has_value()) << c.script;
        EXPECT_EQ(error->ErrorNumber(), c.number) << c.script;
        EXPECT_TRUE(error->Message().contains(QString::fromUtf8(c.mustContain))) << error->what();
        EXPECT_FALSE(error->Message().contains(QStringLiteral("first-line"))) << "the whole output was kept";
        EXPECT_FALSE(error->Message().contains(QStringLiteral("never")));
        EXPECT_LT(error->Message().size(), 2200);
    }
}

TEST(BuildActionShellScript, SameActionRunsAgainWithTheTimeOfEachRun)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    auto clock = std::make_shared<FakeClock>(kInstant);
    ServicesOverride services(nullptr, clock);
    BuildActionShellScript action(QStringLiteral("Twice"), QStringLiteral("echo {CURRENTDATE} >> '%1'").arg(out));
    ASSERT_FALSE(run(action).has_value());
    clock->setNow(kInstant.addDays(2));
    ASSERT_FALSE(run(action).has_value());
    EXPECT_EQ(readTextFile(out), QByteArray("2026-12-12\n2026-12-14\n"));

    BuildActionShellScript empty(QStringLiteral("Empty"), QString());
    EXPECT_FALSE(run(empty).has_value());
}

TEST(BuildActionShellScript, PreparedScriptKeepsLinesAsLines)
{
    ServicesOverride services(nullptr, std::make_shared<FakeClock>(kInstant));
    const BuildActionShellScript action;
    EXPECT_EQ(action.prepareScript(QStringLiteral("a {CURRENTDATE}\r\nb\rc\n\n")),
              QStringLiteral("a 2026-12-12\nb\nc\n\n"));
}
