#include "app/SingleInstanceRequest.h"

QByteArray encodeRequest(const QString& key, const QString& value)
{
    QByteArray bytes = key.toUtf8();
    bytes.append('=');
    bytes.append(value.toUtf8());
    bytes.append('\0');
    return bytes;
}

SingleInstanceRequest parseRequestPiece(const QByteArray& piece)
{
    const qsizetype equals = piece.indexOf('=');
    if (equals < 0)
        return {QString::fromUtf8(piece), QString()};
    return {QString::fromUtf8(piece.left(equals)), QString::fromUtf8(piece.mid(equals + 1))};
}

QList<SingleInstanceRequest> RequestBuffer::append(const QByteArray& bytes)
{
    QList<SingleInstanceRequest> requests;
    mPending.append(bytes);
    qsizetype start = 0;
    for (qsizetype end = mPending.indexOf('\0'); end >= 0; end = mPending.indexOf('\0', start)) {
        if (end > start)
            requests.append(parseRequestPiece(mPending.mid(start, end - start)));
        start = end + 1;
    }
    mPending.remove(0, start);
    return requests;
}
