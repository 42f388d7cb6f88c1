#include "TestSupport.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

// One test on purpose: the handler's state lasts for the whole process, and the second half relies
// on the first request having been taken.
TEST(TerminationSignals, TheFirstRequestReachesTheEventLoopAndASecondEndsTheProcess)
{
    TerminationSignals* termination = TerminationSignals::install();
    ASSERT_NE(termination, nullptr);
    EXPECT_EQ(TerminationSignals::install(), termination);

    QList<int> received;
    QObject::connect(termination, &TerminationSignals::requested, [&received](int signalNumber) {
        received.append(signalNumber);
    });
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
    EXPECT_TRUE(waitUntil([&] { return !received.isEmpty(); }, 3000));
    EXPECT_EQ(received, QList<int>{SIGTERM});

    // The program is ending (or stuck on the way): the next request ends it at once.
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(::raise(SIGINT), testing::KilledBySignal(SIGINT), "");
    EXPECT_EXIT(::raise(SIGTERM), testing::KilledBySignal(SIGTERM), "");
    QApplication::processEvents();
    EXPECT_EQ(received, QList<int>{SIGTERM}) << "a later request reached the event loop";
}
