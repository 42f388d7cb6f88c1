/*
 * Builds the packets of the wire format and cuts received bytes back into packets, and picks the
 * folder for the IDE's socket file. The packet builders all end in encodePacket, so every packet
 * gets the same single NUL terminator that PacketFramer::feed later splits on.
 */
#include "core/IPCFraming.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ipc {

QByteArray encodePacket(const Json& packet)
{
    QByteArray bytes = QByteArray::fromStdString(toCompactJson(packet));
    bytes.append('\0');
    return bytes;
}

QByteArray greetingPacket()
{
    Json packet = Json::object();
    packet["protocol"] = kProtocolVersion;
    return encodePacket(packet);
}

QByteArray requestPacket(const QString& tag, const QString& script)
{
    Json packet = Json::object();
    packet["tag"] = tag.toStdString();
    packet["script"] = script.toStdString();
    return encodePacket(packet);
}

QByteArray replyPacket(const QString& tag, const QString& response)
{
    // The text becomes a JSON string value, so both overloads build the same packet shape.
    return replyPacket(tag, Json(response.toStdString()));
}

QByteArray replyPacket(const QString& tag, const Json& response)
{
    Json packet = Json::object();
    packet["tag"] = tag.toStdString();
    packet["response"] = response;
    return encodePacket(packet);
}

QList<QByteArray> PacketFramer::feed(const QByteArray& data)
{
    mBuffer.append(data);
    QList<QByteArray> packets;
    // Everything is held while the buffer does not end in NUL: feeding "a\0b" returns nothing,
    // then feeding "\0" returns "a" and "b".
    if (mBuffer.isEmpty() || !mBuffer.endsWith('\0'))
        return packets;
    const QByteArray all = std::exchange(mBuffer, QByteArray());
    for (const QByteArray& piece : all.split('\0')) {
        // Consecutive NULs, and the empty piece after the final NUL, yield empty pieces that are
        // dropped.
        if (!piece.isEmpty())
            packets.append(piece);
    }
    return packets;
}

QStringList defaultSocketFolders()
{
    QStringList folders{QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
    folders.append(QDir::tempPath());
    folders.append(QDir::homePath());
    return folders;
}

QString socketPathIn(const QStringList& folders, const QString& name)
{
    if (folders.isEmpty())
        return {};
    QString chosen = folders.last();
    // The loop stops before the last folder, so the last folder is the fallback whatever its
    // state.
    for (int i = 0; i + 1 < folders.size(); ++i) {
        const QFileInfo info(folders[i]);
        if (info.exists() && info.isDir() && info.isWritable()) {
            chosen = folders[i];
            break;
        }
    }
    if (chosen.isEmpty())
        return {};
    // cleanPath collapses a doubled slash, so "/tmp/" and "s" give "/tmp/s".
    return QDir::cleanPath(chosen + QLatin1Char('/') + name);
}

QString socketPathFor(const QString& name)
{
    return socketPathIn(defaultSocketFolders(), name);
}

} // namespace ipc
