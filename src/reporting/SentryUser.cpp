/*
 * A new user gets the address placeholder and the current locale.
 */
#include "reporting/SentryUser.h"

namespace SentryReporting {

SentryUser::SentryUser() : ip(QStringLiteral("{{auto}}")), locale(QLocale()) {}

SentryUser::~SentryUser() = default;

} // namespace SentryReporting
