#include "svg/SvgPaint.h"

#include "svg/SvgBudget.h"
#include "svg/SvgColor.h"
#include "svg/SvgNumber.h"
#include "svg/SvgPicture.h"
#include "svg/SvgRaster.h"
#include "svg/SvgState.h"
#include "svg/SvgStyle.h"

#include <QPainterPathStroker>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace VelvaneSVGPellor {
namespace {

// How near, in drawing-context pixels, an outline's end must lie to its start to be taken as
// ending there.
constexpr double kClosingSnap = 1e-3;

// A gradient coordinate or stop offset: "50%" is 0.5, a plain number is taken as it reads.
double readFraction(const QString& text)
{
    if (text.endsWith(QLatin1Char('%')))
        return readNumber(QStringView(text).chopped(1)) / 100;
    return readNumber(QStringView(text));
}

double truncatedCoordinate(double value)
{
    return static_cast<double>(saturatedInt64(value));
}

bool isFiniteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Dash lengths as the drawing layer needs them: an odd list is repeated to make it even, and a
// list with a negative or non-finite entry, or one that sums to 0, draws a solid line.
std::optional<QList<qreal>> usableDashes(const QList<qreal>& dashes)
{
    double sum = 0;
    for (const qreal d : dashes) {
        if (!std::isfinite(d) || d < 0)
            return std::nullopt;
        sum += d;
    }
    if (!(sum > 0) || !std::isfinite(sum))
        return std::nullopt;
    QList<qreal> even = dashes;
    if (even.size() % 2 != 0)
        even += dashes;
    return even;
}

// Charges the drawing layer's rasterizer's work for an outline it fills itself (a stroke's outline
// has two edges for each of the path's, widened by the pen): the cells its edges leave in the
// pixel rows they cross, and the pixels of its box that lie on the picture.
void chargeOutline(const QPainterPath& path, double widen, int edgesPerSegment, const QPainter& g)
{
    const QPaintDevice* device = g.device();
    if (!device)
        return;
    const double width = device->width();
    const double height = device->height();
    double cells = 0;
    QPointF previous;
    for (int i = 0; i < path.elementCount() && cells <= double(kMaxRasterCells); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QPointF point(element.x, element.y);
        if (!element.isMoveTo()) {
            const double top = std::max(std::min(point.y(), previous.y()) - widen / 2, 0.0);
            const double bottom = std::min(std::max(point.y(), previous.y()) + widen / 2, height);
            if (bottom >= top) {
                const double rows = std::max(bottom - top, 1.0);
                const double across = std::min(std::fabs(point.x() - previous.x()) + widen, width);
                cells += edgesPerSegment * std::max(rows, across);
            }
        }
        previous = point;
    }
    // Cells of one pixel are one cell, so an outline never has more than its box has pixels.
    const QRectF box = path.controlPointRect().adjusted(-widen / 2, -widen / 2, widen / 2, widen / 2)
                           .intersected(QRectF(0, 0, width, height));
    const double pixels = box.isEmpty() ? 0 : std::ceil(box.width() + 1) * std::ceil(box.height() + 1);
    cells = std::min(cells, pixels);
    chargeWork(Work::RasterCells, cells > double(kMaxRasterCells) ? kMaxRasterCells + 1 : std::int64_t(cells));
    chargeWork(Work::PaintedPixels, std::int64_t(pixels));
}

// Closes the outline back to the start of its last subpath. An outline that already ends within
// a hair of that start (a circle's last point lies a rounding error past a full turn) ends on it
// exactly instead: a closing line of almost no length has no direction of its own, and the
// drawing layer's join at it leaves a crack across the stroke.
void closeOutline(QPainterPath& outline)
{
    const int last = outline.elementCount() - 1;
    int start = last;
    while (start > 0 && !outline.elementAt(start).isMoveTo())
        --start;
    if (last > start && outline.elementAt(last).isLineTo()) {
        const QPainterPath::Element from = outline.elementAt(start);
        const QPainterPath::Element to = outline.elementAt(last);
        if (std::hypot(to.x - from.x, to.y - from.y) < kClosingSnap)
            outline.setElementPositionAt(last, from.x, from.y);
    }
    outline.closeSubpath();
}

// The brush of a gradient fill over the path, or none when the gradient paints nothing.
std::optional<QBrush> gradientBrush(const QPainterPath& path, const XmlNode& element)
{
    const QRectF bounds = path.boundingRect();
    QLinearGradient gradient = buildLinearGradient(element, bounds);
    const QGradientStops stops = gradient.stops();
    // Without stops a gradient paints nothing; with start and end in one place it paints its last
    // stop's colour, as the standard says.
    bool hasOwnStops = false;
    for (const auto& child : element.children) {
        if (child->isElement() && child->name.compare(QLatin1String("stop"), Qt::CaseInsensitive) == 0)
            hasOwnStops = true;
    }
    if (!hasOwnStops)
        return std::nullopt;
    if (gradient.start() == gradient.finalStop())
        return QBrush(stops.last().second);
    return QBrush(gradient);
}

// Keeps the painter's state from one point to the end of a scope, whether the scope ends normally
// or by an exception: a painter ended with saved states left over complains.
class SavedPainterState {
public:
    explicit SavedPainterState(QPainter& g) : mPainter(g) { mPainter.save(); }
    ~SavedPainterState() { mPainter.restore(); }
    SavedPainterState(const SavedPainterState&) = delete;
    SavedPainterState& operator=(const SavedPainterState&) = delete;

private:
    QPainter& mPainter;
};

// The pixel rows and columns the path's lines (and the chords of its curves) cross on the
// surface, and their pixels along the longer side: at least the crossings of a line drawn along
// the path, and the steps of a thin stroke, which the drawing layer draws pixel by pixel.
struct LineReach {
    std::int64_t crossings = 0;
    std::int64_t steps = 0;
    // The path is one run of lines, whose points were collected.
    bool oneRun = false;
};

// Walks the path's lines and the chords of its curves: visit(start, line, from, to) for each,
// start true at a subpath's first point (from and to are then that point), line false for the
// chord of a curve. Stops when visit returns false.
template <typename Visit>
void forEachChord(const QPainterPath& path, Visit visit)
{
    // Each element is read once, and the count once: both are calls into the drawing layer.
    QPointF previous;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.type == QPainterPath::CurveToDataElement)
            continue;
        const bool start = element.isMoveTo();
        const bool curve = element.type == QPainterPath::CurveToElement;
        QPointF point(element.x, element.y);
        if (curve) {
            i += 2;
            const QPainterPath::Element end = path.elementAt(i);
            point = QPointF(end.x, end.y);
        }
        if (!visit(start, !curve, start ? point : previous, point))
            return;
        previous = point;
    }
}

// The whole part of a value from 0 up to any surface's side.
double wholePart(double value)
{
    return double(std::int64_t(value));
}

// With run, also collects the path's points into it when the path is one run of lines (a single
// subpath and no curve), and says whether it is.
LineReach lineReach(const QPainterPath& path, const QPainter& g, QPolygonF* run = nullptr)
{
    LineReach reach;
    const QPaintDevice* device = g.device();
    if (!device)
        return reach;
    const double width = device->width();
    const double height = device->height();
    double crossings = 0, steps = 0;
    bool oneRun = run != nullptr;
    if (run) {
        run->clear();
        run->reserve(path.elementCount());
    }
    forEachChord(path, [&](bool start, bool line, QPointF from, QPointF to) {
        if (oneRun) {
            oneRun = line && (!start || run->isEmpty());
            run->append(to);
        }
        if (!start) {
            const double across = std::min(std::max(to.x(), from.x()), width) - std::max(std::min(to.x(), from.x()), 0.0);
            const double down = std::min(std::max(to.y(), from.y()), height) - std::max(std::min(to.y(), from.y()), 0.0);
            if (across >= 0 && down >= 0) {
                // Both lie between 0 and the surface's side, where truncating is flooring and
                // needs no call into the maths library.
                crossings += wholePart(across) + wholePart(down);
                steps += std::max(across, down) + 1;
            }
        }
        // A walk that stops early has not collected the whole run.
        const bool further = crossings <= double(kMaxScanCrossings);
        oneRun = oneRun && further;
        return further;
    });
    auto capped = [](double amount) {
        return amount > double(kMaxScanCrossings) ? kMaxScanCrossings + 1 : std::int64_t(amount);
    };
    reach.crossings = capped(crossings);
    reach.steps = capped(steps);
    reach.oneRun = oneRun && run->size() >= 2;
    return reach;
}

std::int64_t lineCrossings(const QPainterPath& path, const QPainter& g)
{
    return lineReach(path, g).crossings;
}

// The fewest edges the outline of a wide stroke of path can have: each segment of some length
// leaves one along either side of it, and each turn between two segments at least one more on
// its outer side (the join). Counting stops once that passes what the scan may enter.
std::int64_t strokeOutlineEdgesAtLeast(const QPainterPath& path)
{
    std::int64_t edges = 0;
    QPointF direction;
    bool hasDirection = false;
    forEachChord(path, [&](bool start, bool, QPointF from, QPointF to) {
        if (start) {
            hasDirection = false;
        } else if (to != from) {
            const QPointF next = to - from;
            edges += 2;
            // Any turn, a reversal included; only a segment going straight on needs no join.
            const bool straightOn = direction.x() * next.y() == direction.y() * next.x()
                                    && direction.x() * next.x() + direction.y() * next.y() > 0;
            if (hasDirection && !straightOn)
                edges += 1;
            direction = next;
            hasDirection = true;
        }
        return edges <= kMaxScanEdges;
    });
    return edges;
}

// Fills the outline with the nonzero rule: with the renderer's own scan converter where the
// painter and the brush allow it, else with the drawing layer's.
void fillOutline(QPainter& g, const QPainterPath& path, const QBrush& brush)
{
    if (canScanConvert(g) && canScanPaint(brush)) {
        scanFill(g, path, Qt::WindingFill, brush);
        return;
    }
    QPainterPath windingCopy;
    if (path.fillRule() != Qt::WindingFill) {
        windingCopy = path;
        windingCopy.setFillRule(Qt::WindingFill);
    }
    const QPainterPath& area = path.fillRule() == Qt::WindingFill ? path : windingCopy;
    chargeOutline(area, 0, 1, g);
    g.fillPath(area, brush);
}

// Strokes the outline with pen. A pen wider than a pixel is filled as the outline of its stroke,
// so a solid one goes through the renderer's own scan converter; thinner pens and dashes are
// left to the drawing layer, which steps thin lines pixel by pixel.
void strokeOutline(QPainter& g, const QPainterPath& path, const QPen& pen)
{
    if (pen.widthF() <= 1) {
        // Its work is the pixels it steps along, not cells of an outline. One run of lines in a
        // solid colour is handed over as its points: the drawing layer steps the same pixels as
        // for the path, without first copying the path into its own form (megabytes of new
        // memory for a long one, and an extra word per point to read while stepping).
        const bool asPoints = pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern
            && canScanConvert(g);
        QPolygonF runPoints;
        const LineReach reach = lineReach(path, g, asPoints ? &runPoints : nullptr);
        chargeWork(Work::ScanCrossings, reach.steps);
        if (reach.oneRun) {
            g.setPen(pen);
            g.setBrush(Qt::NoBrush);
            g.drawPolyline(runPoints);
        } else {
            g.strokePath(path, pen);
        }
        return;
    }
    if (pen.style() == Qt::SolidLine && canScanConvert(g) && canScanPaint(pen.brush())) {
        // The outline of the stroke runs along both sides of every line: refused before it is
        // made when that alone is more than the scan may do, in crossings or in edges.
        requireWork(Work::ScanCrossings, 2 * lineCrossings(path, g));
        requireWork(Work::ScanEdges, strokeOutlineEdgesAtLeast(path));
        QPainterPathStroker stroker;
        stroker.setWidth(pen.widthF());
        stroker.setCapStyle(pen.capStyle());
        stroker.setJoinStyle(pen.joinStyle());
        stroker.setMiterLimit(pen.miterLimit());
        scanFill(g, stroker.createStroke(path), Qt::WindingFill, pen.brush());
        return;
    }
    chargeOutline(path, pen.widthF(), 2, g);
    g.strokePath(path, pen);
}

} // namespace

QLinearGradient buildLinearGradient(const XmlNode& gradient, const QRectF& bounds)
{
    const double x1 = readFraction(gradient.attribute(QStringLiteral("x1")));
    const double y1 = readFraction(gradient.attribute(QStringLiteral("y1")));
    const double x2 = readFraction(gradient.attribute(QStringLiteral("x2")));
    const double y2 = readFraction(gradient.attribute(QStringLiteral("y2")));
    QLinearGradient brush(truncatedCoordinate(bounds.left() + bounds.width() * x1),
                          truncatedCoordinate(bounds.top() + bounds.height() * y1),
                          truncatedCoordinate(bounds.left() + bounds.width() * x2),
                          truncatedCoordinate(bounds.top() + bounds.height() * y2));
    // The drawing layer wants offsets in 0..1 and never decreasing; clamping them so is what the
    // standard prescribes for out-of-order stops.
    QGradientStops stops;
    double previous = 0;
    for (const auto& child : gradient.children) {
        if (!child->isElement() || child->name.compare(QLatin1String("stop"), Qt::CaseInsensitive) != 0)
            continue;
        double offset = readFraction(child->attribute(QStringLiteral("offset")));
        offset = std::clamp(offset, 0.0, 1.0);
        offset = std::max(offset, previous);
        // The drawing layer keeps one stop per offset; a stop at the offset of the one before it
        // (a hard transition) goes a hair after it instead.
        if (!stops.isEmpty() && offset <= stops.last().first) {
            if (stops.last().first >= 1)
                stops.last().first = std::nextafter(1.0, 0.0);
            offset = std::nextafter(stops.last().first, 2.0);
        }
        previous = offset;
        stops.append({offset, toQColor(DetermineStopColor(child->attribute(QStringLiteral("style"))))});
    }
    if (!stops.isEmpty())
        brush.setStops(stops);
    return brush;
}

std::optional<QPen> buildStrokePen(const Json& style, double strokeScale)
{
    const QString strokeText = LookupString(style, "stroke", QString());
    const double width = LookupDouble(style, "stroke-width", 1) * strokeScale;
    if (strokeText.isEmpty() || strokeText.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    // Widths beyond any picture the renderer makes are treated like overflowing coordinates.
    if (!(width > 0) || !(width <= kMaxDrawingCoordinate))
        return std::nullopt;
    QPen pen;
    pen.setJoinStyle(Qt::SvgMiterJoin);
    pen.setMiterLimit(4);
    if (style.contains("stroke-dasharray")) {
        QString dashText = LookupString(style, "stroke-dasharray", QString());
        static const QRegularExpression spaces(QStringLiteral(" +"));
        dashText.replace(spaces, QStringLiteral(" "));
        QList<qreal> dashes;
        for (const QString& piece : dashText.split(QLatin1Char(' ')))
            dashes.append(readNumber(QStringView(piece)) * strokeScale / width);
        if (const auto even = usableDashes(dashes))
            pen.setDashPattern(*even);
    }
    const QString cap = LookupString(style, "stroke-linecap", QString());
    if (cap.compare(QLatin1String("round"), Qt::CaseInsensitive) == 0)
        pen.setCapStyle(Qt::RoundCap);
    else if (cap.compare(QLatin1String("square"), Qt::CaseInsensitive) == 0)
        pen.setCapStyle(Qt::SquareCap);
    else
        pen.setCapStyle(Qt::FlatCap);
    const QString join = LookupString(style, "stroke-linejoin", QString());
    if (join.compare(QLatin1String("miter"), Qt::CaseInsensitive) == 0)
        pen.setJoinStyle(Qt::SvgMiterJoin);
    else if (join.compare(QLatin1String("bevel"), Qt::CaseInsensitive) == 0)
        pen.setJoinStyle(Qt::BevelJoin);
    else if (join.compare(QLatin1String("round"), Qt::CaseInsensitive) == 0)
        pen.setJoinStyle(Qt::RoundJoin);
    pen.setColor(toQColor(determineColor(strokeText)));
    pen.setWidthF(width);
    return pen;
}

void RenderPath(QPainter& g, QPainterPath path, const Json& style, double strokeScale, bool closed, bool fill,
                bool stroke)
{
    // A path whose points overflowed to infinity or lie far beyond any picture is not drawn.
    const QRectF bounds = path.controlPointRect();
    if (!isFiniteRect(bounds) || std::fabs(bounds.left()) > kMaxDrawingCoordinate
        || std::fabs(bounds.top()) > kMaxDrawingCoordinate || std::fabs(bounds.right()) > kMaxDrawingCoordinate
        || std::fabs(bounds.bottom()) > kMaxDrawingCoordinate)
        return;

    SavedPainterState saved(g);
    QString fillText = LookupString(style, "fill", QStringLiteral("#000000"));
    double opacity = 1;
    const XmlNode* paintElement = nullptr;
    const bool isNone = fillText.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
    if (fillText.left(4).compare(QLatin1String("url("), Qt::CaseInsensitive) == 0) {
        const QString key = fillText.mid(4, fillText.size() - 5);
        const auto& nodes = moduleState().mNodes;
        const auto found = nodes.constFind(key);
        if (found != nodes.constEnd())
            paintElement = *found;
    } else if (!isNone && style.contains("fill-opacity")) {
        const double candidate = LookupDouble(style, "fill-opacity", 1);
        if (candidate == 0)
            fillText = QStringLiteral("none");
        else
            opacity = candidate;
    }

    if (fill && !paintElement && fillText.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0) {
        const int transparency = clampByte((1 - opacity) * 255);
        fillOutline(g, path, QBrush(toQColor(withTransparency(determineColor(fillText), transparency))));
    } else if (fill && paintElement) {
        if (paintElement->name.compare(QLatin1String("linearGradient"), Qt::CaseInsensitive) == 0) {
            if (const auto brush = gradientBrush(path, *paintElement))
                fillOutline(g, path, *brush);
        } else {
            fillOutline(g, path, QBrush(g.pen().color()));
        }
    }

    if (stroke) {
        if (const auto pen = buildStrokePen(style, strokeScale)) {
            // Closed in place: the path is the call's own, and the fill is done with it.
            if (closed)
                closeOutline(path);
            strokeOutline(g, path, *pen);
        }
    }
}

} // namespace VelvaneSVGPellor
