// Sessions: the updates that open, continue and end a release-health session.

#include "reporting/SentryController.h"

#include "reporting/SentryDocuments.h"

#include "reporting/SentrySocket.h"

#include <QDebug>
#include <cmath>

namespace SentryReporting {

namespace {
// The envelope frame of a session: an empty header, the item header, then the document with no
// line feed after it.
const QByteArray kSessionFrame = QByteArrayLiteral("{}\n{\"type\":\"session\"}\n");

} // namespace

void SentryController::SendSessionInfo(sessionStatus status, qint64 duration)
{
    if (Options && Options->sample_rate < 1.0 && double(drawPercent()) / 100.0 > Options->sample_rate)
        return;
    const QDateTime current = currentDateTime();
    if (pauseUntil.isValid() && current < pauseUntil)
        return;

    Json document = Json::object();
    if (sessionID.isEmpty()) {
        sessionID = GenerateUUID();
        document["sid"] = toStd(sessionID);
        document["init"] = true;
        document["started"] = isoUTC(current);
        sessionStartTime = current;
    } else {
        document["sid"] = toStd(sessionID);
    }
    if (user && !user->user_id.isEmpty())
        document["did"] = toStd(user->user_id);
    if (duration > 0) {
        document["duration"] = static_cast<std::int64_t>(duration);
    } else if (sessionStartTime.isValid()) {
        const qint64 elapsed = qint64(std::llround(double(sessionStartTime.msecsTo(current)) / 1000.0));
        if (elapsed > 0)
            document["duration"] = static_cast<std::int64_t>(elapsed);
    }
    if (errorCount > 0)
        document["errors"] = static_cast<std::int64_t>(errorCount);
    document["status"] = toStd(statusText(status));
    const bool ends = status != sessionStatus::ok;
    if (ends) {
        sessionID.clear();
        errorCount = 0;
    }
    Json attributes = Json::object();
    attributes["release"] = toStd(releaseName());
    attributes["environment"] = GenerateOSInfo().value("name", std::string());
    document["attrs"] = attributes;

    SentrySocket* socket = newEnvelopeSocket(kSessionFrame + QByteArray::fromStdString(toCompactJson(document)));
    socket->callBack = [this](const QByteArray& content, std::exception_ptr failure, const SentryResponse& response) {
        StartSession_Process(content, failure, response);
    };
    if (!ends) {
        startEnvelope(socket);
        return;
    }
    try {
        // Blocks for at most the bound, whether the service answers, refuses or stays silent.
        (void)socket->SendSync("POST", envelopeURL(), kSessionEndTimeoutSeconds);
    } catch (...) {
        // An update that ends a session is not worth keeping the program waiting or failing for.
    }
}

void SentryController::StartSession_Process(const QByteArray&, std::exception_ptr, const SentryResponse& response)
{
    if (response.HTTPStatus() == 429)
        pauseUntil = currentDateTime().addSecs(kSessionPauseSeconds);
}

void SentryController::TerminateSession()
{
    SendSessionInfo(sessionStatus::exited, 0);
    errorCount = 0;
}

} // namespace SentryReporting
