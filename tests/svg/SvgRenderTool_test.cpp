/*
 * Runs the svg-render program found under binDir() as a child process and judges it only from
 * outside: its exit code, what it writes to standard error, and the PNG file it leaves behind.
 * runTool starts the program and waits for it, then hands back the exit code and error text. Each
 * test writes a small document into its own temporary folder, runs the tool on it, and reads the
 * output picture back. Every refusal must give a nonzero exit code and write no output file.
 */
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

// Reads standard error as UTF-8 so that it can be searched for message text. If the wait fails,
// only an expectation is recorded, and whatever exit code QProcess reports is still returned.
ToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(binDir() + QStringLiteral("/svg-render"), arguments);
    EXPECT_TRUE(waitForEnd(process, 10000));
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
    // ASSERT so that a run that failed stops here and shows the tool's own error text, instead of
    // going on to read a picture that was never written.
    ASSERT_EQ(run.exitCode, 0) << run.errorText.toStdString();
    const QImage picture(out);
    // With only a viewBox the size is 12 x 8. The 4 x 4 square covers pixel (1,1) but not (6,6),
    // which stays transparent.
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
    // X is not a path command, so reading the path data fails, and the tool's error text must
    // carry the reader's message.
    EXPECT_TRUE(run.errorText.contains(QLatin1String("Expected path command: X"))) << run.errorText.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    // With one argument there is no output path, which must also give a nonzero exit code.
    EXPECT_NE(runTool({in}).exitCode, 0) << "usage error";
}

TEST(SvgRenderToolTest, SizeOptionDrawsThroughTheFrontEndAtThatSize)
{
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("in.svg"));
    const QString out = folder.filePath(QStringLiteral("out.png"));
    writeTextFile(in, "<svg viewBox='0 0 12 8'><path fill='#f00' d='M0 0 h4 v4 h-4 z'/></svg>");
    const ToolRun run = runTool({QStringLiteral("--size"), QStringLiteral("48x16"), in, out});
    ASSERT_EQ(run.exitCode, 0) << run.errorText.toStdString();
    const QImage picture(out);
    ASSERT_EQ(picture.size(), QSize(48, 16));
    // 12 x 8 stretched to 48 x 16: the 4 x 4 square covers 16 x 8 pixels.
    EXPECT_EQ(picture.pixel(14, 6), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(picture.pixel(18, 6)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(14, 10)), 0);

    // Missing height, zero width and a non-numeric width are each refused. The size is added to
    // the output name, so each case checks a file of its own.
    for (const char* size : {"48", "0x16", "ax4"}) {
        const ToolRun bad = runTool({QStringLiteral("--size"), QString::fromLatin1(size), in, out + size});
        EXPECT_NE(bad.exitCode, 0) << size;
        EXPECT_FALSE(QFile::exists(out + size)) << size;
    }
}

TEST(SvgRenderToolTest, IconOptionWritesTheTintedIcon)
{
    QTemporaryDir folder;
    struct Case {
        QStringList arguments; // category, style, name, size, colour
        int exitCode;
        QSize size;
        QRgb color; // of every visible pixel
    };
    // The expected codes are 1 for an icon name that is not found and 2 for a bad category, style,
    // size or colour. Category and style match whatever their case. A colour may have eight hex
    // digits or a 0x prefix, but not a name. Size 0 gives 512 x 512, and colour none gives black.
    const Case cases[] = {
        {{"action", "round", "settings", "18", "00343A40"}, 0, {18, 18}, qRgb(0x34, 0x3A, 0x40)},
        {{"Action", "TwoTone", "settings", "24", "0xF8F9FA"}, 0, {24, 24}, qRgb(0xF8, 0xF9, 0xFA)},
        {{"action", "round", "settings", "0", "none"}, 0, {512, 512}, qRgb(0, 0, 0)},
        {{"action", "round", "no_such_icon", "18", "none"}, 1, {}, 0},
        {{"nowhere", "round", "settings", "18", "none"}, 2, {}, 0},
        {{"action", "bold", "settings", "18", "none"}, 2, {}, 0},
        {{"action", "round", "settings", "big", "none"}, 2, {}, 0},
        {{"action", "round", "settings", "18", "red"}, 2, {}, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString out = folder.filePath(QStringLiteral("icon%1.png").arg(index++));
        const ToolRun run = runTool(QStringList{QStringLiteral("--icon")} + c.arguments + QStringList{out});
        const std::string what = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << what << ": " << run.errorText.toStdString();
        if (c.exitCode != 0) {
            EXPECT_FALSE(QFile::exists(out)) << what;
            continue;
        }
        // Converted to non-premultiplied ARGB32 so that fully opaque pixels compare directly with
        // qRgb values. Partly covered edge pixels are skipped below.
        const QImage picture = QImage(out).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), c.size) << what;
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << what;
        int opaque = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                if (qAlpha(pixel) == 255) {
                    ++opaque;
                    EXPECT_EQ(pixel, c.color) << what << " at " << x << "," << y;
                }
            }
        }
        // At least one opaque pixel is required, so an empty icon cannot pass the colour check by
        // having nothing to check.
        EXPECT_GT(opaque, 0) << what;
    }
}
