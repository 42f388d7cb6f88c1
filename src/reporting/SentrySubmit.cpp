// Submitting an exception: count, build, sample, store when asked, send, clear the event's scope.

#include "reporting/SentryController.h"

#include "platform/DesktopServices.h"
#include "platform/Services.h"

#include <QTimeZone>
#include <QUrl>

namespace SentryReporting {

// Every failure during counting, building or sending is swallowed here. Fatal and error reports
// raise errorCount even when they are sampled out, and the next session update carries that count.
void SentryController::SubmitException(const RuntimeException& exception, const QString& function,
                                       const QString& message, errorLevel level, const Json& value)
{
    try {
        if (level == errorLevel::fatal || level == errorLevel::error)
            ++errorCount;
        // The report time is the current time in milliseconds, expressed in UTC.
        now = QDateTime::fromMSecsSinceEpoch(currentDateTime().toMSecsSinceEpoch(), QTimeZone::utc());
        Json event = GenerateJSON(exception, function, message, level, value);
        // A sampled-out report still clears the extras, tags, last request and last id, so the
        // next report does not inherit them.
        if (CancelSend(exception, event)) {
            RemoveAllExtra();
            RemoveAllTags();
            lastRequest = Json();
            mlastUUID.clear();
            return;
        }
        BeforeSend(exception, event);
        // The id is copied once, so the stored copy and the sent report carry the same id.
        const QString eventId = mlastUUID;
        if (Options && Options->save_before_sending)
            SaveOfflineException(eventId, event);
        SendToSentry(eventId, QByteArray::fromStdString(toCompactJson(event)));
        AfterSend(exception, event);
        RemoveAllExtra();
        RemoveAllTags();
        lastRequest = Json();
    } catch (...) {
        // A report that cannot be made or sent is not the caller's problem.
    }
}

// With a sample_rate of 0.25, a draw of 40 gives 0.40 and the report is cancelled; a draw of 25
// gives 0.25, which is not above the rate, so the report is kept.
bool SentryController::CancelSend(const RuntimeException&, Json&)
{
    if (!Options || Options->sample_rate >= 1.0)
        return false;
    return Options->sample_rate < double(drawPercent()) / 100.0;
}

void SentryController::BeforeSend(const RuntimeException&, Json&) {}

void SentryController::AfterSend(const RuntimeException&, Json&) {}

// The debug level keeps the test out of errorCount. The issues page then opens with the project id
// percent-encoded in place of _PID_.
void SentryController::SendTestException()
{
    const RuntimeException test(QStringLiteral("Test exception from SentryReporting"));
    SubmitException(test, QStringLiteral("SentryReporting.SentryController.SendTestException"),
                    QStringLiteral("Only a test"), errorLevel::debug);
    QString page = kIssuesPage;
    page.replace(QStringLiteral("_PID_"), QString::fromLatin1(QUrl::toPercentEncoding(mProjectID)));
    Services::desktop().openUrl(QUrl(page));
}

} // namespace SentryReporting
