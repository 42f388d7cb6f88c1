#pragma once
// Loading of embedded pictures for "image" elements.

#include "svg/SvgMatrix.h"

#include <QImage>
#include <QPainterPath>
#include <QString>
#include <optional>

namespace VelvaneSVGPellor {

// The picture of an image reference: the Base64 text after its first comma, decoded. None when
// the reference has no comma; throws NilObjectException when the bytes are no picture, and
// OutOfBoundsException when the picture is too large.
std::optional<QImage> loadImage(const QString& reference);

// How far, in drawing-context pixels, the lines drawn for an arc or an ellipse may stray from its
// full outline of equal steps: well below what anti-aliasing can show.
inline constexpr double kDrawnArcTolerance = 1.0 / 32;

// How many equal steps of an ellipse's outline one line may span and stay within tolerance (in
// drawing-context pixels) of the outline, for the ellipse of radii rx and ry mapped through the
// affine matrix m. 1 (every step) without a tolerance or for a matrix that is not affine.
int ellipseStride(const Matrix& m, double rx, double ry, double stepRadians, double tolerance);

// The outline of circles and ellipses: a start point at angle 0 and 128 straight segments, each
// point mapped through m. With a tolerance above 0 only every n-th point is kept, n as large as
// keeps each line within the tolerance of the full outline, and always the last.
QPainterPath ellipseOutline(double cx, double cy, double rx, double ry, const Matrix& m, double tolerance = 0);

} // namespace VelvaneSVGPellor
