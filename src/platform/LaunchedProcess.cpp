#include "platform/LaunchedProcess.h"

#include <QByteArray>
#include <algorithm>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <ctime>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {
// How often an ending that blocks (LaunchedProcessEnder::finish) looks whether the processes have gone.
constexpr int kPollIntervalMs = 10;
// A killed process goes at once; the bound only keeps the program's end from hanging on a stuck one.
constexpr int kKillWaitMs = 2000;
// How often an ender running on the event loop looks whether its processes have gone.
constexpr int kEnderIntervalMs = 50;
// The stat line's fields after the command name: state is the first (field 3), start time field 22.
constexpr int kStateField = 0;
constexpr int kStartTimeField = 22 - 3;

struct ProcessStat {
    char state = 0;
    quint64 startTime = 0;
};

bool readStat(qint64 pid, ProcessStat& stat)
{
    if (pid <= 0)
        return false;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readAll();
    // The command name sits in parentheses and may itself hold spaces and parentheses.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    if (fields.size() <= kStartTimeField || fields[kStateField].isEmpty())
        return false;
    bool ok = false;
    stat.state = fields[kStateField].at(0);
    stat.startTime = fields[kStartTimeField].toULongLong(&ok);
    return ok;
}

bool ended(const ProcessStat& stat)
{
    return stat.state == 'Z' || stat.state == 'X';
}
} // namespace

LaunchedProcess::LaunchedProcess(qint64 pid, quint64 startTime)
    : mPid(pid)
    , mStartTime(startTime)
{
}

LaunchedProcess::Mark LaunchedProcess::markNow()
{
#if defined(Q_OS_LINUX)
    // Start times count clock ticks on the boot-time clock.
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return 0;
    const auto ticks = static_cast<quint64>(now.tv_sec) * static_cast<quint64>(ticksPerSecond)
        + static_cast<quint64>(now.tv_nsec) / (1000000000ULL / static_cast<quint64>(ticksPerSecond));
    // The kernel rounds a start time down to a tick, as here; one tick spares a launch that starts
    // within the tick of the mark any rounding difference.
    return ticks > 0 ? ticks - 1 : 0;
#else
    return 0;
#endif
}

quint64 LaunchedProcess::startTimeOf(qint64 pid)
{
    ProcessStat stat;
    if (!readStat(pid, stat) || ended(stat))
        return 0;
    return stat.startTime;
}

LaunchedProcess LaunchedProcess::identify(qint64 pid, Mark mark)
{
    if (pid <= 0)
        return {};
#if defined(Q_OS_LINUX)
    // Our own process is never one that we launched (a fake launcher names it). A mark taken within
    // a tick or two of our own start would not tell it from a launch, and as it is never signalled
    // it would pass for a launch that has ended.
    if (pid == static_cast<qint64>(::getpid()))
        return {};
#endif
    const quint64 startTime = startTimeOf(pid);
    // A launch that exits at once (a crash at start, a program that cannot run) may have gone
    // before it is looked at: an id handed out a moment ago is not taken again that soon, so
    // nobody there any more means that the launch has ended.
    if (startTime == 0) {
#if defined(Q_OS_LINUX)
        return LaunchedProcess(pid, 0);
#else
        return {};
#endif
    }
    if (startTime < mark)
        return {};
    return LaunchedProcess(pid, startTime);
}

bool LaunchedProcess::isRunning() const
{
    // Our own process and the init process are never one that we launched.
    if (mPid <= 1 || mStartTime == 0)
        return false;
#if defined(Q_OS_LINUX)
    if (mPid == static_cast<qint64>(::getpid()))
        return false;
#endif
    return startTimeOf(mPid) == mStartTime;
}

bool LaunchedProcess::signal(int signalNumber) const
{
#if defined(Q_OS_LINUX)
    // The id is checked right before the signal: between the two, the process would have to end,
    // be reaped and its id be taken again, which the kernel's cycling through ids makes remote.
    if (!isRunning())
        return false;
    return ::kill(static_cast<pid_t>(mPid), signalNumber) == 0;
#else
    Q_UNUSED(signalNumber);
    return false;
#endif
}

bool LaunchedProcess::terminate() const
{
#if defined(Q_OS_LINUX)
    return signal(SIGTERM);
#else
    return false;
#endif
}

bool LaunchedProcess::kill() const
{
#if defined(Q_OS_LINUX)
    return signal(SIGKILL);
#else
    return false;
#endif
}

int LaunchedProcess::endAll(const QList<LaunchedProcess>& processes, int graceMs)
{
    LaunchedProcessEnder ender(graceMs);
    int signalled = 0;
    for (const LaunchedProcess& process : processes) {
        if (!process.isRunning())
            continue;
        ender.end(process, 0); // SIGTERM goes at once
        ++signalled;
    }
    ender.finish();
    return signalled;
}

LaunchedProcessEnder::LaunchedProcessEnder(int graceMs, QObject* parent)
    : QObject(parent)
    , mGraceMs(graceMs)
{
    mClock.start();
    mTimer.setInterval(kEnderIntervalMs);
    connect(&mTimer, &QTimer::timeout, this, [this] { advance(); });
}

LaunchedProcessEnder::~LaunchedProcessEnder()
{
    finish();
}

void LaunchedProcessEnder::end(const LaunchedProcess& process, int waitMs)
{
    if (!process.isRunning())
        return;
    const qint64 termAt = mClock.elapsed() + std::max(0, waitMs);
    for (Course& course : mCourses) {
        if (course.process == process) {
            if (course.killAtMs < 0)
                course.termAtMs = std::min(course.termAtMs, termAt);
            advance();
            return;
        }
    }
    mCourses.append(Course{process, termAt});
    advance();
}

bool LaunchedProcessEnder::spare(const LaunchedProcess& process)
{
    for (qsizetype i = 0; i < mCourses.size(); ++i) {
        if (mCourses[i].process == process && mCourses[i].killAtMs < 0) {
            mCourses.removeAt(i);
            if (mCourses.isEmpty())
                mTimer.stop();
            return true;
        }
    }
    return false;
}

bool LaunchedProcessEnder::isEnding(const LaunchedProcess& process) const
{
    return std::any_of(mCourses.cbegin(), mCourses.cend(),
                       [&process](const Course& course) { return course.process == process; });
}

void LaunchedProcessEnder::advance()
{
    const qint64 now = mClock.elapsed();
    for (qsizetype i = 0; i < mCourses.size();) {
        Course& course = mCourses[i];
        const bool gone = !course.process.isRunning();
        const bool given = course.dropAtMs >= 0 && now >= course.dropAtMs;
        if (gone || given) {
            mCourses.removeAt(i);
            continue;
        }
        if (course.killAtMs < 0 && now >= course.termAtMs) {
            course.process.terminate();
            course.killAtMs = now + mGraceMs;
        } else if (course.killAtMs >= 0 && course.dropAtMs < 0 && now >= course.killAtMs) {
            course.process.kill();
            course.dropAtMs = now + kKillWaitMs;
        }
        ++i;
    }
    if (mCourses.isEmpty())
        mTimer.stop();
    else if (!mTimer.isActive())
        mTimer.start();
}

void LaunchedProcessEnder::finish()
{
    // Every course ends: its process goes, or it is dropped a while after its SIGKILL.
    while (true) {
        advance();
        if (mCourses.isEmpty())
            return;
        QThread::msleep(kPollIntervalMs);
    }
}
