#pragma once
// The values dictionary that an action editor window hands to its save callback: text keys in the
// order the editor put them, each with a value of its own type. The editors fill these keys:
//   "name"                text                          every editor
//   "content"             text                          script editor
//   "password"            text                          zip editor
//   "type"                qint64 (0 absolute, 1 library root)  copy-files and zip editors
//   "destination"         BookmarkedFolderItemPtr (null for none)  copy-files and zip editors
//   "destinationFilename" text                          zip editor
//   "sources"             QList<BookmarkedFolderItemPtr>  copy-files and zip editors
// The typed readers give the receivers' fallbacks for a missing key and refuse a value of another
// type with a RuntimeException, so a receiver reads everything before it changes anything.

#include "core/BookmarkedFolderItem.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

Q_DECLARE_METATYPE(BookmarkedFolderItemPtr)
Q_DECLARE_METATYPE(QList<BookmarkedFolderItemPtr>)

class ActionValues {
public:
    // Sets key to value: a new key goes last, a known key keeps its place.
    void insert(const QString& key, const QVariant& value);
    bool contains(const QString& key) const;
    // The value under key; an invalid variant when the key is missing.
    QVariant value(const QString& key) const;
    // The keys in the order they were first inserted.
    QStringList keys() const;
    qsizetype size() const { return mEntries.size(); }

    // The text under key, fallback when missing. Throws RuntimeException for a value that is not
    // a text.
    QString text(const QString& key, const QString& fallback = {}) const;
    // The whole number under key, fallback when missing. Throws RuntimeException for a value that
    // is not a whole number.
    qint64 integer(const QString& key, qint64 fallback = 0) const;
    // The file item under key, null when missing or none. Throws RuntimeException for a value that
    // is not a bookmarked file item.
    BookmarkedFolderItemPtr item(const QString& key) const;
    // The list of file items under key, empty when missing. Throws RuntimeException for a value
    // that is not a list of bookmarked file items.
    QList<BookmarkedFolderItemPtr> items(const QString& key) const;

    // Values for the dictionary's own types.
    static QVariant fromItem(const BookmarkedFolderItemPtr& item) { return QVariant::fromValue(item); }
    static QVariant fromItems(const QList<BookmarkedFolderItemPtr>& items) { return QVariant::fromValue(items); }

private:
    QList<std::pair<QString, QVariant>> mEntries;
};
