/*
 * Tests DeferredCall as a one-shot delayed call whose body runs while waitUntil waits. The body
 * runs once after the delay, cancel stops it, a second start replaces the pending body, and an
 * exception thrown by the body goes to the unhandled-error handler.
 */
#include "TestSupport.h"
#include "platform/DeferredCall.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

TEST(DeferredCall, RunsOnceAfterTheDelay)
{
    DeferredCall call;
    int runs = 0;
    QElapsedTimer timer;
    timer.start();
    call.start(30, [&] { ++runs; });
    EXPECT_TRUE(call.isPending());
    ASSERT_TRUE(waitUntil([&] { return runs > 0; }));
    // 25 rather than 30 leaves slack for coarse timer precision.
    EXPECT_GE(timer.elapsed(), 25);
    // Waiting 80 ms more on a condition that never holds gives a second run the time to show.
    waitUntil([] { return false; }, 80);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(call.isPending());
}

TEST(DeferredCall, CancelledCallNeverRuns)
{
    DeferredCall call;
    int runs = 0;
    call.start(10, [&] { ++runs; });
    call.cancel();
    EXPECT_FALSE(call.isPending());
    waitUntil([] { return false; }, 60);
    EXPECT_EQ(runs, 0);
}

TEST(DeferredCall, RestartReplacesThePendingBody)
{
    DeferredCall call;
    QString ran;
    call.start(10, [&] { ran += QStringLiteral("first"); });
    call.start(10, [&] { ran += QStringLiteral("second"); });
    waitUntil([&] { return !ran.isEmpty(); }, 2000);
    waitUntil([] { return false; }, 40);
    EXPECT_EQ(ran, QStringLiteral("second"));
}

TEST(DeferredCall, ThrowingBodyReachesTheUnhandledHandler)
{
    // Draining first keeps errors from earlier tests out of the count below.
    takeUnhandledErrors();
    DeferredCall call;
    call.start(0, [] { throw std::runtime_error("late failure"); });
    ASSERT_TRUE(waitUntil([&] { return !call.isPending(); }));
    waitUntil([] { return false; }, 20);
    const auto errors = takeUnhandledErrors();
    ASSERT_EQ(errors.size(), 1u);
    // The handler records the exception's kind followed by its what() text.
    EXPECT_EQ(errors[0], QStringLiteral("std::exception: late failure"));
}
