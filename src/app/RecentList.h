#pragma once
// The recent list: the project files the user opened or saved, newest first, kept in the settings
// under "recents" as the compact JSON text of an array of bookmark strings. There is no copy in
// memory: every operation reads the settings anew. Two entries are one file when their canonical
// paths are equal (letter case significant).

#include "core/BookmarkedFolderItem.h"

#include <QList>
#include <QObject>
#include <QString>

class SettingsProvider;

class RecentList : public QObject {
    Q_OBJECT
public:
    // The settings key and the texts written for an emptied list.
    static inline const QString kSettingsKey = QStringLiteral("recents");
    static inline const QString kClearedText = QStringLiteral("[]");
    static inline const QString kNoEntryLeftText = QStringLiteral("{}");

    explicit RecentList(SettingsProvider& settings, QObject* parent = nullptr);
    ~RecentList() override;

    // The recorded files that still resolve and exist, newest first; duplicates are returned as
    // stored. A stored value that is not a list reads as an empty list and is logged. Failures of
    // the settings store reach the caller.
    QList<BookmarkedFolderItemPtr> GetRecents() const;
    // Puts file first and drops the other entries for that file and the entries that no longer
    // resolve; the file itself is stored without an existence check. None does nothing.
    void UpdateRecents(const BookmarkedFolderItemPtr& file);
    // Drops every entry for file and every entry that no longer resolves; stores "{}" when nothing
    // is left. None only drops the entries that no longer resolve.
    void RemoveRecent(const BookmarkedFolderItemPtr& file);
    // Stores "[]" without reading first, which also repairs a damaged value.
    void ClearRecents();

    // True when the stored value could not be read as a list at the last read; the list then
    // reads as empty until ClearRecents or UpdateRecents writes a new one.
    bool isDamaged() const { return mDamaged; }
    // True when the Recent menu has something to offer: an entry, or a damaged value to clear.
    bool hasEntriesOrDamage() const;

    // The list the shell uses, or null in a process without settings (a forwarding instance).
    static RecentList* shared();
    // Makes list the shared one (null for none); the list does not take ownership.
    static void setShared(RecentList* list);

signals:
    // The stored list was written; windows and menus that show it reload.
    void changed();

private:
    // The stored bookmark strings; empty (and mDamaged set) for a value that is not a list.
    QStringList storedEntries() const;
    void store(const QString& text);

    SettingsProvider& mSettings;
    mutable bool mDamaged = false;
};
