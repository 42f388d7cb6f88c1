#include "platform/ProcessGroup.h"

#include <QCoreApplication>
#include <QProcess>
#include <QVariant>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {
// Marks a process whose quit handler is in place, so that restarting it adds none.
const char* const kQuitHandlerProperty = "qs_processGroupEndsOnQuit";
// A killed process is gone at once; the bound only keeps a cancel or a quit from hanging on a stuck kernel.
constexpr int kReapWaitMs = 5000;
} // namespace

namespace ProcessGroup {

void runInOwnGroup(QProcess& process)
{
#if defined(Q_OS_UNIX)
    // Runs in the child between fork and exec: only async-signal-safe calls belong here.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    // A group left running would outlive the program: quitting ends it, whatever way the
    // program quits and whether or not the owner of the process is destroyed first.
    QCoreApplication* application = QCoreApplication::instance();
    if (application && !process.property(kQuitHandlerProperty).toBool()) {
        process.setProperty(kQuitHandlerProperty, true);
        QObject::connect(application, &QCoreApplication::aboutToQuit, &process,
                         [target = &process] { endGroup(*target); });
    }
}

bool killGroup(QProcess& process)
{
    // NotRunning: never started, or ended and reaped; its id is free for reuse.
    if (process.state() == QProcess::NotRunning)
        return false;
    const qint64 id = process.processId();
    if (id <= 0)
        return false;
#if defined(Q_OS_UNIX)
    const auto pid = static_cast<pid_t>(id);
    // The group carries the leader's id. A child that has not reached setsid() yet is still in our
    // own group, so it is also signalled by its own id; nothing else of its group exists then.
    const bool group = ::kill(-pid, SIGKILL) == 0;
    const bool leader = ::kill(pid, SIGKILL) == 0;
    return group || leader;
#else
    process.kill();
    return true;
#endif
}

bool endGroup(QProcess& process)
{
    if (!killGroup(process))
        return false;
    process.waitForFinished(kReapWaitMs);
    return true;
}

} // namespace ProcessGroup
