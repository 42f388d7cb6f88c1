/*
 * Tests the shell script action. Execute runs the content line by line and stops at the first
 * failing command, throwing a RuntimeException whose number is the exit status and whose message
 * carries the action name and only the end of the output. Placeholders are filled from the service
 * clock on every run, and Content is never changed. Start runs the same script without blocking
 * and hands an Outcome to a callback from the event loop. Kill, or destroying the action, ends the
 * shell and the processes it started, and no outcome is reported.
 */
#include "TestSupport.h"
#include "core/BuildActionShellScript.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// One fixed instant, used by every test here that installs a FakeClock.
const QDateTime kInstant(QDate(2026, 12, 12), QTime(14, 5, 9));

// Runs the script; returns the error it raised, or nothing when it succeeded.
std::optional<RuntimeException> run(BuildActionShellScript& action)
{
    try {
        // A false return without an exception is recorded as a test failure, so only a thrown
        // error counts as a failed script.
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
    // The failing command exits with 1, and ErrorNumber carries that exit status.
    EXPECT_EQ(error->ErrorNumber(), 1);
    EXPECT_TRUE(error->Message().contains(QStringLiteral("exit status 1"))) << error->what();
    EXPECT_TRUE(error->Message().contains(QStringLiteral("\"Fails\""))) << error->what();
    // Only the first echo reached the file. The comment line and the blank line passed, and the
    // line after the failing one never ran.
    EXPECT_EQ(readTextFile(out), QByteArray("one\n"));
}

TEST(BuildActionShellScript, RunsEveryLineWithPlaceholdersAndOwnPath)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    ServicesOverride services(nullptr, std::make_shared<FakeClock>(kInstant));
    // Lines end in CR LF here, but the expected file holds no CR, so line ends are normalised
    // before the shell sees the script.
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
    // Each case fails in a different way: a nonzero exit after 3000 filler lines, an unknown
    // command (the shell's status 127), and a shell that kills itself with signal 9, which gives
    // ErrorNumber 0 and a message saying it stopped early.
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
        // In the first case the first-line echo comes before about 3000 lines of filler, so its
        // absence shows that only the end of the output is kept. The size limit bounds the whole
        // message.
        EXPECT_FALSE(error->Message().contains(QStringLiteral("first-line"))) << "the whole output was kept";
        // "never" follows the unknown command, so its absence confirms that the script stopped
        // there.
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
    // Moving the clock between two runs of the same action shows that each run reads the clock
    // again.
    clock->setNow(kInstant.addDays(2));
    ASSERT_FALSE(run(action).has_value());
    EXPECT_EQ(readTextFile(out), QByteArray("2026-12-12\n2026-12-14\n"));

    // Empty content is an empty script, and it succeeds.
    BuildActionShellScript empty(QStringLiteral("Empty"), QString());
    EXPECT_FALSE(run(empty).has_value());
}

TEST(BuildActionShellScript, PreparedScriptKeepsLinesAsLines)
{
    ServicesOverride services(nullptr, std::make_shared<FakeClock>(kInstant));
    // A default-constructed action is enough, because prepareScript depends only on its argument
    // and the clock.
    const BuildActionShellScript action;
    // CR LF and a lone CR each become one LF, and the trailing blank line stays, so the line count
    // is kept.
    EXPECT_EQ(action.prepareScript(QStringLiteral("a {CURRENTDATE}\r\nb\rc\n\n")),
              QStringLiteral("a 2026-12-12\nb\nc\n\n"));
}


// Start runs the script while the event loop goes on, and reports what Execute reports for the
// same script.
TEST(BuildActionShellScript, StartLetsTheEventLoopRunAndReportsWhatExecuteReports)
{
    // Each script sleeps one second first, so the time Start takes to return can be measured
    // against it. The scripts cover success, a nonzero exit with output on stderr, an unknown
    // command and a killed shell.
    const char* const scripts[] = {
        "sleep 1\necho fine",
        "echo early\nsleep 1\necho LAST-WORDS >&2\nexit 4",
        "sleep 1\nno-such-command-anywhere-xyz",
        "sleep 1\nkill -9 $$",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        BuildActionShellScript action(QStringLiteral("S"), QString::fromUtf8(script));
        int ticks = 0;
        QTimer timer;
        // The 20 ms timer counts turns of the event loop. At least ten ticks during a run of about
        // a second show that the loop kept turning.
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);

        std::optional<BuildActionShellScript::Outcome> outcome;
        QElapsedTimer clock;
        clock.start();
        action.Start([&](const BuildActionShellScript::Outcome& result) { outcome = result; });
        // Returning well within the one-second sleep shows that Start does not wait for the
        // script.
        EXPECT_LT(clock.elapsed(), 1000) << "Start waited for the script";
        EXPECT_TRUE(action.IsRunning());
        EXPECT_FALSE(outcome.has_value()) << "the result came from within Start";
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20000));
        EXPECT_GE(clock.elapsed(), 900);
        EXPECT_GE(ticks, 10) << "the event loop stood still while the script ran";
        EXPECT_FALSE(action.IsRunning());

        // Running the same action through Execute afterwards gives the reference. An Outcome holds
        // an error exactly when Execute throws, with the same message and number.
        const std::optional<RuntimeException> expected = run(action);
        ASSERT_EQ(outcome->has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ((*outcome)->Message(), expected->Message());
            EXPECT_EQ((*outcome)->ErrorNumber(), expected->ErrorNumber());
        }
    }
}

// Kill ends the script and the processes it started at once, and nothing is reported for it; the
// same goes for an action destroyed while its script runs.
TEST(BuildActionShellScript, KillAndDestructionEndTheScriptsWholeProcessGroup)
{
    // Both ways of stopping use the same script. The file gets the ids of the shell and of its
    // child, and both must be alive before the stop.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "killed");
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pids"));
        auto action = std::make_unique<BuildActionShellScript>(QStringLiteral("Child"), scriptWithLongChild(pidFile));
        bool finished = false;
        action->Start([&](const BuildActionShellScript::Outcome&) { finished = true; });
        const QList<qint64> pids = waitForProcessIds(pidFile, 2);
        ASSERT_EQ(pids.size(), 2);
        ASSERT_TRUE(processAlive(pids[0]) && processAlive(pids[1]));

        QElapsedTimer clock;
        clock.start();
        if (destroy) {
            // Destroying the action while its script runs must end both processes, just as Kill
            // does.
            action.reset();
        } else {
            action->Kill();
            EXPECT_FALSE(action->IsRunning());
        }
        EXPECT_TRUE(waitUntil([&] { return !processAlive(pids[0]) && !processAlive(pids[1]); }))
            << "the shell or its child still runs";
        EXPECT_LT(clock.elapsed(), 5000);
        // The condition never holds, so this only lets events run for 200 ms, giving a late
        // callback the chance to show up.
        waitUntil([] { return false; }, 200);
        EXPECT_FALSE(finished) << "a killed run reported an outcome";
    }

    // A killed action runs again normally.
    BuildActionShellScript again(QStringLiteral("Again"), QStringLiteral("sleep 30"));
    // Start is followed at once by Kill. Then Content is replaced and the same object is started
    // again, and it must report success.
    again.Start([](const BuildActionShellScript::Outcome&) {});
    again.Kill();
    again.Content = QStringLiteral("true");
    std::optional<BuildActionShellScript::Outcome> outcome;
    again.Start([&](const BuildActionShellScript::Outcome& result) { outcome = result; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->has_value());
}
