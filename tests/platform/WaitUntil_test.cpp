// The tests' own waits (TestSupport): waitUntil, which every test that lets the event loop run
// uses, and waitForEnd, which every test that waits for a process to end uses.

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

// A thread that a busy machine holds up past the deadline before the wait's first look still handles
// what is due by then: a wait that ran out without one turn of the event loop would leave a test
// looking at a state that its own pause was meant to settle.
TEST(WaitUntil, TurnsTheEventLoopAtLeastOnceWhenGivenTime)
{
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    bool heldUp = false;
    const bool held = waitUntil(
        [&heldUp] {
            if (!heldUp) {
                heldUp = true;
                QThread::msleep(30); // the machine holds the thread up past the deadline
            }
            return false;
        },
        5);
    EXPECT_FALSE(held);
    EXPECT_TRUE(ran) << "the wait ran out without one turn of the event loop";

    // Without any time, it only looks.
    bool later = false;
    QTimer::singleShot(0, [&later] { later = true; });
    EXPECT_FALSE(waitUntil([] { return false; }, 0));
    EXPECT_FALSE(later);
    EXPECT_TRUE(waitUntil([&later] { return later; }, 5000));
}

// A process that an event loop reaped before the test looked has ended, with its own exit code and
// status; QProcess::waitForFinished would take it for one that did not end in time.
TEST(WaitForEnd, TakesAProcessThatEndedBeforeTheCallAsEnded)
{
    struct Case {
        const char* name;
        QString script;
        QProcess::ExitStatus status;
        int exitCode;
    };
    const Case cases[] = {
        {"exits", QStringLiteral("exit 3"), QProcess::NormalExit, 3},
        {"killed", QStringLiteral("kill -KILL $$"), QProcess::CrashExit, -1},
    };
    for (const Case& c : cases) {
        QProcess process;
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), c.script});
        ASSERT_TRUE(process.waitForStarted(5000)) << c.name;
        ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000)) << c.name;
        EXPECT_FALSE(process.waitForFinished(5000)) << c.name << ": Qt's own wait has changed";
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(waitForEnd(process, 5000)) << c.name;
        EXPECT_LT(clock.elapsed(), 5000) << c.name;
        EXPECT_EQ(process.exitStatus(), c.status) << c.name;
        if (c.status == QProcess::NormalExit) {
            EXPECT_EQ(process.exitCode(), c.exitCode) << c.name;
        }
    }
}

// It waits for one that runs, and says false for one that runs on past the time or never started.
TEST(WaitForEnd, WaitsForARunningProcessAndRefusesOneThatNeverStarted)
{
    QProcess ending;
    ending.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.2; exit 4")});
    ASSERT_TRUE(ending.waitForStarted(5000));
    EXPECT_TRUE(waitForEnd(ending, 10000));
    EXPECT_EQ(ending.exitCode(), 4);

    QProcess running;
    running.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted(5000));
    EXPECT_FALSE(waitForEnd(running, 50));
    running.kill();
    EXPECT_TRUE(waitForEnd(running, 5000));

    QProcess missing;
    missing.start(QStringLiteral("/nonexistent/program"), {});
    EXPECT_FALSE(missing.waitForStarted(5000));
    EXPECT_FALSE(waitForEnd(missing, 100));
}
