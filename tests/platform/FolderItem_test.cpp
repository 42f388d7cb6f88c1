/*
 * Exercises FolderItem as a path value over the file system. It tidies a native path, converts to
 * and from a file URL, and treats a non-file URL or empty text as null. In a temporary folder it
 * makes children, lists them, copies a tree or a single file, and removes a tree. It throws
 * IOException when a copy target already exists or the item to remove is gone.
 */
#include "TestSupport.h"
#include "platform/Errors.h"
#include "platform/FolderItem.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FolderItem, PathTextsOfOneItem)
{
    // The constructor resolves "..", so "some dir" drops out of every form of the path.
    const FolderItem item(QStringLiteral("/tmp/some dir/../file name.txt"), FolderItem::PathMode::Native);
    EXPECT_EQ(item.NativePath(), QStringLiteral("/tmp/file name.txt"));
    EXPECT_EQ(item.ShellPath(), item.NativePath());
    // The URL form percent-encodes the space.
    EXPECT_EQ(item.URLPath(), QStringLiteral("file:///tmp/file%20name.txt"));
    const FolderItem fromUrl(item.URLPath(), FolderItem::PathMode::URL);
    EXPECT_EQ(fromUrl.NativePath(), item.NativePath());
    // Only file URLs give an item; another scheme yields a null one.
    EXPECT_TRUE(FolderItem(QStringLiteral("https://example.invalid/x"), FolderItem::PathMode::URL).IsNull());
    EXPECT_TRUE(FolderItem(QString(), FolderItem::PathMode::Native).IsNull());
    EXPECT_EQ(item.DisplayNameWithoutExtension(), QStringLiteral("file name"));
}

TEST(FolderItem, ChildrenCopyAndRemove)
{
    QTemporaryDir dir;
    const FolderItem root(dir.path(), FolderItem::PathMode::Native);
    const FolderItem source = root.Child(QStringLiteral("src"));
    // CreateFolder on "nested" also makes "src", which did not exist yet, as the IsFolder check
    // below shows.
    source.Child(QStringLiteral("nested")).CreateFolder();
    writeTextFile(source.Child(QStringLiteral("b.txt")).NativePath(), "b");
    writeTextFile(source.Child(QStringLiteral("nested/a.txt")).NativePath(), "a");
    ASSERT_TRUE(source.IsFolder());
    const auto children = source.Children();
    // Only direct children are listed: the file comes before the folder, and a.txt inside "nested"
    // is not among them.
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].Name(), QStringLiteral("b.txt"));
    EXPECT_EQ(children[1].Name(), QStringLiteral("nested"));

    const FolderItem target = root.Child(QStringLiteral("target"));
    target.CreateFolder();
    // Copying a folder into an existing folder puts it there under its own name, as target/src.
    source.CopyTo(target);
    EXPECT_EQ(readTextFile(target.Child(QStringLiteral("src/nested/a.txt")).NativePath()), QByteArray("a"));
    EXPECT_THROW(source.CopyTo(target), IOException) << "an existing target is never overwritten";

    // For a file, the target is the new file's own path, so this copy also renames it.
    source.Child(QStringLiteral("b.txt")).CopyTo(root.Child(QStringLiteral("renamed.txt")));
    EXPECT_EQ(readTextFile(root.Child(QStringLiteral("renamed.txt")).NativePath()), QByteArray("b"));

    source.Remove();
    EXPECT_FALSE(source.Exists());
    // Removing an item that is already gone throws instead of passing silently.
    EXPECT_THROW(source.Remove(), IOException);
}
