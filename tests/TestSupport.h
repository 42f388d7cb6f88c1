#pragma once
// Helpers shared by the tests.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <QTemporaryDir>
#include <exception>
#include <functional>
#include <vector>

// Routes unhandled errors from guarded slots into a list the tests can inspect.
void installTestErrorHandler();
// The errors reported since the last call, as "Type: message (number)" lines; clears the list.
std::vector<QString> takeUnhandledErrors();

// Runs the event loop until predicate() holds or timeoutMs passes (at least one turn when timeoutMs
// is above 0); returns predicate(). The default bound only says when to give up: a machine busy with
// other work may take many seconds for what takes milliseconds on a quiet one.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 20000);

// The folder of the built executables (build/bin); QS_BIN_DIR overrides it.
QString binDir();
// The source tree's root.
QString sourceDir();

// Whether the process runs; one that has ended but was not reaped yet (a zombie) counts as ended.
bool processAlive(qint64 pid);
// Waits up to timeoutMs for a started process to end; true once it has ended, with QProcess's own
// exit code and status. A process that an event loop reaped before the call (any wait of the test
// that turned the loop) counts as ended at once: QProcess::waitForFinished alone says false then,
// as it does for one that still runs or never started.
bool waitForEnd(QProcess& process, int timeoutMs);
// A launch mark (LaunchedProcess::markNow()) that surely comes after the start of the running
// process pid: start times count whole clock ticks, so a mark taken within a tick or two of that
// start does not tell the two apart. Waits until the clock has moved on (a few ticks at most);
// 0 when the process is not there or the clock did not move within the bound.
quint64 markAfterStartOf(qint64 pid);
// The process ids written one a line into file, once it holds count of them (waiting up to
// timeoutMs while the event loop runs); fewer when the time ran out.
QList<qint64> waitForProcessIds(const QString& file, int count, int timeoutMs = 10000);
// A shell script that writes its own process id and then that of a child running for half a
// minute into file, and waits for the child: stopping it must stop the child too.
QString scriptWithLongChild(const QString& file);

// Collects the warnings Qt and the program log while it lives (they still reach the handler that
// was installed before). One at a time.
class WarningLog {
public:
    WarningLog();
    ~WarningLog();
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;
    // The warnings so far that contain text.
    QStringList containing(const QString& text) const;

private:
    QtMessageHandler mPrevious;
};

void writeTextFile(const QString& path, const QByteArray& content);
QByteArray readTextFile(const QString& path);
// Every item below folder (hidden ones too), as paths relative to it, sorted; empty when the folder
// does not exist.
QStringList folderTree(const QString& folder);

// One request the IDE stand-in (zazo-ide-sim) received: the packet's tag and script text.
struct SimulatorRequest {
    QString tag;
    QString script;
};
// The requests recorded in a zazo-ide-sim transcript file, in the order they arrived.
QList<SimulatorRequest> readSimulatorTranscript(const QString& path);

// The environment for starting the real program inside home: its own HOME, XDG and temporary
// folders (so it has its own settings, single-instance socket and caches), the offscreen platform
// and the single-instance log switched on.
QProcessEnvironment isolatedProgramEnvironment(const QTemporaryDir& home);
