#include "svg/SvgShapes.h"
#include "svg/VelvaneSVGPellor.h"

#include <gtest/gtest.h>

using namespace VelvaneSVGPellor;

namespace {

constexpr QRgb kClear = 0;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kRed = 0xffff0000;

// Draws a document on a 20 x 20 picture; failures count as test failures.
QImage draw(const QString& body, const char* rootAttributes = "")
{
    const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20' %1>%2</svg>")
                            .arg(QString::fromLatin1(rootAttributes), body);
    QString reason;
    const std::optional<QImage> picture = ToPicture(svg, &reason);
    EXPECT_TRUE(picture) << reason.toStdString() << "\n" << body.toStdString();
    return picture ? picture->convertToFormat(QImage::Format_ARGB32) : QImage(20, 20, QImage::Format_ARGB32);
}

bool blank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

struct Sample {
    QPoint pixel; // sampled at its centre
    QRgb colour;
};

} // namespace

TEST(SvgShapesTest, PointsSplitAtSingleSpacesAndPairAtOneComma)
{
    struct Case {
        const char* text;
        qsizetype items;
        std::vector<QPointF> pairs;
    };
    const Case cases[] = {
        {"0,0 10,0 10,10", 3, {{0, 0}, {10, 0}, {10, 10}}},
        {"0,0  10,0 10,10", 4, {{0, 0}, {10, 0}, {10, 10}}},
        {"0 0 10 0 10 10", 6, {}},
        {"0,0,10,0,10,10", 1, {}},
        {"10, 20 30, 40", 4, {{10, 0}, {30, 0}}},
        {"-5,-10 5,-10 0,5", 3, {{-5, -10}, {5, -10}, {0, 5}}},
        {"10-5,3", 1, {{10, 3}}},
        {",7 10,", 2, {{0, 7}, {10, 0}}},
        {"1,2,3 5 1,2", 3, {{1, 2}}},
        {"5,5", 1, {{5, 5}}},
        {"5,5 ", 2, {{5, 5}}},
        {" 1,2", 2, {{1, 2}}},
        {"1e1,3px x,y", 2, {{10, 3}, {0, 0}}},
        {"", 1, {}},
        {"1,2\t3,4\n5,6", 1, {}},
    };
    for (const Case& c : cases) {
        const PointList list = parsePoints(QString::fromLatin1(c.text));
        EXPECT_EQ(list.items, c.items) << c.text;
        EXPECT_EQ(list.pairs, c.pairs) << c.text;
    }
}

TEST(SvgShapesTest, CornerRadiiAreCopiedBeforeTheyAreClamped)
{
    struct Case {
        double rx, ry, width, height;
        double expectRx, expectRy;
    };
    const Case cases[] = {
        {30, 0, 40, 20, 20, 10},   // ry copied from rx first, then both clamped
        {0, 30, 40, 20, 20, 10},   // and the other way round
        {0, 0, 40, 20, 0, 0},      // square corners
        {-5, 0, 40, 20, -5, 0},    // a negative radius is not copied
        {5, -3, 40, 20, 5, -3},    // a negative partner stays as written
        {3, 7, 40, 20, 3, 7},      // both given and small enough
        {100, 100, 40, 20, 20, 10}, // both clamped to half the sides
    };
    for (const Case& c : cases) {
        const CornerRadii r = rectangleRadii(c.rx, c.ry, c.width, c.height);
        EXPECT_DOUBLE_EQ(r.rx, c.expectRx) << c.rx << "," << c.ry;
        EXPECT_DOUBLE_EQ(r.ry, c.expectRy) << c.rx << "," << c.ry;
    }
}

TEST(SvgShapesTest, RectangleOutlinesStartWhereTheirDashesStart)
{
    const Matrix shift = translationMatrix(100, 200);

    const QPainterPath plain = rectangleOutline(1, 2, 10, 20, {0, 0}, shift);
    ASSERT_EQ(plain.elementCount(), 4);
    EXPECT_EQ(QPointF(plain.elementAt(0)), QPointF(101, 202)); // top-left, then down the left side
    EXPECT_EQ(QPointF(plain.elementAt(1)), QPointF(101, 222));
    EXPECT_EQ(QPointF(plain.elementAt(2)), QPointF(111, 222));
    EXPECT_EQ(QPointF(plain.elementAt(3)), QPointF(111, 202));

    // Rounded: start on the top edge, then right; four quarter curves of three points each.
    const QPainterPath rounded = rectangleOutline(0, 0, 40, 20, {4, 2}, identityMatrix());
    ASSERT_EQ(rounded.elementCount(), 1 + 4 * (1 + 3));
    EXPECT_EQ(QPointF(rounded.elementAt(0)), QPointF(4, 0));
    EXPECT_EQ(QPointF(rounded.elementAt(1)), QPointF(36, 0));
    EXPECT_TRUE(rounded.elementAt(2).type == QPainterPath::CurveToElement);
    EXPECT_DOUBLE_EQ(rounded.elementAt(2).x, 36 + 0.5522847498307936 * 4);
    EXPECT_DOUBLE_EQ(rounded.elementAt(3).y, 2 - 0.5522847498307936 * 2);
    EXPECT_EQ(QPointF(rounded.elementAt(4)), QPointF(40, 2));
    EXPECT_EQ(QPointF(rounded.elementAt(16)), QPointF(4, 0));

    // A negative radius with a positive partner still takes the rounded outline.
    EXPECT_EQ(rectangleOutline(0, 0, 40, 20, {5, -3}, identityMatrix()).elementCount(), 17);
}

TEST(SvgShapesTest, PolygonsAndPolylinesFillTheSameAreaButOnlyPolygonsCloseTheirStroke)
{
    struct Case {
        const char* body;
        std::vector<Sample> samples;
    };
    // The triangle (0,0) (10,0) (10,10) filled: above its diagonal in, below out.
    const Case cases[] = {
        {"<polygon points='0,0 10,0 10,10'/>", {{{8, 2}, kBlack}, {{2, 8}, kClear}, {{12, 2}, kClear}}},
        {"<polyline points='0,0 10,0 10,10' fill='#f00'/>", {{{8, 2}, kRed}, {{2, 8}, kClear}}},
        {"<polygon points='0,0  10,0 10,10'/>", {{{8, 2}, kBlack}, {{2, 8}, kClear}}},
        {"<polygon points='  0,0 10,0 10,10  '/>", {{{8, 2}, kBlack}}},
        {"<polygon points='10, 0 10, 10 10,10'/>", {{{8, 2}, kClear}}},
        {"<polygon points='-5,-10 5,-10 0,5' transform='translate(10,10)'/>", {{{9, 5}, kBlack}, {{2, 12}, kClear}}},
        // Stroked outlines: the polygon's runs back along the diagonal, the polyline's does not.
        {"<polygon points='2,2 18,2 18,18' fill='none' stroke='#f00' stroke-width='2'/>",
         {{{10, 10}, kRed}, {{10, 2}, kRed}, {{17, 10}, kRed}, {{12, 6}, kClear}}},
        {"<polyline points='2,2 18,2 18,18' fill='none' stroke='#f00' stroke-width='2'/>",
         {{{10, 10}, kClear}, {{10, 2}, kRed}, {{17, 10}, kRed}}},
        // Stroke over fill: the stroke paints after the fill.
        {"<polygon points='2,2 18,2 18,18' fill='#000' stroke='#f00' stroke-width='2'/>",
         {{{13, 6}, kBlack}, {{10, 2}, kRed}}},
        // Geometry and paint cascade from the parent group.
        {"<g points='0,0 10,0 10,10' fill='#f00'><polygon/></g>", {{{8, 2}, kRed}}},
    };
    for (const Case& c : cases) {
        const QImage image = draw(QString::fromLatin1(c.body));
        for (const Sample& s : c.samples)
            EXPECT_EQ(image.pixel(s.pixel), s.colour) << c.body << " at " << s.pixel.x() << "," << s.pixel.y();
    }
}

TEST(SvgShapesTest, PointListsWithoutPairsOrTooFewItemsDrawNothing)
{
    const char* bodies[] = {
        "<polygon points='0 0 10 0 10 10'/>",
        "<polyline points='0 0 10 0 10 10'/>",
        "<polygon points='0,0,10,0,10,10'/>",
        "<polyline points='0,0,10,0,10,10'/>",
        "<polygon/>",
        "<polyline points=''/>",
        "<polyline points='5,5' stroke='#000' stroke-width='4' stroke-linecap='square'/>",
        "<polygon points='5 5,5 5' stroke='#000'/>",
    };
    for (const char* body : bodies)
        EXPECT_TRUE(blank(draw(QString::fromLatin1(body)))) << body;
}

TEST(SvgShapesTest, PolylineStartsAtItsFirstPair)
{
    // A leading space gives an empty first item, which is skipped.
    const QImage image = draw(QStringLiteral("<polyline points=' 2,10 18,10' fill='none' stroke='#f00' stroke-width='2'/>"));
    EXPECT_EQ(image.pixel(3, 10), kRed);
    EXPECT_EQ(image.pixel(17, 9), kRed);
    EXPECT_EQ(image.pixel(1, 10), kClear);
    EXPECT_EQ(image.pixel(10, 12), kClear);
}

TEST(SvgShapesTest, RectanglesClampTheirCornersAndNeedAPositiveSize)
{
    struct Case {
        const char* body;
        const char* root;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        {"<rect x='2' y='3' width='10' height='5' fill='#f00'/>", "",
         {{{2, 3}, kRed}, {{11, 7}, kRed}, {{1, 3}, kClear}, {{12, 7}, kClear}, {{5, 8}, kClear}}},
        // Square corners fill to the corner pixel; rounded ones leave it clear.
        {"<rect width='20' height='20' rx='6'/>", "", {{{0, 0}, kClear}, {{19, 19}, kClear}, {{10, 0}, kBlack}, {{0, 10}, kBlack}}},
        // rx 30, no ry: both become 30, then clamp to 10 and 5: a stadium 20 x 10.
        {"<rect width='20' height='10' rx='30'/>", "",
         {{{1, 1}, kClear}, {{18, 8}, kClear}, {{10, 1}, kBlack}, {{10, 8}, kBlack}, {{1, 5}, kBlack}}},
        // Only ry given: rx copies it.
        {"<rect width='20' height='20' ry='6'/>", "", {{{0, 0}, kClear}, {{10, 10}, kBlack}}},
        // A negative rx with no ry keeps square corners.
        {"<rect width='20' height='20' rx='-5'/>", "", {{{0, 0}, kBlack}, {{19, 19}, kBlack}}},
        // No own width: the root's width reaches the rectangle through the cascade.
        {"<rect height='5' fill='#f00'/>", "width='20'", {{{19, 2}, kRed}, {{10, 6}, kClear}}},
        {"<rect width='10' height='10' transform='translate(5,5)'/>", "", {{{14, 14}, kBlack}, {{4, 4}, kClear}}},
        {"<rect width='10' height='10' x='1px' y='2mm'/>", "", {{{1, 2}, kBlack}, {{0, 2}, kClear}, {{1, 1}, kClear}}},
    };
    for (const Case& c : cases) {
        const QImage image = draw(QString::fromLatin1(c.body), c.root);
        for (const Sample& s : c.samples)
            EXPECT_EQ(image.pixel(s.pixel), s.colour) << c.body << " at " << s.pixel.x() << "," << s.pixel.y();
    }

    const char* empty[] = {
        "<rect width='0' height='10'/>", "<rect width='10' height='-1'/>", "<rect width='10'/>",
        "<rect width='ten' height='10'/>", "<rect width='10' height='10' fill='none'/>",
    };
    for (const char* body : empty)
        EXPECT_TRUE(blank(draw(QString::fromLatin1(body)))) << body;
}

TEST(SvgShapesTest, RoundedCornerStrokeFollowsTheCurve)
{
    const QImage image = draw(QStringLiteral("<rect x='2' y='2' width='16' height='16' rx='8' fill='none' "
                                             "stroke='#f00' stroke-width='2'/>"));
    // A circle of radius 8 around (10, 10): its stroke crosses the axes, not the box corners.
    EXPECT_EQ(image.pixel(10, 2), kRed);
    EXPECT_EQ(image.pixel(2, 10), kRed);
    EXPECT_EQ(image.pixel(17, 10), kRed);
    EXPECT_EQ(image.pixel(2, 2), kClear);
    EXPECT_EQ(image.pixel(10, 10), kClear);
}

TEST(SvgShapesTest, NestedSvgActsAsAGroupWithoutAViewport)
{
    struct Case {
        const char* body;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        // Its x, y, width, height and viewBox set up no viewport: no offset, no scaling, no clip.
        {"<svg x='10' y='10'><path d='M0 0 h5 v5 h-5 z'/></svg>", {{{2, 2}, kBlack}, {{12, 12}, kClear}}},
        // Those attributes still cascade: a rectangle without its own x and y takes the svg's.
        {"<svg x='10' y='10'><rect width='5' height='5'/></svg>", {{{12, 12}, kBlack}, {{2, 2}, kClear}}},
        {"<svg viewBox='0 0 5 5' width='20' height='20'><rect width='5' height='5'/></svg>",
         {{{4, 4}, kBlack}, {{10, 10}, kClear}}},
        {"<svg width='4' height='4'><rect width='10' height='10'/></svg>", {{{8, 8}, kBlack}}},
        // Its transform moves its children.
        {"<svg transform='translate(10,0)'><rect width='5' height='5'/></svg>", {{{12, 2}, kBlack}, {{2, 2}, kClear}}},
        // Its paint cascades, and later children paint over earlier ones.
        {"<svg fill='#f00'><rect width='10' height='10'/><svg><rect width='5' height='5' fill='#000'/></svg></svg>",
         {{{2, 2}, kBlack}, {{7, 7}, kRed}}},
        // Its width reaches a rectangle that has none.
        {"<svg width='8'><rect height='5'/></svg>", {{{7, 2}, kBlack}, {{9, 2}, kClear}}},
    };
    for (const Case& c : cases) {
        const QImage image = draw(QString::fromLatin1(c.body));
        for (const Sample& s : c.samples)
            EXPECT_EQ(image.pixel(s.pixel), s.colour) << c.body << " at " << s.pixel.x() << "," << s.pixel.y();
    }

    // A failure inside a nested svg still ends the whole rendering.
    EXPECT_FALSE(ToPicture(QStringLiteral("<svg viewBox='0 0 20 20'><svg><use xlink:href='#none'/></svg></svg>")));
}

TEST(SvgShapesTest, StrokesFollowTheAreaScaleOfTheTransform)
{
    struct Case {
        const char* transform;
        QPoint inside;
        QPoint outside;
    };
    // A horizontal line of stroke width 2 at y 10 before the transform.
    const Case cases[] = {
        // Rotations and mirrors keep the stroke.
        {"rotate(90 10 10)", {10, 3}, {13, 3}},
        {"translate(20,0) scale(-1,1)", {3, 10}, {3, 13}},
        // Unequal scales use the square root of the area scale (here sqrt 4 = 2 for scale(4,1)).
        {"translate(-30,0) scale(4,1)", {3, 11}, {3, 12}},
    };
    for (const Case& c : cases) {
        const QImage image = draw(QStringLiteral("<polyline points='2,10 18,10' fill='none' stroke='#f00' "
                                                 "stroke-width='2' transform='%1'/>")
                                      .arg(QString::fromLatin1(c.transform)));
        EXPECT_EQ(image.pixel(c.inside), kRed) << c.transform;
        EXPECT_EQ(image.pixel(c.outside), kClear) << c.transform;
    }
}
