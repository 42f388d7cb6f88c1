#include "core/SocketFactory.h"

#include "core/CoreLogging.h"
#include "platform/Clock.h"
#include "platform/DeferredCall.h"
#include "platform/Launcher.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"

#include <QRandomGenerator>
#include <cmath>

namespace {
const QString kProbeTag = QStringLiteral("isRunning");
const QString kProbeScript = QStringLiteral("Print( \"true\" )");
// Time an IDE that never took its Quit has to end after SIGTERM before it is killed: enough to
// write its state, short enough that the program's end does not seem to hang.
constexpr int kEndGraceMs = 2000;
} // namespace

SocketFactory::SocketFactory(QObject* parent)
    : SocketFactory(Options{}, parent)
{
}

SocketFactory::SocketFactory(const Options& options, QObject* parent)
    : QObject(parent)
    , mOptions(options)
{
}

SocketFactory::~SocketFactory()
{
    // The event loop is over or this factory goes with its window: no probe will connect again, so
    // an IDE whose Quit is still held would run on for good, with nobody left to end it.
    if (!mInstances)
        return;
    QList<LaunchedProcess> unreached;
    for (const Entry& entry : std::as_const(*mInstances)) {
        if (entry.socket->quitHeld() && !entry.process.isEmpty())
            unreached.append(entry.process);
    }
    if (!unreached.isEmpty()) {
        qCDebug(lcIDE) << "Ending" << unreached.size() << "IDE instance(s) that never took their quit request";
        LaunchedProcess::endAll(unreached, kEndGraceMs);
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
    if (pid == 0)
        qCWarning(lcIDE).noquote() << "Could not start the IDE" << socket->IDEPath.NativePath();
    Entry* entry = findInstanceBySocket(socket);
    if (!entry)
        return;
    entry->process = LaunchedProcess::identify(pid, mark);
    entry->status = Status::Waiting;
    entry->poll->start(mOptions.probeIntervalMs, [this, socket] {
        guarded([this, socket] {
            if (Entry* current = findInstanceBySocket(socket))
                waitForIDE(current);
        });
    });
}

void SocketFactory::waitForIDE(Entry* entry)
{
    if (entry->status == Status::Ready)
        return;
    const double elapsed = nowSeconds() - std::trunc(entry->startTime);
    if (SocketTimeout < elapsed) {
        entry->status = Status::TimedOut;
        IDESocket* socket = entry->socket;
        endUnreachedIDE(entry);
        emit IDETimeout(socket);
        return;
    }
    IDESocket* socket = entry->socket;
    socket->SendCommands(kProbeTag, kProbeScript);
    // The probe may have run handlers that touched the registry; look the entry up again.
    entry = findInstanceBySocket(socket);
    if (!entry || entry->status == Status::Ready)
        return;
    entry->poll->start(mOptions.probeIntervalMs, [this, socket] {
        guarded([this, socket] {
            if (Entry* current = findInstanceBySocket(socket))
                waitForIDE(current);
        });
    });
}

void SocketFactory::endUnreachedIDE(Entry* entry)
{
    if (!entry->socket->quitHeld() || entry->process.isEmpty())
        return;
    qCDebug(lcIDE).noquote() << "Ending the IDE instance" << entry->socket->IDEName
                            << "that never took its quit request";
    LaunchedProcess::endAll({std::exchange(entry->process, LaunchedProcess())}, kEndGraceMs);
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
    entry->status = Status::Ready;
    entry->poll->cancel();
    emit IDEReady(socket);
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
