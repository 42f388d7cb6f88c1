// ParallelWork::forEachIndex: every index once, help from free pool threads, no wait on busy ones,
// and a failure reported after the calls under way have returned.

#include "TestSupport.h"
#include "core/ParallelWork.h"

#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// How long a test waits for what takes milliseconds on a quiet machine.
constexpr auto kPatience = std::chrono::seconds(20);

// Spins until predicate() holds or the patience runs out; returns predicate().
template <typename Predicate>
bool spinUntil(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!predicate() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return predicate();
}

TEST(ParallelWork, EveryIndexRunsOnceAndFreePoolThreadsHelp)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    constexpr std::size_t kCount = 200;
    std::vector<std::atomic<int>> calls(kCount);
    std::mutex mutex;
    QSet<QThread*> threads;
    ParallelWork::forEachIndex(
        kCount,
        [&](std::size_t i) {
            ++calls[i];
            {
                const std::lock_guard lock(mutex);
                threads.insert(QThread::currentThread());
            }
            // Each call waits until a second thread has made one: a run on one thread alone
            // stops at its first call until the patience runs out.
            spinUntil([&] {
                const std::lock_guard lock(mutex);
                return threads.size() >= 2;
            });
        },
        &pool);
    for (std::size_t i = 0; i < kCount; ++i)
        EXPECT_EQ(calls[i].load(), 1) << i;
    EXPECT_GE(threads.size(), 2);
}

TEST(ParallelWork, NoIndexMeansNoCall)
{
    int calls = 0;
    ParallelWork::forEachIndex(0, [&](std::size_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}

// Every thread of the pool runs a task that spreads work over the same pool: each does its work
// itself instead of waiting for tasks queued behind the busy threads, which would never start.
TEST(ParallelWork, EndsWhenEveryPoolThreadWaitsInItToo)
{
    // On failure the pool's threads wait for good: the pool is left behind rather than destroyed,
    // which would wait for them too.
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(2);
    std::atomic<int> started{0};
    std::atomic<int> calls{0};
    const auto outer = [&] {
        ++started;
        spinUntil([&] { return started.load() == 2; }); // both threads of the pool are busy now
        ParallelWork::forEachIndex(8, [&](std::size_t) { ++calls; }, pool);
    };
    QFuture<void> first = QtConcurrent::run(pool, outer);
    QFuture<void> second = QtConcurrent::run(pool, outer);
    const bool ended = waitUntil([&] { return first.isFinished() && second.isFinished(); });
    ASSERT_TRUE(ended) << "a task waits for work that no thread of the pool will take";
    EXPECT_EQ(started.load(), 2);
    EXPECT_EQ(calls.load(), 16);
    delete pool;
}

TEST(ParallelWork, TheFirstFailureIsRethrownOnceTheCallsUnderWayHaveReturned)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    std::atomic<int> running{0};
    std::atomic<int> calls{0};
    std::atomic<bool> failedCallBegun{false};
    const auto work = [&](std::size_t i) {
        ++running;
        ++calls;
        if (i == 3) {
            failedCallBegun = true;
            --running;
            throw std::runtime_error("index 3 failed");
        }
        // The calls begun before the failure are still under way when it comes.
        spinUntil([&] { return failedCallBegun.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --running;
    };
    try {
        ParallelWork::forEachIndex(1000, work, &pool);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "index 3 failed");
    }
    EXPECT_EQ(running.load(), 0) << "a call was still under way";
    EXPECT_LT(calls.load(), 1000) << "the indexes after the failure were still taken";
}

} // namespace
