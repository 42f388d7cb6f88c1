#include "svg/SvgPicture.h"

#include "platform/Errors.h"
#include "svg/SvgBudget.h"
#include "svg/SvgNumber.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace VelvaneSVGPellor {

namespace {

void checkPictureSize(std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide
        || width * height > kMaxPicturePixels) {
        throw OutOfBoundsException(
            QStringLiteral("A picture of %1 x %2 pixels cannot be made.").arg(width).arg(height));
    }
}

// Rows of the working picture filled and drawn at a time: keeps its memory small whatever the
// size of the surface.
constexpr std::int64_t kBandRows = 64;

} // namespace

QImage makePicture(std::int64_t width, std::int64_t height)
{
    checkPictureSize(width, height);
    // Zeroed memory is the transparent picture already, and a large block of it comes from the
    // system untouched: only the pages that drawing reaches ever cost time or memory.
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    void* pixels = std::calloc(size_t(bytesPerLine) * size_t(height), 1);
    if (!pixels)
        throw RuntimeException(QStringLiteral("Out of memory for a picture."));
    QImage picture(static_cast<uchar*>(pixels), static_cast<int>(width), static_cast<int>(height), bytesPerLine,
                   QImage::Format_ARGB32_Premultiplied, [](void* data) { std::free(data); }, pixels);
    if (picture.isNull()) {
        std::free(pixels);
        throw RuntimeException(QStringLiteral("Out of memory for a picture."));
    }
    return picture;
}

namespace {

// A picture drawIntoPicture keeps, whether a call is drawing on it, and when it was last used.
struct KeptPicture {
    QImage picture;
    bool inUse = false;
    std::uint64_t lastUse = 0;
};

// A few sizes are kept, as the icon lists draw at one size and documents come at their own.
struct KeptPictures {
    static constexpr std::size_t kCount = 4;
    std::array<KeptPicture, kCount> pictures;
    std::uint64_t uses = 0;
    Qt::HANDLE thread = QThread::currentThreadId();

    // The kept picture of the size, or the one least recently used to be replaced; null when
    // all are in use.
    KeptPicture* find(std::int64_t width, std::int64_t height)
    {
        KeptPicture* oldest = nullptr;
        for (KeptPicture& kept : pictures) {
            if (kept.inUse)
                continue;
            if (kept.picture.width() == width && kept.picture.height() == height)
                return &kept;
            if (!oldest || kept.lastUse < oldest->lastUse)
                oldest = &kept;
        }
        return oldest;
    }
};

} // namespace

QImage drawIntoPicture(std::int64_t width, std::int64_t height, const std::function<void(QImage&)>& draw)
{
    checkPictureSize(width, height);
    // Made once and never destroyed: their paint engines must not outlive the application object
    // in the destructors that run at exit.
    static KeptPictures* const keptPictures = new KeptPictures;
    KeptPicture* kept = width * height <= kMaxKeptPicturePixels && keptPictures->thread == QThread::currentThreadId()
        ? keptPictures->find(width, height)
        : nullptr;
    if (!kept) {
        QImage picture = makePicture(width, height);
        draw(picture);
        return picture;
    }
    if (kept->picture.width() != width || kept->picture.height() != height)
        kept->picture = makePicture(width, height);
    else
        kept->picture.fill(Qt::transparent);
    kept->inUse = true;
    kept->lastUse = ++keptPictures->uses;
    try {
        draw(kept->picture);
    } catch (...) {
        kept->inUse = false;
        throw;
    }
    kept->inUse = false;
    return kept->picture.copy();
}

Matrix mapQuadToQuad(const Quad& q)
{
    const double x0 = q[0].X, y0 = q[0].Y, x1 = q[1].X, y1 = q[1].Y;
    const double x2 = q[2].X, y2 = q[2].Y, x3 = q[3].X, y3 = q[3].Y;
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    double a, b, c, d, e, f, g, h, i;
    if (-1e-13 < sx && sx < 1e-13 && -1e-13 < sy && sy < 1e-13) {
        a = x1 - x0;
        b = x2 - x1;
        c = x0;
        d = y1 - y0;
        e = y2 - y1;
        f = y0;
        g = 0;
        h = 0;
        i = 1;
    } else {
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double den = matrixDeterminant2x2(dx1, dx2, dy1, dy2);
        if (den == 0)
            return Matrix{};
        g = matrixDeterminant2x2(sx, dx2, sy, dy2) / den;
        h = matrixDeterminant2x2(dx1, sx, dy1, sy) / den;
        i = 1;
        a = x1 - x0 + g * x1;
        b = x3 - x0 + h * x3;
        c = x0;
        d = y1 - y0 + g * y1;
        e = y3 - y0 + h * y3;
        f = y0;
    }
    return {a, d, g, b, e, h, c, f, i};
}

Matrix mapQuadToQuad(const Quad& a, const Quad& b)
{
    const Matrix squareToA = mapQuadToQuad(a);
    if (squareToA == Matrix{})
        return Matrix{};
    return matrixMultiply(matrixAdjugate(squareToA), mapQuadToQuad(b));
}

void getBoundingRectangle(const std::vector<QuadPoint>& points, WholePoint& topLeft, WholePoint& bottomRight)
{
    std::int64_t minX = 10000000, minY = 10000000, maxX = -10000000, maxY = -10000000;
    for (const QuadPoint& p : points) {
        if (p.X < minX)
            minX = saturatedInt64(p.X);
        if (p.X > maxX)
            maxX = saturatedInt64(p.X);
        if (p.Y < minY)
            minY = saturatedInt64(p.Y);
        if (p.Y > maxY)
            maxY = saturatedInt64(p.Y);
    }
    topLeft = WholePoint{minX, minY};
    bottomRight = WholePoint{maxX, maxY};
}

void DrawTransformedPicture(QPainter& g, const QImage& picture, const Matrix& m)
{
    QPaintDevice* device = g.device();
    if (!device)
        throw NilObjectException(QStringLiteral("The drawing context has no surface."));
    const std::int64_t width = picture.width();
    const std::int64_t height = picture.height();

    std::vector<QuadPoint> corners;
    const std::int64_t cornerSource[4][2] = {{0, 0}, {width - 1, 0}, {width - 1, height - 1}, {0, height - 1}};
    Quad destination;
    for (int k = 0; k < 4; ++k) {
        std::int64_t x = cornerSource[k][0];
        std::int64_t y = cornerSource[k][1];
        transformPoint(x, y, m);
        destination[k] = QuadPoint{static_cast<double>(x), static_cast<double>(y)};
        corners.push_back(destination[k]);
    }
    WholePoint topLeft, bottomRight;
    getBoundingRectangle(corners, topLeft, bottomRight);
    const Quad source{QuadPoint{0, 0}, QuadPoint{double(width - 1), 0}, QuadPoint{double(width - 1), double(height - 1)},
                      QuadPoint{0, double(height - 1)}};
    const Matrix p = mapQuadToQuad(destination, source);

    // The mapped picture lands on a surface of the device's size; only the part of the box that
    // lies on it can be written, so the loop never leaves it, however far the corners were mapped.
    checkPictureSize(device->width(), device->height());
    const std::int64_t firstColumn = std::max<std::int64_t>(topLeft.X, 0);
    const std::int64_t lastColumn = std::min<std::int64_t>(bottomRight.X, device->width() - 1);
    const std::int64_t firstRow = std::max<std::int64_t>(topLeft.Y, 0);
    const std::int64_t lastRow = std::min<std::int64_t>(bottomRight.Y, device->height() - 1);
    if (firstColumn > lastColumn || firstRow > lastRow)
        return;
    const std::int64_t columns = lastColumn - firstColumn + 1;
    chargeWork(Work::Pixels, width * height + columns * (lastRow - firstRow + 1));
    const QImage sourcePixels = picture.convertToFormat(QImage::Format_ARGB32);
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);

    // Pixels outside the box stay transparent, so drawing the box band by band at its place gives
    // what drawing a whole surface-sized picture would.
    auto transparencyOf = [](QRgb c) { return 255 - qAlpha(c); };
    for (std::int64_t bandTop = firstRow; bandTop <= lastRow; bandTop += kBandRows) {
        const std::int64_t bandRows = std::min(kBandRows, lastRow - bandTop + 1);
        QImage band(static_cast<int>(columns), static_cast<int>(bandRows), QImage::Format_ARGB32);
        if (band.isNull())
            throw RuntimeException(QStringLiteral("Out of memory for a picture."));
        band.fill(Qt::transparent);
        for (std::int64_t j = bandTop; j < bandTop + bandRows; ++j) {
            auto* row = reinterpret_cast<QRgb*>(band.scanLine(static_cast<int>(j - bandTop)));
            const double dj = static_cast<double>(j);
            for (std::int64_t i = firstColumn; i <= lastColumn; ++i) {
                const double di = static_cast<double>(i);
                const double pw = p[2] * di + p[5] * dj + p[8];
                const double sx = (p[0] * di + p[3] * dj + p[6]) / pw;
                const double sy = (p[1] * di + p[4] * dj + p[7]) / pw;
                if (!(sx >= 0 && sy >= 0 && sx < w && sy < h))
                    continue;
                const int x0 = static_cast<int>(sx);
                const int x1 = x0 == width - 1 ? x0 : x0 + 1;
                const double fx = sx - x0;
                const int y0 = static_cast<int>(sy);
                const int y1 = y0 == height - 1 ? y0 : y0 + 1;
                const double fy = sy - y0;
                const auto* line0 = reinterpret_cast<const QRgb*>(sourcePixels.constScanLine(y0));
                const auto* line1 = reinterpret_cast<const QRgb*>(sourcePixels.constScanLine(y1));
                const QRgb c00 = line0[x0], c10 = line0[x1], c01 = line1[x0], c11 = line1[x1];
                auto mix = [&](int v00, int v10, int v01, int v11) {
                    return static_cast<int>((1 - fy) * ((1 - fx) * v00 + fx * v10) + fy * ((1 - fx) * v01 + fx * v11));
                };
                const int red = mix(qRed(c00), qRed(c10), qRed(c01), qRed(c11));
                const int green = mix(qGreen(c00), qGreen(c10), qGreen(c01), qGreen(c11));
                const int blue = mix(qBlue(c00), qBlue(c10), qBlue(c01), qBlue(c11));
                const int transparency =
                    mix(transparencyOf(c00), transparencyOf(c10), transparencyOf(c01), transparencyOf(c11));
                row[i - firstColumn] = qRgba(red, green, blue, 255 - transparency);
            }
        }
        g.drawImage(QPointF(double(firstColumn), double(bandTop)), band);
    }
}

} // namespace VelvaneSVGPellor
