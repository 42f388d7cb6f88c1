/*
 * Helpers that tests share. Errors reported to the unhandled-error handler go into a mutex-guarded
 * list that takeUnhandledErrors empties. waitUntil turns the event loop while it polls, and
 * markAfterStartOf and waitForProcessIds build on it. A WarningLog swaps in a Qt message handler
 * that copies warnings into a global list and passes every message on to the handler it replaced.
 * The remaining helpers read and write files, build an isolated environment for the real program
 * and check whether processes have ended.
 */
#include "TestSupport.h"

#include "platform/Json.h"
#include "platform/LaunchedProcess.h"
#include "platform/SlotGuard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <mutex>
#include <utility>
#include <signal.h>

namespace {
// Guards gErrors: the installed handler appends under this lock and takeUnhandledErrors empties it
// under the same lock.
std::mutex gErrorsMutex;
std::vector<QString> gErrors;
} // namespace

void installTestErrorHandler()
{
    setUnhandledErrorHandler([](std::exception_ptr error) {
        std::lock_guard lock(gErrorsMutex);
        gErrors.push_back(describeException(error));
    });
}

std::vector<QString> takeUnhandledErrors()
{
    std::lock_guard lock(gErrorsMutex);
    // Taking the list and leaving it empty in one locked step means an error reported meanwhile is
    // neither lost nor returned twice.
    return std::exchange(gErrors, {});
}

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Given any time at all, the loop turns at least once: a thread that a busy machine held up
    // past the deadline before its first look still handles the events that are due by then.
    bool turned = timeoutMs <= 0;
    while (!predicate()) {
        // On expiry the predicate gets one last look, so a condition that came true during the
        // final sleep still counts as met.
        if (turned && deadline.hasExpired())
            return predicate();
        // Handles events for at most 20 ms, then sleeps briefly so that polling does not spin the
        // CPU.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        turned = true;
        QThread::usleep(500);
    }
    return true;
}

quint64 markAfterStartOf(qint64 pid)
{
    // A few ticks of the kernel's clock; the bound only keeps a stuck clock from hanging the test.
    constexpr int kMarkWaitMs = 5000;
    const quint64 started = LaunchedProcess::startTimeOf(pid);
    if (started == 0)
        return 0;
    LaunchedProcess::Mark mark = 0;
    // The mark is stored inside the predicate, so the value returned is the first one that was
    // seen above the start time.
    const bool moved = waitUntil([&] { return (mark = LaunchedProcess::markNow()) > started; }, kMarkWaitMs);
    return moved ? mark : 0;
}

QString binDir()
{
    const QString fromEnv = qEnvironmentVariable("QS_BIN_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // An empty variable counts as unset, and the fallback is a compile-time definition.
    return QStringLiteral(QS_BIN_DIR_FALLBACK);
}

QString sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("QS_SOURCE_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStringLiteral(QS_SOURCE_DIR_FALLBACK);
}

void writeTextFile(const QString& path, const QByteArray& content)
{
    // Missing parent folders are created first, so a file can be written straight into a fresh
    // temporary tree.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(content);
}

QByteArray readTextFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, which waitForProcessIds takes to mean that no
    // ids are there yet.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList folderTree(const QString& folder)
{
    QStringList names;
    for (QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

QList<SimulatorRequest> readSimulatorTranscript(const QString& path)
{
    QList<SimulatorRequest> requests;
    for (const QByteArray& line : readTextFile(path).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const Json entry = parseJson(line);
        // Lines without packet.tag are skipped, and a packet without a script gives an empty
        // script.
        if (!entry.contains("packet") || !entry["packet"].contains("tag"))
            continue;
        requests.append({QString::fromStdString(entry["packet"]["tag"].get<std::string>()),
                         QString::fromStdString(entry["packet"].value("script", ""))});
    }
    return requests;
}

QProcessEnvironment isolatedProgramEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillstack.singleinstance.debug=true"));
    return environment;
}

QList<qint64> waitForProcessIds(const QString& file, int count, int timeoutMs)
{
    QList<qint64> pids;
    waitUntil(
        [&] {
            // The file is read again from the start on each pass, so the list is rebuilt rather
            // than appended to.
            pids.clear();
            for (const QByteArray& line : readTextFile(file).split('\n')) {
                if (!line.trimmed().isEmpty())
                    pids << line.trimmed().toLongLong();
            }
            return pids.size() >= count;
        },
        timeoutMs);
    return pids;
}

QString scriptWithLongChild(const QString& file)
{
    // $$ is the shell's own id and $! is that of the background sleep; wait keeps the shell alive
    // until the sleep ends.
    return QStringLiteral("echo $$ > '%1'\nsleep 30 &\necho $! >> '%1'\nwait").arg(file);
}

namespace {
QStringList* gWarnings = nullptr;
QtMessageHandler gPreviousHandler = nullptr;

void collectWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Only warnings and criticals are kept, but every message still goes on to the earlier
    // handler.
    if (gWarnings && (type == QtWarningMsg || type == QtCriticalMsg))
        gWarnings->append(text);
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
}
} // namespace

WarningLog::WarningLog()
{
    gWarnings = new QStringList;
    mPrevious = qInstallMessageHandler(collectWarning);
    gPreviousHandler = mPrevious;
}

WarningLog::~WarningLog()
{
    // The earlier handler is put back before the list is freed, and gWarnings is set to null, so
    // containing() then returns an empty list.
    qInstallMessageHandler(mPrevious);
    gPreviousHandler = nullptr;
    delete std::exchange(gWarnings, nullptr);
}

QStringList WarningLog::containing(const QString& text) const
{
    return gWarnings ? gWarnings->filter(text) : QStringList();
}

bool waitForEnd(QProcess& process, int timeoutMs)
{
    // waitForFinished says false for a process that was already reaped, so the state is checked
    // again below.
    if (process.state() != QProcess::NotRunning && process.waitForFinished(timeoutMs))
        return true;
    return process.state() == QProcess::NotRunning && process.error() != QProcess::FailedToStart;
}

bool processAlive(qint64 pid)
{
    // Signal 0 only checks that the id can be signalled; a failure counts as not alive.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    const QByteArray stat = readTextFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter follows the last ')', because the command name in parentheses may itself
    // hold ')' or spaces; a short or unreadable stat counts as alive.
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}
