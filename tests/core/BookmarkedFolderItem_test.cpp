/*
 * Checks how BookmarkedFolderItem turns into saved text and back. Without bookmark data the saved
 * text is the plain native path. FromSaveInfo gives items only for absolute paths and null for
 * other texts. An empty text throws, while null items give empty results.
 */
#include "TestSupport.h"
#include "core/BookmarkedFolderItem.h"
#include "platform/Errors.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(BookmarkedFolderItem, RoundTripThroughTheSavedText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("My Lib.zazo_library"));
    writeTextFile(path, "zip");
    const BookmarkedFolderItem item(path, FolderItem::PathMode::Native);
    // SaveInfo gives the same text for the default argument and for 0 and 2, so the argument
    // changes nothing without bookmarks.
    const QString saved = item.SaveInfo();
    EXPECT_EQ(saved, path) << "without bookmarks the saved text is the native path";
    EXPECT_EQ(item.SaveInfo(0), saved);
    EXPECT_EQ(item.SaveInfo(2), saved);
    const BookmarkedFolderItemPtr back = BookmarkedFolderItem::FromSaveInfo(saved);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->NativePath(), path);
    EXPECT_TRUE(back->Exists());
    EXPECT_FALSE(back->HasSecurityScopedAccess());
}

TEST(BookmarkedFolderItem, MissingFileStillSavesAndReadsItsPath)
{
    // The file need not exist: its path still round-trips, and only Exists reports the absence.
    const QString path = QStringLiteral("/nonexistent/folder/with spaces/and.dots.zazo_project");
    const BookmarkedFolderItem item(path, FolderItem::PathMode::Native);
    EXPECT_EQ(item.SaveInfo(), path);
    const auto back = BookmarkedFolderItem::FromSaveInfo(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->NativePath(), path);
    EXPECT_FALSE(back->Exists());
}

TEST(BookmarkedFolderItem, TextsThatNameNoFile)
{
    struct Case {
        const char* text;
        bool gives;
    };
    // Base64 bookmark data written on another platform, garbage, and relative texts name nothing here;
    // odd characters and lengths never make the decoder fail.
    const Case cases[] = {
        {"Ym9va21hcmsgZGF0YSB3aXRoIG5vIG1lYW5pbmcgaGVyZQ==", false},
        {"%%%garbage***", false},
        {"relative/path.txt", false},
        {"abc", false},
        {"/a/b c/ä ö/ü.txt", true},
        {"/", true},
    };
    for (const Case& c : cases) {
        const auto item = BookmarkedFolderItem::FromSaveInfo(QString::fromUtf8(c.text));
        // A text naming no file gives null. Only absolute paths give an item, which keeps the text
        // unchanged as its native path, including spaces and non-ASCII letters.
        EXPECT_EQ(bool(item), c.gives) << c.text;
        if (item) {
            EXPECT_EQ(item->NativePath(), QString::fromUtf8(c.text));
        }
    }
}

TEST(BookmarkedFolderItem, EmptyTextAndNoneItem)
{
    // An empty text is an error, while a null item gives an empty string or a null pointer.
    EXPECT_THROW(BookmarkedFolderItem::FromSaveInfo(QString()), NilObjectException);
    EXPECT_EQ(BookmarkedFolderItem::CreateSaveInfo(nullptr, false), QString());
    EXPECT_EQ(BookmarkedFolderItem::FromFolderItem(nullptr), nullptr);
}

TEST(BookmarkedFolderItem, CreateSaveInfoOfAPlainItemAndFromFolderItem)
{
    // A plain FolderItem, even in Shell path mode, saves as its path, and wrapping it with
    // FromFolderItem keeps that path.
    const FolderItem plain(QStringLiteral("/tmp/plain.txt"), FolderItem::PathMode::Shell);
    EXPECT_EQ(BookmarkedFolderItem::CreateSaveInfo(&plain), QStringLiteral("/tmp/plain.txt"));
    const auto wrapped = BookmarkedFolderItem::FromFolderItem(&plain);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->NativePath(), plain.NativePath());
    EXPECT_EQ(BookmarkedFolderItem::CreateSaveInfo(wrapped.get()), QStringLiteral("/tmp/plain.txt"));
}
