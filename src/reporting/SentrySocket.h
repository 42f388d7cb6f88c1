#pragma once
// The connection of one request of the crash-report client. It sends once (never retries) and
// ends with exactly one completion: the ContentReceived signal and the callback with the answer's
// content, or the Error signal and the callback with the transport failure. A failure thrown by
// the callback is caught, dropped and clears the callback. A started request keeps its connection
// alive until the completion has run; the connection then deletes itself.

#include "platform/Json.h"
#include "reporting/SentryResponse.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace SentryReporting {

class SentrySocket : public QObject {
    Q_OBJECT
public:
    // content of the answer (empty after a transport failure), the failure (null when an answer
    // arrived), the response.
    using SentryDelegate = std::function<void(const QByteArray&, std::exception_ptr, const SentryResponse&)>;

    // The service answers with a small document; a larger answer ends the request as a failure.
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

    SentrySocket(QNetworkAccessManager* network, QObject* parent);
    ~SentrySocket() override;

    SentryDelegate callBack;
    // Data the sender attaches for its callback; null for none.
    Json tag;

    // Headers go out in the order set; setting a name again replaces its value.
    void SetRequestHeader(const QByteArray& name, const QByteArray& value);
    // The body; mediaType is its Content-Type unless that header was set explicitly.
    void SetRequestContent(const QByteArray& content, const QByteArray& mediaType);

    // Starts the request and returns; the completion follows on the event loop. A request without
    // an answer after timeoutSeconds ends as a transport failure.
    void Send(const QByteArray& method, const QString& url, int timeoutSeconds);
    // Performs the request in a local event loop that never runs longer than timeoutSeconds, then
    // runs the completion as Send would. Returns the answer's content; throws NetworkException on a
    // transport failure or when the time ran out.
    QByteArray SendSync(const QByteArray& method, const QString& url, int timeoutSeconds);

signals:
    void ContentReceived(SentrySocket* connection, const QString& url, int status, const QByteArray& content);
    void Error(SentrySocket* connection, const QString& message);

private:
    void start(const QByteArray& method, const QString& url, int timeoutSeconds);
    void onFinished();
    void runCallBack(const QByteArray& content, std::exception_ptr failure, const SentryResponse& response);

    QNetworkAccessManager* mNetwork;
    QList<QPair<QByteArray, QByteArray>> mHeaders;
    QByteArray mContent;
    QByteArray mMediaType;
    QPointer<QNetworkReply> mReply;
    QTimer mDeadline;
    bool mTimedOut = false;
    bool mTooLarge = false;
    bool mFinished = false;
    std::exception_ptr mFailure;
    QByteArray mAnswer;
};

} // namespace SentryReporting
