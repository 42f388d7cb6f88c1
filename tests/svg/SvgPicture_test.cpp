/*
 * Checks the helpers that map and resample pictures. mapQuadToQuad gives the matrix taking the
 * unit square to a quadrilateral. getBoundingRectangle truncates points to whole pixels.
 * DrawTransformedPicture resamples a picture through a matrix with bilinear sampling. makePicture
 * and drawIntoPicture create transparent pictures within size limits, and each drawIntoPicture
 * call hands back a picture of its own, even when calls nest or a drawing throws.
 */
#include "platform/Errors.h"
#include "svg/SvgPicture.h"

#include <gtest/gtest.h>

using namespace VelvaneSVGPellor;

namespace {

// Non-premultiplied and filled transparent, so any pixel that is never written reads alpha 0.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QImage drawTransformed(const QImage& picture, const Matrix& m, int width = 8, int height = 8)
{
    QImage target = canvas(width, height);
    QPainter painter(&target);
    // Source mode makes whatever the call paints replace the transparent target instead of
    // blending with it, so alpha comes through unchanged.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    DrawTransformedPicture(painter, picture, m);
    painter.end();
    return target;
}

void expectMatrixNear(const Matrix& actual, const Matrix& expected)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-12) << "index " << i;
}

} // namespace

TEST(SvgPictureTest, SquareToQuadrilateralMappings)
{
    // The unit square maps to itself as the identity, and to the 2 × 1 rectangle as a scale of 2
    // in x.
    expectMatrixNear(mapQuadToQuad(Quad{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}), identityMatrix());
    expectMatrixNear(mapQuadToQuad(Quad{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}}), Matrix{2, 0, 0, 0, 1, 0, 0, 0, 1});
    // Corner (2, 2) makes the shape no parallelogram, so the matrix has divisor terms. mapRow
    // applies it with indices 2, 5 and 8 as the divisor. At (1, 1), w = -1/3 - 1/3 + 1 = 1/3 and x
    // = (2/3) / (1/3) = 2. At (0.5, 0.5), w = 2/3 and y = (1/3) / (2/3) = 0.5.
    const Matrix projective = mapQuadToQuad(Quad{{{0, 0}, {1, 0}, {2, 2}, {0, 1}}});
    expectMatrixNear(projective, Matrix{2.0 / 3, 0, -1.0 / 3, 0, 2.0 / 3, -1.0 / 3, 0, 0, 1});
    auto mapRow = [&](double u, double v) {
        const double w = projective[2] * u + projective[5] * v + projective[8];
        return std::pair{(projective[0] * u + projective[3] * v + projective[6]) / w,
                         (projective[1] * u + projective[4] * v + projective[7]) / w};
    };
    EXPECT_NEAR(mapRow(1, 1).first, 2, 1e-12);
    EXPECT_NEAR(mapRow(0.5, 0.5).second, 0.5, 1e-12);
    // The affine branch needs both sums strictly inside ±1e-13.
    const Matrix edge = mapQuadToQuad(Quad{{{0, 0}, {1, 0}, {1 + 1e-13, 1}, {0, 1}}});
    EXPECT_EQ(edge[8], 1);
    // Collinear corners give the all-zero matrix.
    EXPECT_EQ(mapQuadToQuad(Quad{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}), Matrix{}) << "degenerate gives zeros";
}

TEST(SvgPictureTest, BoundingRectangleTruncatesAndStartsFromItsSentinels)
{
    // Values truncate toward zero: the least x, -1.5, gives -1 and the greatest y, 9.9, gives 9.
    // Empty input leaves the sentinels, so the top-left lies beyond the bottom-right.
    WholePoint topLeft, bottomRight;
    getBoundingRectangle({{2.7, -2.7}, {-1.5, 9.9}}, topLeft, bottomRight);
    EXPECT_EQ(topLeft.X, -1);
    EXPECT_EQ(topLeft.Y, -2);
    EXPECT_EQ(bottomRight.X, 2);
    EXPECT_EQ(bottomRight.Y, 9);
    getBoundingRectangle({}, topLeft, bottomRight);
    EXPECT_EQ(topLeft.X, 10000000);
    EXPECT_EQ(bottomRight.Y, -10000000);
}

TEST(SvgPictureTest, IdentityReproducesThePicturePixelForPixel)
{
    QImage picture = canvas(3, 2);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
    picture.setPixel(2, 1, qRgba(0, 0, 255, 255));
    picture.setPixel(1, 0, qRgba(10, 20, 30, 255));
    const QImage out = drawTransformed(picture, identityMatrix());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(out.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
    }
    EXPECT_EQ(qAlpha(out.pixel(3, 0)), 0);
}

TEST(SvgPictureTest, TranslationTruncatesCorners)
{
    QImage picture = canvas(4, 4);
    for (int x = 0; x < 4; ++x) {
        picture.setPixel(x, 2, qRgba(0, 255, 0, 255));
        picture.setPixel(x, 3, qRgba(255, 0, 0, 255));
    }
    // The bottom row 3 moves up by 2.7 to 0.3 and lands in row 0. The columns move right from 0..3
    // to 2..5.
    const QImage out = drawTransformed(picture, translationMatrix(2.7, -2.7));
    EXPECT_EQ(out.pixel(2, 0), qRgba(255, 0, 0, 255)) << "only the bottom row shows, in row 0";
    EXPECT_EQ(out.pixel(5, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(out.pixel(2, 1)), 0);
    EXPECT_EQ(qAlpha(out.pixel(1, 0)), 0);
}

TEST(SvgPictureTest, ScalingSamplesBilinearlyWithTransparencyInterpolated)
{
    QImage picture = canvas(2, 2);
    for (int y = 0; y < 2; ++y) {
        picture.setPixel(0, y, qRgba(0, 0, 0, 255));
        picture.setPixel(1, y, qRgba(255, 255, 255, 255));
    }
    // Target column 1 falls halfway between black and white, and 255 / 2 = 127.5 is expected as
    // 127.
    const QImage out = drawTransformed(picture, scaleMatrix(2, 2));
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(out.pixel(0, y), qRgba(0, 0, 0, 255));
        EXPECT_EQ(out.pixel(1, y), qRgba(127, 127, 127, 255));
        EXPECT_EQ(out.pixel(2, y), qRgba(255, 255, 255, 255));
    }
    EXPECT_EQ(qAlpha(out.pixel(3, 0)), 0) << "positions at W or beyond are not drawn";

    // Opaque black beside fully transparent white: every channel of the midpoint is 127, the
    // transparency included, so the opacity is 128.
    QImage fading = canvas(2, 2);
    for (int y = 0; y < 2; ++y) {
        fading.setPixel(0, y, qRgba(0, 0, 0, 255));
        fading.setPixel(1, y, qRgba(255, 255, 255, 0));
    }
    const QImage faded = drawTransformed(fading, scaleMatrix(2, 2));
    const QRgb mid = faded.pixel(1, 0);
    EXPECT_EQ(qRed(mid), 127);
    EXPECT_EQ(qAlpha(mid), 128);
}

TEST(SvgPictureTest, DegenerateAndFarAwayMappingsWriteNothingAndStayBounded)
{
    QImage line = canvas(1, 4);
    line.fill(qRgba(255, 0, 0, 255));
    // The picture is one pixel wide; scaling it by 2 writes no pixel.
    QImage out = drawTransformed(line, scaleMatrix(2, 2));
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0) << "a one-pixel-wide picture maps to nothing";

    QImage picture = canvas(4, 4);
    picture.fill(qRgba(0, 0, 255, 255));
    // A box billions of pixels wide: the loop only visits the target picture.
    out = drawTransformed(picture, scaleMatrix(1e12, 1e12));
    EXPECT_EQ(out.pixel(0, 0), qRgba(0, 0, 255, 255));
    // The picture is moved far off the target, so nothing is written, and the call still returns.
    out = drawTransformed(picture, translationMatrix(-1e300, 1e300));
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
}

TEST(SvgPictureTest, PictureSizesOutsideTheLimitsFail)
{
    // Zero or negative sizes, a width of 32768 and an area of 20000 × 20000 all throw.
    for (auto [w, h] : {std::pair<std::int64_t, std::int64_t>{0, 5}, {5, 0}, {-3, 5}, {32768, 1}, {20000, 20000}})
        EXPECT_THROW(makePicture(w, h), OutOfBoundsException) << w << "x" << h;
    const QImage ok = makePicture(3, 2);
    EXPECT_EQ(ok.size(), QSize(3, 2));
    EXPECT_EQ(qAlpha(ok.pixel(0, 0)), 0);
}

TEST(SvgPictureTest, DrawIntoPictureStartsTransparentAndHandsOutPicturesOfItsOwn)
{
    // fillWith builds a drawing callback that paints the picture's top-left 2 × 2 pixels in the
    // given colour.
    auto fillWith = [](QColor color) {
        return [color](QImage& picture) {
            QPainter painter(&picture);
            painter.fillRect(QRect(0, 0, 2, 2), color);
        };
    };
    const QImage red = drawIntoPicture(4, 3, fillWith(Qt::red));
    const QImage blue = drawIntoPicture(4, 3, fillWith(Qt::blue));
    ASSERT_EQ(red.size(), QSize(4, 3));
    EXPECT_EQ(red.pixel(0, 0), qRgb(255, 0, 0)) << "a later drawing does not reach an earlier picture";
    EXPECT_EQ(blue.pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(blue.pixel(3, 2)), 0) << "each drawing starts on a transparent picture";

    // A drawing that fails leaves nothing behind for the next one.
    EXPECT_THROW(drawIntoPicture(4, 3,
                                 [](QImage& picture) {
                                     picture.fill(Qt::green);
                                     throw RuntimeException(QStringLiteral("failed"));
                                 }),
                 RuntimeException);
    const QImage after = drawIntoPicture(4, 3, [](QImage&) {});
    EXPECT_EQ(qAlpha(after.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(after.pixel(3, 2)), 0);

    // A drawing within a drawing, and one too large to keep, get pictures of their own.
    QImage inner;
    // A call made inside another call's drawing gets its own picture, so the outer red fill stays
    // red and the inner picture starts transparent.
    const QImage outer = drawIntoPicture(4, 3, [&](QImage& picture) {
        picture.fill(Qt::red);
        inner = drawIntoPicture(4, 3, fillWith(Qt::blue));
    });
    EXPECT_EQ(outer.pixel(3, 2), qRgb(255, 0, 0));
    EXPECT_EQ(inner.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(inner.pixel(3, 2)), 0);
    const QImage large = drawIntoPicture(300, 300, fillWith(Qt::red));
    EXPECT_EQ(large.size(), QSize(300, 300));
    EXPECT_EQ(large.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_THROW(drawIntoPicture(0, 3, [](QImage&) {}), OutOfBoundsException);
}
