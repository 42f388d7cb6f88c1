/*
 * Builds the outlines of polygon, polyline and rect elements and passes them to RenderPath. Each
 * render function first prepares the element, which gives the merged style item and the combined
 * matrix. It then reads its attributes from that style item and builds the outline through
 * MappedPath. MappedPath maps every point through the matrix as it is added, so the path handed on
 * is already in drawing coordinates.
 */
#include "svg/SvgShapes.h"

#include "svg/SvgBudget.h"
#include "svg/SvgNumber.h"
#include "svg/SvgPaint.h"
#include "svg/SvgStyle.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace VelvaneSVGPellor {
namespace {

// The control-point distance of a quarter circle drawn as one cubic curve: 4(sqrt 2 - 1)/3.
constexpr double kQuarterCurve = 0.5522847498307936;

// Adds points mapped through a matrix; a point that could not be drawn (overflowed to infinity)
// is dropped, and the first drawable point starts the path.
class MappedPath {
public:
    explicit MappedPath(const Matrix& m) : mMatrix(m) {}

    void moveTo(double x, double y)
    {
        // The point is mapped in place; when it overflows, the path stays unstarted and the next
        // point tries to start it.
        transformPoint(x, y, mMatrix);
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        mBuilder.moveTo(x, y);
        mStarted = true;
    }

    void lineTo(double x, double y)
    {
        // Until a drawable point has started the path, a line starts it at its own end point.
        if (!mStarted) {
            moveTo(x, y);
            return;
        }
        transformPoint(x, y, mMatrix);
        mBuilder.lineTo(x, y);
    }

    void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
    {
        // An unstarted path is started at the curve's end point, and its control points are
        // dropped.
        if (!mStarted) {
            moveTo(x, y);
            return;
        }
        transformPoint(c1x, c1y, mMatrix);
        transformPoint(c2x, c2y, mMatrix);
        transformPoint(x, y, mMatrix);
        mBuilder.cubicTo(c1x, c1y, c2x, c2y, x, y);
    }

    const QPainterPath& path() const { return mBuilder.path(); }
    // The path built, leaving this one empty (see PathBuilder::take).
    QPainterPath take() { return mBuilder.take(); }

private:
    const Matrix& mMatrix;
    PathBuilder mBuilder;
    bool mStarted = false;
};

// Draws the pairs of a points list as one path, or nothing when there is no pair.
void renderPointList(const PointList& points, QPainter& g, const PreparedElement& e, bool closed)
{
    if (points.pairs.empty())
        return;
    MappedPath path(e.combined);
    path.moveTo(points.pairs.front().x(), points.pairs.front().y());
    for (std::size_t i = 1; i < points.pairs.size(); ++i)
        path.lineTo(points.pairs[i].x(), points.pairs[i].y());
    RenderPath(g, path.take(), e.merged, strokeScale(e.combined), closed, true, true);
}

} // namespace

PointList parsePoints(const QString& text)
{
    PointList list;
    // The items are read in place, one at a time: a long list costs no copy of each item.
    const QStringView all(text);
    for (qsizetype start = 0;;) {
        // Pieces are cut at each single space, so "1,2  3,4" yields three items, one of them
        // empty, and two pairs.
        qsizetype end = all.indexOf(QLatin1Char(' '), start);
        if (end < 0)
            end = all.size();
        const QStringView item = all.mid(start, end - start);
        ++list.items;
        const qsizetype comma = item.indexOf(QLatin1Char(','));
        // A piece counts only with exactly one comma: "1,2,3" and "7" are counted in items but
        // give no pair. Each pair is charged one unit of PathPoints work.
        if (comma >= 0 && item.indexOf(QLatin1Char(','), comma + 1) < 0) {
            chargeWork(Work::PathPoints, 1);
            list.pairs.emplace_back(readNumber(item.left(comma)), readNumber(item.mid(comma + 1)));
        }
        if (end == all.size())
            break;
        start = end + 1;
    }
    return list;
}

CornerRadii rectangleRadii(double rx, double ry, double width, double height)
{
    // A zero radius takes the other one. For example, rx 5, ry 0, width 8 and height 20 give ry 5,
    // then clamping gives (4, 5). A negative radius is never copied.
    if (rx > 0 && ry == 0)
        ry = rx;
    if (ry > 0 && rx == 0)
        rx = ry;
    return {std::min(rx, width / 2), std::min(ry, height / 2)};
}

QPainterPath rectangleOutline(double x, double y, double width, double height, CornerRadii radii, const Matrix& m)
{
    MappedPath path(m);
    const double x1 = x + width;
    const double y1 = y + height;
    const double rx = radii.rx;
    const double ry = radii.ry;
    // With no positive radius, four corner points are added and no closing line; the closed flag
    // at the RenderPath call is left to close the outline.
    if (rx <= 0 && ry <= 0) {
        path.moveTo(x, y);
        path.lineTo(x, y1);
        path.lineTo(x1, y1);
        path.lineTo(x1, y);
        return path.path();
    }
    // The control offsets for the corner curves. With rx 10, kx is about 5.52, so the first
    // corner's control point lies 4.48 left of the right edge.
    const double kx = kQuarterCurve * rx;
    const double ky = kQuarterCurve * ry;
    path.moveTo(x + rx, y);
    path.lineTo(x1 - rx, y);
    path.cubicTo(x1 - rx + kx, y, x1, y + ry - ky, x1, y + ry);
    path.lineTo(x1, y1 - ry);
    path.cubicTo(x1, y1 - ry + ky, x1 - rx + kx, y1, x1 - rx, y1);
    path.lineTo(x + rx, y1);
    path.cubicTo(x + rx - kx, y1, x, y1 - ry + ky, x, y1 - ry);
    path.lineTo(x, y + ry);
    path.cubicTo(x, y + ry - ky, x + rx - kx, y, x + rx, y);
    return path.path();
}

void render_polygon(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited)
{
    const PreparedElement e = prepareElement(element, m, inherited);
    renderPointList(parsePoints(LookupString(e.merged, "points", QString())), g, e, true);
}

void render_polyline(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited)
{
    const PreparedElement e = prepareElement(element, m, inherited);
    const PointList points = parsePoints(LookupString(e.merged, "points", QString()));
    // A polyline with fewer than two pieces is not drawn, while a polygon with a single pair still
    // reaches RenderPath.
    if (points.items < 2)
        return;
    renderPointList(points, g, e, false);
}

void render_rect(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited)
{
    const PreparedElement e = prepareElement(element, m, inherited);
    const double x = LookupDouble(e.merged, "x", 0);
    const double y = LookupDouble(e.merged, "y", 0);
    const double width = LookupDouble(e.merged, "width", 0);
    const double height = LookupDouble(e.merged, "height", 0);
    // The negated test also rejects a NaN width or height.
    if (!(width > 0 && height > 0))
        return;
    const CornerRadii radii =
        rectangleRadii(LookupDouble(e.merged, "rx", 0), LookupDouble(e.merged, "ry", 0), width, height);
    RenderPath(g, rectangleOutline(x, y, width, height, radii, e.combined), e.merged, strokeScale(e.combined), true,
               true, true);
}

} // namespace VelvaneSVGPellor
