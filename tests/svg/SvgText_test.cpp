#include "svg/SvgText.h"
#include "svg/VelvaneSVGPellor.h"

#include <QFontInfo>
#include <gtest/gtest.h>

using namespace VelvaneSVGPellor;

namespace {

// Pixels whose coverage is at least half count as ink.
constexpr int kInk = 128;

QImage draw(const QString& body, QSize size = {100, 40})
{
    const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 %1 %2'>%3</svg>")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(body);
    QString reason;
    const std::optional<QImage> picture = ToPicture(svg, &reason);
    EXPECT_TRUE(picture) << reason.toStdString() << "\n" << body.toStdString();
    return picture ? picture->convertToFormat(QImage::Format_ARGB32) : QImage(size, QImage::Format_ARGB32);
}

QImage draw(const char* body, QSize size = {100, 40})
{
    return draw(QString::fromLatin1(body), size);
}

// The smallest box of pixels holding every ink pixel; empty when there is none.
QRect inkBox(const QImage& image, QRect region = QRect())
{
    if (region.isNull())
        region = image.rect();
    QRect box;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            if (qAlpha(image.pixel(x, y)) >= kInk)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

int maxAlpha(const QImage& image)
{
    int alpha = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
    }
    return alpha;
}

} // namespace

TEST(SvgTextTest, ArialResolvesToAFontWithItsMetrics)
{
    // The pixel tests below rely on the set-up's fonts: "Arial" must have Arial's metrics.
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(100);
    const QString family = QFontInfo(arial).family();
    EXPECT_TRUE(family == QLatin1String("Arial") || family == QLatin1String("Liberation Sans")) << family.toStdString();
    EXPECT_NEAR(RunShaper(RunFont{}).width(QStringLiteral("Hello")), 36.46, 0.1);
}

TEST(SvgTextTest, AnchorsFontsAndUniformMatricesFromTheirTexts)
{
    const std::pair<const char*, TextAnchor> anchors[] = {
        {"start", TextAnchor::Start}, {"end", TextAnchor::End},     {"END", TextAnchor::End},
        {"middle", TextAnchor::Middle}, {"Middle", TextAnchor::Middle}, {"right", TextAnchor::Start},
        {" end", TextAnchor::Start},  {"", TextAnchor::Start},
    };
    for (const auto& [text, anchor] : anchors)
        EXPECT_EQ(textAnchorOf(QString::fromLatin1(text)), anchor) << text;

    struct FontCase {
        const char* style;
        const char* family;
        float size;
        bool bold;
        bool italic;
    };
    const FontCase fonts[] = {
        {"{}", "Arial", 16, false, false},
        {R"({"font-weight":"700","font-style":"oblique"})", "Arial", 16, false, false},
        {R"({"font-weight":"BOLD","font-style":"Italic"})", "Arial", 16, true, true},
        {R"({"font-size":"12px"})", "Arial", 12, false, false},
        {R"({"font-size":"1.5em"})", "Arial", 1.5f, false, false},
        {R"({"font-size":"large"})", "Arial", 0, false, false},
        {R"({"font-family":"Liberation Serif, serif"})", "Liberation Serif, serif", 16, false, false},
    };
    for (const FontCase& c : fonts) {
        const RunFont font = runFontOf(parseJson(std::string(c.style)));
        EXPECT_EQ(font.family, QString::fromLatin1(c.family)) << c.style;
        EXPECT_EQ(font.pixelSize, c.size) << c.style;
        EXPECT_EQ(font.bold, c.bold) << c.style;
        EXPECT_EQ(font.italic, c.italic) << c.style;
    }

    const std::pair<Matrix, bool> matrices[] = {
        {identityMatrix(), true},
        {translationMatrix(5, -7), true},
        {scaleMatrix(2, 2), true},
        {scaleMatrix(-1, -1), true},
        {rotationMatrix(0), true}, // its -sin 0 is a negative zero
        {scaleMatrix(2, 1), false},
        {skewXMatrix(10), false},
        {rotationMatrix(90), false},
        {rotationMatrix(360), false}, // the sine of a whole turn is not exactly 0
        {Matrix{1, 0, 0, 0, 1, 0, 0.5, 0, 1}, false},
    };
    for (const auto& [m, uniform] : matrices)
        EXPECT_EQ(isUniformTextMatrix(m), uniform) << m[0] << " " << m[1] << " " << m[3] << " " << m[4];
}

TEST(SvgTextTest, TextStartsAtItsPointWithTheBaselineThere)
{
    const QImage image = draw("<text x='10' y='20'>Hello</text>");
    const QRect ink = inkBox(image);
    // "H" starts a little after the pen; the caps stand about 11.5 pixels on the baseline.
    EXPECT_GE(ink.left(), 10);
    EXPECT_LE(ink.left(), 12);
    EXPECT_EQ(ink.bottom(), 19);
    EXPECT_GE(ink.top(), 7);
    EXPECT_LE(ink.top(), 9);
    EXPECT_NEAR(ink.right(), 10 + 36.5, 2.5);
    EXPECT_EQ(image.pixel(ink.center()) | 0xff000000, 0xff000000u) << "black by default";
}

TEST(SvgTextTest, AnchorsPlaceTheRunAroundItsPoint)
{
    struct Case {
        const char* anchor;
        int expectLeftAtLeast;
        int expectLeftAtMost;
        int expectRightAtLeast;
        int expectRightAtMost;
    };
    // "HH" is about 23.1 pixels wide at 16 pixels; each run is anchored at x 50.
    const Case cases[] = {
        {"start", 50, 52, 70, 73},
        {"foo", 50, 52, 70, 73},
        {"middle", 38, 40, 59, 61},
        {"end", 26, 29, 47, 49},
        {"END", 26, 29, 47, 49},
    };
    for (const Case& c : cases) {
        const QRect ink =
            inkBox(draw(QStringLiteral("<text x='50' y='20' text-anchor='%1'>HH</text>").arg(QString::fromLatin1(c.anchor))));
        EXPECT_GE(ink.left(), c.expectLeftAtLeast) << c.anchor;
        EXPECT_LE(ink.left(), c.expectLeftAtMost) << c.anchor;
        EXPECT_GE(ink.right(), c.expectRightAtLeast) << c.anchor;
        EXPECT_LE(ink.right(), c.expectRightAtMost) << c.anchor;
        EXPECT_EQ(ink.bottom(), 19) << c.anchor;
    }
    // A tspan's own anchor applies to that tspan only.
    const QImage mixed = draw("<text y='15'><tspan x='50' text-anchor='end'>HH</tspan><tspan x='50' y='35'>HH</tspan></text>");
    EXPECT_LE(inkBox(mixed, QRect(0, 0, 100, 20)).right(), 49);
    EXPECT_GE(inkBox(mixed, QRect(0, 20, 100, 20)).left(), 50);
}

TEST(SvgTextTest, FillNoneAndZeroOpacityDrawNothing)
{
    const char* bodies[] = {
        "<text x='10' y='20' fill='none'>Hello<tspan fill='#f00'>B</tspan></text>",
        "<text x='10' y='20' fill='NONE'>Hello</text>",
        "<text x='10' y='20' fill-opacity='0'>Hello<tspan fill-opacity='1'>B</tspan></text>",
        "<text x='10' y='20' fill-opacity=''>Hello</text>",
        "<g fill-opacity='0'><text x='10' y='20'>Hello</text></g>",
        "<text x='10' y='20'>  \n\t </text>",
        "<text x='10' y='20'><!-- Hello --></text>",
        "<text x='10' y='20' font-size='0'>Hello</text>",
        "<text x='10' y='20' font-size='-16'>Hello</text>",
        "<text x='10' y='20'><tspan/></text>",
    };
    for (const char* body : bodies)
        EXPECT_EQ(maxAlpha(draw(body)), 0) << body;
}

TEST(SvgTextTest, EveryRunIsPaintedWithTheTextElementsFill)
{
    const QImage image = draw("<text x='0' y='30' font-size='30' fill='#ff0000'>I<tspan x='50' fill='#0000ff'>I</tspan></text>");
    const QRect first = inkBox(image, QRect(0, 0, 50, 40));
    const QRect second = inkBox(image, QRect(50, 0, 50, 40));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(image.pixel(first.center()), 0xffff0000u);
    EXPECT_EQ(image.pixel(second.center()), 0xffff0000u);

    // A partial opacity is honoured like a shape's.
    const QImage faint = draw("<text x='0' y='30' font-size='30' fill='#ff0000' fill-opacity='0.5'>I</text>");
    EXPECT_NEAR(maxAlpha(faint), 128, 2);
}

TEST(SvgTextTest, TspansMoveThePositionAndRunsNeverAdvanceIt)
{
    struct Case {
        const char* body;
        QRect inked;  // must hold ink
        QRect clear;  // must hold none
    };
    const Case cases[] = {
        // A at 0; B and C both at 50 (C does not follow B).
        {"<text x='0' y='20'>A<tspan x='50'>B</tspan>C</text>", QRect(50, 0, 12, 40), QRect(14, 0, 34, 40)},
        {"<text x='0' y='20'>A<tspan x='50'>B</tspan>C</text>", QRect(0, 0, 12, 40), QRect(63, 0, 37, 40)},
        // A tspan whose first child is an element draws nothing, yet moves the position.
        {"<text x='0' y='20'><tspan x='50'><tspan>ZZZ</tspan></tspan>C</text>", QRect(50, 0, 12, 40), QRect(0, 0, 48, 40)},
        {"<text x='0' y='20'><tspan x='50'><tspan>ZZZ</tspan></tspan>C</text>", QRect(50, 0, 12, 40), QRect(63, 0, 37, 40)},
        // An x written as a list places the run at its first number.
        {"<text x='60 20 30' y='20'>H</text>", QRect(60, 0, 12, 40), QRect(0, 0, 59, 40)},
        // Text position cascades from an ancestor.
        {"<g x='70' y='30'><text>H</text></g>", QRect(70, 20, 12, 10), QRect(0, 0, 69, 40)},
    };
    for (const Case& c : cases) {
        const QImage image = draw(c.body);
        EXPECT_FALSE(inkBox(image, c.inked).isEmpty()) << c.body;
        EXPECT_TRUE(inkBox(image, c.clear).isEmpty()) << c.body;
    }

    // A tspan without x and y is drawn at the text element's point, not after the previous run.
    EXPECT_EQ(draw("<text x='10' y='20'>HHHH<tspan>W</tspan></text>"),
              draw("<text x='10' y='20'>HHHH</text><text x='10' y='20'>W</text>"));

    // Surrounding white space is trimmed, inner white space stays in the run.
    EXPECT_EQ(draw("<text x='10' y='20'>\n   H H  \n</text>"), draw("<text x='10' y='20'>H H</text>"));
    EXPECT_NE(draw("<text x='10' y='20'>H H</text>"), draw("<text x='10' y='20'>HH</text>"));
    EXPECT_EQ(draw("<text x='10' y='20'>H\n\tH</text>"), draw("<text x='10' y='20'>H  H</text>"));
}

TEST(SvgTextTest, CharacterDataSectionsGiveNoRun)
{
    struct Case {
        const char* body;
        QRect inked; // must hold ink; empty: nothing may be drawn anywhere
        QRect clear; // must hold none
    };
    const Case cases[] = {
        {"<text x='10' y='20'><![CDATA[Hello]]></text>", QRect(), QRect(0, 0, 100, 40)},
        {"<text x='0' y='20'>A<![CDATA[WWWW]]></text>", QRect(0, 0, 12, 40), QRect(13, 0, 87, 40)},
        // The tspan's first child is no text node: it draws nothing, yet moves the position.
        {"<text x='0' y='20'><tspan x='50'><![CDATA[ZZZ]]></tspan>C</text>", QRect(50, 0, 12, 40),
         QRect(63, 0, 37, 40)},
    };
    for (const Case& c : cases) {
        const QImage image = draw(c.body);
        if (!c.inked.isNull()) {
            EXPECT_FALSE(inkBox(image, c.inked).isEmpty()) << c.body;
        }
        EXPECT_TRUE(inkBox(image, c.clear).isEmpty()) << c.body;
    }
}

TEST(SvgTextTest, TspanFontsApplyToThatTspanOnly)
{
    const QImage image = draw("<text x='0' y='35' font-size='10'><tspan font-size='30' font-weight='bold'>H</tspan>"
                              "<tspan x='50'>H</tspan></text>");
    const QRect big = inkBox(image, QRect(0, 0, 50, 40));
    const QRect small = inkBox(image, QRect(50, 0, 50, 40));
    EXPECT_NEAR(big.height(), 30 * 0.716, 1.5);
    EXPECT_NEAR(small.height(), 10 * 0.716, 1.5);

    // Bold, italic and another family each change the run; weights other than "bold" do not.
    const QImage regular = draw("<text x='5' y='30' font-size='24'>Hill</text>");
    EXPECT_NE(draw("<text x='5' y='30' font-size='24' font-weight='bold'>Hill</text>"), regular);
    EXPECT_NE(draw("<text x='5' y='30' font-size='24' font-style='italic'>Hill</text>"), regular);
    EXPECT_NE(draw("<text x='5' y='30' font-size='24' font-family='Liberation Serif'>Hill</text>"), regular);
    EXPECT_EQ(draw("<text x='5' y='30' font-size='24' font-weight='700'>Hill</text>"), regular);
    EXPECT_EQ(draw("<text x='5' y='30' font-size='24px' font-style='oblique'>Hill</text>"), regular);
    EXPECT_GT(inkBox(draw("<text x='5' y='30' font-size='24' font-weight='bold'>Hill</text>")).width(),
              inkBox(regular).width());
}

TEST(SvgTextTest, UniformScalesDrawDirectlyAtTheScaledSizeAndPoint)
{
    const QImage scaled = draw("<text x='5' y='15' transform='scale(2)'>H</text>");
    const QRect ink = inkBox(scaled);
    EXPECT_EQ(ink.bottom(), 29);
    EXPECT_NEAR(ink.height(), 32 * 0.716, 1.5);
    EXPECT_GE(ink.left(), 10);
    EXPECT_LE(ink.left(), 13);
    // The same picture as a 32-pixel run at the doubled point.
    EXPECT_EQ(scaled, draw("<text x='10' y='30' font-size='32'>H</text>"));
    // A middle anchor's shift is scaled with the run.
    EXPECT_EQ(draw("<text x='25' y='15' transform='scale(2)' text-anchor='middle'>HH</text>"),
              draw("<text x='50' y='30' font-size='32' text-anchor='middle'>HH</text>"));
}

TEST(SvgTextTest, OtherMatricesDrawThroughAPictureWithTheBaselineOnThePoint)
{
    // Under rotate(90) the run goes down from (20, 10) and its ink lies right of x 20.
    const QRect turned = inkBox(draw("<text x='10' y='-20' transform='rotate(90)'>HHH</text>", {40, 60}));
    ASSERT_FALSE(turned.isEmpty());
    EXPECT_GT(turned.height(), turned.width());
    EXPECT_GE(turned.left(), 19);
    EXPECT_LE(turned.left(), 21);
    EXPECT_GE(turned.top(), 10);
    EXPECT_LE(turned.top(), 12);

    // A tiny rotation lands where the unrotated run does.
    const QRect straight = inkBox(draw("<text x='10' y='20'>Hello</text>"));
    const QRect almost = inkBox(draw("<text x='10' y='20' transform='rotate(0.01 10 20)'>Hello</text>"));
    EXPECT_LE(std::abs(almost.left() - straight.left()), 1);
    EXPECT_LE(std::abs(almost.bottom() - straight.bottom()), 1);
    EXPECT_LE(std::abs(almost.right() - straight.right()), 1);

    // Unequal scales stretch the run once: scale(2, 1) doubles its width, not its height.
    const QRect wide = inkBox(draw("<text x='5' y='20' transform='scale(2,1)'>HH</text>"));
    const QRect narrow = inkBox(draw("<text x='10' y='20'>HH</text>"));
    EXPECT_NEAR(wide.width(), 2 * narrow.width(), 2);
    EXPECT_NEAR(wide.height(), narrow.height(), 1);
    EXPECT_NEAR(wide.bottom(), 19, 1);

    // End anchors end on the point in this path too.
    const QRect ended = inkBox(draw("<text x='80' y='20' text-anchor='end' transform='skewX(-10)'>HH</text>"));
    EXPECT_LE(ended.right(), 80);
    EXPECT_GE(ended.right(), 74);
}
