#pragma once
// The pieces that keep one working process per user: a private folder, the named lock that tells
// the first instance from a later one, the listening socket of the first instance and the
// forwarding connection of a later one.

#include "app/SingleInstanceRequest.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QTimer>

namespace SingleInstance {
// Creates the folder (with missing parents) and restricts it to its owner (0700). Throws
// IOException when it cannot be made, is not a folder, belongs to another user or cannot be
// restricted.
void preparePrivateFolder(const QString& path);
} // namespace SingleInstance

// A named inter-process lock kept as a lock file in a folder. A lock left by a process that ended
// without leaving it (a crash) is recovered by the next process that tries it.
class SingleInstanceLock {
public:
    SingleInstanceLock(const QString& folder, const QString& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Tries the lock without waiting; true when this process holds it afterwards.
    bool tryEnter();
    // Leaves the lock when this process holds it; otherwise does nothing.
    void leave();
    bool isEntered() const { return mEntered; }
    QString path() const { return mPath; }

private:
    QString mPath;
    QLockFile mFile;
    bool mEntered = false;
};

// The first instance's end of the single-instance socket. Every connection keeps its own buffer,
// so a request is acted on only once its NUL has arrived, however the bytes were split; a connection
// whose request outgrows RequestBuffer::kMaxRequestBytes is dropped. Only processes of the same
// user may connect.
class SingleInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceServer(QObject* parent = nullptr);
    ~SingleInstanceServer() override;

    // Listens at path, for the current user only. A socket file left at path by an earlier first
    // instance is removed first, so the caller must hold the lock. Throws IOException on failure.
    void listen(const QString& path);
    bool isListening() const { return mServer.isListening(); }
    QString path() const { return mServer.fullServerName(); }
    // Stops listening and drops every connection.
    void close();
    // The user every peer must run as; the current user unless a test says otherwise.
    void setRequiredPeerUser(uint user) { mRequiredUser = user; }
    // How many connections are there now: open, or ended and not yet gone.
    int connectionCount() const;

signals:
    // The whole requests that one read of one connection completed, in the order sent. Raised from
    // the event loop after the read, never inside the connection's own handler, so a receiver may
    // ask questions while the connection goes.
    void requestsReceived(const QList<SingleInstanceRequest>& requests);
    // A connection was closed unread because its peer is another user or cannot be identified.
    void peerRejected();

private:
    void onNewConnection();
    void accept(QLocalSocket* socket);

    QLocalServer mServer;
    uint mRequiredUser;
};

// A later instance's end of the single-instance socket: it connects, retrying while no first
// instance answers yet, and writes the queued requests once connected.
class SingleInstanceClient : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceClient(QObject* parent = nullptr);
    ~SingleInstanceClient() override;

    // Starts connecting to path. Until retryWindowMs has passed, a refused or missing server is
    // tried again every retryIntervalMs; after that failed() is raised once.
    void connectTo(const QString& path, int retryWindowMs, int retryIntervalMs = 50);
    // Writes a request now when connected, else keeps it for the moment the connection is made.
    // Requests given after failed() are dropped.
    void send(const QByteArray& request);
    bool isConnected() const { return mSocket.state() == QLocalSocket::ConnectedState; }
    bool hasFailed() const { return mFailed; }
    // Closes the connection when it is open.
    void close();

signals:
    // Everything queued so far has been handed to the operating system (raised after each batch).
    void delivered();
    // No first instance could be reached; reason is a sentence for the user.
    void failed(const QString& reason);

private:
    void attempt();
    void onConnected();
    void onError(QLocalSocket::LocalSocketError error);
    void writePending();

    QLocalSocket mSocket;
    QTimer mRetry;
    QDeadlineTimer mDeadline;
    QString mPath;
    QList<QByteArray> mPending;
    bool mFailed = false;
    bool mDelivered = false;
};
