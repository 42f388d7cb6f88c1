#include "core/SocketFactory.h"

#include "core/CoreLogging.h"
#include "core/IPCFraming.h"
#include "platform/Clock.h"
#include "platform/DeferredCall.h"
#include "platform/LaunchedProcessKillList.h"
#include "platform/Launcher.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <cmath>

namespace {
const QString kProbeTag = QStringLiteral("isRunning");
const QString kProbeScript = QStringLiteral("Print( \"true\" )");
} // namespace

SocketFactory::SocketFactory(QObject* parent)
    : SocketFactory(Options{}, parent)
{
}

SocketFactory::SocketFactory(const Options& options, QObject* parent)
    : QObject(parent)
    , mOptions(options)
    , mEnder(new LaunchedProcessEnder(kEndGraceMs, this))
{
}

SocketFactory::~SocketFactory()
{
    // The event loop is over or this factory goes with its window: nothing will probe, carry a
    // Quit or end an IDE later. One that never answered would run on for good, holding the
    // program's terminal; one asked to quit over its connection still has its wait to go by itself.
    if (mInstances) {
        // An IDE that answered and was asked to quit gets a moment to read that request before
        // its connection goes with the program (all of them together, at most kQuitTakeMs).
        const QDeadlineTimer quitTaken(kQuitTakeMs);
        for (const Entry& entry : std::as_const(*mInstances)) {
            if (entry.answered)
                entry.socket->waitForQuitTaken(int(quitTaken.remainingTime()));
        }
        int unanswered = 0;
        for (const Entry& entry : std::as_const(*mInstances)) {
            if (entry.answered || !entry.process.isRunning())
                continue;
            const bool quitSent = entry.socket->quitRequested() && !entry.socket->quitHeld();
            mEnder->end(entry.process, quitSent ? kQuitWaitMs : 0);
            ++unanswered;
        }
        if (unanswered > 0)
            qCDebug(lcIDE) << "Ending" << unanswered << "IDE instance(s) that never answered";
    }
    mEnder->finish();
    if (mInstances) {
        for (const Entry& entry : std::as_const(*mInstances))
            LaunchedProcessKillList::remove(entry.process);
    }
}

Clock& SocketFactory::clock() const
{
    return mOptions.clock ? *mOptions.clock : Services::clock();
}

Launcher& SocketFactory::launcher() const
{
    return mOptions.launcher ? *mOptions.launcher : Services::launcher();
}

double SocketFactory::nowSeconds() const
{
    return static_cast<double>(clock().now().toMSecsSinceEpoch()) / 1000.0;
}

QString SocketFactory::newInstanceName()
{
    return QStringLiteral("Zazo") + QString::number(QRandomGenerator::global()->bounded(1000, 100001));
}

LaunchRequest SocketFactory::launchRequestFor(const FolderItem& ideApplication, const QString& instanceName)
{
    LaunchRequest request;
#ifdef Q_OS_MACOS
    request.program = QStringLiteral("/usr/bin/open");
    request.arguments = {QStringLiteral("-n"), ideApplication.NativePath()};
#else
    request.program = ideApplication.NativePath();
#endif
    request.environment.insert(QStringLiteral("ZAZO_IPCPATH"), instanceName);
    request.environment.insert(QStringLiteral("ZAZO_AUTOMATION"), QStringLiteral("TRUE"));
    return request;
}

IDESocket* SocketFactory::RequestSocket(const FolderItem& ideApplication, const QString& instanceName)
{
    if (!mInstances)
        mInstances = std::make_unique<QMap<QString, Entry>>();
    if (auto it = mInstances->find(instanceName); it != mInstances->end())
        return it->socket;

    auto* socket = new IDESocket(ideApplication, instanceName, mOptions.socketOptions, this);
    Entry entry;
    entry.socket = socket;
    entry.startTime = nowSeconds();
    entry.status = Status::Created;
    entry.poll = new DeferredCall(this);
    connect(socket, &IDESocket::IDEAvailable, this, guard([this, socket] { onSocketIDEAvailable(socket); }));
    connect(socket, &IDESocket::Error, this,
            guard([this, socket](const RuntimeException& error) { onSocketError(socket, error); }));
    connect(socket, &IDESocket::QuitRequested, this, guard([this, socket] { onSocketQuitRequested(socket); }));
    mInstances->insert(instanceName, entry);

    launchZazo(socket);
    return socket;
}

void SocketFactory::launchZazo(IDESocket* socket)
{
    // The mark tells the process just launched from an older one that a launcher names (a test's
    // fake): only the former may ever be signalled.
    const LaunchedProcess::Mark mark = LaunchedProcess::markNow();
    const qint64 pid = launcher().launch(launchRequestFor(socket->IDEPath, socket->IDEName));
    Entry* entry = findInstanceBySocket(socket);
    if (!entry)
        return;
    if (pid == 0) {
        qCDebug(lcIDE).noquote() << "Could not start the IDE" << socket->IDEPath.NativePath();
        entry->status = Status::Failed;
        // The caller does not hold the socket yet: the failure reaches it from the event loop.
        entry->poll->start(0, [this, socket] {
            guarded([this, socket] {
                if (findInstanceBySocket(socket))
                    emit IDEStartFailed(socket, RuntimeException(QStringLiteral("The Zazo IDE '%1' could not be started.")
                                                                     .arg(socket->IDEPath.NativePath()),
                                                                 ErrorNotStarted));
            });
        });
        return;
    }
    entry->process = LaunchedProcess::identify(pid, mark);
    // Until it answers, the instance is the program's to end, even when the program ends at once.
    LaunchedProcessKillList::add(entry->process);
    entry->status = Status::Waiting;
    scheduleProbe(socket, mOptions.probeIntervalMs);
}

void SocketFactory::scheduleProbe(IDESocket* socket, int delayMs)
{
    Entry* entry = findInstanceBySocket(socket);
    if (!entry)
        return;
    entry->poll->start(delayMs, [this, socket] {
        guarded([this, socket] {
            if (Entry* current = findInstanceBySocket(socket))
                waitForIDE(current);
        });
    });
}

void SocketFactory::waitForIDE(Entry* entry)
{
    if (entry->status != Status::Waiting)
        return;
    IDESocket* socket = entry->socket;
    const double elapsed = nowSeconds() - std::trunc(entry->startTime);
    if (SocketTimeout < elapsed) {
        giveUp(entry, Status::TimedOut,
               RuntimeException(QStringLiteral("The Zazo IDE '%1' did not answer within %2 s.")
                                    .arg(socket->IDEPath.NativePath())
                                    .arg(SocketTimeout),
                                ErrorNoAnswerInTime));
        return;
    }
    if (entry->process.hasEnded()) {
        LaunchedProcessKillList::remove(entry->process);
        if (entry->lastProbeSent) {
            if (!socket->IsConnected()) {
                giveUp(entry, Status::Failed,
                       RuntimeException(QStringLiteral("The Zazo IDE '%1' quit before it answered.")
                                            .arg(socket->IDEPath.NativePath()),
                                        ErrorEndedBeforeAnswer));
                return;
            }
            // Something listens where the instance was to listen: the launched program handed over
            // to a process of its own. That one is waited for like any IDE, up to the time-out.
            entry->process = LaunchedProcess();
        }
        entry->lastProbeSent = true;
    }
    socket->SendCommands(kProbeTag, kProbeScript);
    // The probe may have run handlers that touched the registry; look the entry up again.
    entry = findInstanceBySocket(socket);
    if (!entry || entry->status != Status::Waiting)
        return;
    scheduleProbe(socket, mOptions.probeIntervalMs);
}

void SocketFactory::giveUp(Entry* entry, Status status, const RuntimeException& error)
{
    IDESocket* socket = entry->socket;
    entry->status = status;
    entry->poll->cancel();
    if (!entry->process.isEmpty()) {
        qCDebug(lcIDE).noquote() << "Giving up the IDE instance" << socket->IDEName << "-" << error.Message();
        mEnder->end(entry->process, 0);
    }
    if (status == Status::TimedOut)
        emit IDETimeout(socket);
    if (findInstanceBySocket(socket))
        emit IDEStartFailed(socket, error);
}

void SocketFactory::endUnreachedIDE(Entry* entry)
{
    if (!entry->socket->quitHeld() || entry->answered || !entry->process.isRunning())
        return;
    qCDebug(lcIDE).noquote() << "Ending the IDE instance" << entry->socket->IDEName
                            << "that never took its quit request";
    mEnder->end(entry->process, 0);
}

void SocketFactory::onSocketError(IDESocket* socket, const RuntimeException& error)
{
    if (isWaiting(socket))
        return;
    Entry* entry = findInstanceBySocket(socket);
    if (!entry)
        return;
    // A Quit asked after the probing ended tries one connection of its own; when that fails, nothing
    // else will ever carry it.
    endUnreachedIDE(entry);
    if (error.ErrorNumber() == IDESocket::ErrorLostConnection) {
        entry->status = Status::Disconnected;
        // An IDE asked to quit (its window closed, the program quits) goes as asked: that is no
        // loss to report, or the window's side would start it again.
        if (!socket->quitRequested())
            emit IDEDisconnected(socket);
        return;
    }
    // Once the IDE has answered, only its going away concerns the factory: a request that could not
    // be sent or that the IDE refused is the requester's matter.
    if (entry->status == Status::Ready || entry->status == Status::Disconnected)
        return;
    entry->status = Status::Failed;
    emit IDEError(socket, error);
}

void SocketFactory::onSocketIDEAvailable(IDESocket* socket)
{
    Entry* entry = findInstanceBySocket(socket);
    if (!entry)
        return;
    // An IDE that answers after it was asked to quit has that request before it: it goes by itself.
    entry->answered = true;
    mEnder->spare(entry->process);
    LaunchedProcessKillList::remove(entry->process);
    entry->status = Status::Ready;
    entry->poll->cancel();
    emit IDEReady(socket);
}

void SocketFactory::onSocketQuitRequested(IDESocket* socket)
{
    Entry* entry = findInstanceBySocket(socket);
    if (!entry || entry->answered || !entry->process.isRunning())
        return;
    // A hung IDE takes the request into its connection and never acts on it; a slow one that
    // starts to listen only now gets it with the next probe. Either has the wait to go by itself.
    mEnder->end(entry->process, kQuitWaitMs);
}

SocketFactory::Entry* SocketFactory::findInstanceBySocket(IDESocket* socket)
{
    if (!mInstances)
        return nullptr;
    for (Entry& entry : *mInstances) {
        if (entry.socket == socket)
            return &entry;
    }
    return nullptr;
}

const SocketFactory::Entry* SocketFactory::findInstanceBySocket(IDESocket* socket) const
{
    return const_cast<SocketFactory*>(this)->findInstanceBySocket(socket);
}

bool SocketFactory::isWaiting(IDESocket* socket) const
{
    const Entry* entry = findInstanceBySocket(socket);
    return entry && entry->status == Status::Waiting;
}

QString SocketFactory::socketPathFor(const QString& instanceName) const
{
    const QStringList& folders = mOptions.socketOptions.socketFolders;
    return ipc::socketPathIn(folders.isEmpty() ? ipc::defaultSocketFolders() : folders, instanceName);
}

QStringList SocketFactory::instanceNames() const
{
    return mInstances ? mInstances->keys() : QStringList();
}

SocketFactory::Status SocketFactory::status(const QString& instanceName) const
{
    if (!mInstances || !mInstances->contains(instanceName))
        throw KeyNotFoundException(instanceName);
    return mInstances->value(instanceName).status;
}

double SocketFactory::startTime(const QString& instanceName) const
{
    if (!mInstances || !mInstances->contains(instanceName))
        throw KeyNotFoundException(instanceName);
    return mInstances->value(instanceName).startTime;
}

int SocketFactory::quitAnsweredAtOnce()
{
    if (!mInstances)
        return 0;
    int asked = 0;
    for (const Entry& entry : std::as_const(*mInstances)) {
        // Only a connection that is there now can carry the request: making one means waiting.
        if (!entry.answered || entry.socket->quitRequested() || !entry.socket->IsConnected())
            continue;
        entry.socket->Quit(false);
        ++asked;
    }
    if (asked > 0)
        qCDebug(lcIDE) << "Asked" << asked << "IDE instance(s) to quit as the program ends at once";
    return asked;
}
