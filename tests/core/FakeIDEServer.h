/*
 * Listens on a QLocalServer at <folder>/<name> and, for each accepted connection, feeds what is
 * read into that connection's packet framer, passing each whole packet to receive. receive keeps
 * the raw bytes, builds a Request from JSON that carries a tag, and writes a reply packet back on
 * the socket the request came from when a responder is set and returns a value. Tests read raw,
 * requests, connections and count to check what the client sent, and use send to push unrequested
 * replies. listen must succeed before a client can connect.
 */
#pragma once
// An in-process stand-in for the IDE end of the socket: records every packet it receives and
// answers through a responder the test sets, or stays silent.

#include "core/IPCFraming.h"
#include "platform/Json.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <vector>

class FakeIDEServer : public QObject {
public:
    struct Request {
        QString tag;
        QString script;
    };
    // Returns the response for a request, or nothing to stay silent.
    using Responder = std::function<std::optional<Json>(const Request&)>;

    explicit FakeIDEServer(const QString& folder, const QString& name = QStringLiteral("ZazoTest"))
        : path(folder + QLatin1Char('/') + name)
    {
        QObject::connect(&server, &QLocalServer::newConnection, this, [this] {
            // Drains every pending connection; last always points at the newest one.
            while (QLocalSocket* socket = server.nextPendingConnection()) {
                last = socket;
                ++connections;
                // One framer per socket, shared into the lambda, so a packet split across reads is
                // joined before receive sees it.
                auto framer = std::make_shared<ipc::PacketFramer>();
                QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket, framer] {
                    for (const QByteArray& packet : framer->feed(socket->readAll()))
                        receive(socket, packet);
                });
            }
        });
    }

    bool listen()
    {
        // Deletes a leftover socket file at the path so listen does not fail on it.
        QLocalServer::removeServer(path);
        return server.listen(path);
    }

    void receive(QLocalSocket* socket, const QByteArray& packet)
    {
        raw.push_back(packet);
        const Json json = parseJson(packet);
        // Packets without a tag, such as the client's protocol greeting, are kept in raw but are
        // not requests.
        if (!json.contains("tag"))
            return;
        Request request{QString::fromStdString(json["tag"].get<std::string>()),
                        QString::fromStdString(json["script"].get<std::string>())};
        requests.push_back(request);
        if (!responder)
            return;
        if (const auto response = responder(request))
            send(socket, ipc::replyPacket(request.tag, *response));
    }

    // Writes bytes as they are on the latest connection.
    void send(QLocalSocket* socket, const QByteArray& bytes)
    {
        socket->write(bytes);
        socket->flush();
    }
    void send(const QByteArray& bytes) { send(last, bytes); }

    int count(const QString& tag) const
    {
        int n = 0;
        for (const Request& request : requests)
            n += request.tag == tag;
        return n;
    }

    QString path;
    QLocalServer server;
    // Becomes null once the newest socket is destroyed.
    QPointer<QLocalSocket> last;
    int connections = 0;
    std::vector<QByteArray> raw;
    std::vector<Request> requests;
    Responder responder;
};
