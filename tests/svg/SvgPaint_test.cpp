/*
 * Checks how SVG paint styles become pixels, through RenderPath, buildLinearGradient and
 * buildStrokePen. Styles are Json objects of SVG property strings. Gradient fills name an element
 * as url(#id), which is looked up in the module state's node index; indexDocument fills that
 * index, so it must run before any paint that uses such a reference. The last test strokes random
 * runs of lines both through RenderPath and directly with QPainter::strokePath, and compares the
 * two pictures pixel for pixel.
 */
#include "svg/SvgPaint.h"
#include "svg/SvgState.h"
#include "svg/SvgXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

using namespace VelvaneSVGPellor;

namespace {

// square(2, 2, 16) covers 2..18 on both axes, so pixel (10, 10) lies inside it and pixel column 2
// lies on its left edge.
QPainterPath square(double left, double top, double size)
{
    QPainterPath path;
    path.addRect(left, top, size, size);
    return path;
}

// Paints the path onto a transparent 20 x 20 picture.
QImage paint(const QPainterPath& path, const Json& style, double scale = 1, bool closed = true, bool fill = true,
             bool stroke = true)
{
    // Painting uses the premultiplied format, and the result is converted so that pixels read back
    // as plain colour values: half-opaque blue reads (0, 0, 255, 128), not (0, 0, 128, 128).
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RenderPath(painter, path, style, scale, closed, fill, stroke);
    // Ending the painter first finishes all drawing before the image is converted.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Loads a document into the id index so url(#id) references resolve.
std::shared_ptr<XmlNode> indexDocument(const char* text)
{
    // Resetting first drops ids left by an earlier document, so only this document's elements
    // resolve.
    resetModuleState();
    std::shared_ptr<XmlNode> document = parseXml(QString::fromLatin1(text));
    // A lambda cannot name itself, so the recursion goes through a std::function. Every node with
    // a non-empty id is stored under the key "#id" as a pointer into the returned tree, so callers
    // keep the returned document while those pointers are used.
    std::function<void(const XmlNode&)> index = [&](const XmlNode& node) {
        if (!node.attribute(QStringLiteral("id")).isEmpty())
            moduleState().mNodes.insert(QLatin1Char('#') + node.attribute(QStringLiteral("id")), &node);
        for (const auto& child : node.children)
            index(*child);
    };
    index(*document);
    moduleState().document = document;
    return document;
}

} // namespace

TEST(SvgPaintTest, FillColourAndOpacity)
{
    struct Case {
        Json style;
        QRgb centre;
    };
    // With an empty style the square is filled opaque black. The keyword none matches in any case.
    // The table clamps fill-opacity into 0..1, so 7 gives alpha 255 and -1 gives alpha 0; 0.5
    // gives 128 and 0.25 gives 64 (0.25 × 255 = 63.75). An unresolved url falls back to black.
    const Case cases[] = {
        {Json::object(), qRgba(0, 0, 0, 255)},
        {Json{{"fill", "none"}, {"stroke", "red"}}, qRgba(0, 0, 0, 0)},
        {Json{{"fill", "NONE"}}, qRgba(0, 0, 0, 0)},
        {Json{{"fill", "#00f"}, {"fill-opacity", "0"}}, qRgba(0, 0, 0, 0)},
        {Json{{"fill", "#00f"}, {"fill-opacity", "0.5"}}, qRgba(0, 0, 255, 128)},
        {Json{{"fill", "#00f"}, {"fill-opacity", "0.25"}}, qRgba(0, 0, 255, 64)},
        {Json{{"fill", "#00f"}, {"fill-opacity", "1"}}, qRgba(0, 0, 255, 255)},
        {Json{{"fill", "#00f"}, {"fill-opacity", "7"}}, qRgba(0, 0, 255, 255)},
        {Json{{"fill", "#00f"}, {"fill-opacity", "-1"}}, qRgba(0, 0, 0, 0)},
        {Json{{"fill", "url(#missing)"}}, qRgba(0, 0, 0, 255)},
    };
    // This reset keeps url(#missing) from finding a node left behind by another test.
    resetModuleState();
    for (const Case& c : cases) {
        const QImage image = paint(square(2, 2, 16), c.style);
        const QRgb pixel = image.pixel(10, 10);
        EXPECT_EQ(qAlpha(pixel), qAlpha(c.centre)) << c.style.dump();
        // Colour is compared only where the pixel is visible, with a tolerance of 1 for rounding
        // in the opacity.
        if (qAlpha(c.centre) > 0) {
            EXPECT_NEAR(qBlue(pixel), qBlue(c.centre), 1) << c.style.dump();
        }
    }
    // The stroke is centred on x = 2 and is 2 wide, so it spans 1..3 and pixel column 2 is fully
    // covered in red.
    const QImage strokedOnly = paint(square(2, 2, 16), Json{{"fill", "none"}, {"stroke", "red"}, {"stroke-width", "2"}});
    EXPECT_EQ(strokedOnly.pixel(2, 10), qRgba(255, 0, 0, 255)) << "the stroke is still drawn";
    // With the fill flag off and no stroke in the style, nothing is drawn at all.
    EXPECT_EQ(paint(square(2, 2, 16), Json::object(), 1, true, false).pixel(10, 10), 0u) << "fill flag false";
}

TEST(SvgPaintTest, LinearGradientsSpanThePathBox)
{
    // Gradient g has a stray text node between its stops. Gradient plain uses plain numbers and
    // has stops out of order. Gradient empty has no stops, and the circle is not a gradient.
    const auto document = indexDocument(
        "<svg><linearGradient id='g' x1='0%' x2='100%'>"
        "<stop offset='0' style='stop-color:#f00'/>text<stop offset='100%' style='stop-color:#00f'/>"
        "</linearGradient>"
        "<linearGradient id='plain' x1='0' y1='0' x2='1' y2='0'><stop offset='.5' style='stop-color:#0f0'/>"
        "<stop offset='0.2' style='stop-color:#00f;stop-opacity:0.5'/></linearGradient>"
        "<linearGradient id='empty'/><circle id='notagradient'/></svg>");
    // The text node lies inside g, so the svg element's children are, in order, g, plain, empty
    // and the circle.
    const XmlNode& svg = *document->children.front();
    const XmlNode& g = *svg.children[0];

    // The box's left edge 10.7 is expected to truncate to 10, and x2 = 100% spans the width of 20,
    // ending at 30. The stray text adds no stop, which leaves two.
    const QLinearGradient brush = buildLinearGradient(g, QRectF(10.7, 3, 20, 10));
    EXPECT_EQ(brush.start(), QPointF(10, 3));
    EXPECT_EQ(brush.finalStop(), QPointF(30, 3));
    ASSERT_EQ(brush.stops().size(), 2);
    EXPECT_EQ(brush.stops()[0].second, QColor(255, 0, 0));
    EXPECT_EQ(brush.stops()[1].first, 1.0);

    const QLinearGradient plain = buildLinearGradient(*svg.children[1], QRectF(0, 0, 10, 10));
    EXPECT_EQ(plain.finalStop(), QPointF(10, 0)) << "plain numbers are fractions too";
    ASSERT_EQ(plain.stops().size(), 2);
    EXPECT_EQ(plain.stops()[0].first, 0.5);
    // The stop at 0.2 follows one at 0.5, so it is raised to 0.5 yet stays strictly above it, as
    // the next check requires.
    EXPECT_NEAR(plain.stops()[1].first, 0.5, 1e-12) << "an offset below the one before it is raised to it";
    EXPECT_GT(plain.stops()[1].first, plain.stops()[0].first);
    // stop-opacity 0.5 becomes alpha 128.
    EXPECT_EQ(plain.stops()[1].second.alpha(), 128);

    // A gradient without coordinates starts and ends at the box's truncated corner: 4.5 becomes 4
    // and 6.9 becomes 6.
    const QLinearGradient none = buildLinearGradient(*svg.children[2], QRectF(4.5, 6.9, 10, 10));
    EXPECT_EQ(none.start(), QPointF(4, 6));
    EXPECT_EQ(none.finalStop(), QPointF(4, 6));

    // fill-opacity 0 is given on purpose: the gradient fill must still be fully opaque, red on the
    // left and blue on the right.
    const QImage filled = paint(square(0, 0, 20), Json{{"fill", "url(#g)"}, {"fill-opacity", "0"}});
    EXPECT_GT(qRed(filled.pixel(1, 10)), 200);
    EXPECT_LT(qBlue(filled.pixel(1, 10)), 55);
    EXPECT_GT(qBlue(filled.pixel(18, 10)), 200);
    EXPECT_EQ(qAlpha(filled.pixel(10, 10)), 255) << "fill opacity has no effect on a url fill";

    EXPECT_EQ(qAlpha(paint(square(0, 0, 20), Json{{"fill", "url(#empty)"}}).pixel(10, 10)), 0) << "no stops: nothing";
    EXPECT_EQ(paint(square(0, 0, 20), Json{{"fill", "url(#notagradient)"}}).pixel(10, 10), qRgba(0, 0, 0, 255))
        << "another element fills with the context's colour";
    // With the fill flag off and no stroke in the style, the gradient fill paints nothing.
    EXPECT_EQ(paint(square(0, 0, 20), Json{{"fill", "url(#g)"}}, 1, false, false, true).pixel(10, 10), 0u);
}

TEST(SvgPaintTest, StrokePensFollowWidthScaleDashesCapsAndJoins)
{
    // No pen is made when there is no stroke, when the stroke is none, when the width is zero,
    // when the scale is zero, or when width times scale overflows (1e999 is infinite).
    EXPECT_FALSE(buildStrokePen(Json::object(), 1));
    EXPECT_FALSE(buildStrokePen(Json{{"stroke", "none"}}, 1));
    EXPECT_FALSE(buildStrokePen(Json{{"stroke", "red"}, {"stroke-width", "0"}}, 1));
    EXPECT_FALSE(buildStrokePen(Json{{"stroke", "red"}}, 0));
    EXPECT_FALSE(buildStrokePen(Json{{"stroke", "red"}, {"stroke-width", "1e999"}}, 1e300));

    // The width 2 is scaled by 3 to 6. Qt measures dash patterns in multiples of the pen width, so
    // "4 2" at this width becomes {2, 1}.
    const auto pen = buildStrokePen(Json{{"stroke", "red"}, {"stroke-width", "2"}, {"stroke-dasharray", "4 2"}}, 3);
    ASSERT_TRUE(pen);
    EXPECT_EQ(pen->widthF(), 6);
    EXPECT_EQ(pen->dashPattern(), (QList<qreal>{2, 1}));
    EXPECT_EQ(pen->color(), QColor(255, 0, 0));

    struct DashCase {
        const char* text;
        QList<qreal> dashes; // empty: solid line
    };
    // The default width is 1, so dash values come through unchanged. An odd count is repeated to
    // make it even (3 becomes 3 3), while none or a negative entry gives a solid line.
    const DashCase dashes[] = {
        {"4    2", {4, 2}}, {"5,3", {5, 5}}, {"3", {3, 3}}, {"none", {}}, {"4 -2", {}}, {"1 2 3", {1, 2, 3, 1, 2, 3}},
    };
    for (const DashCase& c : dashes) {
        const auto dashed = buildStrokePen(Json{{"stroke", "red"}, {"stroke-dasharray", c.text}}, 1);
        ASSERT_TRUE(dashed);
        if (c.dashes.isEmpty())
            EXPECT_EQ(dashed->style(), Qt::SolidLine) << c.text;
        else
            EXPECT_EQ(dashed->dashPattern(), c.dashes) << c.text;
    }

    struct CapJoinCase {
        const char* cap;
        const char* join;
        Qt::PenCapStyle capStyle;
        Qt::PenJoinStyle joinStyle;
    };
    // Keywords match in any case, and unknown values fall back to a flat cap and the SVG miter
    // join.
    const CapJoinCase capsAndJoins[] = {
        {"butt", "miter", Qt::FlatCap, Qt::SvgMiterJoin},
        {"ROUND", "Bevel", Qt::RoundCap, Qt::BevelJoin},
        {"square", "round", Qt::SquareCap, Qt::RoundJoin},
        {"odd", "odd", Qt::FlatCap, Qt::SvgMiterJoin},
    };
    for (const CapJoinCase& c : capsAndJoins) {
        const auto capped = buildStrokePen(Json{{"stroke", "red"}, {"stroke-linecap", c.cap}, {"stroke-linejoin", c.join}}, 1);
        ASSERT_TRUE(capped);
        EXPECT_EQ(capped->capStyle(), c.capStyle) << c.cap;
        EXPECT_EQ(capped->joinStyle(), c.joinStyle) << c.join;
    }
}

// The open path draws two sides of a square. Its centre (10, 10) lies only on the closing diagonal
// from (18, 18) back to (2, 2).
TEST(SvgPaintTest, ClosedFlagClosesTheStrokedOutline)
{
    QPainterPath open;
    open.moveTo(2, 2);
    open.lineTo(18, 2);
    open.lineTo(18, 18);
    const Json style{{"fill", "none"}, {"stroke", "#0f0"}, {"stroke-width", "2"}};
    EXPECT_EQ(qAlpha(paint(open, style, 1, false).pixel(10, 10)), 0);
    EXPECT_GT(qAlpha(paint(open, style, 1, true).pixel(10, 10)), 0) << "closing adds the diagonal back to the start";
}

TEST(SvgPaintTest, ThinStrokesOfOneRunOfLinesDrawTheDrawingLayersPixels)
{
    // A thin stroke of a single run of lines is handed to the drawing layer as its points; it must
    // step exactly the pixels the drawing layer steps for the path itself. Runs of random lines,
    // partly off the picture, with repeated points and ends on the start, open and closed, in
    // each cap and in translucent colours; and paths that are no single run, for comparison.
    std::mt19937 random(11);
    // Coordinates run past the 40 × 40 picture on every side, so some lines leave the picture.
    std::uniform_real_distribution<double> coordinate(-6, 46);
    const char* const caps[] = {"butt", "round", "square"};
    const char* const widths[] = {"1", "0.5", "0.1"};
    for (int i = 0; i < 300; ++i) {
        QPainterPath path;
        // Every tenth case has up to 401 points; the others have 2 to 13.
        const int points = 2 + int(random() % (i % 10 == 0 ? 400 : 12));
        // Rounding some x values to whole numbers puts some lines exactly on pixel boundaries.
        const QPointF start(std::round(coordinate(random)), coordinate(random));
        path.moveTo(start);
        for (int p = 1; p < points; ++p) {
            // About one step in six repeats the current point, which adds a segment of zero
            // length.
            if (random() % 6 == 0)
                path.lineTo(path.currentPosition());
            else
                path.lineTo(random() % 2 == 0 ? std::round(coordinate(random)) : coordinate(random), coordinate(random));
        }
        if (i % 4 == 0)
            path.lineTo(start);
        // Remainder 0 adds a second subpath and remainder 1 adds a curve. Neither path is a single
        // run of lines, and both serve as the comparison cases.
        if (i % 7 == 0)
            path.moveTo(coordinate(random), coordinate(random));
        if (i % 7 == 1)
            path.quadTo(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
        if (i % 7 == 0 || i % 7 == 1)
            path.lineTo(coordinate(random), coordinate(random));
        // closed depends on the parity of i and is independent of i % 4, so closed paths that
        // already end on their start are also covered.
        const bool closed = i % 2 == 0;
        const Json style{{"fill", "none"},
                         {"stroke", random() % 2 == 0 ? "#3060c0" : "rgb(200, 10, 90)"},
                         {"stroke-opacity", "0.5"},
                         {"stroke-width", widths[random() % 3]},
                         {"stroke-linecap", caps[random() % 3]}};
        const std::optional<QPen> pen = buildStrokePen(style, 1);
        ASSERT_TRUE(pen.has_value());

        // The reference closes the outline itself and strokes it with the same pen and the same
        // antialiasing hint.
        QImage expected(40, 40, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainterPath outline = path;
        if (closed)
            outline.closeSubpath();
        QPainter reference(&expected);
        reference.setRenderHint(QPainter::Antialiasing);
        reference.strokePath(outline, *pen);
        reference.end();

        QImage actual(40, 40, QImage::Format_ARGB32_Premultiplied);
        actual.fill(Qt::transparent);
        QPainter painter(&actual);
        painter.setRenderHint(QPainter::Antialiasing);
        RenderPath(painter, path, style, 1, closed, false, true);
        painter.end();
        // QImage equality compares every pixel exactly, so any difference in the stepped pixels
        // fails.
        ASSERT_EQ(actual, expected) << "case " << i << ", " << points << " points";
    }
}
