/*
 * Gives the system's wall and monotonic clocks, and a test clock moved by hand.
 */
#include "platform/Clock.h"

#include <QElapsedTimer>

Clock::~Clock() = default;

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::monotonicMicroseconds() const
{
    // Started on first use, so readings count from then.
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1000;
}

FakeClock::FakeClock(QDateTime start) : mNow(std::move(start)) {}

void FakeClock::advanceMs(qint64 ms)
{
    advanceMicroseconds(ms * 1000);
}

void FakeClock::advanceMicroseconds(qint64 us)
{
    mMonotonic += us;
    // Whole milliseconds only: 1500 µs moves now by 1 ms.
    mNow = mNow.addMSecs(us / 1000);
}
