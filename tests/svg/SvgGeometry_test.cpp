#include "platform/Errors.h"
#include "svg/SvgGeometry.h"
#include "OutlineCheck.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VelvaneSVGPellor;

TEST(SvgGeometryTest, EllipseOutlinesAre128SegmentsWithTheRenderersPi)
{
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
    projective[7] = 0.001;
    EXPECT_EQ(ellipseOutline(0, 0, 2, 2, projective, kDrawnArcTolerance).elementCount(), 129);
}

TEST(SvgGeometryTest, ImageReferencesDecodeAfterTheirFirstComma)
{
    EXPECT_FALSE(loadImage(QStringLiteral("picture.png")));
    EXPECT_FALSE(loadImage(QString()));
    const auto picture = loadImage(QStringLiteral(
        "anything at all,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4z8DwH4QZYAwAR8oH+WdZbrcAAAAASUVORK5CYII="));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(2, 2));
    EXPECT_EQ(picture->pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_THROW(loadImage(QStringLiteral("data:image/png;base64,AAAA")), NilObjectException);
}
