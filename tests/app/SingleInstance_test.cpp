/*
 * Tests the single-instance pieces: a folder that preparePrivateFolder leaves with mode 0700, a
 * lock that one holder enters at a time, a server on a user-only local socket that cuts each
 * connection's bytes into NUL-ended name=value requests, and a client that keeps trying until a
 * late server listens. Each test works under a fresh temporary root and calls preparePrivateFolder
 * before it makes a lock or a server there. Each test also drives the Qt event loop through
 * waitUntil, so the server reads between the writes. Requests that one read completes reach
 * requestsReceived together as one batch.
 */
#include "platform/PeerCredentials.h"
#include "app/SingleInstance.h"
#include "platform/Errors.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// Uses lstat, so a symlink at the path reports its own mode and not its target's; a path that
// cannot be stat'ed gives 0, which fails both S_ISDIR and S_ISSOCK.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode;
}

// Each test gets its own temporary root, removed with the fixture, so no two tests share a folder
// or a socket path.
class SingleInstanceTest : public testing::Test {
protected:
    QString folder() const { return mRoot.filePath(QStringLiteral("com.example.app")); }
    // The socket lives inside the folder that preparePrivateFolder makes private.
    QString socketPath() const { return folder() + QStringLiteral("/mutex"); }

    // A client connection of this process that writes the given reads, pausing between them.
    static void writeInReads(QLocalSocket& socket, const QList<QByteArray>& reads)
    {
        for (const QByteArray& read : reads) {
            socket.write(read);
            socket.flush();
            socket.waitForBytesWritten(1000);
            // A condition that is never true makes waitUntil turn the event loop for its whole 20
            // ms timeout before the next part is written.
            waitUntil([] { return false; }, 20); // let the server read this part on its own
        }
    }

    // Created per fixture; every path in these tests is built under it.
    QTemporaryDir mRoot;
};

TEST_F(SingleInstanceTest, FolderIsMadePrivateAlsoWhenItExistedOpen)
{
    // The first pass has preparePrivateFolder create the folder; the second gives it an existing
    // folder opened to 0755, which it must narrow. The folder is removed first on each pass, so
    // the first pass starts from nothing.
    for (const bool existedBefore : {false, true}) {
        QDir(folder()).removeRecursively();
        if (existedBefore) {
            ASSERT_TRUE(QDir().mkpath(folder()));
            ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
        }
        SingleInstance::preparePrivateFolder(folder());
        EXPECT_TRUE(S_ISDIR(modeOf(folder())));
        // Only the permission bits are compared: 0700 is full access for the owner and none for
        // group or others.
        EXPECT_EQ(modeOf(folder()) & 0777, 0700u) << "existed before: " << existedBefore;
    }
}

TEST_F(SingleInstanceTest, FolderThatIsAFileIsRefused)
{
    // A regular file stands at the folder path, and preparePrivateFolder must throw IOException
    // rather than use or replace it.
    writeTextFile(folder(), "not a folder");
    EXPECT_THROW(SingleInstance::preparePrivateFolder(folder()), IOException);
}

TEST_F(SingleInstanceTest, LockIsHeldByOneHolderAtATime)
{
    SingleInstance::preparePrivateFolder(folder());
    // Two lock objects on the same folder and name stand for two running instances.
    SingleInstanceLock first(folder(), QStringLiteral("com.example.app"));
    SingleInstanceLock second(folder(), QStringLiteral("com.example.app"));
    ASSERT_TRUE(first.tryEnter());
    EXPECT_FALSE(second.tryEnter());
    EXPECT_FALSE(second.isEntered());
    second.leave(); // leaving a lock never obtained must not release the holder's
    EXPECT_TRUE(first.isEntered());
    // The holder's lock file stays in place after the loser's leave().
    EXPECT_TRUE(QFileInfo::exists(first.path()));
    first.leave();
    // Once the holder leaves, the other object can enter.
    EXPECT_TRUE(second.tryEnter());
}

TEST_F(SingleInstanceTest, SocketIsForTheUserOnlyAndReplacesALeftoverSocketFile)
{
    SingleInstance::preparePrivateFolder(folder());
    // Whatever an ended first instance left at the socket path is in the way of binding.
    writeTextFile(socketPath(), QByteArray());
    SingleInstanceServer server;
    server.listen(socketPath());
    ASSERT_TRUE(server.isListening());
    const mode_t mode = modeOf(socketPath());
    EXPECT_TRUE(S_ISSOCK(mode));
    // Masking with 0077 keeps only the group and other bits, which must all be clear; on failure
    // the full bits print in octal, e.g. 755.
    EXPECT_EQ(mode & 0077, 0u) << std::oct << (mode & 0777);
}

TEST_F(SingleInstanceTest, EachConnectionKeepsItsOwnBuffer)
{
    SingleInstance::preparePrivateFolder(folder());
    SingleInstanceServer server;
    QList<SingleInstanceRequest> received;
    // Counts signal emissions, to check that requests completed by one read come together.
    int batches = 0;
    QObject::connect(&server, &SingleInstanceServer::requestsReceived, [&](const QList<SingleInstanceRequest>& requests) {
        received += requests;
        ++batches;
    });
    server.listen(socketPath());

    QLocalSocket a;
    QLocalSocket b;
    a.connectToServer(socketPath());
    b.connectToServer(socketPath());
    ASSERT_TRUE(a.waitForConnected(2000));
    ASSERT_TRUE(b.waitForConnected(2000));
    // Halves of two requests interleave on two connections; neither may complete the other.
    writeInReads(a, {"build=/p/a"});
    writeInReads(b, {"load=/q/b"});
    EXPECT_TRUE(received.isEmpty());
    // The length is given because a literal cut at its first NUL would drop it: the suffix is 11
    // bytes plus the NUL, 12 in all.
    writeInReads(a, {QByteArray(".quillstack\0", 12)});
    // This one read completes b's request and carries a whole second request, so both come in one
    // batch: 3 requests in 2 batches.
    writeInReads(b, {QByteArray(".quillstack\0focus=Nil\0", 22)});
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    const QList<SingleInstanceRequest> expected = {
        {QStringLiteral("build"), QStringLiteral("/p/a.quillstack")},
        {QStringLiteral("load"), QStringLiteral("/q/b.quillstack")},
        {QStringLiteral("focus"), QStringLiteral("Nil")},
    };
    EXPECT_EQ(received, expected);
    EXPECT_EQ(batches, 2);
}

// A request whose handling asks the user a question (a modal event loop of its own) while its peer
// goes, as a later instance does a second after handing its request over: the connection ends and
// goes under the question, and the program carries on and takes the next connection's requests.
TEST_F(SingleInstanceTest, APeerThatGoesWhileItsRequestAsksAQuestionLeavesTheServerWorking)
{
    SingleInstance::preparePrivateFolder(folder());
    SingleInstanceServer server;
    QList<SingleInstanceRequest> received;
    QLocalSocket peer;
    bool connectionGone = false;
    QObject::connect(&server, &SingleInstanceServer::requestsReceived, [&](const QList<SingleInstanceRequest>& requests) {
        received += requests;
        // Only the first request opens the question; the later request from the next connection is
        // just recorded.
        if (received.size() > 1)
            return;
        // The question stays open until the peer has gone and its connection with it.
        QEventLoop question;
        // Every 10 ms the poll checks whether the server counts no connections, which shows that
        // it handled the peer's disconnect while the nested loop was running.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (server.connectionCount() == 0) {
                connectionGone = true;
                question.quit();
            }
        });
        poll.start(10);
        // The 5 s cap ends the loop if the connection never goes away, so the test fails on
        // connectionGone instead of hanging.
        QTimer::singleShot(5000, &question, &QEventLoop::quit);
        // The peer leaves from inside the handler, while the server is still delivering that same
        // connection's requests.
        peer.disconnectFromServer();
        question.exec();
    });
    server.listen(socketPath());

    peer.connectToServer(socketPath());
    ASSERT_TRUE(peer.waitForConnected(2000));
    peer.write(QByteArray("focus=/p/a.quillstack\0", 22));
    ASSERT_TRUE(peer.waitForBytesWritten(1000));
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_TRUE(connectionGone);

    // A new connection after that shows the server still accepts and reads.
    QLocalSocket next;
    next.connectToServer(socketPath());
    ASSERT_TRUE(next.waitForConnected(2000));
    writeInReads(next, {QByteArray("load=/q/b.quillstack\0", 21)});
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.last(), (SingleInstanceRequest{QStringLiteral("load"), QStringLiteral("/q/b.quillstack")}));
}

TEST_F(SingleInstanceTest, ConnectionWhoseRequestOutgrowsTheBoundIsDroppedOthersCarryOn)
{
    SingleInstance::preparePrivateFolder(folder());
    SingleInstanceServer server;
    QList<SingleInstanceRequest> received;
    QObject::connect(&server, &SingleInstanceServer::requestsReceived,
                     [&](const QList<SingleInstanceRequest>& requests) { received += requests; });
    server.listen(socketPath());

    QLocalSocket flood;
    QLocalSocket calm;
    flood.connectToServer(socketPath());
    calm.connectToServer(socketPath());
    ASSERT_TRUE(flood.waitForConnected(2000));
    ASSERT_TRUE(calm.waitForConnected(2000));
    // The calm connection holds half a request while the other connection is dropped, so the test
    // checks that its buffer survives.
    writeInReads(calm, {"build=/p/a"});
    // Four times the bound without a NUL, in pieces; the server drops the connection part-way.
    const QByteArray piece(RequestBuffer::kMaxRequestBytes / 4, 'x');
    flood.write("load=");
    // At most 16 pieces, four times the bound; the loop stops as soon as the server has cut the
    // connection.
    for (int i = 0; i < 16 && flood.state() == QLocalSocket::ConnectedState; ++i)
        writeInReads(flood, {piece});
    EXPECT_TRUE(waitUntil([&] { return flood.state() == QLocalSocket::UnconnectedState; }));

    writeInReads(calm, {QByteArray(".quillstack\0", 12)});
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    // Only the calm request arrives; the flooded one never ends in a NUL, so it yields nothing.
    EXPECT_EQ(received, (QList<SingleInstanceRequest>{{QStringLiteral("build"), QStringLiteral("/p/a.quillstack")}}));
}

TEST_F(SingleInstanceTest, PeerOfAnotherUserIsRefusedUnread)
{
    SingleInstance::preparePrivateFolder(folder());
    SingleInstanceServer server;
    // The required user is one above this process's, so the test's own connection counts as
    // another user's.
    server.setRequiredPeerUser(PeerCredentials::currentUserId() + 1);
    QSignalSpy rejected(&server, &SingleInstanceServer::peerRejected);
    QSignalSpy received(&server, &SingleInstanceServer::requestsReceived);
    server.listen(socketPath());

    QLocalSocket socket;
    socket.connectToServer(socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(QByteArray("build=/p/a.quillstack\0", 22));
    socket.flush();
    ASSERT_TRUE(waitUntil([&] { return rejected.count() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    // An extra 50 ms gives a server that did read the bytes time to emit, so a count of zero means
    // the request was never parsed.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(received.count(), 0);
}

TEST_F(SingleInstanceTest, PeerCredentialsNameThisProcessUser)
{
    SingleInstance::preparePrivateFolder(folder());
    SingleInstanceServer server;
    QSignalSpy received(&server, &SingleInstanceServer::requestsReceived);
    server.listen(socketPath());
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // The peer of the client socket is this same process, so its user id is the current one; an
    // invalid descriptor, -1, gives no id.
    EXPECT_EQ(PeerCredentials::peerUserId(socket.socketDescriptor()), PeerCredentials::currentUserId());
    EXPECT_EQ(PeerCredentials::peerUserId(-1), std::nullopt);
    socket.write(QByteArray("focus=Nil\0", 10));
    socket.flush();
    EXPECT_TRUE(waitUntil([&] { return received.count() == 1; }));
}

TEST_F(SingleInstanceTest, ClientWaitsForAFirstInstanceThatStartsListeningLate)
{
    SingleInstance::preparePrivateFolder(folder());
    SingleInstanceServer server;
    QList<SingleInstanceRequest> received;
    QObject::connect(&server, &SingleInstanceServer::requestsReceived,
                     [&](const QList<SingleInstanceRequest>& requests) { received += requests; });

    SingleInstanceClient client;
    QSignalSpy delivered(&client, &SingleInstanceClient::delivered);
    QSignalSpy failed(&client, &SingleInstanceClient::failed);
    // The request is queued before any server exists and goes out once a connection is made.
    client.send(QByteArray("focus=Nil\0", 10));
    // The second argument is the window in ms; the next test checks that failure comes no sooner
    // than its 300.
    client.connectTo(socketPath(), 2000, 20);
    // The server listens only after 200 ms, so the client's first attempts find no socket.
    QTimer::singleShot(200, [&] { server.listen(socketPath()); });

    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.constFirst().value, QStringLiteral("Nil"));
    EXPECT_EQ(delivered.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    // A later send reuses the open connection, and delivered fires once per request sent: 2 after
    // two sends.
    client.send(QByteArray("focus=/p/a.quillstack\0", 22));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(delivered.count(), 2);
}

TEST_F(SingleInstanceTest, ClientWithNoFirstInstanceFailsAfterItsWindow)
{
    SingleInstance::preparePrivateFolder(folder());
    SingleInstanceClient client;
    QSignalSpy delivered(&client, &SingleInstanceClient::delivered);
    QSignalSpy failed(&client, &SingleInstanceClient::failed);
    client.send(QByteArray("focus=Nil\0", 10));
    QElapsedTimer elapsed;
    elapsed.start();
    client.connectTo(socketPath(), 300, 20);
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    // No server ever listens, so failure comes only after the full 300 ms window.
    EXPECT_GE(elapsed.elapsed(), 300);
    EXPECT_TRUE(client.hasFailed());
    EXPECT_EQ(delivered.count(), 0);
    // The failure message carries the socket path it tried.
    EXPECT_TRUE(failed.constFirst().constFirst().toString().contains(socketPath()));
}
} // namespace
