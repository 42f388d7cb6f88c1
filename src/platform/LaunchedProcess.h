#pragma once
// A process started detached through the Launcher, remembered so that it can be ended later.
// Such a process is not our child: once it ends, its id is free and may soon name an unrelated
// process. So it is remembered by its id together with its start time, and it is signalled only
// while both still match. The signals are sent here, and for a program that ends at once by
// LaunchedProcessKillList, which holds the same guarantee.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

class LaunchedProcess {
public:
    // The moment just before a launch, in the clock that process start times are kept in.
    using Mark = quint64;

    // An empty identity: names no process and is never signalled.
    LaunchedProcess() = default;
    // A process known by its id and its start time (clock ticks after boot, as the system reports it).
    LaunchedProcess(qint64 pid, quint64 startTime);

    // Taken before launching; identify() accepts only a process that started after it.
    static Mark markNow();
    // The process now running as pid when it started at or after mark. For an id that names no
    // process any more (or one that has ended but was not reaped), the identity of a launch that
    // has ended already: it keeps the id, hasEnded() is true and it is never signalled. An empty
    // identity for 0, for this program's own id and for an id that names an older process (a
    // launcher that did not really start anything, such as a test's fake): nothing is known of such
    // a launch.
    static LaunchedProcess identify(qint64 pid, Mark mark);
    // The start time of the process now running as pid; 0 when there is none (or it has ended).
    static quint64 startTimeOf(qint64 pid);

    bool isEmpty() const { return mPid <= 0; }
    qint64 pid() const { return mPid; }
    quint64 startTime() const { return mStartTime; }
    // True while the remembered process runs under its id (one that has ended but was not reaped
    // yet counts as ended).
    bool isRunning() const;
    // True for a process that was launched and is known to have ended since.
    bool hasEnded() const { return !isEmpty() && !isRunning(); }

    bool operator==(const LaunchedProcess& other) const
    {
        return mPid == other.mPid && mStartTime == other.mStartTime;
    }

    // Ends the processes: SIGTERM to each one still running, then SIGKILL to those still there
    // after graceMs. Blocks until they have gone or the bound after the kill has passed. Returns how
    // many processes were signalled.
    static int endAll(const QList<LaunchedProcess>& processes, int graceMs);

private:
    friend class LaunchedProcessEnder;
    bool signal(int signalNumber) const;
    // SIGTERM and SIGKILL, where the platform has them.
    bool terminate() const;
    bool kill() const;

    qint64 mPid = 0;
    quint64 mStartTime = 0;
};

// Ends launched processes while the event loop runs on: each one is first given a while to go by
// itself (it was asked to quit some other way), then sent SIGTERM, and SIGKILL graceMs after that.
// Nothing here blocks except finish(), for the program's end, when no event loop will run again.
class LaunchedProcessEnder : public QObject {
    Q_OBJECT
public:
    explicit LaunchedProcessEnder(int graceMs, QObject* parent = nullptr);
    // Completes every ending still under way (finish()).
    ~LaunchedProcessEnder() override;

    // Starts ending process unless it has gone (an empty identity is ignored): SIGTERM once waitMs
    // have passed without it going by itself, SIGKILL graceMs later. For a process already being
    // ended, the earlier SIGTERM of the two stands.
    void end(const LaunchedProcess& process, int waitMs);
    // Leaves process alone after all, unless SIGTERM was sent to it already. Returns whether it was
    // being ended and is now left alone.
    bool spare(const LaunchedProcess& process);
    // True while process is being ended and has not gone yet.
    bool isEnding(const LaunchedProcess& process) const;
    // How many processes are being ended and have not gone yet.
    int pendingCount() const { return static_cast<int>(mCourses.size()); }
    // Blocks until every process under way has gone, each one keeping its course (its wait, then
    // the grace after SIGTERM); bounded by the latest SIGKILL and a short wait after it.
    void finish();

private:
    struct Course {
        LaunchedProcess process;
        qint64 termAtMs = 0;  // on mClock
        qint64 killAtMs = -1; // set once SIGTERM went
        qint64 dropAtMs = -1; // set once SIGKILL went: how long the kill is waited for
    };
    // Sends the signals that are due and forgets the processes that have gone (or that a kill did
    // not end in time).
    void advance();

    int mGraceMs;
    QElapsedTimer mClock;
    QTimer mTimer;
    QList<Course> mCourses;
};
