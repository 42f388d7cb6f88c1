#include "updater/UpdateDownload.h"

#include "platform/Errors.h"
#include "platform/SlotGuard.h"
#include "updater/UpdateUrls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// Numbered names tried after the plain one before giving up.
constexpr int kMaxNumberedNames = 999;

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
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
    const QDir dir(folder);
    for (int number = 1; number <= kMaxNumberedNames + 1; ++number) {
        const QString path = dir.absoluteFilePath(number == 1 ? name : numberedName(name, number));
        const QFileInfo existing(path);
        if (existing.exists() || existing.isSymLink())
            continue;
        auto file = std::make_unique<QFile>(path);
        // NewOnly creates exclusively: it neither opens an existing file nor follows a link.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            throw IOException(QStringLiteral("Cannot create %1: %2").arg(path, file->errorString()));
    }
    throw IOException(QStringLiteral("Cannot create a new file for %1 in %2").arg(name, folder));
}

UpdateDownload::UpdateDownload(QNetworkAccessManager& network, const QUrl& url, const QString& folder,
                               int stallTimeoutMs, QObject* parent)
    : QObject(parent), mStallTimeoutMs(stallTimeoutMs)
{
    const QString name = fileNameFor(url);
    if (name.isEmpty())
        throw IOException(QStringLiteral("The address %1 names no file").arg(url.toDisplayString()));
    mFile = createFresh(folder, name);
    mPath = mFile->fileName();

    QNetworkRequest request = UpdateUrls::request(url);
    // The announced length must be the length of the bytes we store.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(stallTimeoutMs);
    mReply = network.get(request);
    UpdateUrls::watchRedirects(mReply);
    connect(mReply, &QNetworkReply::readyRead, this, guard([this] { onReadyRead(); }));
    connect(mReply, &QNetworkReply::finished, this, guard([this] { onFinished(); }));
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
    if (mReply) {
        mReply->disconnect(this);
        mReply->abort();
        mReply->deleteLater();
        mReply = nullptr;
    }
}

void UpdateDownload::onReadyRead()
{
    if (mFinished || !mReply || !mReply->isOpen())
        return;
    const QByteArray data = mReply->readAll();
    // A body that is not the file (an error page, a redirect's own text) is not stored.
    if (!isSuccess(mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
        return;
    if (mFile->write(data) != data.size())
        return fail(QStringLiteral("the file could not be written: ") + mFile->errorString());
    mWritten += data.size();
    // Reported from here rather than from the reply's own progress signal, which skips reports
    // that come less than 100 ms after the previous one and so can miss the last bytes before a
    // stall.
    const QVariant announced = mReply->header(QNetworkRequest::ContentLengthHeader);
    if (!data.isEmpty())
        emit progress(mWritten, announced.isValid() ? announced.toLongLong() : -1);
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
    const QVariant announced = mReply->header(QNetworkRequest::ContentLengthHeader);
    if (const QUrl refused = UpdateUrls::refusedRedirect(mReply); !refused.isEmpty())
        return fail(QStringLiteral("redirected to a refused address: ") + refused.toDisplayString());
    if (error == QNetworkReply::OperationCanceledError)
        return fail(QStringLiteral("no data arrived for %1 seconds").arg(mStallTimeoutMs / 1000.0));
    if (status != 0 && !isSuccess(status))
        return fail(QStringLiteral("HTTP %1").arg(status));
    if (error != QNetworkReply::NoError)
        return fail(mReply->errorString());
    if (announced.isValid() && announced.toLongLong() != mWritten)
        return fail(QStringLiteral("%1 of %2 bytes arrived").arg(mWritten).arg(announced.toLongLong()));
    if (!mFile->flush()) {
        return fail(QStringLiteral("the file could not be written: ") + mFile->errorString());
    }
    mFile->close();
    stopTransfer();
    mFile.reset();
    emit completed(mPath);
}

void UpdateDownload::fail(const QString& reason)
{
    abort();
    emit failed(reason);
}
