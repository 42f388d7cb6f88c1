#pragma once
// Child processes that run in a process group of their own, so that stopping one stops everything
// it started as well (a shell script's commands and their children). The signals are sent here and
// nowhere else.

class QProcess;

namespace ProcessGroup {

// Makes the process, each time it is started from now on, the leader of a new session and process
// group, and ends that group when the application quits while it runs. Call before the first start.
void runInOwnGroup(QProcess& process);

// Ends the process and every process of its group at once (SIGKILL). Sends nothing once the
// process has ended and been reaped, because its id may belong to another process by then; while
// QProcess has not reaped it, the id (and with it the group's id) cannot be reused. Returns true
// when a signal was sent.
bool killGroup(QProcess& process);

// killGroup, then waits until the process is reaped (bounded, in case the kernel is stuck), so
// that it is NotRunning on return and a second call sends nothing. Returns what killGroup returns.
bool endGroup(QProcess& process);

} // namespace ProcessGroup
