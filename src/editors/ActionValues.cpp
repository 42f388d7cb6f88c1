/*
 * Stores the dictionary as a list of key and value pairs searched front to back, so every lookup
 * is linear but keys keep their first insertion order. Each typed reader first asks contains,
 * giving its fallback for an absent key, then compares the stored variant's exact meta type and
 * calls wrongType on a mismatch instead of converting the value.
 */
#include "editors/ActionValues.h"

#include "platform/Errors.h"

namespace {
// Never returns, so a typed reader that calls it needs no value after the call.
[[noreturn]] void wrongType(const QString& key, const char* expected)
{
    throw RuntimeException(QStringLiteral("The value of \"%1\" is not %2.").arg(key, QLatin1String(expected)));
}
} // namespace

void ActionValues::insert(const QString& key, const QVariant& value)
{
    for (auto& entry : mEntries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    mEntries.append({key, value});
}

bool ActionValues::contains(const QString& key) const
{
    for (const auto& entry : mEntries)
        if (entry.first == key)
            return true;
    return false;
}

QVariant ActionValues::value(const QString& key) const
{
    for (const auto& entry : mEntries)
        if (entry.first == key)
            return entry.second;
    return {};
}

QStringList ActionValues::keys() const
{
    QStringList keys;
    for (const auto& entry : mEntries)
        keys.append(entry.first);
    return keys;
}

QString ActionValues::text(const QString& key, const QString& fallback) const
{
    if (!contains(key))
        return fallback;
    const QVariant v = value(key);
    // An exact type match is required: a number or a byte array stored under the key throws rather
    // than being turned into text.
    if (v.metaType() != QMetaType::fromType<QString>())
        wrongType(key, "a text");
    return v.toString();
}

qint64 ActionValues::integer(const QString& key, qint64 fallback) const
{
    if (!contains(key))
        return fallback;
    const QVariant v = value(key);
    // Only these four types pass; a ULongLong, a double or a numeric text throws, so no unsigned
    // value above the qint64 range is read wrapped.
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
        return v.toLongLong();
    default:
        wrongType(key, "a whole number");
    }
}

BookmarkedFolderItemPtr ActionValues::item(const QString& key) const
{
    // A missing key and a stored null item both give null; contains tells them apart.
    if (!contains(key))
        return nullptr;
    const QVariant v = value(key);
    if (v.metaType() != QMetaType::fromType<BookmarkedFolderItemPtr>())
        wrongType(key, "a file item");
    return v.value<BookmarkedFolderItemPtr>();
}

QList<BookmarkedFolderItemPtr> ActionValues::items(const QString& key) const
{
    if (!contains(key))
        return {};
    const QVariant v = value(key);
    if (v.metaType() != QMetaType::fromType<QList<BookmarkedFolderItemPtr>>())
        wrongType(key, "a list of file items");
    return v.value<QList<BookmarkedFolderItemPtr>>();
}
