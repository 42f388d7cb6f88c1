#include "TestSupport.h"
#include "platform/LaunchedProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {
// A process to aim at: runs for half a minute unless it is ended. With ignoreTerm it shrugs off
// SIGTERM, as a stuck IDE would.
std::unique_ptr<QProcess> startSleeper(bool ignoreTerm = false)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), ignoreTerm ? QStringLiteral("trap '' TERM; exec sleep 30")
                                                     : QStringLiteral("exec sleep 30")});
    EXPECT_TRUE(process->waitForStarted());
    // Once the shell has become sleep, its signal dispositions are the ones asked for.
    const QString comm = QStringLiteral("/proc/%1/comm").arg(process->processId());
    EXPECT_TRUE(waitUntil([&] { return readTextFile(comm).trimmed() == "sleep"; }));
    return process;
}
} // namespace

TEST(LaunchedProcess, IdentifiesAProcessStartedAfterTheMarkByItsStartTime)
{
    const LaunchedProcess::Mark mark = LaunchedProcess::markNow();
    const auto sleeper = startSleeper();
    const LaunchedProcess process = LaunchedProcess::identify(sleeper->processId(), mark);
    ASSERT_FALSE(process.isEmpty());
    EXPECT_EQ(process.pid(), sleeper->processId());
    EXPECT_EQ(process.startTime(), LaunchedProcess::startTimeOf(sleeper->processId()));
    EXPECT_TRUE(process.isRunning());

    EXPECT_EQ(LaunchedProcess::endAll({process}, 5000), 1);
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(processAlive(sleeper->processId()));
    // Gone, it is not signalled again.
    EXPECT_EQ(LaunchedProcess::endAll({process}, 5000), 0);
}

TEST(LaunchedProcess, OneThatIgnoresTermIsKilledAfterTheGrace)
{
    const LaunchedProcess::Mark mark = LaunchedProcess::markNow();
    const auto sleeper = startSleeper(true);
    const LaunchedProcess process = LaunchedProcess::identify(sleeper->processId(), mark);
    ASSERT_FALSE(process.isEmpty());
    constexpr int graceMs = 300;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(LaunchedProcess::endAll({process}, graceMs), 1);
    EXPECT_GE(timer.elapsed(), graceMs);
    EXPECT_FALSE(processAlive(sleeper->processId()));
    EXPECT_TRUE(waitForEnd(*sleeper, 5000));
    EXPECT_EQ(sleeper->exitStatus(), QProcess::CrashExit);
}

// A remembered id that no longer names the process remembered is never signalled, nor is an id a
// launcher names without having started it (a fake launcher's, or 0 for a failed start).
TEST(LaunchedProcess, NeverSignalsAProcessItDidNotRecord)
{
    const auto bystander = startSleeper();
    const qint64 pid = bystander->processId();
    const quint64 startTime = LaunchedProcess::startTimeOf(pid);
    ASSERT_NE(startTime, 0u);

    struct Case {
        const char* name;
        LaunchedProcess process;
    };
    const Case cases[] = {
        {"start time no longer matches", LaunchedProcess(pid, startTime + 1)},
        {"older than the launch", LaunchedProcess::identify(pid, LaunchedProcess::markNow() + 100)},
        {"no process", LaunchedProcess::identify(0, LaunchedProcess::markNow())},
        {"this program", LaunchedProcess(::getpid(), LaunchedProcess::startTimeOf(::getpid()))},
        {"init", LaunchedProcess(1, LaunchedProcess::startTimeOf(1))},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.process.isRunning()) << c.name;
        EXPECT_EQ(LaunchedProcess::endAll({c.process}, 200), 0) << c.name;
    }
    EXPECT_TRUE(LaunchedProcess::identify(pid, 0).isRunning()); // the same id, rightly recorded, does name it
    EXPECT_TRUE(processAlive(pid));
    EXPECT_EQ(bystander->state(), QProcess::Running);
}

// A launch that is over before it is looked at (a program that exits at once) is known to have
// ended: it keeps its id, is not taken for a launch that nothing is known of, and is never signalled.
TEST(LaunchedProcess, ALaunchThatEndedBeforeItWasLookedAtHasEnded)
{
    // A process that started before the launch: the mark is taken once the clock has left its start.
    const auto older = startSleeper();
    const LaunchedProcess::Mark mark = markAfterStartOf(older->processId());
    ASSERT_NE(mark, 0u);
    QProcess quick;
    quick.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
    ASSERT_TRUE(quick.waitForStarted());
    const qint64 pid = quick.processId();
    ASSERT_TRUE(waitForEnd(quick, 5000));
    ASSERT_FALSE(processAlive(pid));

    const LaunchedProcess ended = LaunchedProcess::identify(pid, mark);
    EXPECT_FALSE(ended.isEmpty());
    EXPECT_EQ(ended.pid(), pid);
    EXPECT_FALSE(ended.isRunning());
    EXPECT_TRUE(ended.hasEnded());
    EXPECT_EQ(LaunchedProcess::endAll({ended}, 200), 0);

    // Nothing is known of a launch that named no process or an older one.
    EXPECT_FALSE(LaunchedProcess::identify(0, mark).hasEnded());
    EXPECT_FALSE(LaunchedProcess::identify(older->processId(), mark).hasEnded());
    EXPECT_TRUE(LaunchedProcess::identify(older->processId(), mark).isEmpty());
    EXPECT_TRUE(processAlive(older->processId()));
}

// This program is never one that it launched, however close to its own start the mark was taken (a
// fake launcher names it in tests that start right away): it is not taken for a launch that ended.
TEST(LaunchedProcess, ThisProgramIsNeverTakenForALaunch)
{
    const qint64 self = ::getpid();
    const quint64 started = LaunchedProcess::startTimeOf(self);
    ASSERT_NE(started, 0u);
    for (const LaunchedProcess::Mark mark : {LaunchedProcess::Mark(0), LaunchedProcess::Mark(started),
                                             LaunchedProcess::markNow()}) {
        const LaunchedProcess process = LaunchedProcess::identify(self, mark);
        EXPECT_TRUE(process.isEmpty()) << mark;
        EXPECT_FALSE(process.hasEnded()) << mark;
        EXPECT_EQ(LaunchedProcess::endAll({process}, 200), 0) << mark;
    }
}

namespace {
// A process that ends by itself with exit code 0 once its input is closed (closeWriteChannel()):
// it goes when the test says, not after a time that a busy machine could outlast.
std::unique_ptr<QProcess> startQuitter()
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line; exit 0")});
    EXPECT_TRUE(process->waitForStarted());
    return process;
}

LaunchedProcess identified(const QProcess& process)
{
    return LaunchedProcess(process.processId(), LaunchedProcess::startTimeOf(process.processId()));
}
} // namespace

// The ender works while the event loop runs: each process gets its wait to go by itself, then
// SIGTERM, then SIGKILL after the grace; a process that goes in time, or that is spared, is not
// signalled.
TEST(LaunchedProcessEnder, EndsEachProcessOnItsCourseWithoutBlocking)
{
    constexpr int graceMs = 400;
    constexpr int waitMs = 600;
    LaunchedProcessEnder ender(graceMs);
    const auto stubborn = startSleeper(true);
    const auto polite = startSleeper();
    const auto leaving = startQuitter();
    const auto spared = startSleeper();
    const auto atOnce = startSleeper();

    QElapsedTimer timer;
    timer.start();
    ender.end(identified(*stubborn), waitMs);
    ender.end(identified(*polite), waitMs);
    ender.end(identified(*leaving), waitMs);
    ender.end(identified(*spared), waitMs);
    ender.end(identified(*atOnce), 0);
    ender.end(LaunchedProcess(), 0); // names nothing: ignored
    EXPECT_LT(timer.elapsed(), 100); // nothing waits in the call
    leaving->closeWriteChannel(); // it goes by itself now, within its wait
    EXPECT_EQ(ender.pendingCount(), 5);
    EXPECT_TRUE(ender.spare(identified(*spared)));
    EXPECT_FALSE(ender.isEnding(identified(*spared)));

    // During the wait: only the one without a wait was signalled; the one leaving by itself went.
    EXPECT_TRUE(waitForEnd(*atOnce, 2000));
    EXPECT_EQ(atOnce->exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(waitForEnd(*leaving, 2000));
    EXPECT_EQ(leaving->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(leaving->exitCode(), 0);
    EXPECT_EQ(polite->state(), QProcess::Running);
    EXPECT_LT(timer.elapsed(), waitMs);

    // After the wait SIGTERM ends the polite one; the stubborn one goes only at the SIGKILL.
    ASSERT_TRUE(waitUntil([&] { return !processAlive(polite->processId()); }));
    EXPECT_GE(timer.elapsed(), waitMs);
    EXPECT_TRUE(processAlive(stubborn->processId()));
    ASSERT_TRUE(waitUntil([&] { return ender.pendingCount() == 0; }));
    EXPECT_GE(timer.elapsed(), waitMs + graceMs);
    EXPECT_FALSE(processAlive(stubborn->processId()));
    EXPECT_TRUE(waitUntil([&] { return polite->state() == QProcess::NotRunning; }));
    EXPECT_EQ(polite->exitStatus(), QProcess::CrashExit);

    EXPECT_EQ(spared->state(), QProcess::Running);
    EXPECT_TRUE(processAlive(spared->processId()));
    spared->kill();
    waitForEnd(*spared, 2000);
    waitForEnd(*stubborn, 2000);
}

// Where no event loop will run again (the program's end), finish() completes every course, the
// waits and the grace included, and returns once the processes have gone.
TEST(LaunchedProcessEnder, FinishBlocksUntilEveryCourseHasEnded)
{
    constexpr int graceMs = 300;
    constexpr int waitMs = 400;
    const auto stubborn = startSleeper(true);
    const auto leaving = startQuitter();
    QElapsedTimer timer;
    {
        LaunchedProcessEnder ender(graceMs);
        timer.start(); // before the courses start, so that none of their time escapes the measure
        ender.end(identified(*stubborn), waitMs);
        ender.end(identified(*leaving), waitMs);
        leaving->closeWriteChannel(); // it goes by itself now, within its wait
    } // the destructor finishes
    EXPECT_GE(timer.elapsed(), waitMs + graceMs);
    EXPECT_LT(timer.elapsed(), waitMs + graceMs + 3000);
    EXPECT_FALSE(processAlive(stubborn->processId()));
    EXPECT_TRUE(waitForEnd(*stubborn, 2000));
    EXPECT_EQ(stubborn->exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(waitForEnd(*leaving, 2000));
    EXPECT_EQ(leaving->exitStatus(), QProcess::NormalExit);
}
