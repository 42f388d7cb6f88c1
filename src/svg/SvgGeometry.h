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

// The outline of circles and ellipses: a start point at angle 0 and 128 straight segments, each
// point mapped through m.
QPainterPath ellipseOutline(double cx, double cy, double rx, double ry, const Matrix& m);

} // namespace VelvaneSVGPellor
