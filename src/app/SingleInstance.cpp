#include "app/SingleInstance.h"

#include "platform/PeerCredentials.h"
#include "platform/Errors.h"
#include "platform/SlotGuard.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <memory>

namespace {
constexpr int kWriteTimeoutMs = 1000;
const QString kLockSuffix = QStringLiteral(".lock");
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
} // namespace

namespace SingleInstance {
void preparePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw IOException(QStringLiteral("Unable to create the folder \"%1\".").arg(path), 1);
    const QFileInfo info(path);
    if (!info.isDir())
        throw IOException(QStringLiteral("\"%1\" is not a folder.").arg(path), 2);
#if defined(Q_OS_UNIX)
    if (info.ownerId() != PeerCredentials::currentUserId())
        throw IOException(QStringLiteral("The folder \"%1\" belongs to another user.").arg(path), 3);
#endif
    if (!QFile::setPermissions(path, kOwnerOnly))
        throw IOException(QStringLiteral("Unable to make the folder \"%1\" private.").arg(path), 4);
}
} // namespace SingleInstance

SingleInstanceLock::SingleInstanceLock(const QString& folder, const QString& name)
    : mPath(QDir(folder).filePath(name + kLockSuffix))
    , mFile(mPath)
{
    // The lock is held for the whole life of the first instance: it never goes stale by age,
    // only when its holder is gone.
    mFile.setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock()
{
    leave();
}

bool SingleInstanceLock::tryEnter()
{
    if (!mEntered)
        mEntered = mFile.tryLock(0);
    return mEntered;
}

void SingleInstanceLock::leave()
{
    if (!mEntered)
        return;
    mFile.unlock();
    mEntered = false;
}

SingleInstanceServer::SingleInstanceServer(QObject* parent)
    : QObject(parent)
    , mRequiredUser(PeerCredentials::currentUserId())
{
    mServer.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&mServer, &QLocalServer::newConnection, this, guard([this] { onNewConnection(); }));
}

SingleInstanceServer::~SingleInstanceServer()
{
    close();
}

void SingleInstanceServer::listen(const QString& path)
{
    if (mServer.isListening())
        return;
    // A first instance that crashed leaves its socket file behind; binding needs the name free.
    QLocalServer::removeServer(path);
    if (!mServer.listen(path))
        throw IOException(QStringLiteral("Unable to listen at \"%1\": %2").arg(path, mServer.errorString()), 5);
}

void SingleInstanceServer::close()
{
    mServer.close();
    const auto sockets = mServer.findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly);
    for (QLocalSocket* socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
}

int SingleInstanceServer::connectionCount() const
{
    return int(mServer.findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size());
}

void SingleInstanceServer::onNewConnection()
{
    while (QLocalSocket* socket = mServer.nextPendingConnection())
        accept(socket);
}

void SingleInstanceServer::accept(QLocalSocket* socket)
{
    const std::optional<uint> peer = PeerCredentials::peerUserId(socket->socketDescriptor());
    if (!peer || *peer != mRequiredUser) {
        qWarning() << "Refusing a single-instance connection from another user";
        socket->abort();
        socket->deleteLater();
        emit peerRejected();
        return;
    }
    auto buffer = std::make_shared<RequestBuffer>();
    // What the socket holds unread is bounded too, so a peer that floods it is read a piece at a
    // time and dropped as soon as its request outgrows the bound.
    socket->setReadBufferSize(RequestBuffer::kMaxRequestBytes);
    auto readAll = [this, socket, buffer] {
        const QList<SingleInstanceRequest> requests = buffer->append(socket->readAll());
        if (buffer->overflowed()) {
            qWarning() << "Dropping a single-instance connection whose request is longer than"
                       << RequestBuffer::kMaxRequestBytes << "bytes";
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
        // Carried out from the event loop once this read's handler has returned: a request may ask
        // the user something, and under that question's event loop the peer goes (a later instance
        // quits a second after handing its request over), taking its socket, whose handler would
        // still be running underneath.
        if (!requests.isEmpty())
            QTimer::singleShot(0, this, guard([this, requests] { emit requestsReceived(requests); }));
    };
    connect(socket, &QLocalSocket::readyRead, this, guard(readAll));
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0)
        guarded(readAll);
}

SingleInstanceClient::SingleInstanceClient(QObject* parent)
    : QObject(parent)
{
    mRetry.setSingleShot(true);
    connect(&mRetry, &QTimer::timeout, this, guard([this] { attempt(); }));
    connect(&mSocket, &QLocalSocket::connected, this, guard([this] { onConnected(); }));
    connect(&mSocket, &QLocalSocket::errorOccurred, this,
            guard([this](QLocalSocket::LocalSocketError error) { onError(error); }));
}

SingleInstanceClient::~SingleInstanceClient()
{
    mRetry.stop();
    mSocket.disconnect(this);
    mSocket.abort();
}

void SingleInstanceClient::connectTo(const QString& path, int retryWindowMs, int retryIntervalMs)
{
    mPath = path;
    mFailed = false;
    mDeadline = QDeadlineTimer(retryWindowMs);
    mRetry.setInterval(retryIntervalMs);
    attempt();
}

void SingleInstanceClient::attempt()
{
    if (mSocket.state() != QLocalSocket::UnconnectedState)
        mSocket.abort();
    mSocket.connectToServer(mPath);
}

void SingleInstanceClient::onConnected()
{
    writePending();
}

void SingleInstanceClient::onError(QLocalSocket::LocalSocketError error)
{
    if (mFailed || mDelivered || isConnected())
        return;
    const bool notThereYet =
        error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
    if (notThereYet && !mDeadline.hasExpired()) {
        mRetry.start();
        return;
    }
    mFailed = true;
    mPending.clear();
    emit failed(QStringLiteral("No running instance answered at \"%1\" (%2).").arg(mPath, mSocket.errorString()));
}

void SingleInstanceClient::send(const QByteArray& request)
{
    if (mFailed)
        return;
    mPending.append(request);
    if (isConnected())
        writePending();
}

void SingleInstanceClient::writePending()
{
    if (mPending.isEmpty())
        return;
    for (const QByteArray& request : std::exchange(mPending, {}))
        mSocket.write(request);
    mSocket.flush();
    // A handful of bytes: waiting briefly here keeps "delivered" a statement of fact.
    if (mSocket.bytesToWrite() > 0)
        mSocket.waitForBytesWritten(kWriteTimeoutMs);
    if (mSocket.bytesToWrite() > 0) {
        mFailed = true;
        emit failed(QStringLiteral("The running instance at \"%1\" did not take the request (%2).")
                        .arg(mPath, mSocket.errorString()));
        return;
    }
    mDelivered = true;
    emit delivered();
}

void SingleInstanceClient::close()
{
    mRetry.stop();
    if (isConnected()) {
        mSocket.flush();
        mSocket.disconnectFromServer();
    }
}
