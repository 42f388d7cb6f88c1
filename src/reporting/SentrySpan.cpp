/*
 * Times and reports one span. The constructor and Finish stamp start and end times through
 * currentTimestamp. Finish sets the status and hands the span to the controller's StopSpan, which
 * files a clone in the span's trace. statusTextOf turns the HTTP-code values of span_status into
 * status text, and GenerateJS writes the span's document, leaving out empty optional fields.
 */
#include "reporting/SentrySpan.h"

#include "reporting/SentryController.h"
#include "reporting/SentryDocuments.h"

namespace SentryReporting {

namespace {
// Members that share a value get the same text, so 409 gives "aborted" for both aborted and
// already_exists. A value of 0 gives an empty text, which clears the status; a value such as 418
// gives nullopt and leaves the status unchanged.
std::optional<QString> statusTextOf(qint64 value)
{
    switch (value) {
    case 0: return QString();
    case 409: return QStringLiteral("aborted");
    case 499: return QStringLiteral("cancelled");
    case 500: return QStringLiteral("data_loss");
    case 504: return QStringLiteral("deadline_exceeded");
    case 400: return QStringLiteral("failed_precondition");
    case 404: return QStringLiteral("not_found");
    case 200: return QStringLiteral("ok");
    case 403: return QStringLiteral("permission_denied");
    case 429: return QStringLiteral("resource_exhausted");
    case 401: return QStringLiteral("unauthenticated");
    case 503: return QStringLiteral("unavailable");
    case 501: return QStringLiteral("unimplemented");
    default: return std::nullopt;
    }
}
} // namespace

// The dictionary is made only when a tag is accepted, so a span whose tags were all refused keeps
// tags null and writes no "tags".
void addLimitedTag(std::shared_ptr<Json>& tags, const QString& key, const Json& value)
{
    if (!tagAccepted(key, value))
        return;
    if (!tags)
        tags = std::make_shared<Json>(Json::object());
    (*tags)[toStd(key)] = value;
}

SentrySpan::SentrySpan(SentryController* controller) : mController(controller)
{
    Start();
}

// When no controller is left, Finish throws NilObjectException; the span is already marked stopped
// and stamped by then.
SentrySpan::~SentrySpan()
{
    if (!stopped) {
        try {
            Finish(ok);
        } catch (...) {
            // Released during shutdown, when no controller takes it any more.
        }
    }
    mparentTrace.reset();
}

void SentrySpan::Start()
{
    start_timestamp = GetCurrentTimestamp();
}

double SentrySpan::GetCurrentTimestamp() const
{
    return currentTimestamp();
}

// The end time and the stopped flag are set before the controller check, and StopSpan keeps this
// timestamp because it sees the span already stopped.
void SentrySpan::Finish(qint64 value)
{
    timestamp = GetCurrentTimestamp();
    stopped = true;
    SetStatus(value);
    if (!mController)
        throw NilObjectException(QStringLiteral("The span has no controller."), 0);
    mController->StopSpan(this);
}

void SentrySpan::SetStatus(qint64 value)
{
    if (const std::optional<QString> text = statusTextOf(value))
        status = *text;
}

void SentrySpan::AddTag(const QString& key, const Json& value)
{
    addLimitedTag(tags, key, value);
}

// The copy is marked stopped so that its destructor never calls Finish and files it again. data
// and tags are shared pointers, so later AddTag calls on the original show in the copy as long as
// tags already existed.
std::shared_ptr<SentrySpan> SentrySpan::Clone() const
{
    auto copy = std::make_shared<SentrySpan>(mController.data());
    copy->stopped = true;
    copy->data = data;
    copy->description = description;
    copy->op = op;
    copy->parent_span_id = parent_span_id;
    copy->start_timestamp = start_timestamp;
    copy->tags = tags;
    copy->timestamp = timestamp;
    copy->trace_id = trace_id;
    copy->span_id = span_id;
    copy->status = status;
    return copy;
}

double SentrySpan::elapsed() const
{
    return elapsedSeconds(start_timestamp, timestamp, GetCurrentTimestamp());
}

Json SentrySpan::GenerateJS() const
{
    Json document = Json::object();
    document["span_id"] = toStd(span_id);
    if (!parent_span_id.isEmpty())
        document["parent_span_id"] = toStd(parent_span_id);
    document["start_timestamp"] = start_timestamp;
    document["timestamp"] = timestamp;
    if (!description.isEmpty())
        document["description"] = toStd(description);
    document["op"] = toStd(op);
    document["trace_id"] = toStd(trace_id);
    if (!status.isEmpty())
        document["status"] = toStd(status);
    // data is written only when it is a non-empty object.
    if (data && data->is_object() && !data->empty() && writesAsJson(*data))
        document["data"] = *data;
    if (tags && writesAsJson(*tags))
        document["tags"] = *tags;
    return document;
}

} // namespace SentryReporting
