/*
 * Tests that an IDE script action refuses to run without an IDE socket, and that with a socket it
 * sends the script with placeholders filled from the service clock while its stored content stays
 * as written. The second test starts a local server in a temporary folder and lets an IDESocket
 * find and connect to it. It then reads back framed packets: first a protocol greeting, then the
 * run request.
 */
#include "TestSupport.h"
#include "core/BuildActionIDEScript.h"
#include "core/IDESocket.h"
#include "core/IPCFraming.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(BuildActionIDEScript, WithoutSocketIsANilObjectError)
{
    BuildActionIDEScript action(QStringLiteral("S"), QStringLiteral("print(1)"));
    // Both overloads fail: a null socket raises NilObjectException, and the socket-less overload
    // raises RuntimeException because this action only runs through the IDE.
    EXPECT_THROW(action.Execute(nullptr), NilObjectException);
    EXPECT_THROW(action.Execute(), RuntimeException) << "the plain run is not how an IDE script runs";
}

TEST(BuildActionIDEScript, SendsThePreparedScriptAndReturnsAtOnce)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("ZazoTest4242");
    QLocalServer server;
    ASSERT_TRUE(server.listen(dir.filePath(name)));
    // The fake clock is installed before Execute so that {CURRENTDATE} expands to the fixed day
    // used in the expected text below.
    ServicesOverride services(nullptr, std::make_shared<FakeClock>(QDateTime(QDate(2026, 12, 12), QTime(14, 5, 9))));

    IDESocket::Options options;
    options.socketFolders = {dir.path()};
    IDESocket socket(FolderItem(QStringLiteral("/opt/zazo/Zazo"), FolderItem::PathMode::Native), name, options);
    // The socket connects while it is being constructed, so the server side is taken only once a
    // connection is pending.
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    QLocalSocket* ide = server.nextPendingConnection();

    BuildActionIDEScript action(QStringLiteral("Stamp Version"),
                                QStringLiteral("Dim d As String = \"{CURRENTDATE}\"\nPrint(d)\n"));
    EXPECT_TRUE(action.Execute(&socket));

    ipc::PacketFramer framer;
    QList<QByteArray> packets;
    // Bytes can arrive split across reads, so they are fed to the framer until at least two whole
    // packets come out.
    ASSERT_TRUE(waitUntil([&] {
        if (ide->bytesAvailable() > 0 || ide->waitForReadyRead(10))
            packets += framer.feed(ide->readAll());
        return packets.size() >= 2;
    }));
    EXPECT_EQ(Json::parse(packets.at(0).toStdString()), Json::parse(R"({"protocol":2})"));
    const Json request = Json::parse(packets.at(1).toStdString());
    const QString expected =
        IDESocket::runScriptText(QStringLiteral("Stamp Version"), QStringLiteral("Dim d As String = \"2026-12-12\"\nPrint(d)\n"));
    EXPECT_EQ(toQt(request.at("script").get<std::string>()), expected);
    // Expansion works on a copy, and Content keeps the placeholder for the next run.
    EXPECT_EQ(action.Content, QStringLiteral("Dim d As String = \"{CURRENTDATE}\"\nPrint(d)\n"));
}
