#pragma once
// The user attached to reports. The host sets the fields it knows; the client never makes one.

#include <QLocale>
#include <QString>
#include <memory>
#include <optional>

namespace SentryReporting {

class SentryUser {
public:
    // ip "{{auto}}" (the service fills in the sender's address) and the current locale.
    SentryUser();
    virtual ~SentryUser();

    QString email;
    QString ip;
    QString language;
    std::optional<QLocale> locale;
    QString subscription;
    QString user_id;
};

using SentryUserPtr = std::shared_ptr<SentryUser>;

} // namespace SentryReporting
