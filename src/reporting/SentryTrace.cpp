/*
 * Implements a trace's own calls. Finish stamps the end time, marks the trace stopped and passes
 * it to the controller's StopTracing, which builds and sends the transaction. StartChild asks the
 * controller for a span whose parent is this trace's span_id, and GenerateJS writes the trace
 * context that StopTracing embeds. A trace released unfinished is finished at the info level.
 */
#include "reporting/SentryTrace.h"

#include "reporting/SentryController.h"
#include "reporting/SentryDocuments.h"
#include "reporting/SentrySpan.h"

namespace SentryReporting {

SentryTrace::SentryTrace(SentryController* controller) : mController(controller) {}

SentryTrace::~SentryTrace()
{
    if (!stopped) {
        try {
            Finish(QString(), Json(), errorLevel::info);
        } catch (...) {
            // Released during shutdown, when no controller sends it any more.
        }
    }
    spans.clear();
}

double SentryTrace::GetCurrentTimestamp() const
{
    return currentTimestamp();
}

void SentryTrace::AddTag(const QString& key, const Json& value)
{
    addLimitedTag(tags, key, value);
}

void SentryTrace::Finish(const QString& message, const Json& value, errorLevel finishLevel)
{
    timestamp = GetCurrentTimestamp();
    stopped = true;
    if (!mController)
        throw NilObjectException(QStringLiteral("The trace has no controller."), 0);
    mController->StopTracing(this, message, value, finishLevel);
}

// shared_from_this needs the trace to be owned by a shared_ptr, as StartTracing makes it. The
// result is also null when the controller refuses, for example because the trace has already
// stopped.
std::shared_ptr<SentrySpan> SentryTrace::StartChild(const QString& childOp, const QString& childDescription)
{
    if (!mController)
        return nullptr;
    return mController->StartSpan(shared_from_this(), childOp, childDescription, span_id);
}

double SentryTrace::elapsed() const
{
    return elapsedSeconds(start_timestamp, timestamp, GetCurrentTimestamp());
}

Json SentryTrace::GenerateJS() const
{
    Json context = Json::object();
    context["trace_id"] = toStd(trace_id);
    context["span_id"] = toStd(span_id);
    context["op"] = toStd(op);
    if (!description.isEmpty())
        context["description"] = toStd(description);
    // Tags are written only when they form a non-empty object; status is always written, "ok"
    // unless it was changed.
    if (tags && tags->is_object() && !tags->empty() && writesAsJson(*tags))
        context["tags"] = *tags;
    context["type"] = "trace";
    context["status"] = toStd(status);
    return context;
}

} // namespace SentryReporting
