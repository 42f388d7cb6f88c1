#pragma once
// Painting of one geometric path from an element's merged style item: fill (colour with its
// opacity, or a linear gradient named by url(#id)) and then stroke.

#include "platform/Json.h"
#include "svg/SvgXml.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <optional>

namespace VelvaneSVGPellor {

// Paths reaching beyond this distance from the origin, and wider strokes, are not drawn: such
// values only come from overflowing numbers and would stall or overflow the drawing layer.
inline constexpr double kMaxDrawingCoordinate = 1e9;

// Fills and strokes path (already in drawing coordinates) as the style item says. strokeScale
// multiplies stroke widths and dash lengths; closed closes the stroked outline; fill and stroke
// false suppress that part whatever the style says. Fills and solid strokes wider than a pixel go
// through the renderer's own scan converter where the painter allows it (see canScanConvert).
// Throws OutOfBoundsException, before drawing it, for an outline that needs more work than the
// rendering's budget has left. The painter's state is left as it was, also when it throws. The
// path is taken by value: a caller that hands over a path no one else holds (a temporary, such as
// PathBuilder::take's) saves a copy when the stroke closes it. The drawing layer's paths have no
// move constructor, so std::move of a named path still shares it and the close copies it whole.
void RenderPath(QPainter& g, QPainterPath path, const Json& style, double strokeScale, bool closed, bool fill,
                bool stroke);

// The brush of a "linearGradient" element over the given path bounds: start and end from its
// x1, y1, x2, y2 as fractions of the bounds (truncated to whole pixels), stops in written order.
QLinearGradient buildLinearGradient(const XmlNode& gradient, const QRectF& bounds);

// The pen a style item strokes with, or none when it draws no stroke.
std::optional<QPen> buildStrokePen(const Json& style, double strokeScale);

} // namespace VelvaneSVGPellor
