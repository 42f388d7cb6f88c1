#pragma once
// A process started detached through the Launcher, remembered so that it can be ended later.
// Such a process is not our child: once it ends, its id is free and may soon name an unrelated
// process. So it is remembered by its id together with its start time, and it is signalled only
// while both still match. The signals are sent here and nowhere else.

#include <QList>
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
    // The process now running as pid when it started at or after mark; an empty identity for 0,
    // an id that names no process, or one that names an older process (a launcher that did not
    // really start anything, such as a test's fake).
    static LaunchedProcess identify(qint64 pid, Mark mark);
    // The start time of the process now running as pid; 0 when there is none (or it has ended).
    static quint64 startTimeOf(qint64 pid);

    bool isEmpty() const { return mPid <= 0; }
    qint64 pid() const { return mPid; }
    quint64 startTime() const { return mStartTime; }
    // True while the remembered process runs under its id (one that has ended but was not reaped
    // yet counts as ended).
    bool isRunning() const;

    // Ends the processes: SIGTERM to each one still running, then SIGKILL to those still there
    // after graceMs. Blocks until they have gone or the bound after the kill has passed. Returns how
    // many processes were signalled.
    static int endAll(const QList<LaunchedProcess>& processes, int graceMs);

private:
    bool signal(int signalNumber) const;

    qint64 mPid = 0;
    quint64 mStartTime = 0;
};
