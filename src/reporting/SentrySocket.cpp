/*
 * Sends one HTTP request through a shared QNetworkAccessManager and turns its end into a single
 * completion. start builds the request from the stored headers and body, arms a single-shot
 * deadline and watches the download size; both the deadline and the size guard abort the reply,
 * which makes it finish. onFinished then reads the answer, records the result, emits
 * ContentReceived or Error and runs the callback. SendSync runs the same path inside a local event
 * loop and owns the object until it returns, while a socket sent with Send and still parented
 * deletes itself after its completion.
 */
#include "reporting/SentrySocket.h"

#include "platform/Errors.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace SentryReporting {

// The network manager is only borrowed: the destructor never deletes it, and the parent decides
// who deletes a socket sent with Send.
SentrySocket::SentrySocket(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), mNetwork(network)
{
    mDeadline.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, cutting off an answer still within the time-out.
    mDeadline.setTimerType(Qt::PreciseTimer);
    // The flag is set before the abort, so when the aborted reply finishes, onFinished reports "No
    // answer in time" rather than the reply's own abort error.
    connect(&mDeadline, &QTimer::timeout, this, [this] {
        mTimedOut = true;
        if (mReply)
            mReply->abort();
    });
}

// Disconnecting first keeps the abort's finished signal from reaching onFinished on an object
// being destroyed; the reply is released with deleteLater because it may still be inside one of
// its own signals.
SentrySocket::~SentrySocket()
{
    if (mReply) {
        mReply->disconnect(this);
        mReply->abort();
        mReply->deleteLater();
    }
}

// The search ignores case, so setting "content-type" after "Content-Type" replaces the value in
// place and keeps the first spelling and position of the name.
void SentrySocket::SetRequestHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& header : mHeaders) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    mHeaders.append({name, value});
}

void SentrySocket::SetRequestContent(const QByteArray& content, const QByteArray& mediaType)
{
    mContent = content;
    mMediaType = mediaType;
}

// A string with no valid scheme, such as a bare relative path, throws NetworkException with code 1
// before any request exists, so no completion runs for it.
void SentrySocket::start(const QByteArray& method, const QString& url, int timeoutSeconds)
{
    const QUrl target(url);
    if (!target.isValid() || target.scheme().isEmpty())
        throw NetworkException(QStringLiteral("Not a URL: %1").arg(url), 1);
    QNetworkRequest request(target);
    // The service never moves its endpoints; a redirection would carry the key and the report elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Tracks an explicit Content-Type header so that mMediaType never overrides it.
    bool typeSet = false;
    for (const auto& header : std::as_const(mHeaders)) {
        request.setRawHeader(header.first, header.second);
        typeSet = typeSet || header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!typeSet && !mMediaType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, mMediaType);
    mReply = mNetwork->sendCustomRequest(request, method, mContent);
    connect(mReply, &QNetworkReply::finished, this, &SentrySocket::onFinished);
    // Either the bytes received so far or the announced total can trip the guard; with
    // kMaxAnswerBytes of 1048576, an announced total of 2000000 aborts at once. mTooLarge makes
    // sure the abort happens only once.
    connect(mReply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if ((received > kMaxAnswerBytes || total > kMaxAnswerBytes) && mReply && !mTooLarge) {
            mTooLarge = true;
            mReply->abort();
        }
    });
    // The deadline is counted in milliseconds, so a time-out of 5 seconds arms the timer for 5000.
    mDeadline.start(timeoutSeconds * 1000);
}

void SentrySocket::Send(const QByteArray& method, const QString& url, int timeoutSeconds)
{
    start(method, url, timeoutSeconds);
}

// After this call the pointer must not be used, because owner deletes the socket on every way out,
// including a throw.
QByteArray SentrySocket::SendSync(const QByteArray& method, const QString& url, int timeoutSeconds)
{
    // Owned by this frame until the local loop is done, whatever the callback does.
    setParent(nullptr);
    std::unique_ptr<SentrySocket> owner(this);
    start(method, url, timeoutSeconds);
    // The loop is skipped when the completion has already run.
    if (!mFinished) {
        QEventLoop loop;
        connect(this, &SentrySocket::ContentReceived, &loop, &QEventLoop::quit);
        connect(this, &SentrySocket::Error, &loop, &QEventLoop::quit);
        // The deadline aborts the reply, which finishes it; this only guards the loop itself.
        QTimer::singleShot(timeoutSeconds * 1000 + 100, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        // Only user input is held back; timer and network events still run, which is what lets the
        // reply finish and the loop quit.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // The request is still unfinished only when the guard timer ended the loop. The reply is
    // disconnected before the abort, so neither signal nor callback runs, and the caller gets
    // NetworkException with code 0.
    if (!mFinished) {
        if (mReply) {
            mReply->disconnect(this);
            mReply->abort();
        }
        throw NetworkException(QStringLiteral("No answer within %1 s").arg(timeoutSeconds), 0);
    }
    // The callback has already seen this failure; the caller now gets it as well.
    if (mFailure)
        std::rethrow_exception(mFailure);
    return mAnswer;
}

// Returns early on a second finished signal, so each request completes once. Up to kMaxAnswerBytes
// + 1 bytes are read, so that an answer of 1048577 bytes shows it is too large.
void SentrySocket::onFinished()
{
    QNetworkReply* reply = mReply;
    if (!reply || mFinished)
        return;
    mFinished = true;
    mDeadline.stop();
    reply->deleteLater();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // With no HTTP status, as when no connection was made, status is 0 and the request ends as a
    // failure. Any HTTP status, including 429 or 500, counts as an answer.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    // This is read before the signals and the callback run. SendSync has cleared the parent, so
    // only sockets sent with Send delete themselves here.
    const bool owned = parent() != nullptr;
    QByteArray answer;
    if (status > 0 && !mTimedOut && !mTooLarge) {
        answer = reply->read(kMaxAnswerBytes + 1);
        mTooLarge = answer.size() > kMaxAnswerBytes;
    }
    if (status > 0 && !mTimedOut && !mTooLarge) {
        mAnswer = answer;
        const QString url = reply->url().toString();
        emit ContentReceived(this, url, status, mAnswer);
        runCallBack(mAnswer, nullptr, SentryResponse(url, status, this));
    } else {
        // When several causes apply, the time-out is named first, then the size, then the reply's
        // own error.
        const QString message = mTimedOut   ? QStringLiteral("No answer in time")
                                : mTooLarge ? QStringLiteral("The answer is larger than %1 bytes").arg(kMaxAnswerBytes)
                                            : reply->errorString();
        mFailure = std::make_exception_ptr(NetworkException(message, int(reply->error())));
        emit Error(this, message);
        runCallBack({}, mFailure, SentryResponse(QString(), 0, this));
    }
    // An asynchronous request's connection goes once its completion has run.
    if (owned)
        deleteLater();
}

// Exceptions from the callback never leave the completion; the callback is dropped instead.
void SentrySocket::runCallBack(const QByteArray& content, std::exception_ptr failure, const SentryResponse& response)
{
    if (!callBack)
        return;
    try {
        callBack(content, failure, response);
    } catch (...) {
        callBack = nullptr;
    }
}

} // namespace SentryReporting
