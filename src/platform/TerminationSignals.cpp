#include "platform/TerminationSignals.h"

#include "platform/LaunchedProcessKillList.h"

#include <QApplication>
#include <QList>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <utility>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace {
// How often a request that waits for a modal dialog looks whether it has closed.
constexpr int kModalPollMs = 100;

#if defined(Q_OS_UNIX)
// Where the handling stands. Only the handler moves it on; only the event loop (a refused request)
// and the program's end move it elsewhere.
enum State : int {
    kIdle = 0,     // the next signal is a first request
    kUnderWay = 1, // a request is carried out: the next signal ends the program at once
    kAtOnce = 2    // the program ends at once
};

// What the handler tells the event loop. A forked child (a test's) shares the pipe with its
// parent: each side takes only the records of its own process.
enum RecordKind : std::int32_t { kRequest = 1, kEndAtOnce = 2 };
struct Record {
    std::int32_t signalNumber;
    std::int32_t kind;
    std::int32_t pid;
};
// A pipe writes a record this small whole or not at all, so the reader never gets part of one.
static_assert(sizeof(Record) <= PIPE_BUF);

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only use lock-free atomics");
std::atomic<int> gState{kIdle};
std::atomic<int> gExitCodeAtOnce{TerminationSignals::kEndBySignal};
std::atomic<int> gAtOnceSignal{0};
int gWriteFd = -1;

void post(int signalNumber, RecordKind kind)
{
    const Record record{signalNumber, kind, static_cast<std::int32_t>(::getpid())};
    // A full pipe (nobody reads any more) loses the record: the bound ends an end at once anyway.
    [[maybe_unused]] const ssize_t written = ::write(gWriteFd, &record, sizeof record);
}

void armBound()
{
    itimerval bound{};
    bound.it_value.tv_sec = TerminationSignals::kEndAtOnceBoundMs / 1000;
    bound.it_value.tv_usec = (TerminationSignals::kEndAtOnceBoundMs % 1000) * 1000;
    ::setitimer(ITIMER_REAL, &bound, nullptr);
}

// Ends the process the way an end at once does; async-signal-safe.
[[noreturn]] void endNow(int signalNumber)
{
    const int exitCode = gExitCodeAtOnce.load();
    if (exitCode >= 0)
        ::_exit(exitCode);
    const int atOnce = gAtOnceSignal.load();
    const int ending = atOnce > 0 ? atOnce : signalNumber;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(ending, &standard, nullptr);
    // Inside its own handler the signal is blocked; the default action has to come now.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, ending);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(ending);
    ::_exit(128 + ending); // only if the default action did not end the process
}

void onTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    int state = kIdle;
    if (gState.compare_exchange_strong(state, kUnderWay)) {
        post(signalNumber, kRequest);
        errno = savedErrno;
        return;
    }
    // The program ends at once. Whatever it launched and must not leave behind goes first, in
    // case nothing of the program runs any more after this.
    LaunchedProcessKillList::killAll();
    if (state == kUnderWay && gState.compare_exchange_strong(state, kAtOnce)) {
        gAtOnceSignal.store(signalNumber);
        post(signalNumber, kEndAtOnce);
        armBound();
        errno = savedErrno;
        return;
    }
    // A third signal: the one who sends it does not want to wait either.
    endNow(signalNumber);
}

void onBoundPassed(int)
{
    if (gState.load() == kAtOnce)
        endNow(SIGTERM);
}
#endif
} // namespace

QList<int> TerminationSignals::handledSignals()
{
#if defined(Q_OS_UNIX)
    return {SIGINT, SIGTERM, SIGHUP};
#else
    return {};
#endif
}

void TerminationSignals::setExitCodeAtOnce(int exitCode)
{
#if defined(Q_OS_UNIX)
    gExitCodeAtOnce.store(exitCode < 0 ? kEndBySignal : exitCode);
#else
    Q_UNUSED(exitCode);
#endif
}

void TerminationSignals::programEnds()
{
#if defined(Q_OS_UNIX)
    int state = kIdle;
    gState.compare_exchange_strong(state, kUnderWay);
#endif
}

void TerminationSignals::completeEndAtOnce()
{
#if defined(Q_OS_UNIX)
    // The signal's record may never be read: no event loop runs any more.
    if (gState.load() != kAtOnce)
        return;
    std::fflush(nullptr);
    endNow(gAtOnceSignal.load());
#endif
}

TerminationSignals* TerminationSignals::install()
{
    static TerminationSignals* receiver = nullptr;
    if (receiver)
        return receiver;
#if defined(Q_OS_UNIX)
    int fds[2] = {-1, -1};
    if (::pipe(fds) != 0) {
        qWarning("Requests to end by signal cannot be handled: %s", std::strerror(errno));
        return nullptr;
    }
    // A handler never blocks: a full pipe means nobody reads any more. Neither end is handed to
    // the programs the program starts.
    for (const int fd : fds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    gWriteFd = fds[1];
    receiver = new TerminationSignals(fds[0], QCoreApplication::instance());
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals())
        ::sigaction(signalNumber, &action, nullptr);
    struct sigaction bound {};
    bound.sa_handler = onBoundPassed;
    sigemptyset(&bound.sa_mask);
    bound.sa_flags = SA_RESTART;
    ::sigaction(SIGALRM, &bound, nullptr);
#else
    receiver = new TerminationSignals(-1, QCoreApplication::instance());
#endif
    return receiver;
}

TerminationSignals::TerminationSignals(int readFd, QObject* parent)
    : QObject(parent)
    , mReadFd(readFd)
{
    if (mReadFd < 0)
        return;
    // The notifier stays on for the whole run: an end at once is read in whatever event loop runs
    // then, the nested one of an open question included.
    mNotifier = new QSocketNotifier(mReadFd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &TerminationSignals::onReadable);
}

void TerminationSignals::onReadable()
{
#if defined(Q_OS_UNIX)
    Record record{};
    while (::read(mReadFd, &record, sizeof record) == static_cast<ssize_t>(sizeof record)) {
        if (record.pid != static_cast<std::int32_t>(::getpid()))
            continue;
        if (record.kind == kEndAtOnce)
            endAtOnce(record.signalNumber);
        else if (record.kind == kRequest) {
            // Carried out from the loop, not from here: a request runs questions with event loops of
            // their own, and a notice to end at once must reach this notifier from there.
            const int signalNumber = record.signalNumber;
            QTimer::singleShot(0, this, [this, signalNumber] { deliver(signalNumber); });
        }
    }
#endif
}

void TerminationSignals::deliver(int signalNumber)
{
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(kModalPollMs, this, [this, signalNumber] { deliver(signalNumber); });
        return;
    }
    mDelivered = true;
    emit requested(signalNumber);
}

void TerminationSignals::requestRefused()
{
#if defined(Q_OS_UNIX)
    if (!std::exchange(mDelivered, false))
        return;
    int state = kUnderWay;
    gState.compare_exchange_strong(state, kIdle);
#endif
}

void TerminationSignals::endAtOnce(int signalNumber)
{
#if defined(Q_OS_UNIX)
    // The receivers get the whole bound; they must not wait, and if one does, the handler ends
    // the process all the same.
    armBound();
    emit endingAtOnce(signalNumber);
    std::fflush(nullptr);
    endNow(signalNumber);
#else
    Q_UNUSED(signalNumber);
#endif
}
