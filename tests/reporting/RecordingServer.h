/*
 * Each accepted socket gets its own byte buffer in mBuffers. onData parses whole requests out of
 * that buffer, records each one, and takes the next Answer from a queue that answer,
 * stayAliveSilently and redirect fill. RawAnswerServer is simpler: it waits only for the end of
 * the headers and sends one fixed reply per connection.
 */
#pragma once
// A small HTTP server on 127.0.0.1 that stands in for the crash-report service: it records every
// request (method, path, headers, body) and answers each with the next scripted status, or never
// answers at all when told to stay silent.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>

class RecordingServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The name is matched without regard to case, and the first match wins. A missing header
        // gives an empty QByteArray.
        QByteArray header(const QByteArray& name) const
        {
            for (const auto& [key, value] : headers) {
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            }
            return {};
        }
    };
    // A default Answer (200 with "{}") is what a request gets once the queue is empty.
    struct Answer {
        int status = 200;
        QByteArray body = "{}";
        bool silent = false; // accept the request and never answer
        QByteArray headers;  // more header lines, each ending in "\r\n"
    };

    RecordingServer()
    {
        // Port 0 lets the system pick a free port; port() reads the chosen one.
        mServer.listen(QHostAddress::LocalHost, 0);
        connect(&mServer, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so all of them are
            // taken.
            while (QTcpSocket* socket = mServer.nextPendingConnection()) {
                // Parented to the server, so sockets still open are destroyed along with it.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    // Dropping the buffer matters: a later socket at the same address would
                    // otherwise start with leftover bytes.
                    mBuffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    quint16 port() const { return mServer.serverPort(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // Answers are used in order; once they run out every request gets 200 with "{}".
    void answer(int status, QByteArray body = "{}") { mAnswers.push_back({status, std::move(body), false}); }
    // The status is never sent; only silent matters here.
    void stayAliveSilently() { mAnswers.push_back({0, {}, true}); }
    // A redirection to location.
    void redirect(int status, const QString& location)
    {
        // No body, so the reply announces Content-Length: 0 next to the Location line.
        mAnswers.push_back({status, {}, false, "Location: " + location.toUtf8() + "\r\n"});
    }

    const QList<Request>& requests() const { return mRequests; }
    void clear() { mRequests.clear(); }

private:
    // Bytes pile up until a request is whole. The loop handles several requests that arrive in one
    // read.
    void onData(QTcpSocket* socket)
    {
        QByteArray& buffer = mBuffers[socket];
        buffer += socket->readAll();
        for (;;) {
            // Headers are not complete yet; the buffer is kept and parsed again from the start on
            // the next readyRead.
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            // Splitting on '\n' leaves a '\r' on each line, which trimmed removes. For "POST
            // /api/42/envelope/ HTTP/1.1" the method is POST and the path is the second word.
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.first().trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            qsizetype length = 0;
            // Lines without a colon are skipped. Without Content-Length the body length stays 0.
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const int colon = lines.at(i).indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = lines.at(i).left(colon).trimmed();
                const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            // For example, with end = 100 and length = 20, 124 bytes must be buffered. Until then
            // the header parse is thrown away and redone later.
            if (buffer.size() < end + 4 + length)
                return;
            request.body = buffer.mid(end + 4, length);
            // Only this request's bytes are removed, so a following request stays at the front.
            buffer.remove(0, end + 4 + length);
            mRequests.append(request);
            // An answer is used up per request, a silent one included.
            const Answer answer = mAnswers.empty() ? Answer{} : mAnswers.front();
            if (!mAnswers.empty())
                mAnswers.pop_front();
            // Recorded but never answered; the connection stays open, so the client waits until it
            // gives up.
            if (answer.silent)
                continue;
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\nContent-Type: application/json\r\n" + answer.headers +
                          "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                          answer.body);
            socket->flush();
            socket->disconnectFromHost();
        }
    }

    QTcpServer mServer;
    QHash<QTcpSocket*, QByteArray> mBuffers;
    std::deque<Answer> mAnswers;
    QList<Request> mRequests;
};

// A server on 127.0.0.1 that answers every request with status 200 and the given body, with its
// Content-Length announced or, when not, ended by closing the connection.
class RawAnswerServer : public QObject {
public:
    RawAnswerServer(QByteArray body, bool announceLength) : mBody(std::move(body)), mAnnounce(announceLength)
    {
        mServer.listen(QHostAddress::LocalHost, 0);
        connect(&mServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = mServer.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    QByteArray& seen = mBuffers[socket];
                    // Once a blank line has been seen, later data on the socket is ignored, so
                    // each connection gets one reply.
                    if (seen.contains("\r\n\r\n"))
                        return;
                    seen += socket->readAll();
                    if (!seen.contains("\r\n\r\n"))
                        return;
                    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
                    // Without a length the client can only find the end of the body when the
                    // connection closes.
                    if (mAnnounce)
                        head += "Content-Length: " + QByteArray::number(mBody.size()) + "\r\n";
                    socket->write(head + "\r\n" + mBody);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(mServer.serverPort()); }

private:
    QTcpServer mServer;
    QByteArray mBody;
    bool mAnnounce;
    QHash<QTcpSocket*, QByteArray> mBuffers;
};
