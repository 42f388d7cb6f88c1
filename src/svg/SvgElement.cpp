#include "svg/SvgElement.h"

#include "svg/SvgStyle.h"

#include <cmath>

namespace VelvaneSVGPellor {

PreparedElement prepareElement(const XmlNode& element, const Matrix& m, const Json& inherited)
{
    const Json own = buildStyleItem(element);
    PreparedElement prepared{Json::object(), {}};
    ApplyValues(prepared.merged, inherited);
    ApplyValues(prepared.merged, own);
    prepared.combined = matrixMultiply(m, buildTransformationMatrix(LookupString(own, "transform", QString())));
    return prepared;
}

namespace {
bool finite(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}
} // namespace

void PathBuilder::moveTo(double x, double y)
{
    if (finite(x, y))
        mPath.moveTo(x, y);
}

void PathBuilder::lineTo(double x, double y)
{
    if (finite(x, y))
        mPath.lineTo(x, y);
}

void PathBuilder::cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    if (finite(c1x, c1y) && finite(c2x, c2y) && finite(x, y))
        mPath.cubicTo(c1x, c1y, c2x, c2y, x, y);
}

void PathBuilder::quadTo(double cx, double cy, double x, double y)
{
    if (finite(cx, cy) && finite(x, y))
        mPath.quadTo(cx, cy, x, y);
}

} // namespace VelvaneSVGPellor
