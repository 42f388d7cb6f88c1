#pragma once
// The wire format shared by the IDE client and the IDE stand-in: every packet is the compact JSON
// text of one object followed by one NUL byte, with no length in front.

#include "platform/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ipc {

// The greeting the client sends on every connection.
inline constexpr int kProtocolVersion = 2;

// The compact JSON text of packet followed by one NUL byte.
QByteArray encodePacket(const Json& packet);
// {"protocol":2} followed by a NUL byte.
QByteArray greetingPacket();
// A request packet: "tag" then "script", in that order.
QByteArray requestPacket(const QString& tag, const QString& script);
// A reply packet whose response is text.
QByteArray replyPacket(const QString& tag, const QString& response);
// A reply packet whose response is any JSON value (an object with "scriptError" reports a failure).
QByteArray replyPacket(const QString& tag, const Json& response);

// Collects received bytes and cuts them into packets. Bytes are held back until the accumulated
// data ends with a NUL byte; then every non-empty piece between NUL bytes comes out once, in order.
class PacketFramer {
public:
    // Adds data and returns the pieces that became complete (without their NUL bytes).
    QList<QByteArray> feed(const QByteArray& data);
    // The bytes received but not yet handed out.
    const QByteArray& pending() const { return mBuffer; }
    void clear() { mBuffer.clear(); }

private:
    QByteArray mBuffer;
};

// The folders searched, in order, for the IDE's socket file: /tmp, /var/tmp, the user's temporary
// folder, then the home folder.
QStringList defaultSocketFolders();
// The path of the socket file named name in the first of folders that exists and is writable; the
// last folder is taken without a test. Empty when folders is empty.
QString socketPathIn(const QStringList& folders, const QString& name);
// socketPathIn(defaultSocketFolders(), name).
QString socketPathFor(const QString& name);

} // namespace ipc
