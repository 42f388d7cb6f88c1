#include "updater/UpdateDownload.h"

#include "platform/ChildPath.h"
#include "platform/Errors.h"
#include "platform/SlotGuard.h"
#include "updater/UpdateUrls.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
// Numbered names tried after the plain one before giving up.
constexpr int kMaxNumberedNames = 999;

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

bool isRedirect(int status)
{
    return status >= 300 && status < 400;
}

// "Setup-2.0.dmg" numbered 2 is "Setup-2.0 (2).dmg" and "Setup.tar.gz" is "Setup (2).tar.gz"; a
// name without suffix gets the number last.
QString numberedName(const QString& name, int number)
{
    int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && name.left(dot).endsWith(QLatin1String(".tar"), Qt::CaseInsensitive))
        dot -= 4;
    const QString tag = QStringLiteral(" (%1)").arg(number);
    if (dot <= 0)
        return name + tag;
    return name.left(dot) + tag + name.mid(dot);
}
} // namespace

QString UpdateDownload::fileNameFor(const QUrl& url)
{
    // Split the path as sent, then decode: an encoded "/" stays inside the segment and is refused.
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    const QString name = QUrl::fromPercentEncoding(encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return {};
    }
    return name;
}

std::unique_ptr<QFile> UpdateDownload::createFresh(const QString& folder, const QString& name)
{
    for (int number = 1; number <= kMaxNumberedNames + 1; ++number) {
        // Joined by hand: QDir would take a name beginning with ":" for a resource path.
        const QString path = childPath(folder, number == 1 ? name : numberedName(name, number));
        const QFileInfo existing(path);
        if (existing.exists() || existing.isSymLink())
            continue;
        auto file = std::make_unique<QFile>(path);
        // NewOnly creates exclusively: it neither opens an existing file nor follows a link.
        // Unbuffered: a write that the disk refuses fails at once, not at a later flush.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return file;
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            throw IOException(QStringLiteral("Cannot create %1: %2").arg(path, file->errorString()));
    }
    throw IOException(QStringLiteral("Cannot create a new file for %1 in %2").arg(name, folder));
}

UpdateDownload::UpdateDownload(QNetworkAccessManager& network, const QUrl& url, const QString& folder, Limits limits,
                               QObject* parent)
    : QObject(parent), mLimits(limits)
{
    const QString name = fileNameFor(url);
    if (name.isEmpty())
        throw IOException(QStringLiteral("The address %1 names no file").arg(url.toDisplayString()));
    mFile = createFresh(folder, name);
    mPath = mFile->fileName();
    mChunk.resize(mLimits.readBufferBytes > 0 ? mLimits.readBufferBytes : kReadBufferBytes);

    QNetworkRequest request = UpdateUrls::request(url);
    // The announced length must be the length of the bytes we store.
    request.setRawHeader("Accept-Encoding", "identity");
    // HTTP/1.1 stops reading the connection while the read buffer is full, which is what keeps
    // memory flat; the stall rule below stands in for a transfer time-out, which any single byte
    // would restart.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    mReply = network.get(request);
    mReply->setReadBufferSize(mLimits.readBufferBytes);
    UpdateUrls::watchRedirects(mReply);
    connect(mReply, &QNetworkReply::metaDataChanged, this, guard([this] { onMetaDataChanged(); }));
    connect(mReply, &QNetworkReply::readyRead, this, guard([this] { onReadyRead(); }));
    connect(mReply, &QNetworkReply::finished, this, guard([this] { onFinished(); }));

    mStallTimer = new QTimer(this);
    mStallTimer->setInterval(mLimits.stallWindowMs);
    connect(mStallTimer, &QTimer::timeout, this, guard([this] { onStallWindowEnded(); }));
    mStallTimer->start();
}

UpdateDownload::~UpdateDownload()
{
    if (!mFinished)
        abort();
}

void UpdateDownload::abort()
{
    stopTransfer();
    if (mFile) {
        mFile->close();
        mFile->remove();
        mFile.reset();
    }
}

void UpdateDownload::stopTransfer()
{
    mFinished = true;
    if (mStallTimer)
        mStallTimer->stop();
    if (mReply) {
        mReply->disconnect(this);
        mReply->abort();
        mReply->deleteLater();
        mReply = nullptr;
    }
}

qint64 UpdateDownload::announcedLength() const
{
    const QVariant announced = mReply ? mReply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    return announced.isValid() ? announced.toLongLong() : -1;
}

void UpdateDownload::onMetaDataChanged()
{
    if (mFinished || !mReply)
        return;
    // Refused before the first byte: the size alone says this is no update.
    const int status = mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (isSuccess(status) && announcedLength() > mLimits.maxBytes)
        fail(QStringLiteral("the server announced %1 bytes, more than the %2 an update may have")
                 .arg(announcedLength())
                 .arg(mLimits.maxBytes));
}

void UpdateDownload::onReadyRead()
{
    if (mFinished || !mReply || !mReply->isOpen())
        return;
    const int status = mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An error page is not the file, whatever its length.
    if (!isSuccess(status) && !isRedirect(status))
        return fail(QStringLiteral("HTTP %1").arg(status));
    const qint64 announced = announcedLength();
    qint64 arrived = 0;
    while (mReply && mReply->bytesAvailable() > 0) {
        const qint64 count = mReply->read(mChunk.data(), mChunk.size());
        if (count <= 0)
            break;
        mReceived += count;
        // A redirect's own text is read and dropped.
        if (!isSuccess(status))
            continue;
        if (announced >= 0 && mWritten + count > announced)
            return fail(QStringLiteral("the server sent more than the %1 bytes it announced").arg(announced));
        if (mWritten + count > mLimits.maxBytes)
            return fail(QStringLiteral("the file is larger than the %1 bytes an update may have").arg(mLimits.maxBytes));
        // A short write is retried, so a full disk surfaces as the error of the next attempt.
        for (qint64 done = 0; done < count;) {
            const qint64 written = mFile->write(mChunk.constData() + done, count - done);
            if (written <= 0)
                return fail(QStringLiteral("the file could not be written: ") + mFile->errorString());
            done += written;
        }
        mWritten += count;
        arrived += count;
    }
    // Reported from here rather than from the reply's own progress signal, which skips reports
    // that come less than 100 ms after the previous one and so can miss the last bytes before a
    // stall.
    if (arrived > 0)
        emit progress(mWritten, announced);
}

void UpdateDownload::onStallWindowEnded()
{
    if (mFinished)
        return;
    if (mReceived - mReceivedAtWindowStart < mLimits.minBytesPerStallWindow)
        return fail(QStringLiteral("the download stalled: fewer than %1 bytes arrived in %2 seconds")
                        .arg(mLimits.minBytesPerStallWindow)
                        .arg(mLimits.stallWindowMs / 1000.0));
    mReceivedAtWindowStart = mReceived;
}

void UpdateDownload::onFinished()
{
    if (mFinished || !mReply)
        return;
    onReadyRead();
    if (mFinished)
        return;
    const QNetworkReply::NetworkError error = mReply->error();
    const int status = mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const qint64 announced = announcedLength();
    if (const QUrl refused = UpdateUrls::refusedRedirect(mReply); !refused.isEmpty())
        return fail(QStringLiteral("redirected to a refused address: ") + refused.toDisplayString());
    if (status != 0 && !isSuccess(status))
        return fail(QStringLiteral("HTTP %1").arg(status));
    if (error != QNetworkReply::NoError)
        return fail(mReply->errorString());
    if (announced >= 0 && announced != mWritten)
        return fail(QStringLiteral("%1 of %2 bytes arrived").arg(mWritten).arg(announced));
    if (!mFile->flush())
        return fail(QStringLiteral("the file could not be written: ") + mFile->errorString());
    mFile->close();
    if (mFile->error() != QFileDevice::NoError)
        return fail(QStringLiteral("the file could not be written: ") + mFile->errorString());
    stopTransfer();
    mFile.reset();
    emit completed(mPath);
}

void UpdateDownload::fail(const QString& reason)
{
    abort();
    emit failed(reason);
}
