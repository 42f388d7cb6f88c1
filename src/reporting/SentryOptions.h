#pragma once
// The crash-report client's options, the levels and session statuses it sends, and what it needs
// to know about the application it reports for.

#include <QDateTime>
#include <QString>
#include <optional>

namespace SentryReporting {

// The level of an error event, a breadcrumb or a trace; the member names are the texts sent.
enum class errorLevel : int { fatal = 0, error = 1, warning = 2, info = 3, debug = 4 };
// The status of a session update; the member names are the texts sent.
enum class sessionStatus : int { ok = 0, exited = 1, crashed = 2, abnormal = 3 };

// "fatal" … "debug" for the five levels; nothing for any other value.
std::optional<QString> levelText(errorLevel level);
QString statusText(sessionStatus status);

// Read afresh by every operation, so a change takes effect with the next one.
struct SentryOptions {
    QString app_name;                        // the release's name part; empty: the executable's name
    bool include_StackFrame_address = false; // frames also carry their code address
    qint64 max_breadcrumbs = 100;            // the most breadcrumbs the trail holds
    qint64 persistant_breadcrumbs = 10;      // the oldest breadcrumbs that are never dropped
    double sample_rate = 1.0;                // share of error events and session updates sent
    bool save_before_sending = false;        // every error event is stored before it is sent
    double traces_sample_rate = 0.1;         // share of traces sent as transactions
};

// The application the reports are about. The shell fills it from its own version data; the
// defaults describe the running executable.
struct SentryApplication {
    QString executableName;   // empty: the running executable's file name
    int major = 0;
    int minor = 0;
    int revision = 0;
    qint64 nonReleaseBuild = 0;
    QDateTime buildDateTime;  // invalid: the executable file's modification time
    QString cachesFolder;     // empty: the user's caches folder
};

} // namespace SentryReporting
