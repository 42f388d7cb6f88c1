// Breadcrumbs: the bounded trail of what happened before a report.

#include "reporting/SentryController.h"

#include "reporting/SentryDocuments.h"

namespace SentryReporting {

namespace {
// Cleanup passes that wrote the redaction marker since the process started, for every trail.
qint64 redactedCount = 0;

} // namespace

// Shared by both AddBreadcrumb forms: stamps the time, records it in now (which GenerateJSON
// requires), adds message, level and data only when they carry something, appends, then trims the
// trail.
void SentryController::addBreadcrumb(Json breadcrumb, errorLevel level, const QString& message, const Json& data)
{
    breadcrumb["timestamp"] = GetCurrentTimestamp();
    now = currentDateTime().toUTC();
    if (!message.isEmpty())
        breadcrumb["message"] = toStd(message);
    if (const std::optional<QString> text = levelText(level))
        breadcrumb["level"] = toStd(*text);
    // Data goes in only as a non-empty object that writesAsJson accepts; anything else is dropped
    // without an error.
    if (data.is_object() && !data.empty() && writesAsJson(data))
        breadcrumb["data"] = data;
    breadcrumbs.push_back(std::move(breadcrumb));
    try {
        CleanupBreadcrumbs(breadcrumbs);
    } catch (...) {
        // The breadcrumb stays; the trail is cut at the next add.
    }
}

void SentryController::AddBreadcrumb(const QString& category, const QString& message, errorLevel level, const Json& data)
{
    Json breadcrumb = Json::object();
    breadcrumb["category"] = toStd(category);
    addBreadcrumb(std::move(breadcrumb), level, message, data);
}

void SentryController::AddBreadcrumb(const QString& type, const QString& category, const QString& message,
                                     errorLevel level, const Json& data)
{
    Json breadcrumb = Json::object();
    breadcrumb["type"] = toStd(type);
    breadcrumb["category"] = toStd(category);
    addBreadcrumb(std::move(breadcrumb), level, message, data);
}

void SentryController::AddBreadcrumbNavigation(const QString& from, const QString& to, const QString& message)
{
    Json breadcrumb = Json::object();
    breadcrumb["type"] = "navigation";
    breadcrumb["category"] = "navigation";
    breadcrumb["timestamp"] = GetCurrentTimestamp();
    now = currentDateTime().toUTC();
    // Unlike the other forms, a navigation crumb takes no level and always carries data with both
    // ends, even empty ones.
    breadcrumb["data"] = Json{{"from", toStd(from)}, {"to", toStd(to)}};
    if (!message.isEmpty())
        breadcrumb["message"] = toStd(message);
    breadcrumbs.push_back(std::move(breadcrumb));
    try {
        CleanupBreadcrumbs(breadcrumbs);
    } catch (...) {
    }
}

// With max_breadcrumbs 5 and persistant_breadcrumbs 2, a sixth crumb gives [0..5]: entry 2 is
// overwritten by the redaction marker M and entry 3 removed, leaving [0,1,M,4,5]; at the next add
// M is rewritten with a higher count and entry 4 goes, so the first two stay, M stays at index 2
// and the newest follow.
void SentryController::CleanupBreadcrumbs(Json& list)
{
    if (!Options || !list.is_array())
        return;
    const qint64 persistent = Options->persistant_breadcrumbs;
    const auto count = [&] { return qint64(list.size()); };
    if (count() <= Options->max_breadcrumbs)
        return;
    // With no kept crumbs only the oldest goes, one per add, which holds a full trail at
    // max_breadcrumbs.
    if (persistent < 1) {
        list.erase(list.begin());
        return;
    }
    // When the kept crumbs cover the whole list nothing is removed.
    if (persistent >= count())
        return;
    if (Options->max_breadcrumbs + 1 < persistent) {
        list.erase(list.begin());
        return;
    }
    // The counter is shared by every controller and counts marker writes, not dropped crumbs.
    ++redactedCount;
    Json& marker = list[std::size_t(persistent)];
    marker["category"] = "info";
    marker["type"] = "default";
    marker["message"] = "<redacted x " + std::to_string(redactedCount) + ">";
    marker["level"] = "info";
    marker.erase("data");
    while (count() > Options->max_breadcrumbs && persistent + 1 < count())
        list.erase(list.begin() + std::ptrdiff_t(persistent + 1));
}

Json* SentryController::LastBreadcrumb()
{
    return breadcrumbs.empty() ? nullptr : &breadcrumbs.back();
}

void SentryController::RemoveLastBreadcrumb()
{
    if (!breadcrumbs.empty())
        breadcrumbs.erase(breadcrumbs.end() - 1);
}

} // namespace SentryReporting
