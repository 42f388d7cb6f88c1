/*
 * Small rules shared by the report documents: whether a JSON value can be written, UTC timestamps
 * in whole seconds, the tag size limits, and span or trace lengths in seconds.
 */
#include "reporting/SentryDocuments.h"

#include "platform/Clock.h"
#include "platform/Services.h"

namespace SentryReporting {

namespace {
constexpr int kMaxTagKeyLength = 32;    // the service's limit on tag keys
constexpr int kMaxTagValueLength = 200; // the service's limit on tag values
} // namespace

bool writesAsJson(const Json& value)
{
    // With the strict error handler, a string that is not valid UTF-8 makes dump throw, and the
    // catch turns that into false. The written text itself is discarded.
    try {
        (void)value.dump(-1, ' ', false, Json::error_handler_t::strict);
        return true;
    } catch (...) {
        return false;
    }
}

std::string isoUTC(const QDateTime& moment)
{
    return toStd(moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z'));
}

bool tagAccepted(const QString& key, const Json& value)
{
    if (key.size() > kMaxTagKeyLength)
        return false;
    if (value.is_null())
        return true;
    QString text;
    if (value.is_string())
        text = toQt(value.get<std::string>());
    else if (value.is_number() || value.is_boolean())
        text = toQt(value.dump());
    else
        return false; // no text form
    // The length is counted in QString characters, so a number or boolean is measured by its JSON
    // text: true gives "true", 4 characters.
    return text.size() <= kMaxTagValueLength;
}

double currentTimestamp()
{
    return double(Services::clock().now().toMSecsSinceEpoch()) / 1000.0;
}

// Example: start 10, end 0, now 12.5 gives 2.5, because an end of 0 means the span is still open.
// With start 10, end 11 and now 12.5 the result is 1.
double elapsedSeconds(double start, double end, double now)
{
    if (start == 0)
        return 0;
    return (end != 0 ? end : now) - start;
}

} // namespace SentryReporting
