/*
 * Runs a stored body once when its single-shot timer fires, and stop() drops it.
 */
#include "platform/DeferredCall.h"

#include "platform/SlotGuard.h"

DeferredCall::DeferredCall(QObject* parent) : QObject(parent)
{
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, [this] {
        // The body is cleared before it runs, so a start() called from inside the body keeps its
        // new call.
        auto body = std::move(mBody);
        mBody = nullptr;
        if (body)
            guarded(body);
    });
}

void DeferredCall::start(int delayMs, std::function<void()> body)
{
    cancel();
    mBody = std::move(body);
    // A negative delay becomes 0, which means the next pass of the event loop.
    mTimer.start(delayMs < 0 ? 0 : delayMs);
}

void DeferredCall::cancel()
{
    mTimer.stop();
    mBody = nullptr;
}

bool DeferredCall::isPending() const
{
    return mTimer.isActive();
}
