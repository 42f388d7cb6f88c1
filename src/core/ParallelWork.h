#pragma once
// Work spread over the threads of a pool, for the file work of unpacking, merging, zipping and
// cleaning up. Those run on pool threads themselves: a wait for pool tasks queued behind busy
// threads (as QtConcurrent's blocking map does) would never end once every thread of the pool
// waits like that, which a machine with few cores reaches with two targets. Here the calling
// thread does the work itself and is only helped by threads that are free at the start.

#include "platform/WorkPool.h"

#include <QThreadPool>
#include <cstddef>
#include <functional>

namespace ParallelWork {

// Calls work(i) once for each i in [0, count), on the calling thread and on the threads of pool (the
// program's work pool unless another is given) that are free when the call starts; returns once
// every call has returned. When a call throws, the indexes not taken yet are skipped and the first
// exception is rethrown here, after the calls under way have returned.
void forEachIndex(std::size_t count, const std::function<void(std::size_t)>& work,
                  QThreadPool* pool = WorkPool::instance());

} // namespace ParallelWork
