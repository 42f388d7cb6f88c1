// The controller's core: the one instance, the DSN, ids, times, versions and the request helpers.

#include "reporting/SentryController.h"

#include "platform/Clock.h"
#include "platform/DeferredCall.h"
#include "platform/Services.h"
#include "reporting/SentrySocket.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace SentryReporting {

namespace {
// Sent as User-Agent on every request; the same client name is written into the auth text of
// GetEnvelopeHeader.
const QByteArray kUserAgent = QByteArrayLiteral("SentryReporting/0.9");

// The one controller of the process; never destroyed, so it outlives every caller.
std::shared_ptr<SentryController>& sharedController()
{
    // Allocated on the heap and never deleted, so the pointer stays alive through static
    // destruction at exit.
    static auto* instance = new std::shared_ptr<SentryController>();
    return *instance;
}
} // namespace

const QString SentryController::kIssuesPage =
    QStringLiteral("https://sentry.io/issues/?project=_PID_&statsPeriod=30d&utc=true");

std::shared_ptr<SentryController> SentryController::GetInstance(const QString& dsn)
{
    std::shared_ptr<SentryController>& shared = sharedController();
    // Once made, the controller is returned whatever dsn is passed; a constructor that throws
    // leaves shared empty, so a later call with a good DSN can still make it.
    if (shared)
        return shared;
    std::shared_ptr<SentryController> made(new SentryController(dsn));
    // Options are set only here, after construction, so the constructor and ParseDSN run with no
    // Options.
    made->Options = std::make_shared<SentryOptions>();
    shared = made;
    return shared;
}

SentryController::SentryController(const QString& dsn, QObject* parent)
    : QObject(parent)
{
    startTime = currentDateTime();
    // ParseDSN runs before the network manager and deferred call are made, so a bad DSN throws
    // before either exists.
    ParseDSN(dsn);
    mNetwork = new QNetworkAccessManager(this);
    mQueueCall = new DeferredCall(this);
}

SentryController::~SentryController() = default;

void SentryController::ParseDSN(const QString& dsn)
{
    // Lazy groups: scheme, key, the host up to its first dot, the rest of the host, project id.
    static const QRegularExpression pattern(QStringLiteral(R"((.*):\/\/(.*)\@(.*)\.(.*)\/(.*)\Z(.*))"),
                                            QRegularExpression::InvertedGreedinessOption |
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(dsn);
    // Every part must be there: an empty key or project id would address no project at all.
    if (!match.hasMatch() || match.captured(1).isEmpty() || match.captured(2).isEmpty() ||
        match.captured(3).isEmpty() || match.captured(4).isEmpty() || match.captured(5).isEmpty()) {
        // The message goes to the log: the key before the "@" is left out of it.
        QString shown = dsn;
        const qsizetype at = shown.indexOf(QLatin1Char('@'));
        if (at >= 0) {
            const qsizetype slashes = shown.lastIndexOf(QStringLiteral("//"), at);
            const qsizetype from = slashes >= 0 ? slashes + 2 : 0;
            shown.replace(from, at - from, QStringLiteral("***"));
        }
        throw NilObjectException(QStringLiteral("Not a DSN: %1").arg(shown), 0);
    }
    PublicKey = match.captured(2);
    mProjectID = match.captured(5);
    URI = match.captured(1) + QStringLiteral("://") + match.captured(3) + QLatin1Char('.') + match.captured(4);
}

void SentryController::setApplication(const SentryApplication& application)
{
    mApplication = application;
}

QString SentryController::executableName() const
{
    if (!mApplication.executableName.isEmpty())
        return mApplication.executableName;
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString SentryController::GenerateUUID()
{
    quint8 bytes[16];
    // Four 32-bit draws fill the 16 bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes), 4);
    // Version nibble 4 and variant bits 10, as in a random RFC 4122 UUID; the id is written as 32
    // hex digits without dashes, the form isEventId accepts.
    bytes[6] = quint8((bytes[6] & 0x0F) | 0x40);
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80);
    mlastUUID = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 16).toHex());
    return mlastUUID;
}

bool SentryController::isEventId(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("\\A[0-9a-fA-F]{32}\\z"));
    return hex.match(text).hasMatch();
}

QDateTime SentryController::currentDateTime()
{
    return Services::clock().now();
}

double SentryController::GetCurrentTimestamp()
{
    // Seconds with the milliseconds as fraction: 1500 ms after the epoch gives 1.5.
    return double(currentDateTime().toMSecsSinceEpoch()) / 1000.0;
}

QString SentryController::getAppVersion(bool withBuild)
{
    QString text = QStringLiteral("%1.%2.%3").arg(mApplication.major).arg(mApplication.minor).arg(mApplication.revision);
    // The build is appended whenever asked, so version 1.2.3 with build 55 reads "1.2.3+55", and
    // build 0 gives "+0".
    if (withBuild)
        text += QStringLiteral("+%1").arg(mApplication.nonReleaseBuild);
    return text;
}

QString SentryController::releaseName()
{
    // An empty app_name falls back to the executable name, which setApplication may override.
    const QString name = Options && !Options->app_name.isEmpty() ? Options->app_name : executableName();
    return name + QLatin1Char('@') + getAppVersion(true);
}

int SentryController::drawPercent()
{
    return int(QRandomGenerator::global()->bounded(101));
}

QString SentryController::GetEnvelopeHeader()
{
    // Whole seconds, unlike the fraction of GetCurrentTimestamp.
    const qint64 seconds = currentDateTime().toSecsSinceEpoch();
    return QStringLiteral("Sentry sentry_version=7,sentry_client=SentryReporting/0.9,sentry_timestamp=%1,sentry_key=%2")
        .arg(seconds)
        .arg(PublicKey);
}

QString SentryController::envelopeURL() const
{
    return URI + QStringLiteral("/api/") + mProjectID + QStringLiteral("/envelope/");
}

SentrySocket* SentryController::newEnvelopeSocket(const QByteArray& envelope)
{
    auto* socket = new SentrySocket(mNetwork, this);
    socket->SetRequestHeader("User-Agent", kUserAgent);
    socket->SetRequestHeader("X-Sentry-Auth", GetEnvelopeHeader().toUtf8());
    socket->SetRequestHeader("Content-Type", "application/x-sentry-envelope");
    socket->SetRequestContent(envelope, "text/plain");
    return socket;
}

void SentryController::startEnvelope(SentrySocket* socket)
{
    try {
        socket->Send("POST", envelopeURL(), kRequestTimeoutSeconds);
    } catch (...) {
        // Deleting the child also takes it off the controller's children before the exception goes
        // on, so a failed start leaves no socket behind.
        delete socket;
        throw;
    }
}

void SentryController::SendToSentry(const QString& eventId, const QByteArray& body)
{
    auto* socket = new SentrySocket(mNetwork, this);
    try {
        socket->SetRequestHeader("User-Agent", kUserAgent);
        socket->SetRequestHeader("X-Sentry-Auth", GetEnvelopeHeader().toUtf8());
        socket->SetRequestHeader("Content-Type", "application/json");
        socket->SetRequestContent(body, "application/json");
        // The tag keeps the event id and body with the request, for the completion handler.
        socket->tag = Json::object();
        socket->tag["sentry-event_id"] = toStd(eventId);
        socket->tag["sentry-data"] = body.toStdString();
        // The answer, or the failure, is handed to SendToSentry_Process.
        socket->callBack = [this](const QByteArray& content, std::exception_ptr failure, const SentryResponse& response) {
            SendToSentry_Process(content, failure, response);
        };
        // The store endpoint, not envelopeURL: this path posts a bare JSON event.
        socket->Send("POST", URI + QStringLiteral("/api/") + mProjectID + QStringLiteral("/store/"),
                     kRequestTimeoutSeconds);
    } catch (...) {
        // Every step after new is inside the try, so a throw during setup or start deletes the
        // socket before passing the exception on.
        delete socket;
        throw;
    }
}

} // namespace SentryReporting
