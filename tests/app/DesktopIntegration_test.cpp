// What `cmake --install` gives the desktop: the program, its desktop entry, the file type of
// project files and the icon, where the desktop looks for them, naming one another, and accepted
// by the desktop's own validators (each check that needs a validator skips, saying which, where it
// is not installed; the set-up script installs them all).

#include "TestSupport.h"
#include "app/AppIcon.h"
#include "app/AppInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QPainter>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// The file type that both the desktop entry and the mime package must name.
const QString kMimeType = QStringLiteral("application/x-quillstack");

// Result of one tool run. An exit code of -1 covers a run that did not start, did not end in time,
// or did not exit normally.
struct ToolRun {
    int exitCode = -1;
    QString output; // standard output and error together
};

// Runs a tool and waits up to 5 s for it to start and 60 s for it to end. On a timeout the process
// is killed and the output describes the failure, so a test's failure message explains it.
ToolRun run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun result;
    if (!process.waitForStarted(5000) || !waitForEnd(process, 60000)) {
        process.kill();
        result.output = QStringLiteral("%1 did not run: %2").arg(program, process.errorString());
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    // Any exit other than a normal one maps to -1, so a crash is never read as a success code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// The keys of the [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString& path)
{
    // Reads a desktop entry by hand. A line starting with '[' switches the current group, and only
    // keys inside [Desktop Entry] are kept. The value is everything after the first '=', so it may
    // itself contain '='. A repeated key keeps its last value.
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(readTextFile(path)).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// One type of a shared-mime-info package: its name, glob patterns and icon name.
struct MimeType {
    QString type;
    QStringList globs;
    QString icon;
    QStringList parents;
};

// Walks the XML start elements. Each glob, icon and sub-class-of element attaches to the most
// recent mime-type, and any that come before the first one are ignored.
QList<MimeType> mimeTypes(const QString& path)
{
    QList<MimeType> types;
    QXmlStreamReader xml(readTextFile(path));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        const auto attributes = xml.attributes();
        if (name == QLatin1String("mime-type"))
            types.append({attributes.value(QLatin1String("type")).toString(), {}, {}, {}});
        else if (name == QLatin1String("glob") && !types.isEmpty())
            types.last().globs.append(attributes.value(QLatin1String("pattern")).toString());
        else if (name == QLatin1String("icon") && !types.isEmpty())
            types.last().icon = attributes.value(QLatin1String("name")).toString();
        else if (name == QLatin1String("sub-class-of") && !types.isEmpty())
            types.last().parents.append(attributes.value(QLatin1String("type")).toString());
    }
    // A parse error fails the calling test, but the types read so far are still returned.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return types;
}

// The schema of shared-mime-info packages, as the installed database's own package declares it.
QString sharedMimeInfoSchema()
{
    // Looks in the XDG data folders first, then the two usual defaults. It takes the inline DTD
    // between "<!DOCTYPE mime-info [" and the next "]>" from the first database file that has one.
    // It gives an empty string when no file does.
    QStringList folders = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    for (const QString& folder : folders) {
        const QString path = folder + QStringLiteral("/mime/packages/freedesktop.org.xml");
        if (!QFileInfo::exists(path))
            continue;
        const QString text = QString::fromUtf8(readTextFile(path));
        const QString open = QStringLiteral("<!DOCTYPE mime-info [");
        const qsizetype start = text.indexOf(open);
        const qsizetype end = text.indexOf(QStringLiteral("]>"), start);
        // Rejects a file where the opening marker is missing, or where no closing marker follows
        // it.
        if (start >= 0 && end > start)
            return text.mid(start + open.size(), end - start - open.size());
    }
    return {};
}

// Renders onto a transparent square in the same premultiplied format the expected image is
// converted to. An unreadable SVG leaves the square empty, so the comparison fails rather than the
// test crashing.
QImage render(const QString& svgPath, int size)
{
    QSvgRenderer renderer(svgPath);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter g(&image);
        g.setRenderHint(QPainter::Antialiasing);
        renderer.render(&g, QRectF(0, 0, size, size));
    }
    return image;
}

// Installs the program's part of the build tree once into a private prefix.
class DesktopIntegrationTest : public testing::Test {
protected:
    // Installs only the quillstack component, once for the whole suite, into a temporary prefix.
    // The pointers live until TearDownTestSuite, and deleting the QTemporaryDir removes the
    // prefix.
    static void SetUpTestSuite()
    {
        sPrefix = new QTemporaryDir;
        sInstall = new ToolRun(run(QStringLiteral(QS_CMAKE_COMMAND),
                               {QStringLiteral("--install"), QStringLiteral(QS_BUILD_DIR), QStringLiteral("--prefix"),
                                sPrefix->path(), QStringLiteral("--component"), QStringLiteral("quillstack")}));
    }
    static void TearDownTestSuite()
    {
        delete sInstall;
        delete sPrefix;
    }
    // Every test stops at once, showing the install's output, if the install failed.
    void SetUp() override { ASSERT_EQ(sInstall->exitCode, 0) << sInstall->output.toStdString(); }

    static QString installed(const QString& relative) { return QDir(sPrefix->path()).filePath(relative); }
    static QString desktopFile()
    {
        return installed(QStringLiteral("share/applications/%1.desktop").arg(kApplicationIdentifier));
    }
    static QString mimePackage()
    {
        return installed(QStringLiteral("share/mime/packages/%1.xml").arg(kApplicationIdentifier));
    }
    // A copy of an installed file with one line changed, for checking that a validator rejects it.
    QString brokenCopy(const QString& path, const QString& from, const QString& to)
    {
        // The copy keeps the original file name, because validators may judge the name as well as
        // the content. replace changes every occurrence of the text.
        const QString copy = mScratch.filePath(QFileInfo(path).fileName());
        writeTextFile(copy, QString::fromUtf8(readTextFile(path)).replace(from, to).toUtf8());
        return copy;
    }

    static inline QTemporaryDir* sPrefix = nullptr;
    static inline ToolRun* sInstall = nullptr;
    // A new folder for each test, removed with the fixture.
    QTemporaryDir mScratch;
};

TEST_F(DesktopIntegrationTest, InstallPutsEachFileWhereTheDesktopLooksAndTheyNameEachOther)
{
    const QFileInfo program(installed(QStringLiteral("bin/quillstack")));
    EXPECT_TRUE(program.isFile() && program.isExecutable());

    const QMap<QString, QString> entry = desktopEntry(desktopFile());
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Zazo Quillstack"));
    // Started by name from the prefix's bin folder, with the project files it is given.
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), program.fileName() + QStringLiteral(" %F"));
    // A desktop entry list ends with ';', so the single type is followed by one.
    EXPECT_EQ(entry.value(QStringLiteral("MimeType")), kMimeType + QLatin1Char(';'));
    const QString iconName = entry.value(QStringLiteral("Icon"));
    EXPECT_EQ(iconName, kApplicationIdentifier);

    const QList<MimeType> types = mimeTypes(mimePackage());
    ASSERT_EQ(types.size(), 1);
    EXPECT_EQ(types[0].type, kMimeType);
    // Exactly one pattern is allowed, so any added glob fails the test.
    EXPECT_EQ(types[0].globs, QStringList{QStringLiteral("*.quillstack")});
    EXPECT_EQ(types[0].icon, iconName);
    EXPECT_EQ(types[0].parents, QStringList{QStringLiteral("application/json")}); // a project file is JSON

    // The installed icon is the picture that the program draws for its windows.
    const QString icon = installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(iconName));
    ASSERT_TRUE(QFileInfo::exists(icon));
    const QImage expected = ZazoQuillstackIcon().toImage();
    // The SVG is rendered at the width of the icon the program draws, and the two images must
    // match pixel for pixel.
    EXPECT_EQ(render(icon, expected.width()), expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST_F(DesktopIntegrationTest, DesktopEntryPassesDesktopFileValidate)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
    const ToolRun result = run(validator, {desktopFile()});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // Even warnings or hints make the output non-empty and fail the test.
    EXPECT_EQ(result.output, QString()) << "no warnings or hints either";

    // The altered copy must fail, which shows the validator really checks this file, so the clean
    // pass above carries weight.
    const ToolRun broken = run(validator, {brokenCopy(desktopFile(), QStringLiteral("Terminal="), QStringLiteral("Console="))});
    EXPECT_NE(broken.exitCode, 0) << broken.output.toStdString();
}

TEST_F(DesktopIntegrationTest, FileTypeFollowsTheSharedMimeInfoSchema)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed (Debian package libxml2-utils)";
    const QString schema = sharedMimeInfoSchema();
    if (schema.isEmpty())
        GTEST_SKIP() << "no shared-mime-info database to take the schema from (Debian package shared-mime-info)";
    // xmllint reads the DTD from a file, so the extracted schema is written to the scratch folder
    // first.
    const QString schemaFile = mScratch.filePath(QStringLiteral("shared-mime-info.dtd"));
    writeTextFile(schemaFile, schema.toUtf8());

    const ToolRun result = run(xmllint, {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"), schemaFile, mimePackage()});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    const ToolRun broken = run(xmllint, {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"), schemaFile,
                                     brokenCopy(mimePackage(), QStringLiteral("<glob "), QStringLiteral("<pattern "))});
    EXPECT_NE(broken.exitCode, 0) << broken.output.toStdString();
}

TEST_F(DesktopIntegrationTest, InstallRegistersTheFileTypeAndItsIconWithTheMimeDatabase)
{
    if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        GTEST_SKIP() << "update-mime-database is not installed (Debian package shared-mime-info)";
    // The install itself refreshed the prefix's database.
    const QString mime = installed(QStringLiteral("share/mime/"));
    // A globs2 line carries a weight before the type, so only the ":type:pattern" part is matched.
    EXPECT_TRUE(QString::fromUtf8(readTextFile(mime + QStringLiteral("globs2")))
                    .contains(QStringLiteral(":%1:*.quillstack").arg(kMimeType)));
    // The icons and subclasses files are checked line by line, so a line must match in full.
    EXPECT_TRUE(QString::fromUtf8(readTextFile(mime + QStringLiteral("icons")))
                    .split(QLatin1Char('\n'))
                    .contains(QStringLiteral("%1:%2").arg(kMimeType, kApplicationIdentifier)));
    EXPECT_TRUE(QString::fromUtf8(readTextFile(mime + QStringLiteral("subclasses")))
                    .split(QLatin1Char('\n'))
                    .contains(kMimeType + QStringLiteral(" application/json")));
}

} // namespace
