#include "platform/LaunchedProcessKillList.h"

#include <QtGlobal>
#include <atomic>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <csignal>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {
// A slot's life: the main thread fills and empties it, a signal handler only borrows a listed one
// (and gives it back) while it sends the kill, so it never meets a slot half written or a file
// descriptor already closed.
enum SlotState : int { kFree = 0, kFilling, kListed, kKilling, kTaking };

struct Slot {
    std::atomic<int> state{kFree};
    // Written while the slot is not listed; read by the handler only while it holds the slot.
    qint64 pid = 0;
    quint64 startTime = 0;
    int processFd = -1; // -1 where process file descriptors are not available
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only use lock-free atomics");

Slot gSlots[LaunchedProcessKillList::kCapacity];

bool names(const Slot& slot, const LaunchedProcess& process)
{
    return slot.pid == process.pid() && slot.startTime == process.startTime();
}

#if defined(Q_OS_LINUX)
// A descriptor that names the process for as long as it is held, even once its id is free again;
// -1 where the system has none (older kernels, a sandbox that refuses the call).
int openProcessFd(qint64 pid, bool* gone)
{
#if defined(SYS_pidfd_open)
    const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
    if (fd >= 0)
        return static_cast<int>(fd);
    *gone = errno == ESRCH;
#else
    Q_UNUSED(pid);
    *gone = false;
#endif
    return -1;
}

bool sendKill(const Slot& slot)
{
#if defined(SYS_pidfd_send_signal)
    if (slot.processFd >= 0)
        return ::syscall(SYS_pidfd_send_signal, slot.processFd, SIGKILL, nullptr, 0) == 0;
#endif
    return ::kill(static_cast<pid_t>(slot.pid), SIGKILL) == 0;
}
#endif

// Empties a listed slot (main thread). A handler on another thread may hold it for a moment.
void release(Slot& slot)
{
    int expected = kListed;
    while (!slot.state.compare_exchange_weak(expected, kTaking, std::memory_order_acquire)) {
        if (expected != kListed && expected != kKilling)
            return;
        expected = kListed;
#if defined(Q_OS_LINUX)
        ::sched_yield();
#endif
    }
#if defined(Q_OS_LINUX)
    if (slot.processFd >= 0)
        ::close(slot.processFd);
#endif
    slot.processFd = -1;
    slot.pid = 0;
    slot.startTime = 0;
    slot.state.store(kFree, std::memory_order_release);
}
} // namespace

bool LaunchedProcessKillList::add(const LaunchedProcess& process)
{
    // Processes that have gone make room; without process file descriptors their ids must not stay.
    for (Slot& slot : gSlots) {
        if (slot.state.load(std::memory_order_acquire) == kListed
            && !LaunchedProcess(slot.pid, slot.startTime).isRunning())
            release(slot);
    }
    if (process.isEmpty() || !process.isRunning())
        return false;
    if (contains(process))
        return true;
#if defined(Q_OS_LINUX)
    bool gone = false;
    const int fd = openProcessFd(process.pid(), &gone);
    // Checked once the descriptor is held: the process that runs under the id now, with the start
    // time remembered, is the one the descriptor names.
    if (gone || !process.isRunning()) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    for (Slot& slot : gSlots) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire))
            continue;
        slot.pid = process.pid();
        slot.startTime = process.startTime();
        slot.processFd = fd;
        slot.state.store(kListed, std::memory_order_release);
        return true;
    }
    if (fd >= 0)
        ::close(fd);
    qWarning("No room to note launched process %lld: it may outlive a program ended at once",
             static_cast<long long>(process.pid()));
#endif
    return false;
}

void LaunchedProcessKillList::remove(const LaunchedProcess& process)
{
    if (process.isEmpty())
        return;
    for (Slot& slot : gSlots) {
        if (slot.state.load(std::memory_order_acquire) != kFree && names(slot, process))
            release(slot);
    }
}

bool LaunchedProcessKillList::contains(const LaunchedProcess& process)
{
    if (process.isEmpty())
        return false;
    for (const Slot& slot : gSlots) {
        const int state = slot.state.load(std::memory_order_acquire);
        if ((state == kListed || state == kKilling) && names(slot, process))
            return true;
    }
    return false;
}

int LaunchedProcessKillList::count()
{
    int listed = 0;
    for (const Slot& slot : gSlots) {
        const int state = slot.state.load(std::memory_order_acquire);
        if (state == kListed || state == kKilling)
            ++listed;
    }
    return listed;
}

int LaunchedProcessKillList::killAll()
{
    int sent = 0;
#if defined(Q_OS_LINUX)
    const int savedErrno = errno;
    for (Slot& slot : gSlots) {
        int expected = kListed;
        if (!slot.state.compare_exchange_strong(expected, kKilling, std::memory_order_acquire))
            continue;
        if (sendKill(slot))
            ++sent;
        slot.state.store(kListed, std::memory_order_release);
    }
    errno = savedErrno;
#endif
    return sent;
}
