#include "TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString errorText;
};

ToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(binDir() + QStringLiteral("/svg-render"), arguments);
    EXPECT_TRUE(process.waitForFinished(10000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(SvgRenderToolTest, WritesThePictureAtItsNaturalSize)
{
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("in.svg"));
    const QString out = folder.filePath(QStringLiteral("out.png"));
    writeTextFile(in, "<svg viewBox='0 0 12 8'><path fill='#f00' d='M0 0 h4 v4 h-4 z'/></svg>");
    const ToolRun run = runTool({in, out});
    ASSERT_EQ(run.exitCode, 0) << run.errorText.toStdString();
    const QImage picture(out);
    EXPECT_EQ(picture.size(), QSize(12, 8));
    EXPECT_EQ(picture.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(picture.pixel(6, 6)), 0);
}

TEST(SvgRenderToolTest, ReportsWhyThereIsNoPicture)
{
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("bad.svg"));
    const QString out = folder.filePath(QStringLiteral("out.png"));
    writeTextFile(in, "<svg viewBox='0 0 4 4'><path d='M0 0 X'/></svg>");
    const ToolRun run = runTool({in, out});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errorText.contains(QLatin1String("Expected path command: X"))) << run.errorText.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_NE(runTool({in}).exitCode, 0) << "usage error";
}
