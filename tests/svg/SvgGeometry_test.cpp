/*
 * Checks the outlines built for circles and ellipses and the loading of embedded images.
 * ellipseOutline yields a start point plus 128 steps, mapped through a matrix. With
 * kDrawnArcTolerance it drops points, and OutlineCheck compares the result against the full
 * outline within that tolerance. A rendered stroke is checked for a gap where the outline closes,
 * and loadImage is checked on references with and without a comma.
 */
#include "platform/Errors.h"
#include "svg/SvgGeometry.h"
#include "svg/VelvaneSVGPellor.h"
#include "OutlineCheck.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VelvaneSVGPellor;

TEST(SvgGeometryTest, EllipseOutlinesAre128SegmentsWithTheRenderersPi)
{
    // A move plus 128 line steps gives 129 elements, starting at (cx + rx, cy). The last point
    // returns near the start without matching it, and the count does not grow with the radius.
    const QPainterPath circle = ellipseOutline(0, 0, 10, 10, identityMatrix());
    ASSERT_EQ(circle.elementCount(), 129);
    EXPECT_EQ(circle.elementAt(0).x, 10);
    EXPECT_EQ(circle.elementAt(0).y, 0);
    const double second = std::atan2(circle.elementAt(1).y, circle.elementAt(1).x);
    EXPECT_NEAR(second, 0.0490873859375, 1e-12);
    EXPECT_NEAR(circle.elementAt(128).x, 10, 1e-6);
    EXPECT_NEAR(circle.elementAt(128).y, 0, 1e-6);
    EXPECT_NE(circle.elementAt(128).y, 0) << "the last angle lies just past a full turn";
    EXPECT_EQ(ellipseOutline(0, 0, 1000, 1000, identityMatrix()).elementCount(), 129);

    // The start is 5 + 4 moved by 10, which gives 19. Element 32 is a quarter of the 128 steps, so
    // it sits at cy + ry = 7.
    const QPainterPath ellipse = ellipseOutline(5, 5, 4, 2, translationMatrix(10, 0));
    EXPECT_EQ(ellipse.elementAt(0).x, 19);
    EXPECT_NEAR(ellipse.elementAt(32).y, 7, 1e-6) << "a quarter turn down reaches cy + ry";
}

TEST(SvgGeometryTest, DrawnEllipsesKeepFewerOfTheirPointsWithinTheTolerance)
{
    struct Case {
        double rx, ry;
        Matrix m;
        // Most points the drawn outline may have for this size on the picture.
        int atMost;
    };
    // Small ellipses lose most of their points. Scaling by 20 makes the outline large on the
    // picture, so all 129 stay, and the rotated, skewed case keeps at most 44.
    const Case cases[] = {
        {9, 9, identityMatrix(), 44},
        {4, 2, identityMatrix(), 27},
        {0.5, 0.5, identityMatrix(), 16},
        {9, 9, scaleMatrix(20, 20), 129},
        {10, 3, matrixMultiply(rotationMatrix(30), skewYMatrix(15)), 44},
    };
    for (const Case& c : cases) {
        const QPainterPath full = ellipseOutline(12, 12, c.rx, c.ry, c.m);
        const QPainterPath drawn = ellipseOutline(12, 12, c.rx, c.ry, c.m, kDrawnArcTolerance);
        const std::string what = "ellipse " + std::to_string(c.rx) + " x " + std::to_string(c.ry);
        EXPECT_LE(drawn.elementCount(), c.atMost) << what;
        OutlineCheck::expectThinnedOutline(full, drawn, kDrawnArcTolerance, what);
        EXPECT_EQ(drawn.elementAt(0).type, QPainterPath::MoveToElement) << what;
    }
    // A large ellipse needs every point; a matrix that is not affine keeps them all.
    EXPECT_EQ(ellipseOutline(0, 0, 1000, 1000, identityMatrix(), kDrawnArcTolerance).elementCount(), 129);
    Matrix projective = identityMatrix();
    // A non-zero entry in the third row makes the matrix projective.
    projective[7] = 0.001;
    EXPECT_EQ(ellipseOutline(0, 0, 2, 2, projective, kDrawnArcTolerance).elementCount(), 129);
}

TEST(SvgGeometryTest, StrokedOutlinesHaveNoCrackWhereTheyClose)
{
    // The outline starts at 3 o'clock, (30, 30) on the picture, and its last point lies a rounding
    // error past a full turn. The stroke is solid across that point, as everywhere else.
    for (const char* shape : {"<circle cx='12' cy='12' r='9'", "<ellipse cx='12' cy='12' rx='9' ry='6'"}) {
        // scale(10) after translate(-18 -9) puts the centre at (-60, 30) and the radius at 90, so
        // 3 o'clock is (30, 30). The 20-wide stroke covers x 20 to 40 there, which holds the
        // checked band, and (45, 30) lies outside it.
        const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 60 60'>"
                                           "<g transform='scale(10) translate(-18 -9)'>%1 fill='none' "
                                           "stroke='#000' stroke-width='2'/></g></svg>")
                                .arg(QString::fromLatin1(shape));
        const std::optional<QImage> picture = ToPicture(svg);
        ASSERT_TRUE(picture) << shape;
        for (int y = 27; y <= 33; ++y) {
            for (int x = 22; x <= 38; ++x)
                EXPECT_EQ(picture->pixel(x, y), qRgb(0, 0, 0)) << shape << " at " << x << "," << y;
        }
        EXPECT_EQ(qAlpha(picture->pixel(45, 30)), 0) << shape;
    }
}

TEST(SvgGeometryTest, ImageReferencesDecodeAfterTheirFirstComma)
{
    // Text without a comma and empty text give no picture rather than a failure. Whatever comes
    // before the first comma is ignored, and a payload that does not decode to an image raises
    // NilObjectException.
    EXPECT_FALSE(loadImage(QStringLiteral("picture.png")));
    EXPECT_FALSE(loadImage(QString()));
    const auto picture = loadImage(QStringLiteral(
        "anything at all,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4z8DwH4QZYAwAR8oH+WdZbrcAAAAASUVORK5CYII="));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(2, 2));
    EXPECT_EQ(picture->pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_THROW(loadImage(QStringLiteral("data:image/png;base64,AAAA")), NilObjectException);
}
