#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: every path has a scripted answer,
// every request is recorded, and each connection is closed after its answer.

#include "../ClosedPort.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <utility>

class LocalHttpServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        // Send a Content-Length header (the whole body's length).
        bool announceLength = true;
        // Send only this many bytes of the body (-1: all), then close, or stall when stall is set.
        qint64 sendBytes = -1;
        // Keep the connection open, sending nothing more, after the bytes sent (until
        // releaseStalled()).
        bool stall = false;
        // Answer nothing at all, not even the header (HEAD and GET alike).
        bool mute = false;
        // A status for HEAD requests that differs from the GET answer (0: the same).
        int headStatus = 0;
        QList<QPair<QByteArray, QByteArray>> headers;
        // What follows the header instead of the body as it is (the Content-Length header still
        // follows announceLength):
        enum class Stream {
            None,
            // Chunked encoding, the body's bytes again and again without end, as fast as the
            // client takes them; the server queues at most kStreamQueueBytes.
            EndlessChunked,
            // The same, ended after chunkedBytes bytes of body.
            Chunked,
            // The body one byte each trickleIntervalMs, then the connection closes.
            Trickle,
        };
        Stream stream = Stream::None;
        int trickleIntervalMs = 1000;
        qint64 chunkedBytes = 0;
    };
    // The most an endless answer keeps queued for the client, so the server's own memory stays flat.
    static constexpr qint64 kStreamQueueBytes = 256 * 1024;
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray userAgent;
    };

    LocalHttpServer()
    {
        connect(&mServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = mServer.nextPendingConnection()) {
                mSockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        mServer.listen(QHostAddress::LocalHost, 0);
    }
    ~LocalHttpServer() override { stop(); }

    bool isListening() const { return mServer.isListening(); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(mPort ? mPort : mServer.serverPort()).arg(path);
    }
    void answer(const QString& path, Answer answer) { mAnswers.insert(path.toUtf8(), std::move(answer)); }
    // Stops listening and drops every open connection; url() keeps naming the old port, which
    // refuses connections until restart() (no test running beside this one can take it meanwhile).
    void stop()
    {
        if (mServer.isListening()) {
            mPort = mServer.serverPort();
            mServer.close();
            mClosedPort = std::make_unique<ClosedPort>(mPort);
        }
        mServer.close();
        for (const QPointer<QTcpSocket>& socket : std::as_const(mSockets)) {
            if (socket)
                socket->abort();
        }
        mSockets.clear();
        mStalled.clear();
    }
    // A fresh server on a new port: no answers, no recorded requests.
    void restart()
    {
        stop();
        mAnswers.clear();
        requests.clear();
        mPort = 0;
        mClosedPort.reset();
        mServer.listen(QHostAddress::LocalHost, 0);
    }
    // Sends every stalled answer's remaining bytes and closes its connection: a download held
    // at a chosen point ends when the test says so.
    void releaseStalled()
    {
        for (const auto& [socket, rest] : std::exchange(mStalled, {})) {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState)
                continue;
            socket->write(rest);
            socket->disconnectFromHost();
        }
    }
    int count(const QByteArray& method, const QByteArray& path) const
    {
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const Request& r) { return r.method == method && r.path == path; }));
    }

    QList<Request> requests;

private:
    void onData(QTcpSocket* socket)
    {
        QByteArray& buffer = mBuffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.clear();
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request request{first.value(0), first.value(1), {}};
        for (const QByteArray& line : lines.mid(1)) {
            if (line.toLower().startsWith("user-agent:"))
                request.userAgent = line.mid(11).trimmed();
        }
        requests.append(request);
        const Answer answer = mAnswers.value(request.path, Answer{404, "not here", "text/plain"});
        if (answer.mute)
            return;
        const bool head = request.method == "HEAD";
        const int status = head && answer.headStatus ? answer.headStatus : answer.status;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\nConnection: close\r\n";
        response += "Content-Type: " + answer.contentType + "\r\n";
        const bool chunked = answer.stream == Answer::Stream::EndlessChunked || answer.stream == Answer::Stream::Chunked;
        if (chunked && !head)
            response += "Transfer-Encoding: chunked\r\n";
        if (answer.announceLength)
            response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        for (const auto& [name, value] : answer.headers)
            response += name + ": " + value + "\r\n";
        response += "\r\n";
        if (!head && chunked) {
            socket->write(response);
            const QByteArray chunk = QByteArray::number(answer.body.size(), 16) + "\r\n" + answer.body + "\r\n";
            const qint64 total = answer.stream == Answer::Stream::Chunked ? answer.chunkedBytes : -1;
            const auto feed = [socket, chunk, size = qint64(answer.body.size()), total, sent = std::make_shared<qint64>(0)] {
                while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kStreamQueueBytes) {
                    if (total >= 0 && *sent >= total) {
                        socket->write("0\r\n\r\n");
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write(chunk);
                    *sent += size;
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, feed);
            feed();
            return;
        }
        if (!head && answer.stream == Answer::Stream::Trickle) {
            socket->write(response);
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket, timer, body = answer.body, sent = qsizetype(0)]() mutable {
                if (sent < body.size())
                    socket->write(body.mid(sent++, 1));
                if (sent >= body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(answer.trickleIntervalMs);
            return;
        }
        if (!head)
            response += answer.sendBytes < 0 ? answer.body : answer.body.left(answer.sendBytes);
        socket->write(response);
        if (!answer.stall)
            socket->disconnectFromHost();
        else if (!head && answer.sendBytes >= 0)
            mStalled.append({socket, answer.body.mid(answer.sendBytes)});
    }

    QTcpServer mServer;
    quint16 mPort = 0;
    std::unique_ptr<ClosedPort> mClosedPort; // holds the stopped server's port
    QList<QPointer<QTcpSocket>> mSockets;
    QHash<QTcpSocket*, QByteArray> mBuffers;
    QHash<QByteArray, Answer> mAnswers;
    // Stalled connections with the bytes their answers still owe.
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> mStalled;
};
