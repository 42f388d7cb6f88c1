/*
 * Reads and rewrites the recent list held in the settings under one key. Every public call starts
 * from storedEntries, which parses the stored JSON and sets mDamaged, and GetRecents turns the
 * stored strings into existing file items through resolve. UpdateRecents and RemoveRecent build a
 * fresh array from those resolved items and hand its text to store, which writes it, clears
 * mDamaged and emits changed. A process-wide pointer, set with setShared and cleared when that
 * list is destroyed, gives the shell its list.
 */
#include "app/RecentList.h"

#include "core/SettingsProvider.h"
#include "platform/Errors.h"
#include "platform/Json.h"

#include <QDebug>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcRecents, "quillstack.recents")

RecentList* gShared = nullptr;

// The file item a stored entry stands for when it still exists, else none.
BookmarkedFolderItemPtr resolve(const QString& saveInfo)
{
    // An empty entry is skipped before it reaches the bookmark parser.
    if (saveInfo.isEmpty())
        return nullptr;
    try {
        BookmarkedFolderItemPtr item = BookmarkedFolderItem::FromSaveInfo(saveInfo);
        if (item && !item->IsNull() && item->Exists())
            return item;
    } catch (const RuntimeException&) {
        // An entry that cannot be resolved is skipped like a vanished file.
    }
    return nullptr;
}

bool sameFile(const BookmarkedFolderItem& a, const BookmarkedFolderItem& b)
{
    // Compared as plain strings, so two paths that differ only in letter case count as two files.
    return a.CanonicalPath() == b.CanonicalPath();
}
} // namespace

RecentList::RecentList(SettingsProvider& settings, QObject* parent) : QObject(parent), mSettings(settings) {}

RecentList::~RecentList()
{
    // Only the shared list clears the pointer, so destroying any other instance leaves the shared
    // one in place.
    if (gShared == this)
        gShared = nullptr;
}

RecentList* RecentList::shared()
{
    return gShared;
}

void RecentList::setShared(RecentList* list)
{
    gShared = list;
}

QStringList RecentList::storedEntries() const
{
    // Reset at the start of each read, so the flag describes the value read last.
    mDamaged = false;
    const QString text = mSettings.Lookup(kSettingsKey, kClearedText).trimmed();
    if (text.isEmpty())
        return {};
    Json value;
    try {
        value = parseJson(toStd(text));
    } catch (const InvalidJSONException& error) {
        // The menus and the start window must keep working; Clear writes a fresh list.
        mDamaged = true;
        qCWarning(lcRecents).noquote() << "The stored recent list cannot be read and counts as empty:"
                                       << error.Message();
        return {};
    }
    // An object is let through because RemoveRecent stores "{}" for an emptied list, which yields
    // no entries; elements that are not strings are dropped below.
    if (!value.is_array() && !value.is_object()) {
        mDamaged = true;
        qCWarning(lcRecents).noquote() << "The stored recent list is not a list and counts as empty:" << text.left(80);
        return {};
    }
    QStringList entries;
    for (const Json& element : value) {
        if (element.is_string())
            entries.append(toQt(element.get<std::string>()));
    }
    return entries;
}

QList<BookmarkedFolderItemPtr> RecentList::GetRecents() const
{
    QList<BookmarkedFolderItemPtr> items;
    for (const QString& entry : storedEntries()) {
        if (BookmarkedFolderItemPtr item = resolve(entry))
            items.append(item);
    }
    return items;
}

bool RecentList::hasEntriesOrDamage() const
{
    // Read first: GetRecents refreshes mDamaged, which the next line then reports.
    const bool hasEntries = !GetRecents().isEmpty();
    return hasEntries || mDamaged;
}

void RecentList::UpdateRecents(const BookmarkedFolderItemPtr& file)
{
    if (!file || file->IsNull())
        return;
    Json list = Json::array();
    list.push_back(toStd(file->SaveInfo()));
    // Example: stored A, B, C with C gone and file B gives B, A; the later B is dropped as the
    // same file and C because it no longer resolves.
    for (const BookmarkedFolderItemPtr& item : GetRecents()) {
        if (!sameFile(*item, *file))
            list.push_back(toStd(item->SaveInfo()));
    }
    store(toQt(toCompactJson(list)));
}

void RecentList::RemoveRecent(const BookmarkedFolderItemPtr& file)
{
    Json list = Json::array();
    for (const BookmarkedFolderItemPtr& item : GetRecents()) {
        // With no file every resolving item is kept, so the call only prunes vanished entries.
        if (!file || file->IsNull() || !sameFile(*item, *file))
            list.push_back(toStd(item->SaveInfo()));
    }
    store(list.empty() ? kNoEntryLeftText : toQt(toCompactJson(list)));
}

void RecentList::ClearRecents()
{
    store(kClearedText);
}

void RecentList::store(const QString& text)
{
    mSettings.SetValue(kSettingsKey, text);
    mDamaged = false;
    emit changed();
}
