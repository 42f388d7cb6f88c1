#include "TestSupport.h"
#include "platform/ProcessGroup.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Starts a shell in its own group that writes its id and a long-running child's id into file.
void startWithChild(QProcess& process, const QString& file)
{
    ProcessGroup::runInOwnGroup(process);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), scriptWithLongChild(file)});
    ASSERT_TRUE(process.waitForStarted());
}
} // namespace

// A killed group takes the children of its leader along; the leader's own group is the one killed.
TEST(ProcessGroup, KillEndsTheLeaderAndItsChildren)
{
    QTemporaryDir dir;
    QProcess process;
    startWithChild(process, dir.filePath(QStringLiteral("pids")));
    const QList<qint64> pids = waitForProcessIds(dir.filePath(QStringLiteral("pids")), 2);
    ASSERT_EQ(pids.size(), 2);
    ASSERT_TRUE(processAlive(pids[1]));
    EXPECT_EQ(QByteArray::number(pids[0]), QByteArray::number(process.processId()));

    EXPECT_TRUE(ProcessGroup::killGroup(process));
    EXPECT_TRUE(waitForEnd(process, 5000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(waitUntil([&] { return !processAlive(pids[1]); })) << "the child still runs";
}

// Ending a group leaves its process reaped on return, so that a second end (a cancel, then the
// owner going, then the quit) sends nothing to an id that may be another process's by then.
TEST(ProcessGroup, EndingAGroupReapsItAndASecondEndSendsNothing)
{
    QTemporaryDir dir;
    QProcess process;
    startWithChild(process, dir.filePath(QStringLiteral("pids")));
    const QList<qint64> pids = waitForProcessIds(dir.filePath(QStringLiteral("pids")), 2);
    ASSERT_EQ(pids.size(), 2);

    EXPECT_TRUE(ProcessGroup::endGroup(process));
    EXPECT_EQ(process.state(), QProcess::NotRunning) << "returned before the process was reaped";
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(ProcessGroup::endGroup(process));
    EXPECT_FALSE(ProcessGroup::killGroup(process));
    EXPECT_TRUE(waitUntil([&] { return !processAlive(pids[1]); })) << "the child still runs";
}

// Once QProcess has reaped the process its id may be another process's: nothing is sent then.
TEST(ProcessGroup, NothingIsSentForAProcessThatHasEnded)
{
    QProcess process;
    ProcessGroup::runInOwnGroup(process);
    EXPECT_FALSE(ProcessGroup::killGroup(process)) << "never started";
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
    ASSERT_TRUE(waitForEnd(process, 5000));
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    EXPECT_FALSE(ProcessGroup::killGroup(process));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
}

// Quitting the application ends a group that still runs, whatever owns its process.
TEST(ProcessGroup, QuittingTheApplicationEndsTheGroup)
{
    QTemporaryDir dir;
    auto* process = new QProcess(); // left to the quit, as a window never destroyed would leave it
    startWithChild(*process, dir.filePath(QStringLiteral("pids")));
    const QList<qint64> pids = waitForProcessIds(dir.filePath(QStringLiteral("pids")), 2);
    ASSERT_EQ(pids.size(), 2);
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_FALSE(processAlive(pids[0])) << "the shell still runs";
    EXPECT_TRUE(waitUntil([&] { return !processAlive(pids[1]); })) << "the child still runs";
    EXPECT_EQ(process->state(), QProcess::NotRunning);
    delete process;
}
