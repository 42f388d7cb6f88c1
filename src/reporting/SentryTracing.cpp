// Traces and transactions: starting and stopping traces and spans, the transaction envelope.

#include "reporting/SentryController.h"

#include "reporting/SentrySocket.h"
#include "reporting/SentrySpan.h"
#include "reporting/SentryTrace.h"

#include <QDebug>
#include <QLoggingCategory>

// Misuse of the tracing calls; debug lines, off unless QT_LOGGING_RULES turns on
// "quillstack.reporting.debug".
Q_LOGGING_CATEGORY(lcTracing, "quillstack.reporting", QtInfoMsg)

namespace SentryReporting {

// The new trace replaces currentTrace without stopping the previous one. Its span_id is the first
// 16 characters of a fresh UUID.
SentryTracePtr SentryController::StartTracing(const QString& op, const QString& description, errorLevel level)
{
    auto trace = std::make_shared<SentryTrace>(this);
    trace->start_timestamp = GetCurrentTimestamp();
    trace->event_id = GenerateUUID();
    trace->op = op;
    trace->description = description;
    trace->trace_id = GenerateUUID();
    trace->span_id = GenerateUUID().left(16);
    trace->level = level;
    currentTrace = trace;
    return trace;
}

// When no trace can be found, or the trace has stopped, the call only logs on lcTracing and
// returns null. The parent is the given id, otherwise the last open span started on this
// controller, otherwise the trace's own span. For example, with span A open, a new span B gets A
// as its parent; once A and B have both stopped, the next span gets the trace's span as its
// parent.
SentrySpanPtr SentryController::StartSpan(const SentryTracePtr& given, const QString& op, const QString& description,
                                          const QString& parentSpanId)
{
    const SentryTracePtr trace = given ? given : currentTrace;
    if (!trace) {
        qCDebug(lcTracing).noquote()
            << "SentryReporting.SentryController.StartSpan A call to StartTracing is required before starting a span.";
        return nullptr;
    }
    if (trace->stopped) {
        qCDebug(lcTracing).noquote() << "SentryReporting.SentryController.StartSpan The parentTrace has already been Finished. "
                              "Can't StartSpan on a finished Trace.";
        return nullptr;
    }
    auto span = std::make_shared<SentrySpan>(this);
    span->start_timestamp = GetCurrentTimestamp();
    span->setParentTrace(trace);
    span->span_id = GenerateUUID().left(16);
    span->op = op;
    if (!description.isEmpty())
        span->description = description;
    if (!parentSpanId.isEmpty())
        span->parent_span_id = parentSpanId;
    else if (!currentSpansIDs.isEmpty())
        span->parent_span_id = currentSpansIDs.last();
    else
        span->parent_span_id = trace->span_id;
    span->trace_id = trace->trace_id;
    // Pushing the id lets spans started later nest under this one until StopSpan removes it.
    currentSpansIDs.append(span->span_id);
    return span;
}

// Finish has already stamped the span, so the timestamp is set here only for a span that was not
// yet stopped. Each call files another clone, so stopping a span twice puts two copies in the
// trace.
void SentryController::StopSpan(SentrySpan* span)
{
    if (!span)
        throw NilObjectException(QStringLiteral("No span to stop."), 0);
    if (!span->stopped) {
        span->stopped = true;
        span->timestamp = GetCurrentTimestamp();
    }
    currentSpansIDs.removeOne(span->span_id);
    if (const SentryTracePtr trace = span->parentTrace())
        trace->spans.append(span->Clone());
}

void SentryController::StopTracing(SentryTrace* given, const QString& message, const Json&, errorLevel level)
{
    if (!given && !currentTrace)
        return;
    // Held while the transaction is built, also when it was the current trace.
    SentryTracePtr keep = currentTrace;
    SentryTrace* trace = given ? given : currentTrace.get();
    // currentTrace is cleared only when it is the trace being stopped or no trace was given;
    // stopping some other trace leaves it in place.
    if (!given || given == currentTrace.get())
        currentTrace.reset();
    // An end time already set by Finish is kept.
    if (trace->timestamp == 0)
        trace->timestamp = GetCurrentTimestamp();
    // A sampled-out trace has already been stopped and detached, but nothing is sent for it. A
    // draw of 60 with a traces_sample_rate of 0.5 gives 0.60 and skips the send.
    if (Options && Options->traces_sample_rate < 1.0 &&
        double(drawPercent()) / 100.0 > Options->traces_sample_rate)
        return;
    trace->tags = std::make_shared<Json>(GenerateTags(QString()));
    trace->level = level;

    Json document = Json::object();
    document["type"] = "transaction";
    document["event_id"] = toStd(trace->event_id);
    document["project"] = toStd(ProjectID());
    document["transaction"] = toStd(trace->description);
    if (!message.isEmpty())
        document["message"] = toStd(message);
    document["start_timestamp"] = trace->start_timestamp;
    document["timestamp"] = trace->timestamp;
    Json contexts = Json::object();
    contexts["os"] = GenerateOSInfo();
    contexts["trace"] = trace->GenerateJS();
    document["contexts"] = contexts;
    if (breadcrumbs.is_array() && !breadcrumbs.empty())
        document["breadcrumbs"] = breadcrumbs;
    if (const std::optional<QString> text = levelText(level))
        document["level"] = toStd(*text);
    Json spans = Json::array();
    for (const SentrySpanPtr& span : std::as_const(trace->spans))
        spans.push_back(span->GenerateJS());
    document["spans"] = spans;
    if (user)
        document["user"] = GenerateUserData();

    // The envelope has three lines, the header with event_id, the item header and the document,
    // and, unlike the session frame, it ends with a line feed.
    const Json header = {{"event_id", toStd(trace->event_id)}};
    const QByteArray envelope = QByteArray::fromStdString(toCompactJson(header)) + "\n{\"type\":\"transaction\"}\n" +
                                QByteArray::fromStdString(toCompactJson(document)) + '\n';
    SentrySocket* socket = newEnvelopeSocket(envelope);
    connect(socket, &SentrySocket::ContentReceived, this, &SentryController::Socket_ContentReceived);
    connect(socket, &SentrySocket::Error, this, &SentryController::Socket_Error);
    startEnvelope(socket);
}

// Disconnecting first ties this slot to one completion. The id stays empty when the answer holds
// no string "id" or cannot be parsed.
void SentryController::Socket_ContentReceived(SentrySocket* connection, const QString&, int status, const QByteArray& content)
{
    connection->disconnect(this);
    if (!isDelivered(status))
        return;
    QString id;
    try {
        const Json answer = parseJson(content);
        if (answer.is_object() && answer.contains("id") && answer["id"].is_string())
            id = toQt(answer["id"].get<std::string>());
    } catch (...) {
        // No id: nothing to remove.
    }
    removeStoredReport(id);
    scheduleQueue();
}

// A failed send only drops the connection's link to the controller; nothing is retried here.
void SentryController::Socket_Error(SentrySocket* connection, const QString&)
{
    connection->disconnect(this);
}

} // namespace SentryReporting
