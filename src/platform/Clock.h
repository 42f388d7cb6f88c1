#pragma once
// Time comes through this seam so that tests can set and advance it.

#include <QDateTime>

class Clock {
public:
    virtual ~Clock();
    // The current local date and time.
    virtual QDateTime now() const = 0;
    // A monotonic reading in microseconds; only differences between readings mean anything.
    virtual qint64 monotonicMicroseconds() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMicroseconds() const override;
};

// A clock for tests: stands still until told to move.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
    QDateTime now() const override { return mNow; }
    qint64 monotonicMicroseconds() const override { return mMonotonic; }

    void setNow(const QDateTime& now) { mNow = now; }
    // Moves both the wall clock and the monotonic clock forward.
    void advanceMs(qint64 ms);
    void advanceMicroseconds(qint64 us);

private:
    QDateTime mNow;
    qint64 mMonotonic = 1'000'000'000;
};
