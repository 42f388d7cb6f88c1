/*
 * Checks that childPath joins a folder and a name as plain text, tidying only the folder. A name
 * that starts with a colon therefore stays a file inside the folder instead of becoming a Qt
 * resource path.
 */
#include "TestSupport.h"
#include "platform/ChildPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ChildPath, NameIsJoinedAsItStands)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
    // The folder's trailing slash, "./" and doubled slashes are cleaned, and an empty folder
    // becomes "./". The name is kept as given, even when it holds a slash.
    const Case cases[] = {
        {"/home/u/Downloads", "Setup.dmg", "/home/u/Downloads/Setup.dmg"},
        {"/home/u/Downloads/", "Setup.dmg", "/home/u/Downloads/Setup.dmg"},
        {"/home/u/Downloads", ":Setup.dmg", "/home/u/Downloads/:Setup.dmg"},
        {"/home/u/./Downloads//", ":/etc", "/home/u/Downloads/:/etc"},
        {"/", ":x", "/:x"},
        {"", ":x", "./:x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
        EXPECT_EQ(childPath(QString::fromLatin1(c.folder), QString::fromLatin1(c.name)), QString::fromLatin1(c.expected));
    }
}

TEST(ChildPath, FileWithALeadingColonIsCreatedInTheFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // What QDir makes of the name: a resource path, outside the folder.
    EXPECT_EQ(QDir(folder.path()).absoluteFilePath(QStringLiteral(":Setup.dmg")), QStringLiteral(":Setup.dmg"));

    const QString path = childPath(folder.path(), QStringLiteral(":Setup.dmg"));
    QFile file(path);
    // NewOnly makes the open fail if the path already exists, so success shows a new file was
    // created at that path.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) << file.errorString().toStdString();
    file.write("bytes");
    file.close();
    // The folder holding exactly this one entry shows the file landed inside it under its literal
    // name.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral(":Setup.dmg")});
    EXPECT_EQ(readTextFile(path), QByteArray("bytes"));
}
