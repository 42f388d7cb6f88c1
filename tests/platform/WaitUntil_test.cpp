// The tests' own wait (TestSupport's waitUntil), which every test that lets the event loop run uses.

#include "TestSupport.h"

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
