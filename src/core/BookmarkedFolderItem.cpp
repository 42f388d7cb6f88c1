/*
 * Converts between file items and one-line save strings. SaveInfo writes a Base64 bookmark or
 * falls back to the native path. FromSaveInfo first tries to resolve the text as a bookmark,
 * keeping the resolved access on the new item, and only then reads it as an absolute path. Copies
 * share only the FolderItem part, so access stays with the item that resolved it.
 */
#include "core/BookmarkedFolderItem.h"

#include "platform/Bookmarks.h"
#include "platform/Errors.h"

BookmarkedFolderItem::BookmarkedFolderItem(const FolderItem& item) : FolderItem(item) {}

BookmarkedFolderItem::BookmarkedFolderItem(const BookmarkedFolderItem& other) : FolderItem(other) {}

BookmarkedFolderItem& BookmarkedFolderItem::operator=(const BookmarkedFolderItem& other)
{
    if (this != &other) {
        FolderItem::operator=(other);
        // Assigning drops any access this item held, since the source's access is not taken over.
        mBookmark.reset();
    }
    return *this;
}

BookmarkedFolderItem::~BookmarkedFolderItem() = default;

QString BookmarkedFolderItem::SaveInfo(int /*mode*/) const
{
    const QString url = URLPath();
    if (url.isEmpty())
        return {};
    const std::optional<QByteArray> data = Bookmarks::create(url);
    // When no bookmark can be made, the native path is saved instead, and FromSaveInfo reads it
    // back through its path branch.
    if (!data)
        return NativePath();
    return Encode(&*data);
}

QString BookmarkedFolderItem::CreateSaveInfo(const FolderItem* item, bool /*flag*/)
{
    if (!item)
        return {};
    if (const auto* bookmarked = dynamic_cast<const BookmarkedFolderItem*>(item))
        return bookmarked->SaveInfo();
    // A plain item is copied into this class only to reuse SaveInfo; the copy holds no access.
    return BookmarkedFolderItem(*item).SaveInfo();
}

std::shared_ptr<BookmarkedFolderItem> BookmarkedFolderItem::FromFolderItem(const FolderItem* item)
{
    if (!item)
        return nullptr;
    return std::make_shared<BookmarkedFolderItem>(item->ShellPath(), PathMode::Shell, true);
}

std::shared_ptr<BookmarkedFolderItem> BookmarkedFolderItem::FromSaveInfo(const QString& text)
{
    const std::optional<QByteArray> bytes = Decode(text);
    // Decode refuses only empty text, so this throw is the empty-string case.
    if (!bytes)
        throw NilObjectException(QStringLiteral("A bookmark string is required."), 0);

    if (std::shared_ptr<Bookmarks::Access> access = Bookmarks::resolve(*bytes)) {
        auto item = std::make_shared<BookmarkedFolderItem>(access->urlText(), PathMode::URL, true);
        item->mBookmark = std::move(access);
        return item;
    }

    // Not a bookmark here: the text is a native path. Only an absolute path names a file; anything
    // else (a bookmark written on another platform, garbage) names nothing.
    if (!text.startsWith(QLatin1Char('/')))
        return nullptr;
    // The path is first made as a plain FolderItem so that a path giving a null item returns none.
    const FolderItem plain(text, PathMode::Native, true);
    if (plain.IsNull())
        return nullptr;
    return std::make_shared<BookmarkedFolderItem>(plain);
}

QString BookmarkedFolderItem::Encode(const QByteArray* buffer)
{
    if (!buffer)
        throw NilObjectException(QStringLiteral("No bookmark data to encode."), 0);
    return QString::fromLatin1(buffer->toBase64());
}

std::optional<QByteArray> BookmarkedFolderItem::Decode(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The default decoding mode skips characters outside the alphabet and accepts any length.
    return QByteArray::fromBase64(text.toUtf8());
}
