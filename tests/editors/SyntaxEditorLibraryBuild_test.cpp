// The build step that joins the syntax editor's page library: it refuses a package that lacks a
// listed part and a part that would end the page's script element early, takes ACE's minified
// core, and leaves out only module definitions that repeat an earlier one exactly.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Assembly {
    int exitCode = -1;
    QString output;
};

class SyntaxEditorLibraryBuildTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // A copy of the package's layout: links to the real files, so single parts can be
        // removed or replaced.
        const QString real = sourceDir() + QStringLiteral("/node_modules/ace-builds");
        for (const QString& sub : {QStringLiteral("src"), QStringLiteral("src-min")}) {
            ASSERT_TRUE(QDir().mkpath(ace(sub)));
            for (const QString& name : QDir(real + QLatin1Char('/') + sub).entryList({QStringLiteral("*.js")}, QDir::Files))
                ASSERT_TRUE(QFile::link(real + QLatin1Char('/') + sub + QLatin1Char('/') + name, ace(sub + QLatin1Char('/') + name)));
        }
    }

    QString ace(const QString& relative) const { return folder.filePath(QStringLiteral("ace/") + relative); }

    // The program's way (minified core, repeated modules left out) unless told the reference's.
    Assembly assemble(bool reference = false)
    {
        QStringList arguments{QStringLiteral("-DACE_DIR=") + folder.filePath(QStringLiteral("ace")),
                              QStringLiteral("-DJQUERY_FILE=") + sourceDir() + QStringLiteral("/node_modules/jquery/dist/jquery.min.js"),
                              QStringLiteral("-DZAZO_MODE=") + sourceDir() + QStringLiteral("/src/editors/mode-zazo.js"),
                              QStringLiteral("-DOUTPUT=") + output()};
        if (reference) {
            arguments << QStringLiteral("-DCORE=src");
        } else {
            arguments << QStringLiteral("-DCORE=src-min") << QStringLiteral("-DNODE=") + node()
                      << QStringLiteral("-DDROP_SCRIPT=") + sourceDir() + QStringLiteral("/src/editors/DropRepeatedModules.js");
        }
        arguments << QStringLiteral("-P") << sourceDir() + QStringLiteral("/src/editors/AssembleEditorLibrary.cmake");
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral("cmake"), arguments);
        if (!waitForEnd(cmake, 120000))
            return {};
        return {cmake.exitCode(), QString::fromUtf8(cmake.readAll())};
    }

    static QString node() { return QStandardPaths::findExecutable(QStringLiteral("node")); }

    // Every module id that a define() call in text names.
    static QSet<QString> moduleIds(const QByteArray& text)
    {
        static const QRegularExpression definition(QStringLiteral("define\\(\"([^\"]+)\""));
        QSet<QString> ids;
        for (const QRegularExpressionMatch& match : definition.globalMatch(QString::fromUtf8(text)))
            ids.insert(match.captured(1));
        return ids;
    }

    // Replaces a packaged part of the copy by text.
    void replacePart(const QString& relative, const QByteArray& text)
    {
        ASSERT_TRUE(QFile::remove(ace(relative)));
        writeTextFile(ace(relative), text);
    }

    QString output() const { return folder.filePath(QStringLiteral("EditorLibrary.js")); }

    QTemporaryDir folder;
};

TEST_F(SyntaxEditorLibraryBuildTest, JoinsTheCompletePackageWithEveryModuleOfTheReference)
{
    if (QStandardPaths::findExecutable(QStringLiteral("cmake")).isEmpty() || node().isEmpty())
        GTEST_SKIP() << "no cmake or node on PATH";
    Assembly result = assemble(true);
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QByteArray reference = readTextFile(output());
    result = assemble();
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QByteArray library = readTextFile(output());

    EXPECT_TRUE(library.startsWith("/*! jQuery v2.1.1"));
    EXPECT_GT(library.indexOf("ace.define(\"ace/mode/zazo\""), library.indexOf("define(\"ace/mode/xml\""));
    // The core is ACE's minified one; the reference keeps the unminified one.
    const QByteArray minifiedCore = readTextFile(sourceDir() + QStringLiteral("/node_modules/ace-builds/src-min/ace.js"));
    const QByteArray fullCore = readTextFile(sourceDir() + QStringLiteral("/node_modules/ace-builds/src/ace.js"));
    EXPECT_TRUE(library.contains(minifiedCore.left(4096)));
    EXPECT_FALSE(library.contains(fullCore.left(4096)));
    EXPECT_TRUE(reference.contains(fullCore));
    // Nothing the page can ask for is missing, and the text is a third lighter at least.
    const QSet<QString> ids = moduleIds(library);
    EXPECT_EQ(ids, moduleIds(reference));
    for (const char* id : {"ace/mode/php", "ace/mode/text", "ace/theme/cobalt", "ace/ext/searchbox",
                           "ace/keyboard/vim", "ace/mode/json_worker", "ace/mode/zazo"})
        EXPECT_TRUE(ids.contains(QLatin1String(id))) << id;
    EXPECT_LT(library.size(), reference.size() * 7 / 10);

    // The whole library is one well-formed script.
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(node(), {QStringLiteral("--check"), output()});
    ASSERT_TRUE(waitForEnd(check, 60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

TEST_F(SyntaxEditorLibraryBuildTest, LeavesOutOnlyDefinitionsThatRepeatAnEarlierOneExactly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("cmake")).isEmpty() || node().isEmpty())
        GTEST_SKIP() << "no cmake or node on PATH";
    const QByteArray shared = "define(\"ace/mode/shared_rules\",[\"require\",\"exports\"],function(e,t,n){t.rules=1})";
    const QByteArray changed = "define(\"ace/mode/shared_rules\",[\"require\",\"exports\"],function(e,t,n){t.rules=2})";
    replacePart(QStringLiteral("src-min/mode-abap.js"),
                shared + ",define(\"ace/mode/abap\",[\"require\"],function(e,t,n){t.Mode=function(){}})");
    replacePart(QStringLiteral("src-min/mode-abc.js"),
                shared + ",define(\"ace/mode/abc\",[\"require\"],function(e,t,n){t.Mode=function(){}})");
    // A statement form, as our own mode writes it, and a copy that differs: both stay.
    replacePart(QStringLiteral("src-min/mode-actionscript.js"),
                "ace." + shared + ";\n" + changed + ";\nwindow.after = 1;");

    const Assembly result = assemble();
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QByteArray library = readTextFile(output());
    EXPECT_EQ(library.count(shared), 1);
    EXPECT_TRUE(library.contains("0,define(\"ace/mode/abc\""));
    EXPECT_TRUE(library.contains("0;\n" + changed + ";\nwindow.after = 1;"));
    EXPECT_TRUE(library.contains("define(\"ace/mode/abap\""));

    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(node(), {QStringLiteral("--check"), output()});
    ASSERT_TRUE(waitForEnd(check, 60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

TEST_F(SyntaxEditorLibraryBuildTest, RefusesAMissingPartAndAnEarlyScriptEnd)
{
    if (QStandardPaths::findExecutable(QStringLiteral("cmake")).isEmpty() || node().isEmpty())
        GTEST_SKIP() << "no cmake or node on PATH";
    ASSERT_TRUE(QFile::remove(ace(QStringLiteral("src-min/theme-xcode.js"))));
    Assembly result = assemble();
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.output.contains("theme-xcode.js")) << result.output.toStdString();
    EXPECT_FALSE(QFile::exists(output()));

    writeTextFile(ace(QStringLiteral("src-min/theme-xcode.js")), "var s = '</SCRIPT >';\n");
    result = assemble();
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.output.contains("</script")) << result.output.toStdString();
    EXPECT_FALSE(QFile::exists(output()));
}

} // namespace
