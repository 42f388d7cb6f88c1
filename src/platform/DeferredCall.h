#pragma once
// A one-shot deferred call that can be cancelled: the body runs once on the owning thread's event
// loop after the delay, unless cancel() or a new start() came first.

#include <QObject>
#include <QTimer>
#include <functional>

class DeferredCall : public QObject {
    Q_OBJECT
public:
    explicit DeferredCall(QObject* parent = nullptr);

    // Schedules body to run once after delayMs; a call already pending is cancelled first.
    void start(int delayMs, std::function<void()> body);
    // Drops the pending call, if any; the body will not run.
    void cancel();
    bool isPending() const;

private:
    QTimer mTimer;
    std::function<void()> mBody;
};
