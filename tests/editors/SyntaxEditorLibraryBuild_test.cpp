// The build step that joins the syntax editor's page library: it refuses a package that lacks a
// listed part and a part that would end the page's script element early.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

    Assembly assemble()
    {
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral("cmake"),
                    {QStringLiteral("-DACE_DIR=") + folder.filePath(QStringLiteral("ace")),
                     QStringLiteral("-DJQUERY_FILE=") + sourceDir() + QStringLiteral("/node_modules/jquery/dist/jquery.min.js"),
                     QStringLiteral("-DZAZO_MODE=") + sourceDir() + QStringLiteral("/src/editors/mode-zazo.js"),
                     QStringLiteral("-DOUTPUT=") + output(),
                     QStringLiteral("-P"), sourceDir() + QStringLiteral("/src/editors/AssembleEditorLibrary.cmake")});
        if (!cmake.waitForFinished(60000))
            return {};
        return {cmake.exitCode(), QString::fromUtf8(cmake.readAll())};
    }

    QString output() const { return folder.filePath(QStringLiteral("EditorLibrary.js")); }

    QTemporaryDir folder;
};

TEST_F(SyntaxEditorLibraryBuildTest, JoinsTheCompletePackage)
{
    if (QStandardPaths::findExecutable(QStringLiteral("cmake")).isEmpty())
        GTEST_SKIP() << "no cmake on PATH";
    const Assembly result = assemble();
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QByteArray library = readTextFile(output());
    EXPECT_TRUE(library.startsWith("/*! jQuery v2.1.1"));
    EXPECT_GT(library.indexOf("ace.define(\"ace/mode/zazo\""), library.indexOf("define(\"ace/mode/xml\""));
}

TEST_F(SyntaxEditorLibraryBuildTest, RefusesAMissingPartAndAnEarlyScriptEnd)
{
    if (QStandardPaths::findExecutable(QStringLiteral("cmake")).isEmpty())
        GTEST_SKIP() << "no cmake on PATH";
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
