#pragma once
// The requests that travel over the single-instance socket: "key=value" texts in UTF-8, each
// ended by a NUL byte, several possibly in one read and one possibly split over several reads.

#include <QByteArray>
#include <QList>
#include <QString>

struct SingleInstanceRequest {
    QString key;   // as sent; compare ignoring letter case
    QString value; // the text after the first "=", which may itself contain "="

    bool hasKey(const QString& name) const { return key.compare(name, Qt::CaseInsensitive) == 0; }
    bool operator==(const SingleInstanceRequest&) const = default;
};

namespace SingleInstanceKeys {
inline const QString Focus = QStringLiteral("focus");
inline const QString Load = QStringLiteral("load");
inline const QString Build = QStringLiteral("build");
// The "focus" value that names no project.
inline const QString Nil = QStringLiteral("Nil");
} // namespace SingleInstanceKeys

// The bytes of one request, NUL terminator included.
QByteArray encodeRequest(const QString& key, const QString& value);

// Splits one piece (the bytes between two NULs) into key and value; a piece without "=" is all key.
SingleInstanceRequest parseRequestPiece(const QByteArray& piece);

// Collects the bytes of one connection and hands out only whole requests.
class RequestBuffer {
public:
    // The longest request a connection may send. A request is a key and a path, and a path is at
    // most 4 KiB here: anything longer is no request, and waiting for its end would let one
    // connection take any amount of memory.
    static constexpr qsizetype kMaxRequestBytes = 64 * 1024;

    // Adds the bytes of one read; returns the requests whose NUL arrived, in order. Empty pieces
    // are skipped. Bytes after the last NUL wait for the next read. A request that grows past
    // kMaxRequestBytes is given up: its bytes are dropped and overflowed() turns true for good.
    QList<SingleInstanceRequest> append(const QByteArray& bytes);
    // Bytes of a request whose end has not arrived yet.
    qsizetype pendingBytes() const { return mPending.size(); }
    // True once a request outgrew the bound; the connection should be dropped.
    bool overflowed() const { return mOverflowed; }

private:
    QByteArray mPending;
    bool mOverflowed = false;
};
