#pragma once
// The outcome of one request of the crash-report client, handed to its completion callback.

#include <QString>

namespace SentryReporting {

class SentrySocket;

class SentryResponse {
public:
    SentryResponse(QString url, qint64 status, SentrySocket* caller)
        : mURL(std::move(url)), mHTTPStatus(status), mcaller(caller)
    {
    }

    // The URL that answered; empty after a transport failure.
    const QString& URL() const { return mURL; }
    // The answer's HTTP status; 0 after a transport failure.
    qint64 HTTPStatus() const { return mHTTPStatus; }
    // The connection that produced the response.
    SentrySocket* caller() const { return mcaller; }

private:
    QString mURL;
    qint64 mHTTPStatus;
    SentrySocket* mcaller;
};

// Delivered: an answer arrived and its status is a 2xx. Everything else (a transport failure,
// status 0, a 1xx, 3xx, 4xx or 5xx answer) is failed.
inline bool isDelivered(qint64 status)
{
    return status >= 200 && status <= 299;
}

} // namespace SentryReporting
