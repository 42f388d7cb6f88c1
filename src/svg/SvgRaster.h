#pragma once
// The renderer's own scan converter for filled outlines. The drawing layer's converter keeps the
// cells of a pixel row in a list it searches for every crossing, and walks the whole outline again
// for every band of rows it can hold; an outline of many crossing edges costs it seconds. This one
// computes the same coverage (the exact area of each pixel inside the outline, in 1/256 pixel
// steps, with the nonzero or even-odd rule) with work in proportion to the edges and the pixel
// crossings actually drawn: edges enter at their first row and leave after their last, and each
// crossing is added to its cell directly. The coverage is then painted with the same blending
// arithmetic as the drawing layer's own fills, so the pixels are those of QPainter::fillPath.

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <cstdint>
#include <vector>

namespace VelvaneSVGPellor {

// Coordinates beyond this many pixels from the origin are clipped before they are scanned: the
// edges keep their crossings within any picture in 32 bits of 1/256 pixel.
inline constexpr double kMaxScanCoordinate = double(1 << 22);

// One straight edge of an outline in 1/256 pixel units, in the outline's direction.
struct ScanEdge {
    std::int32_t x0, y0, x1, y1;
};

// An outline flattened into edges for a surface of the given size, curves flattened as the
// drawing layer flattens them and every subpath closed. Horizontal edges, which cover nothing, are
// left out.
class ScanOutline {
public:
    // Throws OutOfBoundsException (through the budget) when flattening would make more edges than
    // a rendering may scan.
    ScanOutline(const QPainterPath& path, int surfaceWidth, int surfaceHeight);

    const std::vector<ScanEdge>& edges() const { return mEdges; }
    // The pixels the outline may cover on the surface; empty when it covers none.
    QRect box() const { return mBox; }
    // The cells the edges cross within the box: one for each pixel row and each pixel column an
    // edge enters there, the measure of the scan's work.
    std::int64_t crossings() const;

    // Computes the coverage (0 to 255) of every pixel of the box, band by band from the top: calls
    // band with the band's first row, its number of rows and the coverage of its pixels, one row
    // of box().width() values after the other. Bands without any coverage are skipped.
    template <typename BandSink>
    void scan(Qt::FillRule rule, BandSink&& band) const;

private:
    void addLine(double ax, double ay, double bx, double by);
    void addFixedLine(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by);
    void addClippedLine(double ax, double ay, double bx, double by);
    void scanBands(Qt::FillRule rule, void (*sink)(void*, int, int, const std::uint8_t*), void* context) const;

    std::vector<ScanEdge> mEdges;
    QRect mBox;
    int mSurfaceWidth = 0;
    int mSurfaceHeight = 0;
    std::int64_t mPendingCharge = 0;
    // Bounds of the edges' points in 1/256 pixel units.
    std::int64_t mMinX = 0, mMinY = 0, mMaxX = 0, mMaxY = 0;
};

template <typename BandSink>
void ScanOutline::scan(Qt::FillRule rule, BandSink&& band) const
{
    scanBands(
        rule,
        [](void* context, int top, int rows, const std::uint8_t* coverage) {
            (*static_cast<BandSink*>(context))(top, rows, coverage);
        },
        &band);
}

// True when fills on g may go through scanFill: an antialiased painter drawing with no transform,
// clip, opacity or composition of its own onto a premultiplied picture.
bool canScanConvert(const QPainter& g);

// True for brushes scanFill paints: solid colours and gradients in the painter's coordinates.
bool canScanPaint(const QBrush& brush);

// Fills path with brush under rule on g, which canScanConvert must accept, with the pixels
// QPainter::fillPath gives. Charges the budget for the edges, the crossings and the box's pixels
// before the scan, so an outline that needs more work than a rendering may do is refused without
// being drawn (OutOfBoundsException).
void scanFill(QPainter& g, const QPainterPath& path, Qt::FillRule rule, const QBrush& brush);

// The premultiplied pixel the drawing layer paints for colour at full coverage.
std::uint32_t premultipliedPixel(const QColor& colour);

} // namespace VelvaneSVGPellor
