/*
 * Encodes requests as key=value bytes ended by a NUL and splits a connection's incoming bytes back
 * into requests, keeping an unfinished tail in RequestBuffer between reads.
 */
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
    if (mOverflowed)
        return requests;
    // The bytes kept from earlier reads hold no NUL: the search starts at the new ones.
    qsizetype start = 0;
    qsizetype end = bytes.indexOf('\0');
    // The first request is the pending tail plus the bytes up to the first NUL, so the bound
    // applies to both together. Example: pending "lo" and bytes "ad=x\0fo" give load=x, then the
    // loop finds no NUL and "fo" waits.
    if (end >= 0 && mPending.size() + end <= kMaxRequestBytes) {
        mPending.append(bytes.constData(), end);
        if (!mPending.isEmpty())
            requests.append(parseRequestPiece(mPending));
        mPending.clear();
        start = end + 1;
        for (end = bytes.indexOf('\0', start); end >= 0; end = bytes.indexOf('\0', start)) {
            if (end - start > kMaxRequestBytes)
                break;
            if (end > start)
                requests.append(parseRequestPiece(bytes.mid(start, end - start)));
            start = end + 1;
        }
    }
    // Here end is either -1, making rest the tail after the last NUL, or the end of a piece that
    // broke the bound, whose size then trips the check below.
    const qsizetype rest = (end >= 0 ? end : bytes.size()) - start;
    if (mPending.size() + rest > kMaxRequestBytes) {
        mOverflowed = true;
        mPending.clear();
        mPending.squeeze();
        return requests;
    }
    mPending.append(bytes.constData() + start, rest);
    return requests;
}
