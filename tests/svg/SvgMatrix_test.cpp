/*
 * Checks the 3 x 3 matrices, stored row by row in nine doubles with the translation at indexes 2
 * and 5. It covers the builders, point mapping for doubles and int64, products, adjugates, the
 * translation test, the transform-list parser and the stroke scale. Transforms in a list combine
 * left to right, so the last one listed acts on points first.
 */
#include "svg/SvgMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VelvaneSVGPellor;

namespace {

// Compares entry by entry, naming the index that differs.
void expectMatrixNear(const Matrix& actual, const Matrix& expected, double tolerance = 1e-9)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "index " << i;
}

} // namespace

TEST(SvgMatrixTest, BuildersUseTheRenderersDegreeFactor)
{
    // cos 90 degrees comes out at about -6.7e-7 rather than 0, so the degree factor is not exact,
    // while rotate(0) is still exactly the identity.
    const Matrix r90 = rotationMatrix(90);
    EXPECT_NEAR(r90[0], -6.73205e-7, 1e-11);
    EXPECT_NEAR(r90[4], -6.73205e-7, 1e-11);
    EXPECT_DOUBLE_EQ(r90[3], 0.9999999999997734);
    EXPECT_DOUBLE_EQ(r90[1], -0.9999999999997734);
    EXPECT_EQ(rotationMatrix(0), identityMatrix());
    EXPECT_DOUBLE_EQ(skewXMatrix(45)[1], 1.0000006732053301);
    // The same inexact factor puts 90 degrees just past the pole, so the skew tangent is large and
    // negative rather than infinite.
    EXPECT_NEAR(skewXMatrix(90)[1], -1485431.4, 0.1);
    EXPECT_DOUBLE_EQ(skewYMatrix(45)[3], 1.0000006732053301);
    EXPECT_EQ(scaleMatrix(2, 3), (Matrix{2, 0, 0, 0, 3, 0, 0, 0, 1}));
    EXPECT_EQ(translationMatrix(10, 20), (Matrix{1, 0, 10, 0, 1, 20, 0, 0, 1}));
    // matrix(a, b, c, d, e, f) fills the rows as a c e, b d f, 0 0 1.
    EXPECT_EQ(matrix(1, 2, 3, 4, 5, 6), (Matrix{1, 3, 5, 2, 4, 6, 0, 0, 1}));
}

TEST(SvgMatrixTest, TransformPointMapsColumnsWithProjectiveDivide)
{
    struct Case {
        Matrix m;
        double x, y, ex, ey;
    };
    const Case cases[] = {
        {translationMatrix(10, 20), 1, 2, 11, 22},
        {scaleMatrix(2, 3), 1, 2, 2, 6},
        // Third row (0.5, 0, 1): w = 2 for x = 2, and y' uses the x passed in.
        {Matrix{1, 1, 0, 1, 2, 0, 0.5, 0, 1}, 2, 4, 3, 5},
    };
    for (const Case& c : cases) {
        double x = c.x, y = c.y;
        transformPoint(x, y, c.m);
        EXPECT_DOUBLE_EQ(x, c.ex);
        EXPECT_DOUBLE_EQ(y, c.ey);
    }
    double x = 1, y = 0;
    transformPoint(x, y, rotationMatrix(30));
    EXPECT_GT(y, 0) << "positive angles turn toward +y (downward on screen)";

    // Integer points are mapped as doubles and truncated toward zero, so 2.5 gives 2 and -2.5
    // gives -2.
    std::int64_t ix = 5, iy = -5;
    transformPoint(ix, iy, scaleMatrix(0.5, 0.5));
    EXPECT_EQ(ix, 2);
    EXPECT_EQ(iy, -2);
    // Overflowing results saturate instead of being undefined.
    std::int64_t bx = 1, by = 1;
    transformPoint(bx, by, scaleMatrix(1e300, -1e300));
    EXPECT_EQ(bx, INT64_MAX);
    EXPECT_EQ(by, INT64_MIN);
    std::int64_t nx = 0, ny = 0;
    // An all-zero third row makes w zero, and 0 / 0 for the origin is not a number.
    transformPoint(nx, ny, Matrix{1, 0, 0, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(nx, 0) << "not-a-number truncates to 0";
}

TEST(SvgMatrixTest, ProductAdjugateDeterminantAndTranslationTest)
{
    // m has the bottom row 0 0 1, so its determinant is 2 * 11 - 3 * 7 = 1, and m times its
    // adjugate is that determinant times the identity.
    const Matrix m{2, 3, 5, 7, 11, 13, 0, 0, 1};
    EXPECT_EQ(matrixMultiply(identityMatrix(), m), m);
    EXPECT_EQ(matrixMultiply(m, identityMatrix()), m);
    EXPECT_EQ(matrixAdjugate(identityMatrix()), identityMatrix());
    // The adjugate of diag(2, 2, 1) is its inverse times its determinant 4.
    EXPECT_EQ(matrixAdjugate(Matrix{2, 0, 0, 0, 2, 0, 0, 0, 1}), (Matrix{2, 0, 0, 0, 2, 0, 0, 0, 4}));
    EXPECT_EQ(matrixDeterminant2x2(1, 2, 3, 4), -2);
    const Matrix product = matrixMultiply(m, matrixAdjugate(m));
    const double det = 2 * 11 - 3 * 7;
    expectMatrixNear(product, Matrix{det, 0, 0, 0, det, 0, 0, 0, det});

    struct Case {
        Matrix m;
        bool translation;
    };
    // Only exact identity entries outside the translation count. rotate(360) leaves tiny entries
    // from the inexact factor, and 1.0000001 or a third-row 2 is enough to fail.
    const Case cases[] = {
        {identityMatrix(), true},
        {Matrix{1, 0, 5, 0, 1, 7, 0, 0, 1}, true},
        {buildTransformationMatrix(QStringLiteral("scale(1)")), true},
        {buildTransformationMatrix(QStringLiteral("rotate(0)")), true},
        {buildTransformationMatrix(QStringLiteral("rotate(360)")), false},
        {Matrix{1.0000001, 0, 0, 0, 1, 0, 0, 0, 1}, false},
        {Matrix{1, 0, 0, 0, 1, 0, 0, 0, 2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isTranslationMatrix(c.m), c.translation);
}

TEST(SvgMatrixTest, TransformListsParseAsTheRendererReadsThem)
{
    struct Case {
        const char* text;
        Matrix expected;
    };
    const Matrix translate10_20{1, 0, 10, 0, 1, 20, 0, 0, 1};
    // Arguments may be separated by commas or blanks, and a trailing blank is fine. A comma
    // between two transforms drops the second, while without one both apply. An unclosed
    // transform, an unknown name, rotate with two arguments or matrix with five is skipped. A
    // leading blank inside translate( 10 ) moves the 10 into the y slot, doubled commas are passed
    // over, and names ignore letter case.
    const Case cases[] = {
        {"", identityMatrix()},
        {"none", identityMatrix()},
        {"translate(10,20)", translate10_20},
        {"translate(10 20)", translate10_20},
        {"translate(10,20) ", translate10_20},
        {"translate(10)", Matrix{1, 0, 10, 0, 1, 0, 0, 0, 1}},
        {"translate(10,20),scale(2)", translate10_20},
        {"translate(10,20)scale(2)", Matrix{2, 0, 10, 0, 2, 20, 0, 0, 1}},
        {"translate(10) rotate(45", Matrix{1, 0, 10, 0, 1, 0, 0, 0, 1}},
        {"rotate(30 10)", identityMatrix()},
        {"matrix(1 0 0 1 5)", identityMatrix()},
        {"matrix(1,2,3,4,5,6)", Matrix{1, 3, 5, 2, 4, 6, 0, 0, 1}},
        {"translate( 10 )", Matrix{1, 0, 0, 0, 1, 10, 0, 0, 1}},
        {"scale(2, 3)", Matrix{2, 0, 0, 0, 3, 0, 0, 0, 1}},
        {"scale(2,,3)", Matrix{2, 0, 0, 0, 3, 0, 0, 0, 1}},
        {"scale()", identityMatrix()},
        {"SKEWX(45)", skewXMatrix(45)},
        {"foo(3) translate(10,20)", translate10_20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildTransformationMatrix(QString::fromLatin1(c.text)), c.expected) << c.text;

    EXPECT_EQ(buildTransformationMatrix(QStringLiteral("Rotate(30)")), buildTransformationMatrix(QStringLiteral("rotate(30)")));
    // rotate(90) read by the parser carries the same tiny cosine as rotationMatrix(90).
    const Matrix r90 = buildTransformationMatrix(QStringLiteral("rotate(90)"));
    EXPECT_NEAR(r90[0], -6.732e-7, 1e-10);
    EXPECT_NEAR(r90[1], -0.99999999999977, 1e-13);

    auto map = [](const char* text, double x, double y) {
        transformPoint(x, y, buildTransformationMatrix(QString::fromLatin1(text)));
        return std::pair{x, y};
    };
    // translate(10) scale(2) scales (1, 1) to (2, 2) and then shifts it to (12, 2). In reverse
    // order, (11, 1) is scaled to (22, 2).
    EXPECT_EQ(map("translate(10) scale(2)", 1, 1), (std::pair{12.0, 2.0}));
    EXPECT_EQ(map("scale(2) translate(10)", 1, 1), (std::pair{22.0, 2.0}));
    // The pivot of rotate(45 10 10) stays fixed, and (20, 10) turns about it to (10, 20). The
    // loose tolerance absorbs the inexact factor.
    const auto pivot = map("rotate(45 10 10)", 10, 10);
    EXPECT_NEAR(pivot.first, 10, 1e-9);
    EXPECT_NEAR(pivot.second, 10, 1e-9);
    const auto turned = map("rotate(90 10 10)", 20, 10);
    EXPECT_NEAR(turned.first, 10, 1e-4);
    EXPECT_NEAR(turned.second, 20, 1e-4);
}

TEST(SvgMatrixTest, StrokeScaleFollowsTheAreaScaleNotTheFirstEntry)
{
    struct Case {
        const char* transform;
        double scale;
    };
    // The scale is the square root of the absolute determinant: scale(2 8) gives sqrt(16) = 4 and
    // matrix(-3 0 0 3) gives sqrt(9) = 3. Rotations and mirrors give 1, and scale(0) gives 0.
    const Case cases[] = {
        {"", 1},
        {"scale(2)", 2},
        {"scale(2 8)", 4},
        {"rotate(90)", 1},
        {"rotate(60)", 1},
        {"scale(-1 1)", 1},
        {"matrix(-3 0 0 3 0 0)", 3},
        {"scale(0)", 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(strokeScale(buildTransformationMatrix(QString::fromLatin1(c.transform))), c.scale, 1e-6) << c.transform;
}
