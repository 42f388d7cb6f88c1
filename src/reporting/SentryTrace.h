#pragma once
// One transaction: a timed operation with its finished spans. Started by
// SentryController::StartTracing; Finish (or the release of an unfinished trace) sends it.

#include "platform/Json.h"
#include "reporting/SentryOptions.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

namespace SentryReporting {

class SentryController;
class SentrySpan;

class SentryTrace : public std::enable_shared_from_this<SentryTrace> {
public:
    explicit SentryTrace(SentryController* controller = nullptr);
    virtual ~SentryTrace();
    SentryTrace(const SentryTrace&) = delete;
    SentryTrace& operator=(const SentryTrace&) = delete;

    // The span rules; tags added here are replaced by the controller's when the trace stops.
    virtual void AddTag(const QString& key, const Json& value);
    // Ends the trace and sends its transaction; every call does so.
    virtual void Finish(const QString& message, const Json& value, errorLevel level);
    // The trace context of the transaction.
    virtual Json GenerateJS() const;
    // A span of this trace whose parent is the trace's own span; null when none can start.
    virtual std::shared_ptr<SentrySpan> StartChild(const QString& op, const QString& description);

    double elapsed() const;

    QString description;
    QString event_id;
    errorLevel level = errorLevel::fatal;
    QString op;
    QList<std::shared_ptr<SentrySpan>> spans;
    QString span_id;
    double start_timestamp = 0;
    QString status = QStringLiteral("ok");
    bool stopped = false;
    std::shared_ptr<Json> tags; // null: none
    double timestamp = 0;
    QString trace_id;

protected:
    virtual double GetCurrentTimestamp() const;

private:
    QPointer<SentryController> mController;
};

} // namespace SentryReporting
