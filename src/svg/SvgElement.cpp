/*
 * Implements the shared opening of element renderers and the path builder they fill.
 * prepareElement reads the element's style item, multiplies the parent's matrix by the element's
 * own transform, and merges the inherited item with the element's item over it. Each PathBuilder
 * point is charged to the PathPoints budget before it is checked, so points that are dropped as
 * not finite are still counted.
 */
#include "svg/SvgElement.h"

#include "svg/SvgBudget.h"
#include "svg/SvgStyle.h"

#include <cmath>

namespace VelvaneSVGPellor {

PreparedElement prepareElement(const XmlNode& element, const Matrix& m, const Json& inherited)
{
    Json own = buildStyleItem(element);
    PreparedElement prepared{Json::object(), {}};
    // The transform comes from the element's own item, not the merged one, so an inherited
    // transform cannot be applied a second time.
    prepared.combined = matrixMultiply(m, buildTransformationMatrix(LookupString(own, "transform", QString())));
    // The inherited item is copied first so that the element's own values overwrite inherited ones
    // of the same key.
    ApplyValues(prepared.merged, inherited);
    ApplyValues(prepared.merged, std::move(own));
    return prepared;
}

namespace {
bool finite(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}
} // namespace

QPainterPath PathBuilder::take()
{
    QPainterPath taken;
    taken.swap(mPath);
    // The swap leaves a default path in the builder, so the winding rule the constructor sets is
    // set again.
    mPath.setFillRule(Qt::WindingFill);
    return taken;
}

void PathBuilder::moveTo(double x, double y)
{
    // Charged before the finiteness test, so a dropped point still spends its budget.
    chargeWork(Work::PathPoints, 1);
    if (finite(x, y))
        mPath.moveTo(x, y);
}

void PathBuilder::lineTo(double x, double y)
{
    chargeWork(Work::PathPoints, 1);
    if (finite(x, y))
        mPath.lineTo(x, y);
}

void PathBuilder::cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    chargeWork(Work::PathPoints, 3);
    if (finite(c1x, c1y) && finite(c2x, c2y) && finite(x, y))
        mPath.cubicTo(c1x, c1y, c2x, c2y, x, y);
}

void PathBuilder::quadTo(double cx, double cy, double x, double y)
{
    // Stored as a cubic curve: three points.
    chargeWork(Work::PathPoints, 3);
    // Both points must be finite or the whole curve is dropped.
    if (finite(cx, cy) && finite(x, y))
        mPath.quadTo(cx, cy, x, y);
}

} // namespace VelvaneSVGPellor
