/*
 * Holds the base build action, which serialises its name and type but cannot run. It also holds
 * JSON member readers, which use a fallback for missing members and coerce other types leniently,
 * and path-list helpers, which write items as save strings and read them back.
 */
#include "core/BuildAction.h"

#include "platform/Errors.h"

#include <QLocale>
#include <cstdint>
#include <limits>

BuildAction::BuildAction(const Json& object) : Name(JsonMember::text(object, "name")) {}

BuildAction::BuildAction(const QString& name) : Name(name) {}

BuildAction::~BuildAction() = default;

bool BuildAction::Execute()
{
    // The base cannot run; calling it throws RuntimeException instead of returning false.
    throw RuntimeException(QStringLiteral("Must override superclass function."), 0);
}

QString BuildAction::GetType() const
{
    return QStringLiteral("Unknown");
}

Json BuildAction::toJSON() const
{
    Json object = Json::object();
    object["name"] = toStd(Name);
    object["type"] = toStd(GetType());
    return object;
}

QString BuildAction::expandPlaceholders(const QString& text, const QDateTime& now)
{
    const QString date = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    // Only the time follows the user's locale; the date and date-time use fixed numeric patterns.
    // The closing braces keep {CURRENTDATE} and {CURRENTTIME} from matching inside
    // {CURRENTDATETIME}, so the replacement order does not matter.
    const QString time = QLocale().toString(now.time(), QLocale::ShortFormat);
    const QString dateTime = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString result = text;
    result.replace(QStringLiteral("{CURRENTDATE}"), date);
    result.replace(QStringLiteral("{CURRENTTIME}"), time);
    result.replace(QStringLiteral("{CURRENTDATETIME}"), dateTime);
    return result;
}

namespace JsonMember {

QString textOf(const Json& value)
{
    if (value.is_string())
        return toQt(value.get<std::string>());
    if (value.is_null())
        return {};
    // Any other value (number, Boolean, array, object) comes back as its JSON text.
    return toQt(toCompactJson(value));
}

QString text(const Json& object, const char* key, const QString& fallback)
{
    if (!object.is_object())
        return fallback;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return fallback;
    return textOf(*found);
}

bool booleanOf(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string())
        return toQt(value.get<std::string>()).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return false;
}

bool boolean(const Json& object, const char* key, bool fallback)
{
    if (!object.is_object())
        return fallback;
    const auto found = object.find(key);
    // Unlike text, a null member is not replaced by the fallback; booleanOf reads it as false.
    return found == object.end() ? fallback : booleanOf(*found);
}

qint64 integerOf(const Json& value)
{
    // 2^63 as a double: the first value above every 64-bit integer. Converting a number outside
    // the range is undefined, so such a number is refused like a value of the wrong type.
    constexpr double kLimit = 9223372036854775808.0;
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(number);
    } else if (value.is_number_integer()) {
        return value.get<qint64>();
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        // NaN fails both tests and is reported out of range. Inside the range the fraction is
        // truncated toward zero, so -2.9 gives -2.
        if (number >= -kLimit && number < kLimit)
            return qint64(number);
    } else if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    } else {
        throw InvalidJSONException(
            QStringLiteral("Expected a number, found %1.").arg(QString::fromUtf8(value.type_name())), 0);
    }
    throw InvalidJSONException(QStringLiteral("The number %1 is out of range.").arg(toQt(value.dump())), 0);
}

qint64 integer(const Json& object, const char* key, qint64 fallback)
{
    if (!object.is_object())
        return fallback;
    const auto found = object.find(key);
    // A null member reaches integerOf and throws, where text and boolean would not.
    return found == object.end() ? fallback : integerOf(*found);
}

bool isEmptyList(const Json& value)
{
    // An empty object counts, so the {} that pathList writes for no items reads as empty.
    return (value.is_object() || value.is_array()) && value.empty();
}

BookmarkedFolderItemPtr pathItem(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    // An absolute path becomes a shell-path item directly, and only other text is tried as a
    // bookmark. Such text cannot start with a slash, so FromSaveInfo returns none when it does not
    // resolve.
    if (text.startsWith(QLatin1Char('/')))
        return std::make_shared<BookmarkedFolderItem>(text, FolderItem::PathMode::Shell, true);
    return BookmarkedFolderItem::FromSaveInfo(text);
}

Json pathList(const QList<BookmarkedFolderItemPtr>& items)
{
    // Starts as an empty object and becomes an array at the first item, so no items serialise as
    // {} and one or more as an array. A null item is written as an empty string.
    Json list = Json::object();
    for (const BookmarkedFolderItemPtr& item : items) {
        if (list.is_object())
            list = Json::array();
        list.push_back(toStd(BookmarkedFolderItem::CreateSaveInfo(item.get())));
    }
    return list;
}

} // namespace JsonMember
