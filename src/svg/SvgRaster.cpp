#include "svg/SvgRaster.h"

#include "platform/Errors.h"
#include "svg/SvgBudget.h"

#include <QPaintDevice>
#include <QRgba64>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace VelvaneSVGPellor {

namespace {

// Coordinates are scanned in 1/256 pixel steps: points are rounded to 1/64 pixel, as the drawing
// layer rounds them, and then scaled up.
constexpr int kPixelBits = 8;
constexpr std::int64_t kOnePixel = std::int64_t(1) << kPixelBits;
constexpr std::int64_t kFraction = kOnePixel - 1;

// Cells kept for one band of rows: bounds the scan's memory whatever the width of the box.
constexpr std::int64_t kBandCells = std::int64_t(1) << 18;
// The most rows of one band: a band of a narrow box still fits the processor's caches.
constexpr int kMaxBandRows = 64;

// Curves are split until their control points lie within this distance (in pixels, measured the
// drawing layer's way) of their chord, at most kMaxCurveSplits times: as the drawing layer does.
constexpr double kCurveThreshold = 0.25;
constexpr int kMaxCurveSplits = 9;

// The drawing layer hands the spans of a fill on to its brush this many at a time.
constexpr std::int64_t kSpansPerBatch = 256;

// Edges are charged to the budget this many at a time while an outline is flattened.
constexpr std::int64_t kEdgeChargeBatch = 4096;

std::int64_t floorDiv(std::int64_t dividend, std::int64_t divisor)
{
    std::int64_t quotient = dividend / divisor;
    if (dividend % divisor < 0)
        --quotient;
    return quotient;
}

std::int64_t floorMod(std::int64_t dividend, std::int64_t divisor)
{
    const std::int64_t remainder = dividend % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

// A coordinate in 1/256 pixel units; |value| must not exceed kMaxScanCoordinate.
std::int32_t toFixed(double value)
{
    return std::int32_t(qRound(value * 64)) * 4;
}

struct Bezier {
    double x1, y1, x2, y2, x3, y3, x4, y4;
};

// De Casteljau's halves at t = 1/2.
void splitBezier(const Bezier& b, Bezier& first, Bezier& second)
{
    const double x12 = (b.x1 + b.x2) * .5, y12 = (b.y1 + b.y2) * .5;
    const double x23 = (b.x2 + b.x3) * .5, y23 = (b.y2 + b.y3) * .5;
    const double x34 = (b.x3 + b.x4) * .5, y34 = (b.y3 + b.y4) * .5;
    const double x123 = (x12 + x23) * .5, y123 = (y12 + y23) * .5;
    const double x234 = (x23 + x34) * .5, y234 = (y23 + y34) * .5;
    const double xm = (x123 + x234) * .5, ym = (y123 + y234) * .5;
    const double x4 = b.x4, y4 = b.y4;
    first = Bezier{b.x1, b.y1, x12, y12, x123, y123, xm, ym};
    second = Bezier{xm, ym, x234, y234, x34, y34, x4, y4};
}

// Calls line(x, y) for the end of each straight piece of the curve, in order.
template <typename Line>
void flattenBezier(const Bezier& curve, Line&& line)
{
    Bezier stack[kMaxCurveSplits + 1];
    int levels[kMaxCurveSplits + 1];
    stack[0] = curve;
    levels[0] = kMaxCurveSplits;
    int top = 0;
    while (top >= 0) {
        const Bezier& b = stack[top];
        const double y4y1 = b.y4 - b.y1;
        const double x4x1 = b.x4 - b.x1;
        double length = std::fabs(x4x1) + std::fabs(y4y1);
        double distance;
        if (length > 1.) {
            distance = std::fabs(x4x1 * (b.y1 - b.y2) - y4y1 * (b.x1 - b.x2))
                + std::fabs(x4x1 * (b.y1 - b.y3) - y4y1 * (b.x1 - b.x3));
        } else {
            distance = std::fabs(b.x1 - b.x2) + std::fabs(b.y1 - b.y2) + std::fabs(b.x1 - b.x3) + std::fabs(b.y1 - b.y3);
            length = 1.;
        }
        if (distance < kCurveThreshold * length || levels[top] == 0) {
            line(b.x4, b.y4);
            --top;
        } else {
            Bezier first, second;
            splitBezier(b, first, second);
            stack[top] = second;
            stack[top + 1] = first;
            levels[top + 1] = --levels[top];
            ++top;
        }
    }
}

} // namespace

ScanOutline::ScanOutline(const QPainterPath& path, int surfaceWidth, int surfaceHeight)
    : mSurfaceWidth(std::max(surfaceWidth, 0)), mSurfaceHeight(std::max(surfaceHeight, 0))
{
    const QRectF surface(0, 0, mSurfaceWidth, mSurfaceHeight);
    const int count = path.elementCount();
    // Lines and closings of a path without curves, or a first share of one with curves: room made
    // once instead of the edges being moved as they grow.
    mEdges.reserve(std::size_t(std::min<std::int64_t>(std::int64_t(count) + 1, kMaxScanEdges)));
    QPointF start, last;
    bool open = false;
    auto lineTo = [&](double x, double y) {
        addLine(last.x(), last.y(), x, y);
        last = QPointF(x, y);
    };
    auto closeSubpath = [&] {
        if (open)
            addLine(last.x(), last.y(), start.x(), start.y());
        open = false;
    };
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            // A move at the very end starts nothing.
            if (i == count - 1)
                break;
            closeSubpath();
            start = last = QPointF(element.x, element.y);
            open = true;
            break;
        case QPainterPath::LineToElement:
            lineTo(element.x, element.y);
            break;
        case QPainterPath::CurveToElement: {
            if (i + 2 >= count)
                break;
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            i += 2;
            const Bezier curve{last.x(), last.y(), element.x, element.y, c2.x, c2.y, end.x, end.y};
            // A curve that stays off the surface only needs its chord: the rows it crosses left of
            // the surface get the same cover either way, and nothing else of it shows.
            const QPointF endPoint(end.x, end.y);
            bool offSurface = false;
            if (!surface.contains(endPoint)) {
                const double left = std::min({curve.x1, curve.x2, curve.x3, curve.x4});
                const double right = std::max({curve.x1, curve.x2, curve.x3, curve.x4});
                const double top = std::min({curve.y1, curve.y2, curve.y3, curve.y4});
                const double bottom = std::max({curve.y1, curve.y2, curve.y3, curve.y4});
                offSurface = !QRectF(left, top, right - left, bottom - top).intersects(surface);
            }
            if (offSurface)
                lineTo(end.x, end.y);
            else
                flattenBezier(curve, lineTo);
            break;
        }
        default:
            break;
        }
    }
    closeSubpath();
    if (mPendingCharge > 0)
        chargeWork(Work::ScanEdges, mPendingCharge);
    mPendingCharge = 0;

    if (mEdges.empty())
        return;
    // The pixels the edges reach, within the surface.
    const std::int64_t left = std::max<std::int64_t>(mMinX >> kPixelBits, 0);
    const std::int64_t top = std::max<std::int64_t>(mMinY >> kPixelBits, 0);
    const std::int64_t right = std::min<std::int64_t>((mMaxX + kFraction) >> kPixelBits, mSurfaceWidth);
    const std::int64_t bottom = std::min<std::int64_t>((mMaxY + kFraction) >> kPixelBits, mSurfaceHeight);
    if (left < right && top < bottom)
        mBox = QRect(int(left), int(top), int(right - left), int(bottom - top));
}

void ScanOutline::addLine(double ax, double ay, double bx, double by)
{
    if (std::fabs(ax) <= kMaxScanCoordinate && std::fabs(ay) <= kMaxScanCoordinate
        && std::fabs(bx) <= kMaxScanCoordinate && std::fabs(by) <= kMaxScanCoordinate) {
        addFixedLine(toFixed(ax), toFixed(ay), toFixed(bx), toFixed(by));
        return;
    }
    addClippedLine(ax, ay, bx, by);
}

// A line reaching beyond the scanned coordinates: its parts above and below them cross no row of
// any surface and go; its parts right of them go too, as the cover of a row builds up from the
// left; its parts left of them become a vertical line at their edge, which gives every row the
// same cover.
void ScanOutline::addClippedLine(double ax, double ay, double bx, double by)
{
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
        return;
    const double limit = kMaxScanCoordinate - 1;
    if ((ay < -limit && by < -limit) || (ay > limit && by > limit) || ay == by)
        return;
    auto pointAt = [&](double t, double& x, double& y) {
        x = ax + (bx - ax) * t;
        y = ay + (by - ay) * t;
    };
    // The part within the rows, as parameters along the line.
    double t0 = 0, t1 = 1;
    const double dy = by - ay;
    for (const double edge : {-limit, limit}) {
        const double t = (edge - ay) / dy;
        if (t > 0 && t < 1) {
            if ((ay < edge) == (edge < 0))
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
    }
    if (t0 >= t1)
        return;
    // Split where the line crosses the left and right limits.
    double cuts[4] = {t0, t1, t1, t1};
    int cutCount = 1;
    const double dx = bx - ax;
    if (dx != 0) {
        for (const double edge : {-limit, limit}) {
            const double t = (edge - ax) / dx;
            if (t > t0 && t < t1)
                cuts[cutCount++] = t;
        }
    }
    cuts[cutCount++] = t1;
    // At most four parameters: sorted by insertion.
    for (int i = 1; i < cutCount; ++i) {
        for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j)
            std::swap(cuts[j], cuts[j - 1]);
    }
    for (int i = 0; i + 1 < cutCount; ++i) {
        if (!(cuts[i] < cuts[i + 1]))
            continue;
        double x0, y0, x1, y1;
        pointAt(cuts[i], x0, y0);
        pointAt(cuts[i + 1], x1, y1);
        const double middle = ax + dx * ((cuts[i] + cuts[i + 1]) / 2);
        if (middle > limit)
            continue;
        if (middle < -limit)
            x0 = x1 = -limit;
        x0 = std::clamp(x0, -limit, limit);
        x1 = std::clamp(x1, -limit, limit);
        y0 = std::clamp(y0, -limit, limit);
        y1 = std::clamp(y1, -limit, limit);
        addFixedLine(toFixed(x0), toFixed(y0), toFixed(x1), toFixed(y1));
    }
}

void ScanOutline::addFixedLine(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by)
{
    // A horizontal edge crosses no row and covers nothing.
    if (ay == by)
        return;
    if (mEdges.empty()) {
        mMinX = mMaxX = ax;
        mMinY = mMaxY = ay;
    }
    mMinX = std::min<std::int64_t>({mMinX, ax, bx});
    mMaxX = std::max<std::int64_t>({mMaxX, ax, bx});
    mMinY = std::min<std::int64_t>({mMinY, ay, by});
    mMaxY = std::max<std::int64_t>({mMaxY, ay, by});
    mEdges.push_back(ScanEdge{ax, ay, bx, by});
    if (++mPendingCharge == kEdgeChargeBatch) {
        mPendingCharge = 0;
        chargeWork(Work::ScanEdges, kEdgeChargeBatch);
    }
}

std::int64_t ScanOutline::crossings() const
{
    if (mBox.isEmpty())
        return 0;
    const std::int64_t top = mBox.top(), bottom = std::int64_t(mBox.top()) + mBox.height() - 1;
    const std::int64_t left = mBox.left() - 1, right = std::int64_t(mBox.left()) + mBox.width();
    std::int64_t total = 0;
    for (const ScanEdge& e : mEdges) {
        const std::int64_t firstRow = std::max<std::int64_t>(std::min(e.y0, e.y1) >> kPixelBits, top);
        const std::int64_t lastRow = std::min<std::int64_t>((std::int64_t(std::max(e.y0, e.y1)) - 1) >> kPixelBits, bottom);
        if (lastRow < firstRow)
            continue;
        const std::int64_t from = std::clamp<std::int64_t>(e.x0 >> kPixelBits, left, right);
        const std::int64_t to = std::clamp<std::int64_t>(e.x1 >> kPixelBits, left, right);
        total += (lastRow - firstRow + 1) + (from > to ? from - to : to - from);
    }
    return total;
}

namespace {

// The cells of one band: for each row, column -1 (everything left of the box) and then the box's
// columns, each with the area and the cover the edges leave there.
class BandCells {
public:
    BandCells(std::int64_t left, std::int64_t width, int rows)
        : mLeft(left), mRight(left + width), mStride(std::size_t(width) + 1),
          mArea(mStride * std::size_t(rows)), mCover(mStride * std::size_t(rows))
    {
    }

    std::size_t stride() const { return mStride; }
    std::int64_t* areaRow(int row) { return mArea.data() + mStride * std::size_t(row); }
    std::int64_t* coverRow(int row) { return mCover.data() + mStride * std::size_t(row); }

    // Adds the part of an edge that runs within one pixel row from (x1, y1) to (x2, y2), y in
    // 1/256 pixel from the row's top: each cell it passes gets the signed height it crosses there
    // (its cover) and twice the area between it and the cell's left side (its area). Cells right
    // of the box are dropped; cells left of it all count as column -1, where only the cover
    // matters.
    void addRowSpan(int row, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2)
    {
        if (y1 == y2)
            return;
        std::int64_t* area = areaRow(row);
        std::int64_t* cover = coverRow(row);
        auto add = [&](std::int64_t ex, std::int64_t a, std::int64_t c) {
            if (ex >= mRight)
                return;
            const std::size_t index = ex < mLeft ? 0 : std::size_t(ex - mLeft + 1);
            area[index] += a;
            cover[index] += c;
        };
        std::int64_t ex1 = x1 >> kPixelBits;
        const std::int64_t ex2 = x2 >> kPixelBits;
        if (ex1 < mLeft && ex2 < mLeft) {
            cover[0] += y2 - y1;
            return;
        }
        if (ex1 >= mRight && ex2 >= mRight)
            return;
        std::int64_t fx1 = x1 & kFraction;
        const std::int64_t fx2 = x2 & kFraction;
        if (ex1 == ex2) {
            add(ex1, (fx1 + fx2) * (y2 - y1), y2 - y1);
            return;
        }
        // The line crosses the column boundaries between ex1 and ex2: the height reached at each
        // is found by exact division with the remainder carried along.
        std::int64_t dx = x2 - x1;
        const std::int64_t dy = y2 - y1;
        std::int64_t p, first, step;
        if (dx > 0) {
            p = (kOnePixel - fx1) * dy;
            first = kOnePixel;
            step = 1;
        } else {
            p = fx1 * dy;
            first = 0;
            step = -1;
            dx = -dx;
        }
        std::int64_t delta = floorDiv(p, dx);
        std::int64_t mod = floorMod(p, dx);
        add(ex1, (fx1 + first) * delta, delta);
        y1 += delta;
        ex1 += step;
        if (ex1 != ex2) {
            const std::int64_t pixelRise = kOnePixel * dy;
            const std::int64_t lift = floorDiv(pixelRise, dx);
            const std::int64_t rem = floorMod(pixelRise, dx);
            // Columns off the box are passed over in one step.
            std::int64_t skipped = 0;
            if (step > 0 && ex1 < mLeft)
                skipped = std::min(mLeft, ex2) - ex1;
            else if (step < 0 && ex1 >= mRight)
                skipped = ex1 - std::max(mRight - 1, ex2);
            if (skipped > 0) {
                const std::int64_t reached = mod + skipped * pixelRise;
                const std::int64_t rise = floorDiv(reached, dx);
                mod = floorMod(reached, dx);
                if (step > 0)
                    cover[0] += rise;
                y1 += rise;
                ex1 += step * skipped;
            }
            while (ex1 != ex2) {
                if (step > 0 ? ex1 >= mRight : ex1 < mLeft) {
                    if (step < 0)
                        cover[0] += y2 - y1;
                    return;
                }
                delta = lift;
                mod += rem;
                if (mod >= dx) {
                    mod -= dx;
                    ++delta;
                }
                add(ex1, kOnePixel * delta, delta);
                y1 += delta;
                ex1 += step;
            }
        }
        fx1 = kOnePixel - first;
        add(ex2, (fx1 + fx2) * (y2 - y1), y2 - y1);
    }

    void clearRows(int rows)
    {
        std::fill_n(mArea.begin(), mStride * std::size_t(rows), 0);
        std::fill_n(mCover.begin(), mStride * std::size_t(rows), 0);
    }

private:
    std::int64_t mLeft;
    std::int64_t mRight;
    std::size_t mStride;
    std::vector<std::int64_t> mArea;
    std::vector<std::int64_t> mCover;
};

// An edge while the scan is within its rows. Where it crosses the boundary between two rows
// follows from exact division too; the quotient and remainder at the top of the next row to scan
// are kept and moved one row on at a time.
struct ActiveEdge {
    // The edge's height, and how far its crossing moves (whole 1/256 and remainder) per row.
    std::int64_t height, lift, rem;
    // Where the edge crosses the top of row `row`.
    std::int64_t boundaryX, boundaryMod;
    std::int32_t x0, y0, x1, y1;
    std::int32_t row, topRow, lastRow;
    bool down;
};

ActiveEdge activate(const ScanEdge& e, std::int64_t firstRow)
{
    ActiveEdge a{};
    a.x0 = e.x0;
    a.y0 = e.y0;
    a.x1 = e.x1;
    a.y1 = e.y1;
    a.down = e.y1 > e.y0;
    const std::int64_t dx = std::int64_t(e.x1) - e.x0;
    const std::int64_t startRow = e.y0 >> kPixelBits;
    const std::int64_t startFraction = e.y0 & kFraction;
    // The crossing at the j-th row boundary the edge meets, counted from its start, lies at
    // x0 + floor((p0 + (j - 1) * pixelRun) / height).
    std::int64_t p0;
    std::int64_t boundary; // j of the top of firstRow
    if (a.down) {
        a.height = std::int64_t(e.y1) - e.y0;
        p0 = (kOnePixel - startFraction) * dx;
        a.topRow = e.y0 >> kPixelBits;
        a.lastRow = (e.y1 - 1) >> kPixelBits;
        boundary = firstRow - startRow;
    } else {
        a.height = std::int64_t(e.y0) - e.y1;
        p0 = startFraction * dx;
        a.topRow = e.y1 >> kPixelBits;
        a.lastRow = (e.y0 - 1) >> kPixelBits;
        boundary = startRow - firstRow + 1;
    }
    const std::int64_t pixelRun = kOnePixel * dx;
    a.lift = floorDiv(pixelRun, a.height);
    a.rem = floorMod(pixelRun, a.height);
    const std::int64_t reached = p0 + (boundary - 1) * pixelRun;
    a.boundaryX = e.x0 + floorDiv(reached, a.height);
    a.boundaryMod = floorMod(reached, a.height);
    a.row = std::int32_t(firstRow);
    return a;
}

// Adds the edge's rows from its next one up to lastRowOfBand to the band's cells.
void scanEdgeRows(ActiveEdge& a, std::int64_t bandTop, std::int64_t lastRowOfBand, BandCells& cells)
{
    const std::int64_t last = std::min<std::int64_t>(a.lastRow, lastRowOfBand);
    for (; a.row <= last; ++a.row) {
        // The crossing at the bottom of this row: the next boundary down.
        std::int64_t nextX = a.boundaryX, nextMod = a.boundaryMod;
        if (a.down) {
            nextX += a.lift;
            nextMod += a.rem;
            if (nextMod >= a.height) {
                nextMod -= a.height;
                ++nextX;
            }
        } else {
            nextX -= a.lift;
            nextMod -= a.rem;
            if (nextMod < 0) {
                nextMod += a.height;
                --nextX;
            }
        }
        const std::int64_t rowTop = std::int64_t(a.row) << kPixelBits;
        std::int64_t topX, topY, bottomX, bottomY;
        if (a.row == a.topRow) {
            topX = a.down ? a.x0 : a.x1;
            topY = std::int64_t(a.down ? a.y0 : a.y1) - rowTop;
        } else {
            topX = a.boundaryX;
            topY = 0;
        }
        if (a.row == a.lastRow) {
            bottomX = a.down ? a.x1 : a.x0;
            bottomY = std::int64_t(a.down ? a.y1 : a.y0) - rowTop;
        } else {
            bottomX = nextX;
            bottomY = kOnePixel;
        }
        const int bandRow = int(a.row - bandTop);
        if (a.down)
            cells.addRowSpan(bandRow, topX, topY, bottomX, bottomY);
        else
            cells.addRowSpan(bandRow, bottomX, bottomY, topX, topY);
        a.boundaryX = nextX;
        a.boundaryMod = nextMod;
    }
}

// A pixel's coverage (0 to 255) from twice its area inside the outline in 1/256 pixel units.
inline std::uint8_t coverageOf(std::int64_t doubleArea, bool evenOdd)
{
    std::int64_t coverage = doubleArea >> (kPixelBits * 2 + 1 - 8);
    if (coverage < 0)
        coverage = -coverage;
    if (evenOdd) {
        coverage &= 511;
        if (coverage > 256)
            coverage = 512 - coverage;
        else if (coverage == 256)
            coverage = 255;
    } else if (coverage >= 256) {
        coverage = 255;
    }
    return std::uint8_t(coverage);
}

} // namespace

void ScanOutline::scanBands(Qt::FillRule rule, void (*sink)(void*, int, int, const std::uint8_t*), void* context) const
{
    if (mBox.isEmpty())
        return;
    const std::int64_t left = mBox.left();
    const std::int64_t width = mBox.width();
    const std::int64_t top = mBox.top();
    const std::int64_t bottom = top + mBox.height();
    const bool evenOdd = rule == Qt::OddEvenFill;

    // Edges by the first row of the box they reach, by counting.
    std::vector<std::uint32_t> rowStart(std::size_t(bottom - top) + 1, 0);
    auto firstRowOf = [&](const ScanEdge& e) {
        return std::max<std::int64_t>(std::min(e.y0, e.y1) >> kPixelBits, top);
    };
    auto reachesBox = [&](const ScanEdge& e) {
        return std::min(e.y0, e.y1) < (bottom << kPixelBits) && std::max(e.y0, e.y1) > (top << kPixelBits);
    };
    for (const ScanEdge& e : mEdges) {
        if (reachesBox(e))
            ++rowStart[std::size_t(firstRowOf(e) - top) + 1];
    }
    for (std::size_t i = 1; i < rowStart.size(); ++i)
        rowStart[i] += rowStart[i - 1];
    std::vector<std::uint32_t> byRow(rowStart.back());
    {
        std::vector<std::uint32_t> next(rowStart.begin(), rowStart.end() - 1);
        for (std::size_t i = 0; i < mEdges.size(); ++i) {
            if (reachesBox(mEdges[i]))
                byRow[next[std::size_t(firstRowOf(mEdges[i]) - top)]++] = std::uint32_t(i);
        }
    }

    const int bandRows = int(std::clamp<std::int64_t>(kBandCells / (width + 1), 1, kMaxBandRows));
    BandCells cells(left, width, bandRows);
    std::vector<std::uint8_t> coverage(std::size_t(width) * std::size_t(bandRows));

    // Room for the most edges active at once, made once: the edges that entered by a band less
    // those that left before it.
    std::vector<std::ptrdiff_t> leaving(std::size_t((bottom - top + bandRows - 1) / bandRows) + 1, 0);
    for (const ScanEdge& e : mEdges) {
        if (reachesBox(e)) {
            const std::int64_t lastRow = std::min<std::int64_t>((std::int64_t(std::max(e.y0, e.y1)) - 1) >> kPixelBits, bottom - 1);
            ++leaving[std::size_t((lastRow - top) / bandRows)];
        }
    }
    std::ptrdiff_t entered = 0, gone = 0, mostActive = 0;
    for (std::size_t band = 0; band + 1 < leaving.size(); ++band) {
        entered = rowStart[std::min<std::size_t>((band + 1) * std::size_t(bandRows), rowStart.size() - 1)];
        mostActive = std::max(mostActive, entered - gone);
        gone += leaving[band];
    }
    std::vector<ActiveEdge> active;
    active.reserve(std::size_t(mostActive));
    for (std::int64_t bandTop = top; bandTop < bottom; bandTop += bandRows) {
        const std::int64_t bandEnd = std::min(bandTop + bandRows, bottom);
        for (std::size_t i = rowStart[std::size_t(bandTop - top)]; i < rowStart[std::size_t(bandEnd - top)]; ++i) {
            const ScanEdge& e = mEdges[byRow[i]];
            active.push_back(activate(e, firstRowOf(e)));
        }
        if (active.empty())
            continue;
        for (std::size_t i = 0; i < active.size();) {
            scanEdgeRows(active[i], bandTop, bandEnd - 1, cells);
            // An edge leaves after its last row; the order of the others does not matter, as every
            // crossing goes straight to its cell.
            if (active[i].row > active[i].lastRow) {
                active[i] = active.back();
                active.pop_back();
            } else {
                ++i;
            }
        }
        const int rows = int(bandEnd - bandTop);
        for (int row = 0; row < rows; ++row) {
            const std::int64_t* area = cells.areaRow(row);
            const std::int64_t* cover = cells.coverRow(row);
            std::uint8_t* out = coverage.data() + std::size_t(row) * std::size_t(width);
            std::int64_t running = cover[0];
            for (std::int64_t x = 0; x < width; ++x) {
                running += cover[x + 1];
                out[x] = coverageOf(running * (2 * kOnePixel) - area[x + 1], evenOdd);
            }
        }
        cells.clearRows(rows);
        sink(context, int(bandTop), rows, coverage.data());
    }
}

bool canScanConvert(const QPainter& g)
{
    const QPaintDevice* device = g.device();
    if (!device || device->devType() != QInternal::Image)
        return false;
    const auto* image = static_cast<const QImage*>(device);
    return image->format() == QImage::Format_ARGB32_Premultiplied && image->devicePixelRatio() == 1
        && g.testRenderHint(QPainter::Antialiasing) && g.combinedTransform().type() == QTransform::TxNone
        && !g.hasClipping() && g.opacity() == 1.0 && g.compositionMode() == QPainter::CompositionMode_SourceOver;
}

bool canScanPaint(const QBrush& brush)
{
    if (!brush.transform().isIdentity())
        return false;
    switch (brush.style()) {
    case Qt::SolidPattern:
        return true;
    case Qt::LinearGradientPattern:
    case Qt::RadialGradientPattern:
    case Qt::ConicalGradientPattern:
        return brush.gradient()->coordinateMode() == QGradient::LogicalMode;
    default:
        return false;
    }
}

std::uint32_t premultipliedPixel(const QColor& colour)
{
    return qPremultiply(colour.rgba64()).toArgb32();
}

namespace {

// The drawing layer's product of a premultiplied pixel's channels with a coverage.
inline std::uint32_t byteMul(std::uint32_t pixel, std::uint32_t coverage)
{
    std::uint64_t t = ((std::uint64_t(pixel) | (std::uint64_t(pixel) << 24)) & 0x00ff00ff00ff00ffULL) * coverage;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return std::uint32_t(t) | std::uint32_t(t >> 24);
}

} // namespace

void scanFill(QPainter& g, const QPainterPath& path, Qt::FillRule rule, const QBrush& brush)
{
    QPaintDevice* device = g.device();
    if (!device)
        throw NilObjectException(QStringLiteral("The drawing context has no surface."));
    const bool solid = brush.style() == Qt::SolidPattern;
    const std::uint32_t colour = solid ? premultipliedPixel(brush.color()) : 0;
    if (solid && colour == 0)
        return;
    const ScanOutline outline(path, device->width(), device->height());
    const QRect box = outline.box();
    if (box.isEmpty())
        return;
    chargeWork(Work::ScanCrossings, outline.crossings());
    chargeWork(Work::PaintedPixels, std::int64_t(box.width()) * box.height());

    // The coverage is painted as a picture whose pixels are the brush times the coverage: laid
    // over the surface, each gives what the drawing layer's own fill blends there.
    std::uint32_t shades[256];
    if (solid) {
        for (std::uint32_t c = 0; c < 256; ++c)
            shades[c] = byteMul(colour, c);
    }
    const std::size_t width = std::size_t(box.width());
    std::vector<std::uint32_t> pixels;
    std::int64_t spans = 0;
    outline.scan(rule, [&](int top, int rows, const std::uint8_t* coverage) {
        pixels.resize(width * std::size_t(rows));
        QImage band(reinterpret_cast<uchar*>(pixels.data()), box.width(), rows, qsizetype(width * 4),
                    QImage::Format_ARGB32_Premultiplied);
        if (solid) {
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = shades[coverage[i]];
        } else {
            // The brush is fetched much as the drawing layer fetches it for its spans (the runs of
            // equal coverage, handed on 256 at a time): once for each row of spans that adjoin one
            // another within one batch. A gradient steps its colours along from where a fetch
            // begins, so this keeps them within a step of the drawing layer's own.
            std::fill(pixels.begin(), pixels.end(), 0);
            QPainter paint(&band);
            paint.setCompositionMode(QPainter::CompositionMode_Source);
            paint.translate(-box.left(), -top);
            for (int row = 0; row < rows; ++row) {
                const std::uint8_t* line = coverage + std::size_t(row) * width;
                std::size_t fetchStart = 0, fetchEnd = 0;
                auto fetch = [&] {
                    if (fetchEnd > fetchStart)
                        paint.fillRect(QRect(box.left() + int(fetchStart), top + row, int(fetchEnd - fetchStart), 1), brush);
                    fetchStart = fetchEnd = 0;
                };
                for (std::size_t x = 0; x < width;) {
                    std::size_t end = x + 1;
                    while (end < width && line[end] == line[x])
                        ++end;
                    if (line[x] != 0) {
                        if (fetchEnd != x || spans % kSpansPerBatch == 0)
                            fetch();
                        if (fetchEnd == 0)
                            fetchStart = x;
                        fetchEnd = end;
                        ++spans;
                    }
                    x = end;
                }
                fetch();
            }
            paint.end();
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = coverage[i] == 255 ? pixels[i] : byteMul(pixels[i], coverage[i]);
        }
        g.drawImage(QPoint(box.left(), top), band);
    });
}

} // namespace VelvaneSVGPellor
