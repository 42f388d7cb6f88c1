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
    // Adds the bytes of one read; returns the requests whose NUL arrived, in order. Empty pieces
    // are skipped. Bytes after the last NUL wait for the next read.
    QList<SingleInstanceRequest> append(const QByteArray& bytes);
    // Bytes of a request whose end has not arrived yet.
    qsizetype pendingBytes() const { return mPending.size(); }

private:
    QByteArray mPending;
};
