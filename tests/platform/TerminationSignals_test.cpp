#include "TestSupport.h"
#include "platform/LaunchedProcess.h"
#include "platform/LaunchedProcessKillList.h"
#include "platform/Launcher.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Waits in a forked child for whatever ends it; the child of a death test runs no event loop.
[[noreturn]] void waitToBeEnded()
{
    for (;;)
        ::pause();
}
} // namespace

// One test on purpose: the handler's state lasts for the whole process, and each part relies on
// where the one before left it.
TEST(TerminationSignals, TheFirstRequestReachesTheEventLoopARefusalRearmsAndASecondEndsTheProcess)
{
    TerminationSignals* termination = TerminationSignals::install();
    ASSERT_NE(termination, nullptr);
    EXPECT_EQ(TerminationSignals::install(), termination);

    QList<int> received;
    QObject::connect(termination, &TerminationSignals::requested, [&received](int signalNumber) {
        received.append(signalNumber);
    });
    int endings = 0;
    QObject::connect(termination, &TerminationSignals::endingAtOnce, [&endings](int) { ++endings; });
    // A question is open: the request waits until it has been answered.
    QDialog question;
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &question);

    // Without the handler this would end the test program.
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(received.isEmpty()) << "raised inside the signal handler instead of on the event loop";
    QTest::qWait(500);
    EXPECT_TRUE(received.isEmpty()) << "delivered while a modal dialog was open";
    question.close();
    EXPECT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<int>{SIGTERM});

    // The user refused that quit: each later signal is a first request again, and so is the next
    // after each refusal.
    for (const int signalNumber : {SIGINT, SIGHUP, SIGTERM}) {
        termination->requestRefused();
        const qsizetype before = received.size();
        ASSERT_EQ(::raise(signalNumber), 0);
        EXPECT_TRUE(waitUntil([&] { return received.size() > before; })) << signalNumber;
        EXPECT_EQ(received.last(), signalNumber);
    }
    ASSERT_EQ(received.size(), 4);

    // The program is ending (or stuck on the way): the next request ends it at once, by the
    // signal itself, within the bound even where no event loop runs; with the exit code of an
    // unattended run where one is set. Each part runs in a child of its own.
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT({ ::raise(SIGINT); waitToBeEnded(); }, testing::KilledBySignal(SIGINT), "");
    EXPECT_EXIT({ ::raise(SIGHUP); waitToBeEnded(); }, testing::KilledBySignal(SIGHUP), "");
    EXPECT_EXIT(
        {
            TerminationSignals::setExitCodeAtOnce(1);
            ::raise(SIGTERM);
            waitToBeEnded();
        },
        testing::ExitedWithCode(1), "");
    // The children's notices went into the pipe that this process reads too: none was taken for
    // this process's own.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(received.size(), 4) << "a later request reached the event loop";
    EXPECT_EQ(endings, 0);
}

// A process on the kill list goes with a program that ends at once, even when it was started in a
// session of its own; an identity that names no process on the list is never signalled.
TEST(TerminationSignals, AnEndAtOnceKillsTheListedLaunches)
{
    TerminationSignals* termination = TerminationSignals::install();
    ASSERT_NE(termination, nullptr);
    ProcessLauncher launcher;
    const LaunchedProcess::Mark mark = LaunchedProcess::markNow();
    LaunchRequest listedRequest;
    listedRequest.program = QStringLiteral("/bin/sleep");
    listedRequest.arguments = {QStringLiteral("60")};
    const LaunchedProcess listed = LaunchedProcess::identify(launcher.launch(listedRequest), mark);
    const LaunchedProcess unlisted = LaunchedProcess::identify(launcher.launch(listedRequest), mark);
    ASSERT_TRUE(listed.isRunning());
    ASSERT_TRUE(unlisted.isRunning());
    ASSERT_TRUE(LaunchedProcessKillList::add(listed));

    // In a child: the first request, then the second, which ends the child at once.
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(
        {
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            waitToBeEnded();
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(waitUntil([&] { return !listed.isRunning(); })) << "the listed launch runs on";
    EXPECT_TRUE(unlisted.isRunning()) << "a launch that was not listed was ended";
    LaunchedProcessKillList::remove(listed);
    LaunchedProcess::endAll({unlisted}, 2000);
}
