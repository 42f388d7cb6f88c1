// Event delivery: the store request's answer, the offline store and the re-send queue.

#include "reporting/SentryController.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/DeferredCall.h"
#include "reporting/SentrySocket.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkInformation>
#include <algorithm>

namespace SentryReporting {

namespace {
// The store is <caches>/<executable name>/sentry, so each executable keeps its own reports.
const QString kStoreFolder = QStringLiteral("sentry");

// The stored reports of a folder, oldest first; other items are not the store's.
QFileInfoList storedReports(const QString& folder)
{
    QFileInfoList reports;
    const QFileInfoList items = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        // Only 32-character names count as reports, and symbolic links are skipped. Anything else
        // in the folder is never read, pruned or sent.
        if (item.fileName().size() == 32 && !item.isSymLink())
            reports.append(item);
    }
    // Sorted oldest first by modification time. pruneStore therefore removes from the front, and
    // re-sends are queued in that order.
    std::sort(reports.begin(), reports.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    return reports;
}
} // namespace

QString SentryController::GetSentryFolder()
{
    // An empty cachesFolder in the application data falls back to the user's caches folder.
    const QString caches = mApplication.cachesFolder.isEmpty() ? AppPaths::caches() : mApplication.cachesFolder;
    const QString folder = QDir(caches).filePath(executableName() + QLatin1Char('/') + kStoreFolder);
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return folder;
    // An empty result means there is no store; every caller here returns or does nothing on it.
    return QString();
}

bool SentryController::isNetworkConnected()
{
    // Without a backend that can tell, the network counts as connected.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return true;
    // This is false only when a loaded backend reports Disconnected. Unknown or any other
    // reachability counts as connected.
    QNetworkInformation* information = QNetworkInformation::instance();
    return !information || information->reachability() != QNetworkInformation::Reachability::Disconnected;
}

void SentryController::pruneStore(const QString& folder, int keep)
{
    // Two passes. First, reports older than kMaxStoredReportAgeDays or larger than
    // kMaxStoredReportBytes are deleted. Then the oldest survivors are deleted until at most keep
    // remain.
    QFileInfoList reports = storedReports(folder);
    const QDateTime oldest = currentDateTime().addDays(-kMaxStoredReportAgeDays);
    QFileInfoList kept;
    for (const QFileInfo& report : std::as_const(reports)) {
        // Names that fail isEventId are neither deleted nor counted toward keep.
        if (!isEventId(report.fileName()))
            continue;
        if (report.lastModified() < oldest || report.size() > kMaxStoredReportBytes)
            QFile::remove(report.filePath());
        else
            kept.append(report);
    }
    // Example: 7 kept and keep 5. Indexes 0 and 1 are removed (0+5<7, 1+5<7), and the loop stops
    // at 2 because 2+5 is not below 7.
    for (qsizetype i = 0; i + keep < kept.size(); ++i)
        QFile::remove(kept.at(i).filePath());
}

void SentryController::removeStoredReport(const QString& eventId)
{
    // Only a name that passes isEventId is joined to the folder path.
    if (!isEventId(eventId))
        return;
    const QString folder = GetSentryFolder();
    if (!folder.isEmpty())
        QFile::remove(QDir(folder).filePath(eventId));
}

void SentryController::SaveOfflineException(const QString& eventId, const Json& event)
{
    std::string text = toCompactJson(event);
    // The stored copy carries tags.offline = true. When "tags" is missing or is not an object, the
    // unmarked text is stored instead.
    if (event.contains("tags")) {
        try {
            Json marked = event;
            Json& tags = marked.at("tags");
            if (!tags.is_object())
                throw InvalidJSONException(QStringLiteral("\"tags\" is not an object"), 0);
            tags["offline"] = true;
            text = toCompactJson(marked);
        } catch (const std::exception& e) {
            qWarning().noquote() << "❌ SentryReporting.SentryController.SaveOfflineException error1: " << e.what();
        }
    }
    if (!isEventId(eventId))
        return;
    const QString folder = GetSentryFolder();
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(eventId);
    // An existing report with the same id is kept as it is and never overwritten.
    if (QFileInfo::exists(path))
        return;
    try {
        // Pruning to kMaxStoredReports - 1 leaves room for the report about to be written. Any
        // exception from pruning or writing drops this report.
        pruneStore(folder, kMaxStoredReports - 1);
        createFileAtomically(path, QByteArray::fromStdString(text));
    } catch (...) {
        // A report that cannot be stored is lost quietly, as an unsent one would be.
    }
}

void SentryController::SendOfflineExceptions()
{
    const QString folder = GetSentryFolder();
    // Nothing happens when there is no store, the store is empty, or the network is down. Stored
    // files wait for a later call.
    if (folder.isEmpty() || storedReports(folder).isEmpty())
        return;
    if (!isNetworkConnected())
        return;
    // Here keep is the full kMaxStoredReports, because nothing new is being added.
    pruneStore(folder, kMaxStoredReports);
    for (const QFileInfo& report : storedReports(folder)) {
        const QString id = report.fileName();
        if (!isEventId(id))
            continue;
        try {
            const QByteArray body = readWholeFile(report.filePath());
            // A report already queued under the same id gets the fresh body instead of a second
            // entry, so repeated calls queue each id once.
            auto existing = std::find_if(queue.begin(), queue.end(), [&](const auto& entry) { return entry.first == id; });
            if (existing != queue.end())
                existing->second = body;
            else
                queue.append({id, body});
        } catch (...) {
            // Unreadable now; it stays for the next start.
        }
    }
    // Only the first entry is sent now. The others follow one by one as answers arrive and
    // reschedule the queue.
    ProcessQueue();
}

void SentryController::scheduleQueue()
{
    // The call runs after kQueueDelayMs. Exceptions from ProcessQueue are logged inside the
    // deferred call instead of escaping from it.
    mQueueCall->start(kQueueDelayMs, [this] {
        try {
            ProcessQueue();
        } catch (const std::exception& e) {
            qWarning().noquote() << "❌ SentryReporting.SentryController.ProcessQueue" << e.what();
        }
    });
}

void SentryController::ProcessQueue()
{
    // One queued request at a time: mQueueInFlight holds the id being sent until
    // SendToSentry_Process sees an answer carrying that id.
    if (queue.isEmpty() || !mQueueInFlight.isEmpty())
        return;
    // The entry is copied, so removing it from the queue afterwards leaves id and body intact.
    const auto [id, body] = queue.first();
    SendToSentry(id, body);
    // If SendToSentry throws, the entry stays first in the queue and no id is marked as in flight.
    queue.removeFirst();
    mQueueInFlight = id;
}

void SentryController::SendToSentry_Process(const QByteArray&, std::exception_ptr failure, const SentryResponse& response)
{
    SentrySocket* caller = response.caller();
    // An answer without a connection or an object tag is ignored completely. It neither
    // reschedules the queue nor changes the store.
    if (!caller || !caller->tag.is_object())
        return;
    const Json& tag = caller->tag;
    const QString eventId = tag.contains("sentry-event_id") ? toQt(tag["sentry-event_id"].get<std::string>()) : QString();
    // An answer for a different id, such as a direct send, leaves the queued request marked in
    // flight.
    if (!eventId.isEmpty() && eventId == mQueueInFlight)
        mQueueInFlight.clear();
    // The queue goes on after every answer, so one report the service refuses holds back no other.
    scheduleQueue();

    const qint64 status = response.HTTPStatus();
    // Example: status 204 with no failure counts as delivered, and the stored copy of the event is
    // deleted.
    if (!failure && isDelivered(status)) {
        removeStoredReport(eventId);
        return;
    }
    // Refused for good: sending it again would be refused again.
    if (!failure && status >= 400 && status < 500 && status != 429) {
        qWarning().noquote() << "❌ SentryReporting.SentryController.SendToSentry_Process The service refused the report"
                             << eventId << "with status" << status;
        removeStoredReport(eventId);
        return;
    }
    // With save_before_sending set, nothing is written here; any stored file for this event stays
    // in place.
    if (Options && Options->save_before_sending)
        return;
    const std::string body = tag.contains("sentry-data") ? tag["sentry-data"].get<std::string>() : std::string();
    if (body.empty())
        return;
    try {
        // The body sent is parsed again so SaveOfflineException can add the offline mark.
        // Unparsable or non-object bodies are logged and not stored.
        const Json event = parseJson(body);
        if (!event.is_object())
            throw InvalidJSONException(QStringLiteral("Not an object"), 0);
        SaveOfflineException(eventId, event);
    } catch (...) {
        qWarning().noquote() << "❌ SentryReporting.SentryController.SendToSentry_Process Problem parsing/generating JSON";
    }
}

} // namespace SentryReporting
