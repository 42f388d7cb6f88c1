/*
 * Renders whole SVG documents through ToPicture, DrawSVG and rootPictureSize and checks pixels,
 * sizes, failures and the shared module state against this renderer's own rules, including where
 * they differ from the platform's QSvgRenderer. The helpers wrap a fragment in an svg root with a
 * 20 x 20 viewBox and convert results to ARGB32 so pixel() yields comparable QRgb values. They
 * also catch failures raised by DrawSVG. The module-state test depends on the order of its draws,
 * since each successful draw replaces the stored nodes and classes.
 */
#include "svg/SvgDocument.h"
#include "svg/SvgState.h"
#include "svg/VelvaneSVGPellor.h"

#include <QBuffer>
#include <QSvgRenderer>
#include <gtest/gtest.h>

using namespace VelvaneSVGPellor;

namespace {

// A pixel with zero alpha and zero colour, read wherever nothing was drawn.
constexpr QRgb kClear = 0;

// Returns no picture when ToPicture fails, so a case that must be rejected can be tested without a
// failure being recorded.
std::optional<QImage> render(const QString& svg)
{
    const std::optional<QImage> picture = ToPicture(svg);
    if (!picture)
        return std::nullopt;
    return picture->convertToFormat(QImage::Format_ARGB32);
}

// Draws a document on a 20 x 20 picture; failures count as test failures.
QImage draw(const char* body, const char* rootAttributes = "")
{
    // rootAttributes go inside the root tag after the viewBox, so a case can add width, height or
    // other root attributes.
    const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                                       "viewBox='0 0 20 20' %1>%2</svg>")
                            .arg(QString::fromLatin1(rootAttributes), QString::fromLatin1(body));
    QString reason;
    const std::optional<QImage> picture = ToPicture(svg, &reason);
    EXPECT_TRUE(picture) << reason.toStdString() << "\n" << body;
    // On failure a blank image of the expected size is returned, so later pixel reads stay in
    // range while the failure is still reported above.
    return picture ? picture->convertToFormat(QImage::Format_ARGB32) : QImage(20, 20, QImage::Format_ARGB32);
}

// Runs DrawSVG onto a transparent target and returns the failure it raised, if any.
std::optional<RuntimeException> drawFailure(const QString& svg, QSize size = {20, 20})
{
    // The target is cleared first so a test can tell whether anything reached it.
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    try {
        // Source and destination rectangles both span the full target size.
        DrawSVG(painter, svg, 0, 0, size.width(), size.height(), 0, 0, size.width(), size.height());
    } catch (const RuntimeException& error) {
        return error;
    }
    return std::nullopt;
}

// Encodes the image as PNG and wraps it in a base64 data URI, the form that loadImage decodes
// after its first comma.
QString pngDataUri(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

TEST(SvgDocumentTest, ToPictureIsSizedByTheViewBoxParts)
{
    struct Case {
        const char* svg;
        QSize size; // invalid: no picture
    };
    // The picture size is the third and fourth viewBox numbers, truncated, when the list holds
    // exactly four numbers separated by single spaces. A trailing space passes, but a leading
    // space, a doubled space or commas do not. The root must be an svg element in any letter case,
    // and a prolog and comments before it are skipped. A very large box, a bad path command, a
    // missing use target or malformed XML each give no picture.
    const Case cases[] = {
        {"", QSize()},
        {"<svg viewBox='0 0 24 24'/>", QSize(24, 24)},
        {"<SVG viewBox='0 0 24 24'/>", QSize(24, 24)},
        {"<svg viewBox='0,0,24,24'/>", QSize()},
        {"<svg/>", QSize()},
        {"<svg viewBox='0 0 24 24 '/>", QSize(24, 24)},
        {"<svg viewBox=' 0 0 24 24'/>", QSize()},
        {"<svg viewBox='0 0 24 12.7'/>", QSize(24, 12)},
        {"<svg viewBox='0 0  24 24'/>", QSize()},
        {"<html><svg viewBox='0 0 24 24'/></html>", QSize()},
        {"<?xml version='1.0'?><!-- icon --><svg viewBox='0 0 8 8'/>", QSize(8, 8)},
        {"<svg viewBox='0 0 99999 99999'/>", QSize()},
        {"<svg viewBox='0 0 24 24'><path d='M0 0 X'/></svg>", QSize()},
        {"<svg viewBox='0 0 24 24'><use xlink:href='#nothing'/></svg>", QSize()},
        {"<svg viewBox='0 0 24 24'><path></svg>", QSize()},
    };
    for (const Case& c : cases) {
        const auto picture = render(QString::fromLatin1(c.svg));
        if (c.size.isValid()) {
            ASSERT_TRUE(picture) << c.svg;
            EXPECT_EQ(picture->size(), c.size) << c.svg;
        } else {
            EXPECT_FALSE(picture) << c.svg;
        }
    }
    // The reason comes back through the optional out-parameter, and either wording is accepted for
    // a command cut off at the end of the path data.
    QString reason;
    EXPECT_FALSE(ToPicture(QStringLiteral("<svg viewBox='0 0 4 4'><path d='M0 0 Q'/></svg>"), &reason));
    EXPECT_TRUE(reason.contains(QLatin1String("Expected path command: Q")) || reason.contains(QLatin1String("ends")))
        << reason.toStdString();
}

TEST(SvgDocumentTest, ViewBoxIsNeverAppliedAndUserUnitsArePixels)
{
    // The red square lands at user-space (1, 1), so nothing is shifted.
    const QImage shifted = draw("<path fill='#f00' d='M0 0 h4 v4 h-4 z'/>", "");
    EXPECT_EQ(shifted.pixel(1, 1), qRgb(255, 0, 0));
    // A viewBox starting at (10, 10) would hide the square if it were applied, yet the square
    // still shows at (1, 1).
    const auto offset = render(QStringLiteral("<svg viewBox='10 10 24 24'><path fill='#f00' d='M0 0 h4 v4 h-4 z'/></svg>"));
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->pixel(1, 1), qRgb(255, 0, 0)) << "user space shows from (0, 0)";
    // A width and height of 48 leave the size at 24 x 24, and the square from (20, 20) is drawn at
    // its own coordinates and clipped at the edge.
    const auto large = render(QStringLiteral(
        "<svg width='48' height='48' viewBox='0 0 24 24'><path fill='#f00' d='M20 20 h8 v8 h-8 z'/></svg>"));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), QSize(24, 24));
    EXPECT_EQ(large->pixel(21, 21), qRgb(255, 0, 0)) << "drawn unscaled, the rest cut off";
    EXPECT_EQ(large->pixel(19, 19), kClear);
}

TEST(SvgDocumentTest, RootSizeComesFromWidthAndHeightAgainstTheTarget)
{
    struct Case {
        const char* attributes;
        std::int64_t width, height;
    };
    // Percentages are taken of the target, so 50% of 200 is 100 and 25% of 100 is 25. Units, zero
    // or a missing value fall back to the target size. Fractions truncate, so 10.7 gives 10,
    // blanks around a number are ignored, and 1e1 reads as 10.
    const Case cases[] = {
        {"width='50%' height='25%'", 100, 25}, {"width='24px' height='24px'", 200, 100}, {"", 200, 100},
        {"width='0' height='0'", 200, 100},     {"width='10.7' height=' 5 '", 10, 5},     {"width='1e1'", 10, 100},
    };
    for (const Case& c : cases) {
        // The first child of the parsed document is the svg element itself.
        const auto document = parseXml(QStringLiteral("<svg %1/>").arg(QString::fromLatin1(c.attributes)));
        const auto size = rootPictureSize(*document->children.front(), 200, 100);
        EXPECT_EQ(size.first, c.width) << c.attributes;
        EXPECT_EQ(size.second, c.height) << c.attributes;
    }
}

// The class rule comes before the fill attribute in attribute order, so the attribute wins (a
// standard renderer lets the class rule win), and a comma before a transform name drops that
// transform (a standard renderer applies both).
TEST(SvgDocumentTest, CascadeAndTransformRulesDifferFromTheStandardRenderer)
{
    const char* body = "<style>.a{fill:#00f}</style>"
                       "<path class='a' fill='#f00' d='M0 0 h10 v10 h-10 z'/>"
                       "<path fill='#0f0' transform='translate(10,0),scale(2)' d='M0 0 h5 v5 h-5 z'/>";
    // Red at (5, 5) shows that the fill attribute beat the class rule. The green square translated
    // by 10 covers x 10 to 15, so (12, 2) is green. (17, 7) stays clear because scale(2), which
    // would stretch the square to x 20, was dropped.
    const QImage ours = draw(body);
    EXPECT_EQ(ours.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(ours.pixel(12, 2), qRgb(0, 255, 0));
    EXPECT_EQ(ours.pixel(17, 7), kClear);

    // The same body goes through QSvgRenderer at 20 x 20, with width and height set so its output
    // lines up with this renderer's.
    QSvgRenderer standard(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20' width='20' "
                                         "height='20'>%1</svg>")
                              .arg(QString::fromLatin1(body))
                              .toUtf8());
    ASSERT_TRUE(standard.isValid());
    QImage theirs(20, 20, QImage::Format_ARGB32);
    theirs.fill(Qt::transparent);
    QPainter painter(&theirs);
    standard.render(&painter);
    painter.end();
    // The platform's renderer applies the whole transform list, so it cannot pass for this one.
    EXPECT_EQ(theirs.pixel(17, 7), qRgb(0, 255, 0));
    EXPECT_NE(theirs.pixel(17, 7), ours.pixel(17, 7));
}

TEST(SvgDocumentTest, StrokesKeepTheirWidthUnderRotationsAndMirrors)
{
    struct Case {
        const char* transform;
        QPoint inside;
        QPoint outside;
    };
    // A 4-wide stroke on the line y = 10 covers y 8 to 12, so (5, 9) is inside and (5, 13) is
    // outside. Rotating 90 degrees about (10, 10) makes it vertical over x 8 to 12, and the mirror
    // leaves it in place. scale(2) after translate(-5 -5) keeps y at (10 - 5) * 2 = 10 while the
    // width doubles to 8, covering y 6 to 14.
    const Case cases[] = {
        {"", {5, 9}, {5, 13}},
        {"rotate(90 10 10)", {9, 5}, {13, 5}},
        {"matrix(-1 0 0 1 20 0)", {5, 9}, {5, 13}},
        {"rotate(60 10 10)", {10, 10}, {3, 10}},
        {"scale(2) translate(-5 -5)", {5, 13}, {5, 16}},
    };
    for (const Case& c : cases) {
        const QString body = QStringLiteral("<line x1='2' y1='10' x2='18' y2='10' stroke='#00f' stroke-width='4' "
                                            "transform='%1'/>")
                                 .arg(QString::fromLatin1(c.transform));
        const QImage image = draw(body.toLatin1().constData());
        EXPECT_EQ(image.pixel(c.inside), qRgb(0, 0, 255)) << c.transform;
        EXPECT_EQ(image.pixel(c.outside), kClear) << c.transform;
    }
}

TEST(SvgDocumentTest, ShapesReadGeometryFromTheMergedStyle)
{
    struct Case {
        const char* body;
        QPoint at;
        QRgb color;
    };
    // Geometry a shape lacks is taken from its ancestors, so r = 4 on the g puts (12, 10) inside
    // the circle. A zero radius, a line with a fill but no stroke, and a point off the diagonal
    // all stay clear. x and y on a g move a relative path's start to (5, 7), but on the path
    // itself they do not. A shape with no fill draws black. Letter case of g is ignored, but a
    // prefixed svg:path draws nothing. Nested transforms map the 2 x 2 square to 5..9, and only
    // the closed path has the diagonal that passes (10, 10).
    const Case cases[] = {
        {"<g r='4' fill='#f00'><circle cx='10' cy='10'/></g>", {12, 10}, qRgb(255, 0, 0)},
        {"<circle cx='10' cy='10' r='0'/>", {10, 10}, kClear},
        {"<ellipse cx='10' cy='10' rx='8' ry='2' fill='#0f0'/>", {16, 10}, qRgb(0, 255, 0)},
        {"<ellipse cx='10' cy='10' rx='5' ry='0'/>", {10, 10}, kClear},
        {"<line x1='0' y1='10' x2='20' y2='10' fill='#f00' stroke-width='4'/>", {10, 10}, kClear},
        {"<line x1='0' y1='0' x2='20' y2='20' fill='#f00' stroke='#000' stroke-width='2'/>", {15, 5}, kClear},
        {"<g x='5' y='7'><path fill='#f00' d='l4 0 0 4 -4 0 z'/></g>", {6, 8}, qRgb(255, 0, 0)},
        {"<path x='5' y='7' d='l4 0 0 4 -4 0 z'/>", {1, 1}, qRgb(0, 0, 0)},
        {"<G fill='#00f'><path d='M0 0 h4 v4 h-4 z'/></G>", {1, 1}, qRgb(0, 0, 255)},
        {"<svg:path d='M0 0 h4 v4 h-4 z'/>", {1, 1}, kClear},
        {"<g transform='translate(5 5)'><path transform='scale(2)' d='M0 0 h2 v2 h-2 z'/></g>", {8, 8}, qRgb(0, 0, 0)},
        {"<path fill='none' stroke='#f00' stroke-width='2' d='M2 2 H18 V18 Z'/>", {10, 10}, qRgb(255, 0, 0)},
        {"<path fill='none' stroke='#f00' stroke-width='2' d='M2 2 H18 V18'/>", {10, 10}, kClear},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draw(c.body).pixel(c.at), c.color) << c.body;
}

TEST(SvgDocumentTest, UseDefsAndStyleElements)
{
    struct Case {
        const char* body;
        QPoint at;
        QRgb color;
    };
    // With two paths of id a, use draws the one in defs, whose square covers (1, 1). A use passes
    // its fill to the referenced path but not its transform, while its x and y shift the path by
    // (5, 7). Content in defs or symbol is not drawn by itself. A style after the circle does not
    // reach it. A style is read when its type is absent or CSS in any letter case, and its CDATA
    // is read too. It still applies inside defs, but not inside a g within defs.
    const Case cases[] = {
        {"<defs><path id='a' fill='#f00' d='M0 0 h4 v4 h-4 z'/></defs>"
         "<path id='a' fill='#0f0' d='M10 10 h4 v4 h-4 z'/><use xlink:href='#a'/>",
         {1, 1}, qRgb(255, 0, 0)},
        {"<defs><path id='p' d='M0 0 h4 v4 h-4 z'/></defs><use xlink:href='#p' fill='#f00' transform='translate(10,10)'/>",
         {1, 1}, qRgb(255, 0, 0)},
        {"<defs><path id='p' d='M0 0 h4 v4 h-4 z'/></defs><use xlink:href='#p' fill='#f00' transform='translate(10,10)'/>",
         {11, 11}, kClear},
        {"<defs><path id='p' fill='#f00' d='l4 0 0 4 -4 0 z'/></defs><use xlink:href='#p' x='5' y='7'/>",
         {6, 8}, qRgb(255, 0, 0)},
        {"<defs><path id='p' d='M0 0 h4 v4 h-4 z'/></defs>", {1, 1}, kClear},
        {"<symbol id='s'><path d='M0 0 h4 v4 h-4 z'/></symbol><use xlink:href='#s'/>", {1, 1}, kClear},
        {"<circle class='a' cx='3' cy='3' r='2'/><style>.a{fill:#f00}</style>", {3, 3}, qRgb(0, 0, 0)},
        {"<style>.a{fill:#f00}</style><circle class='a' cx='3' cy='3' r='2'/>", {3, 3}, qRgb(255, 0, 0)},
        {"<style type='text/less'>.a{fill:#f00}</style><circle class='a' cx='3' cy='3' r='2'/>", {3, 3}, qRgb(0, 0, 0)},
        {"<style type='TEXT/CSS'>.a{fill:#f00}</style><circle class='a' cx='3' cy='3' r='2'/>", {3, 3}, qRgb(255, 0, 0)},
        {"<style><![CDATA[circle{fill:#00f}]]></style><circle cx='3' cy='3' r='2'/>", {3, 3}, qRgb(0, 0, 255)},
        {"<defs><style>.a{fill:#f00}</style></defs><circle class='a' cx='3' cy='3' r='2'/>", {3, 3}, qRgb(255, 0, 0)},
        {"<defs><g><style>.a{fill:#f00}</style></g></defs><circle class='a' cx='3' cy='3' r='2'/>", {3, 3}, qRgb(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draw(c.body).pixel(c.at), c.color) << c.body;
}

TEST(SvgDocumentTest, FailuresCarryTheRenderersNumbersAndMessages)
{
    struct Case {
        const char* svg;
        int number;
        const char* message;
    };
    // Numbers follow the cause: 1 for text that is not well-formed XML, 3 for a use whose target
    // is not found, and 2 for an unknown path command. Only xlink:href with a leading # names a
    // target. A bare id keeps its text in the message, while a missing or plain href leaves the
    // name empty.
    const Case cases[] = {
        {"<svg><g></svg>", 1, "Malformed XML."},
        {"not xml", 1, "Malformed XML."},
        {"<svg><use xlink:href='a'/><g id='a'/></svg>", 3, "Node not found: a"},
        {"<svg><use/></svg>", 3, "Node not found: "},
        {"<svg><use href='#a'/><g id='a'/></svg>", 3, "Node not found: "},
        {"<svg><path d='M10 10 X5'/></svg>", 2, "Expected path command: X"},
    };
    for (const Case& c : cases) {
        const auto failure = drawFailure(QString::fromLatin1(c.svg));
        ASSERT_TRUE(failure) << c.svg;
        EXPECT_EQ(failure->ErrorNumber(), c.number) << c.svg;
        EXPECT_EQ(failure->Message(), QString::fromLatin1(c.message)) << c.svg;
    }
    // Empty text draws nothing and raises nothing.
    EXPECT_FALSE(drawFailure(QString()));

    // A failed rendering leaves the target untouched.
    QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    // The path drawn before the failing use is not left on the target, so (1, 1) stays at zero.
    EXPECT_THROW(DrawSVG(painter, QStringLiteral("<svg><path d='M0 0 h8 v8 h-8 z'/><use/></svg>"), 0, 0, 8, 8, 0, 0, 8, 8),
                 SVGException);
    painter.end();
    EXPECT_EQ(target.pixel(1, 1), 0u);
}

TEST(SvgDocumentTest, ModuleStateHoldsTheLastRenderedDocument)
{
    // Node keys keep the leading # and class keys keep the leading dot.
    ASSERT_FALSE(drawFailure(QStringLiteral("<svg><style>.a{fill:red}</style><g id='x'><path id='y'/></g></svg>")));
    EXPECT_TRUE(moduleState().mNodes.contains(QStringLiteral("#x")));
    EXPECT_TRUE(moduleState().mNodes.contains(QStringLiteral("#y")));
    EXPECT_TRUE(moduleState().mClasses.contains(".a"));

    // Each step depends on the state left by the steps before it.
    ASSERT_TRUE(drawFailure(QStringLiteral("<svg><g></svg>")));
    EXPECT_TRUE(moduleState().mNodes.contains(QStringLiteral("#x"))) << "malformed text leaves the state";
    ASSERT_FALSE(drawFailure(QString()));
    EXPECT_TRUE(moduleState().mClasses.contains(".a")) << "empty text leaves the state";

    // A root other than svg draws nothing and raises nothing, yet it clears both tables.
    ASSERT_FALSE(drawFailure(QStringLiteral("<html><g id='z'/></html>")));
    EXPECT_TRUE(moduleState().mNodes.isEmpty()) << "another root draws nothing but empties the state";
    EXPECT_TRUE(moduleState().mClasses.empty());
}

TEST(SvgDocumentTest, ImagesArePlacedByOffsetOrDrawnThroughTheMatrix)
{
    QImage red(2, 2, QImage::Format_ARGB32);
    red.fill(qRgb(255, 0, 0));
    const QByteArray uri = pngDataUri(red).toLatin1();

    // The 2 x 2 picture starts at (5, 7) and keeps its own size, so a width and height of 10 leave
    // (7, 7) and (4, 7) clear.
    const QImage placed = draw(QByteArray("<image x='5' y='7' width='10' height='10' xlink:href='" + uri + "'/>").constData());
    EXPECT_EQ(placed.pixel(5, 7), qRgb(255, 0, 0));
    EXPECT_EQ(placed.pixel(6, 8), qRgb(255, 0, 0));
    EXPECT_EQ(placed.pixel(7, 7), kClear) << "width and height do not scale the picture";
    EXPECT_EQ(placed.pixel(4, 7), kClear);

    // With scale(2) the picture goes through the matrix, so its corner at (5, 7) lands at (10,
    // 14).
    const QImage scaled = draw(QByteArray("<image x='5' y='7' transform='scale(2)' xlink:href='" + uri + "'/>").constData());
    EXPECT_EQ(scaled.pixel(10, 14), qRgb(255, 0, 0));
    EXPECT_EQ(scaled.pixel(12, 16), qRgb(255, 0, 0));
    EXPECT_EQ(scaled.pixel(13, 14), kClear);

    // The path after the image still draws in the default black, so the image did not stop the
    // rendering.
    EXPECT_EQ(draw("<image xlink:href='picture.png'/><path d='M0 0 h2 v2 h-2 z'/>").pixel(1, 1), qRgb(0, 0, 0))
        << "a reference without a comma draws nothing and fails nothing";
}
