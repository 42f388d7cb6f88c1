#pragma once
// The crash-report client: the one controller of the process that reports errors, sessions and
// traces to a Sentry service named by a DSN.
//
// The application makes it at start-up with GetInstance, has it re-send the reports stored by
// earlier runs (SendOfflineExceptions) and sets its Options. An error the user agrees to report
// goes through SubmitException: the event document is built, sampled, stored on disk when
// save_before_sending is on, and posted to the store endpoint; a report that is not delivered
// stays in the storage folder (<caches>/<executable name>/sentry/, one file per event id) and is
// sent again at the next start. The client never lets a failure reach its caller from
// SubmitException; its own diagnostics go to the debug log as lines beginning with "❌ ".
//
// Everything runs on the event loop; the controller has no thread and no timer of its own besides
// the 100 ms deferred call that sends the next stored report.

#include "platform/Errors.h"
#include "platform/Json.h"
#include "reporting/SentryOptions.h"
#include "reporting/SentryResponse.h"
#include "reporting/SentryUser.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>

class DeferredCall;
class QNetworkAccessManager;

namespace SentryReporting {

class SentrySocket;
class SentrySpan;
class SentryTrace;
using SentrySpanPtr = std::shared_ptr<SentrySpan>;
using SentryTracePtr = std::shared_ptr<SentryTrace>;

class SentryController : public QObject {
    Q_OBJECT
public:
    // Stored reports beyond these bounds are removed, oldest first: the store is a buffer for a
    // few undelivered crashes, not an archive, and everything in it is read at every start.
    static constexpr int kMaxStoredReports = 50;
    static constexpr qint64 kMaxStoredReportAgeDays = 30;
    // The service refuses larger events, so a bigger file is not a report worth sending.
    static constexpr qint64 kMaxStoredReportBytes = 1024 * 1024;
    // Delay between an answer and the next stored report going out.
    static constexpr int kQueueDelayMs = 100;
    // Time-out of every asynchronous request.
    static constexpr int kRequestTimeoutSeconds = 60;
    // Time-out of a session update that ends a session: the only request that blocks.
    static constexpr int kSessionEndTimeoutSeconds = 3;
    // Session updates wait this long after the service answered 429.
    static constexpr int kSessionPauseSeconds = 60;
    // The service's limit on one attachment.
    static constexpr qint64 kMaxAttachmentBytes = 20971520;

    ~SentryController() override;

    // The one controller of the process, made from dsn on the first call that succeeds; later
    // calls return it and ignore their argument. Throws NilObjectException while no controller
    // exists and dsn is not a DSN (scheme "://" key "@" host-with-a-dot "/" project id).
    static std::shared_ptr<SentryController> GetInstance(const QString& dsn);

    // The id most recently made (any kind), or empty after a submission dropped by sampling.
    const QString& lastUUID() const { return mlastUUID; }
    const QString& ProjectID() const { return mProjectID; }

    // What the reports say about the application (name, version, build date, caches folder).
    void setApplication(const SentryApplication& application);
    const SentryApplication& application() const { return mApplication; }

    std::shared_ptr<SentryOptions> Options;
    SentryUserPtr user;
    // Session updates are not sent before this moment (set after an HTTP 429 answer).
    QDateTime pauseUntil;

    // Breadcrumbs: the trail every report carries, oldest first, bounded by max_breadcrumbs with
    // the persistant_breadcrumbs oldest kept and a redaction marker after them.
    void AddBreadcrumb(const QString& category, const QString& message, errorLevel level, const Json& data);
    void AddBreadcrumb(const QString& type, const QString& category, const QString& message, errorLevel level,
                       const Json& data);
    void AddBreadcrumbNavigation(const QString& from, const QString& to, const QString& message);
    // The newest breadcrumb itself, or null when the trail is empty.
    Json* LastBreadcrumb();
    void RemoveLastBreadcrumb();

    // Scope. Tags: keys of more than 32 characters and values whose text is longer than 200
    // characters (or that have no text form) are ignored; null values are kept.
    void AddExtraKeyValue(const QString& key, const Json& value);
    void AddGlobalTag(const QString& key, const Json& value);
    void AddLineNumber(qint64 line);
    void AddTag(const QString& key, const Json& value);
    void AddWebUser(const SentryUserPtr& webUser, const QString& key);
    // The request of the next event; headers may be null.
    void DefineRequest(const QString& method, const QString& url, const QString& data, const Json& headers);
    void RemoveAllExtra();
    void RemoveAllGlobalTags();
    void RemoveAllTags();
    void RemoveExtraKeyValue(const QString& key);
    void RemoveLastRequest();

    // Attaches a file (an empty path or a missing file sends the envelope without it) or a text
    // under a file name to a reported event. Attachments over kMaxAttachmentBytes, and files that
    // cannot be read, are left out with a line in the log.
    void SendAttachment(const QString& eventId, const QString& filePath, const QString& contentType);
    void SendAttachment(const QString& eventId, const QByteArray& data, const QString& fileName,
                        const QString& contentType);
    // The user's feedback on a reported event, with an optional file; without comments only the
    // file is sent, as an attachment.
    void SendUserFeedback(const QString& eventId, const QString& email, const QString& name, const QString& comments,
                          const QString& filePath, const QString& contentType);

    // Sends one session update; a duration of 0 or less is worked out from the session's start.
    // exited, crashed and abnormal end the session with a request that blocks at most
    // kSessionEndTimeoutSeconds; ok is sent asynchronously.
    void SendSessionInfo(sessionStatus status, qint64 duration);
    // Ends the open session with the status exited.
    void TerminateSession();

    // Tracing. A trace is one transaction; StopTracing sends it (subject to traces_sample_rate).
    SentryTracePtr StartTracing(const QString& op, const QString& description, errorLevel level);
    // A running span of trace (null: the current trace); null with a log line when there is no
    // trace or it is finished.
    SentrySpanPtr StartSpan(const SentryTracePtr& trace, const QString& op, const QString& description,
                            const QString& parentSpanId);
    // Ends span when it still runs and files a copy in its trace. Throws NilObjectException for null.
    void StopSpan(SentrySpan* span);
    // Stops trace (null: the current one) and sends its transaction.
    void StopTracing(SentryTrace* trace, const QString& message, const Json& value, errorLevel level);

    // Reads the stored reports into the queue and starts sending them, one at a time.
    void SendOfflineExceptions();
    // Submits a made-up exception at level debug and opens the service's issues page.
    void SendTestException();
    // Counts, builds, samples, stores (when asked) and sends one error event. Never throws.
    void SubmitException(const RuntimeException& exception, const QString& function, const QString& message,
                         errorLevel level, const Json& value = Json());

    // The web page listing the project's issues ("_PID_" stands for the project id).
    static const QString kIssuesPage;

protected:
    // Sets the start time and parses the DSN; throws as ParseDSN does.
    explicit SentryController(const QString& dsn, QObject* parent = nullptr);

    // Keeps the trail within its bounds after each add.
    virtual void CleanupBreadcrumbs(Json& list);
    // The completion of session updates: a 429 pauses them.
    virtual void StartSession_Process(const QByteArray& content, std::exception_ptr failure,
                                      const SentryResponse& response);
    virtual void AfterSend(const RuntimeException& exception, Json& event);
    virtual void BeforeSend(const RuntimeException& exception, Json& event);
    // The sampling rule: true drops the event.
    virtual bool CancelSend(const RuntimeException& exception, Json& event);
    virtual Json GenerateOSInfo();
    virtual Json GenerateTags(const QString& culprit);
    // Null when no user is set.
    virtual Json GenerateUserData();
    virtual QString GenerateUUID();
    virtual QString getAppVersion(bool withBuild);
    virtual double GetCurrentTimestamp();
    virtual QString GetEnvelopeHeader();
    // The storage folder, made when missing; empty when it cannot be made.
    virtual QString GetSentryFolder();
    virtual void ProcessQueue();
    virtual void SaveOfflineException(const QString& eventId, const Json& event);

    // The platform's shared random source: a whole number from 0 to 100, both included.
    virtual int drawPercent();
    // False only when the platform knows for sure that there is no network connection.
    virtual bool isNetworkConnected();
    // The current moment.
    virtual QDateTime currentDateTime();

    // The error event of one submission; throws NilObjectException when now is not set.
    Json GenerateJSON(const RuntimeException& exception, const QString& function, const QString& message,
                      errorLevel level, const Json& value);
    // Posts one event body to the store endpoint.
    void SendToSentry(const QString& eventId, const QByteArray& body);
    void SendToSentry_Process(const QByteArray& content, std::exception_ptr failure, const SentryResponse& response);
    // A new connection with the three headers of an envelope request and the body.
    SentrySocket* newEnvelopeSocket(const QByteArray& envelope);
    QString envelopeURL() const;
    // Starts the asynchronous envelope request of socket; the socket goes when starting fails.
    void startEnvelope(SentrySocket* socket);
    // "name@1.0.0+55": the option app_name or the executable's name, and the version.
    QString releaseName();
    QString executableName() const;
    // One attachment item (header line, bytes, line feed); empty when left out.
    QByteArray GenerateAttachmentEnvelope(const QString& filePath, const QString& contentType);
    QByteArray GenerateAttachmentEnvelope(const QByteArray& data, const QString& fileName, const QString& contentType);
    // The answer to a transaction envelope: a 2xx removes a stored report of its id, then the
    // queue goes on.
    void Socket_ContentReceived(SentrySocket* connection, const QString& url, int status, const QByteArray& content);
    void Socket_Error(SentrySocket* connection, const QString& message);
    void addBreadcrumb(Json breadcrumb, errorLevel level, const QString& message, const Json& data);

    // True for 32 hexadecimal digits: the only names and ids the store acts on.
    static bool isEventId(const QString& text);

    Json breadcrumbs = Json::array();
    QStringList currentSpansIDs;
    SentryTracePtr currentTrace;
    qint64 errorCount = 0;
    Json lastRequest;                     // null: none
    QDateTime now;                        // invalid: none
    QList<QPair<QString, QByteArray>> queue;
    QString sessionID;
    QDateTime sessionStartTime;
    Json tempExtra;                       // null: none
    Json tempTags;                        // null: none
    QString URI;
    QString PublicKey;
    QHash<QString, SentryUserPtr> webUsers;

private:
    void ParseDSN(const QString& dsn);
    // Removes stored reports that are too old, too large or beyond the count bound.
    void pruneStore(const QString& folder, int keep);
    void removeStoredReport(const QString& eventId);
    // Runs ProcessQueue kQueueDelayMs from now; a failure there goes to the log.
    void scheduleQueue();
    Json validTags(const Json& tags, bool& failed);

    Json globalTags;                      // null: none
    QString mlastUUID;
    QString mProjectID;
    QDateTime startTime;
    SentryApplication mApplication;
    QNetworkAccessManager* mNetwork = nullptr;
    DeferredCall* mQueueCall = nullptr;
    // The stored report whose request runs; the next one waits for its answer.
    QString mQueueInFlight;
};

using SentryControllerPtr = std::shared_ptr<SentryController>;

} // namespace SentryReporting
