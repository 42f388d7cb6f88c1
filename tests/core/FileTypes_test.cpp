/*
 * Checks the file type registry after InitFileTypes: how many types each set holds and in what
 * order, which one type is not imported, that the registration count stays at ten however often
 * types are touched, which Qt dialog filter each filter string becomes, and how file paths are
 * matched against filters. Each test depends on SetUp having called InitFileTypes.
 */
#include "TestSupport.h"
#include "core/FileTypes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class FileTypesTest : public ::testing::Test {
protected:
    // Runs before every test; RegistrationHappensOncePerType shows that calling it again registers
    // nothing new.
    void SetUp() override { InitFileTypes(); }
};

TEST_F(FileTypesTest, SetsHoldTheirTypesInMemberOrder)
{
    ASSERT_EQ(filesReadable::AllFileTypes().size(), 5);
    ASSERT_EQ(filesImages::AllFileTypes().size(), 3);
    ASSERT_EQ(filesExecutable::AllFileTypes().size(), 2);
    const QStringList readableNames = {QStringLiteral("ZazoProject"), QStringLiteral("ZazoQuillstackProject"),
                                       QStringLiteral("special/any"), QStringLiteral("Zazolibrary"),
                                       QStringLiteral("ZIParchive")};
    for (int i = 0; i < readableNames.size(); ++i)
        EXPECT_EQ(filesReadable::AllFileTypes()[i]->toString(), readableNames[i]);
    EXPECT_EQ(filesReadable::ZazoQuillstack()->toString(), QStringLiteral("ZazoQuillstackProject"));
    EXPECT_EQ(filesExecutable::WindowsExecutable()->toString(), QStringLiteral("Executable"));
    // All joins the set's type names with ';'.
    EXPECT_EQ(filesExecutable::All(), QStringLiteral("Application;Executable"));
    EXPECT_EQ(filesImages::Jpeg()->extensions, QStringLiteral(".jfif;.jpe;.jpeg;.jpg"));
    EXPECT_EQ(filesReadable::Any()->macType, QStringLiteral("????"));
    EXPECT_EQ(filesReadable::Any()->extensions, QStringLiteral(".*"));
    EXPECT_EQ(filesReadable::Any()->conformsTo, QStringLiteral(", public.data"));
}

TEST_F(FileTypesTest, OnlyTheOwnProjectTypeIsNotImported)
{
    int own = 0;
    for (const auto* set : {&filesReadable::AllFileTypes(), &filesImages::AllFileTypes(), &filesExecutable::AllFileTypes()})
        for (const FileType* type : *set)
            own += type->imported ? 0 : 1;
    // Across all ten types of the three sets, exactly one has imported false.
    EXPECT_EQ(own, 1);
    EXPECT_FALSE(filesReadable::ZazoQuillstack()->imported);
}

TEST_F(FileTypesTest, RegistrationHappensOncePerType)
{
    const int before = FileTypeRegistry::registrationCount();
    // Ten is the sum of the set sizes checked above: 5 readable, 3 images, 2 executable.
    EXPECT_EQ(before, 10);
    filesReadable::ZazoProject()->toString();
    filesReadable::ZazoProject()->toString();
    InitFileTypes();
    EXPECT_EQ(FileTypeRegistry::registrationCount(), before);
}

TEST_F(FileTypesTest, DialogFilters)
{
    struct Case {
        QString filter;
        QString qt;
        bool executable;
    };
    // Extensions separated by ';' become space-separated globs, Any's ".*" becomes "*", the two
    // executable types join with ";;", and an unknown name yields an empty filter; only the
    // executable set's string counts as executable.
    const Case cases[] = {
        {filesReadable::ZazoProject()->toString(), QStringLiteral("ZazoProject (*.zazo_project)"), false},
        {filesReadable::ZazoQuillstack()->toString(), QStringLiteral("ZazoQuillstackProject (*.quillstack)"), false},
        {filesReadable::Zazolibrary()->toString(), QStringLiteral("Zazolibrary (*.zazo_library)"), false},
        {filesReadable::ZIParchive()->toString(), QStringLiteral("ZIParchive (*.zip)"), false},
        {filesReadable::Any()->toString(), QStringLiteral("special/any (*)"), false},
        {filesImages::Jpeg()->toString(), QStringLiteral("image/jpeg (*.jfif *.jpe *.jpeg *.jpg)"), false},
        {filesExecutable::All(), QStringLiteral("Application (*);;Executable (*.exe)"), true},
        {QStringLiteral("NoSuchType"), QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileTypeRegistry::qtNameFilter(c.filter), c.qt) << c.filter.toStdString();
        EXPECT_EQ(FileTypeRegistry::isExecutableFilter(c.filter), c.executable) << c.filter.toStdString();
    }
}

TEST_F(FileTypesTest, MatchingFilesAgainstFilters)
{
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("ZazoIDE"));
    writeTextFile(tool, "#!/bin/sh\n");
    // An extension-less file with the owner's execute bit is what Application (*) accepts, while
    // notes.txt has neither that bit nor .exe.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString plain = dir.filePath(QStringLiteral("notes.txt"));
    writeTextFile(plain, "x");

    EXPECT_TRUE(FileTypeRegistry::matchesFilter(filesExecutable::All(), tool));
    EXPECT_FALSE(FileTypeRegistry::matchesFilter(filesExecutable::All(), plain));
    EXPECT_FALSE(FileTypeRegistry::matchesFilter(filesExecutable::All(), dir.path())) << "a folder is no application";
    // Extension matching ignores letter case and needs no file on disk, unlike the execute-bit
    // check.
    EXPECT_TRUE(FileTypeRegistry::matchesFilter(filesExecutable::All(), QStringLiteral("/x/Setup.EXE")));
    EXPECT_TRUE(filesReadable::ZazoProject()->matches(QStringLiteral("/x/App.ZAZO_PROJECT")));
    EXPECT_FALSE(filesReadable::ZazoProject()->matches(QStringLiteral("/x/App.zazo_library")));
    EXPECT_TRUE(filesReadable::Any()->matches(plain));
}
