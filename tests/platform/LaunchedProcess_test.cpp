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
    EXPECT_TRUE(waitUntil([&] { return readTextFile(comm).trimmed() == "sleep"; }, 10000));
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
    EXPECT_TRUE(sleeper->waitForFinished(5000));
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
