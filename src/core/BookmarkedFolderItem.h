#pragma once
// A file reference that survives restarts: it saves itself as one line of text (a security-scoped
// bookmark in Base64 where the platform has them, else the native path) and is made again from it.

#include "platform/FolderItem.h"

#include <QByteArray>
#include <memory>
#include <optional>

namespace Bookmarks {
class Access;
}

class BookmarkedFolderItem : public FolderItem {
public:
    using FolderItem::FolderItem;
    BookmarkedFolderItem() = default;
    // Copies a file item; a copy never takes over the original's security-scoped access.
    explicit BookmarkedFolderItem(const FolderItem& item);
    BookmarkedFolderItem(const BookmarkedFolderItem& other);
    BookmarkedFolderItem& operator=(const BookmarkedFolderItem& other);
    ~BookmarkedFolderItem() override;

    // The bookmark string of this item: Base64 bookmark data, else the native path; empty only
    // when the item has no URL. The mode has no effect.
    QString SaveInfo(int mode = 2) const;
    // True when this item holds security-scoped access (it came from a resolved bookmark).
    bool HasSecurityScopedAccess() const { return mBookmark != nullptr; }

    // The bookmark string of any file item: empty for none. The flag has no effect.
    static QString CreateSaveInfo(const FolderItem* item, bool flag = false);
    // A new item for the same path, without bookmark or access; none for none.
    static std::shared_ptr<BookmarkedFolderItem> FromFolderItem(const FolderItem* item);
    // The item a bookmark string stands for: the resolved bookmark, else the text read as an absolute
    // native path, else none. Throws NilObjectException for the empty text.
    static std::shared_ptr<BookmarkedFolderItem> FromSaveInfo(const QString& text);

private:
    // Base64 on one line. Throws NilObjectException for no buffer.
    static QString Encode(const QByteArray* buffer);
    // Decodes Base64, skipping characters outside the alphabet; none for the empty text.
    static std::optional<QByteArray> Decode(const QString& text);

    std::shared_ptr<Bookmarks::Access> mBookmark;
};

using BookmarkedFolderItemPtr = std::shared_ptr<BookmarkedFolderItem>;
