#pragma once
// Small rules shared by the client's documents (events, breadcrumbs, sessions, spans, traces).

#include "platform/Json.h"

#include <QDateTime>
#include <QString>
#include <string>

namespace SentryReporting {

// True when the value can be written as JSON text (every string valid UTF-8).
bool writesAsJson(const Json& value);
// "2025-03-14T09:26:53Z": the moment in UTC, whole seconds.
std::string isoUTC(const QDateTime& moment);
// The tag limits: keys of at most 32 characters; values with a text form of at most 200
// characters, or null.
bool tagAccepted(const QString& key, const Json& value);
// Seconds since 1970 UTC with the fraction, from the clock seam.
double currentTimestamp();
// The length of a span or trace: 0 without a start, end - start once ended, else up to now.
double elapsedSeconds(double start, double end, double now);

} // namespace SentryReporting
