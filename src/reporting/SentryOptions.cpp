/*
 * Maps the level and session-status enums to the texts sent with reports. Values outside the enum
 * members get no level text, or "ok" as a status.
 */
#include "reporting/SentryOptions.h"

namespace SentryReporting {

std::optional<QString> levelText(errorLevel level)
{
    switch (level) {
    case errorLevel::fatal: return QStringLiteral("fatal");
    case errorLevel::error: return QStringLiteral("error");
    case errorLevel::warning: return QStringLiteral("warning");
    case errorLevel::info: return QStringLiteral("info");
    case errorLevel::debug: return QStringLiteral("debug");
    }
    // Reached only for a value outside the five members, such as a cast integer. Callers then omit
    // the level.
    return std::nullopt;
}

QString statusText(sessionStatus status)
{
    switch (status) {
    case sessionStatus::ok: return QStringLiteral("ok");
    case sessionStatus::exited: return QStringLiteral("exited");
    case sessionStatus::crashed: return QStringLiteral("crashed");
    case sessionStatus::abnormal: return QStringLiteral("abnormal");
    }
    // A status value outside the four members is sent as "ok".
    return QStringLiteral("ok");
}

} // namespace SentryReporting
