// The error event document and the operating-system context.

#include "reporting/SentryController.h"

#include "reporting/SentryDocuments.h"

#include "platform/SystemInfo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>
#include <QWidget>

namespace SentryReporting {

namespace {
const QString kGenericMechanism = QStringLiteral("generic");


bool startsWithIgnoringCase(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// The objects alive in the program: the application object's tree and every window's tree.
qint64 liveObjectCount()
{
    qint64 count = 0;
    // Each object reached through children() is counted once per visit, and the recursion goes as
    // deep as the object tree.
    std::function<void(const QObject*)> visit = [&](const QObject* object) {
        ++count;
        for (const QObject* child : object->children())
            visit(child);
    };
    if (QCoreApplication* application = QCoreApplication::instance())
        visit(application);
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Top-level widgets that have a parent are counted only if their parent's tree is reached,
        // so they are not visited twice.
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->parent())
                visit(window);
        }
    }
    return count;
}
} // namespace

Json SentryController::GenerateOSInfo()
{
    // One dictionary for the whole process: the system does not change while it runs.
    static Json cache;
    // The cache is a function-level static shared by every controller, filled on the first call
    // and returned unchanged afterwards.
    if (cache.is_object() && !cache.empty())
        return cache;
    const OperatingSystem system = operatingSystem();
    cache = Json::object();
    cache["name"] = toStd(system.name);
    cache["version"] = toStd(system.version);
    return cache;
}

Json SentryController::GenerateJSON(const RuntimeException& exception, const QString& function, const QString& message,
                                    errorLevel level, const Json& /*value*/)
{
    // A valid now is required; without it, no event is built and NilObjectException is thrown.
    if (!now.isValid())
        throw NilObjectException(QStringLiteral("The submission has no time."), 0);
    const bool withAddress = !Options || Options->include_StackFrame_address;

    // Outermost frame first, the frame that made the error last, then the closing frame.
    const QList<StackFrame> stack = exception.StackFrames();
    Json frames = Json::array();
    Json culprit;
    // The stack is walked from its last entry to its first. culprit ends up as the last visited
    // frame whose name does not start with Raise or Runtime. Example: stack [RaiseError, Compute,
    // Main] gives frames Main, Compute, RaiseError, and culprit Compute.
    for (qsizetype index = stack.size() - 1; index >= 0; --index) {
        const StackFrame& frame = stack.at(index);
        Json object = Json::object();
        object["function"] = toStd(frame.name);
        if (withAddress) {
            object["filename"] = std::to_string(frame.address);
            object["module"] = "-";
        }
        frames.push_back(object);
        if (!startsWithIgnoringCase(frame.name, "Raise") && !startsWithIgnoringCase(frame.name, "Runtime"))
            culprit = object;
    }
    // The closing frame names the given function, or else the culprit's function. It is added only
    // when one of them exists, and its module "-" is set even without addresses.
    if (!function.isEmpty() || !culprit.is_null()) {
        Json closing = Json::object();
        closing["function"] = function.isEmpty() ? culprit["function"] : Json(toStd(function));
        if (withAddress)
            closing["filename"] = "0";
        closing["module"] = "-";
        frames.push_back(closing);
    }

    Json event = Json::object();
    event["event_id"] = toStd(GenerateUUID());
    event["timestamp"] = double(now.toMSecsSinceEpoch()) / 1000.0;
    event["platform"] = "other";
    // A level outside the five known ones leaves the event without a "level" key.
    if (const std::optional<QString> text = levelText(level))
        event["level"] = toStd(*text);
#ifdef NDEBUG
    event["environment"] = "release";
#else
    event["environment"] = "debug";
#endif
    if (!message.isEmpty())
        event["message"] = toStd(message);
    event["release"] = toStd(releaseName());

    Json thrown = Json::object();
    thrown["type"] = exception.TypeName();
    QString valueText = exception.Message();
    if (!valueText.isEmpty())
        valueText += QStringLiteral(" - ");
    // Example: message "Disk full" with error number 5 gives "Disk full - ErrorNumber: 5". An
    // empty message gives just "ErrorNumber: 5".
    valueText += QStringLiteral("ErrorNumber: %1").arg(exception.ErrorNumber());
    thrown["value"] = toStd(valueText);
    thrown["stacktrace"] = Json{{"frames", frames}};
    // The exception is marked unhandled when no function is given or the function is one of the
    // two unhandled-exception handlers, compared ignoring case.
    if (function.isEmpty() || function.compare(QLatin1String("App.UnhandledException"), Qt::CaseInsensitive) == 0 ||
        function.compare(QLatin1String("Session.UnhandledException"), Qt::CaseInsensitive) == 0) {
        Json mechanism = Json::object();
        mechanism["type"] = toStd(kGenericMechanism);
        mechanism["handled"] = false;
        thrown["mechanism"] = mechanism;
    }
    event["exception"] = Json::array({thrown});
    if (!lastRequest.is_null())
        event["request"] = lastRequest;
    event["tags"] = GenerateTags(function);

    // A value that cannot be written is named as such; the event never fails for its extra data.
    Json extra = Json::object();
    try {
        if (tempExtra.is_object()) {
            for (const auto& [key, entry] : tempExtra.items())
                extra[key] = writesAsJson(Json{{key, entry}}) ? entry : Json("ERROR PARSING VALUE");
        }
        // A final check of the whole dictionary, or any exception along the way, leaves extra
        // empty, and then no "extra" key is sent.
        if (!writesAsJson(extra))
            extra = Json::object();
    } catch (...) {
        extra = Json::object();
    }
    if (!extra.empty())
        event["extra"] = extra;

    Json contexts = Json::object();
    contexts["os"] = GenerateOSInfo();
    Json app = Json::object();
    app["app_start_time"] = isoUTC(startTime);
    app["build_type"] = "release";
    app["app_name"] = toStd(executableName());
    app["app_version"] = toStd(getAppVersion(false));
    QDateTime built = mApplication.buildDateTime;
    if (!built.isValid())
        built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    app["build_date"] = isoUTC(built);
    app["app_memory"] = static_cast<std::uint64_t>(residentMemoryBytes());
    app["object_count"] = static_cast<std::int64_t>(liveObjectCount());
    app["app_arch"] = toStd(operatingSystem().machine);
    contexts["app"] = app;
    contexts["runtime"] = Json{{"name", "Qt"}, {"version", qVersion()}};
    event["contexts"] = contexts;

    if (user)
        event["user"] = GenerateUserData();

    const QLocale locale;
    Json culture = Json::object();
    culture["locale"] = toStd(locale.name());
    // The abbreviation is taken for the current moment, so it follows daylight-saving changes.
    culture["timezone"] = toStd(QTimeZone::systemTimeZone().abbreviation(currentDateTime()));
    culture["locale.CurrencySymbol"] = toStd(locale.currencySymbol());
    culture["locale.DecimalSeparator"] = toStd(locale.decimalPoint());
    culture["locale.GroupingSeparator"] = toStd(locale.groupSeparator());
    event["contexts"]["culture"] = culture;

    if (breadcrumbs.is_array() && !breadcrumbs.empty())
        event["breadcrumbs"] = breadcrumbs;
    return event;
}

} // namespace SentryReporting
