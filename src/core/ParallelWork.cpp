#include "core/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace ParallelWork {

namespace {

// What the caller and its helpers share. Helpers hold it too, so it outlives the last of them
// whatever the order in which they let go.
struct Shared {
    Shared(std::size_t total, const std::function<void(std::size_t)>& function) : count(total), work(function) {}

    // Takes indexes until none is left or a call has failed.
    void takeWork()
    {
        for (std::size_t i = 0; !failed.load() && (i = next.fetch_add(1)) < count;) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                failed.store(true);
            }
        }
    }

    const std::size_t count;
    const std::function<void(std::size_t)>& work; // the caller's; it waits for every helper
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable helpersDone;
    int helpers = 0;            // guarded by mutex
    std::exception_ptr failure; // guarded by mutex
};

} // namespace

void forEachIndex(std::size_t count, const std::function<void(std::size_t)>& work, QThreadPool* pool)
{
    if (count == 0)
        return;
    auto shared = std::make_shared<Shared>(count, work);
    // A pool thread is asked for only while one is free: a helper that starts at all starts now,
    // never behind tasks that may themselves be waiting.
    const std::size_t wanted = std::min<std::size_t>(count - 1, std::size_t(std::max(0, pool ? pool->maxThreadCount() : 0)));
    for (std::size_t helper = 0; helper < wanted; ++helper) {
        {
            const std::lock_guard lock(shared->mutex);
            ++shared->helpers;
        }
        const bool started = pool->tryStart([shared] {
            shared->takeWork();
            const std::lock_guard lock(shared->mutex);
            if (--shared->helpers == 0)
                shared->helpersDone.notify_all();
        });
        if (!started) {
            const std::lock_guard lock(shared->mutex);
            --shared->helpers;
            break;
        }
    }
    shared->takeWork();
    std::unique_lock lock(shared->mutex);
    shared->helpersDone.wait(lock, [&] { return shared->helpers == 0; });
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

} // namespace ParallelWork
