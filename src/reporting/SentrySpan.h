#pragma once
// One timed piece of work inside a trace. Spans come from SentryController::StartSpan or
// SentryTrace::StartChild; Finish hands the span back to its controller, which files a frozen copy
// in the span's trace. A span released unfinished is finished with the status ok.

#include "platform/Json.h"

#include <QPointer>
#include <QString>
#include <memory>

namespace SentryReporting {

class SentryController;
class SentryTrace;

class SentrySpan {
public:
    // HTTP status codes; members that share a value write the same status text.
    enum span_status : qint64 {
        unset = 0,
        aborted = 409,
        already_exists = 409,
        cancelled = 499,
        data_loss = 500,
        deadline_exceeded = 504,
        failed_precondition = 400,
        internal_error = 500,
        invalid_argument = 400,
        not_found = 404,
        ok = 200,
        out_of_range = 400,
        permission_denied = 403,
        resource_exhausted = 429,
        unauthenticated = 401,
        unavailable = 503,
        unimplemented = 501,
        unknown = 500,
    };

    // A running span: empty data, started now.
    explicit SentrySpan(SentryController* controller = nullptr);
    virtual ~SentrySpan();
    SentrySpan(const SentrySpan&) = delete;
    SentrySpan& operator=(const SentrySpan&) = delete;

    // Keys over 32 characters and value texts over 200 are ignored; null values are kept.
    virtual void AddTag(const QString& key, const Json& value);
    // A stopped copy sharing data and tags, without a trace.
    virtual std::shared_ptr<SentrySpan> Clone() const;
    // Ends the span with status and files a copy in its trace; every call does so.
    virtual void Finish(qint64 status);
    // The span as one element of a transaction's "spans".
    virtual Json GenerateJS() const;
    // The status text of the value; 0 empties it; a value in no row changes nothing.
    virtual void SetStatus(qint64 status);
    virtual void Start();

    // Seconds: the running or final length of the span, 0 when it has no start.
    double elapsed() const;
    std::shared_ptr<SentryTrace> parentTrace() const { return mparentTrace.lock(); }
    void setParentTrace(const std::shared_ptr<SentryTrace>& trace) { mparentTrace = trace; }

    std::shared_ptr<Json> data = std::make_shared<Json>(Json::object());
    QString description;
    QString op;
    QString parent_span_id;
    QString span_id;
    double start_timestamp = 0;
    QString status;
    bool stopped = false;
    std::shared_ptr<Json> tags; // null: none
    double timestamp = 0;
    QString trace_id;

protected:
    virtual double GetCurrentTimestamp() const;

private:
    std::weak_ptr<SentryTrace> mparentTrace;
    QPointer<SentryController> mController;
};

// Adds or replaces a tag within the tag limits, making the dictionary on first use.
void addLimitedTag(std::shared_ptr<Json>& tags, const QString& key, const Json& value);

} // namespace SentryReporting
