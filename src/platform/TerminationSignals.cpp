#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QList>
#include <QSocketNotifier>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
// How often a request that waits for a modal dialog looks whether it has closed.
constexpr int kModalPollMs = 100;

#if defined(Q_OS_UNIX)
// Written by the signal handler only; read by the notifier. A handler may touch nothing else.
int gWriteFd = -1;
volatile sig_atomic_t gRequested = 0;

void onTerminationSignal(int signalNumber)
{
    if (gRequested) {
        // The first request is still being carried out (or hangs): this one ends the process as
        // the signal's own action would.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        ::sigaction(signalNumber, &standard, nullptr);
        ::raise(signalNumber);
        return;
    }
    gRequested = 1;
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gWriteFd, &byte, 1);
    errno = saved;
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

TerminationSignals* TerminationSignals::install()
{
    static TerminationSignals* receiver = nullptr;
    if (receiver)
        return receiver;
#if defined(Q_OS_UNIX)
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        qWarning("Requests to end by signal cannot be handled: %s", std::strerror(errno));
        return nullptr;
    }
    // A handler never blocks: a full pipe means a request is already on its way.
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    gWriteFd = fds[1];
    receiver = new TerminationSignals(fds[0], QCoreApplication::instance());
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals())
        ::sigaction(signalNumber, &action, nullptr);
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
    mNotifier = new QSocketNotifier(mReadFd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &TerminationSignals::onReadable);
}

void TerminationSignals::onReadable()
{
#if defined(Q_OS_UNIX)
    char byte = 0;
    if (::read(mReadFd, &byte, 1) != 1)
        return;
    // Only one request is ever written: the handler ends the process on any further signal.
    mNotifier->setEnabled(false);
    deliver(static_cast<unsigned char>(byte));
#endif
}

void TerminationSignals::deliver(int signalNumber)
{
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(kModalPollMs, this, [this, signalNumber] { deliver(signalNumber); });
        return;
    }
    emit requested(signalNumber);
}
