#pragma once
// Pictures of the renderer: creating them within safe bounds, and drawing a picture under any
// 3x3 matrix by inverse projective mapping with bilinear sampling.

#include "svg/SvgMatrix.h"

#include <QImage>
#include <QPainter>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace VelvaneSVGPellor {

// The largest side and the largest pixel count of a picture the renderer makes.
inline constexpr std::int64_t kMaxPictureSide = 32767;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 26;

// A new fully transparent picture with an alpha channel. Throws OutOfBoundsException when a side
// is below 1 or above kMaxPictureSide or the pixel count above kMaxPicturePixels, and
// RuntimeException when memory for it cannot be had.
QImage makePicture(std::int64_t width, std::int64_t height);

// The largest picture drawIntoPicture keeps from one call to the next.
inline constexpr std::int64_t kMaxKeptPicturePixels = 256 * 256;

// Lets draw paint on a fully transparent picture of the given size and returns a picture of its
// own with the result. Pictures of up to kMaxKeptPicturePixels (of the last few sizes asked for)
// are kept from one call to the next together with the drawing layer's state for them (paint
// engine and working buffers), which would otherwise be set up and torn down for every picture;
// a larger one, or a call on another thread, gets a new picture. Calls from within draw work too.
// Throws as makePicture does, and passes on what draw throws.
QImage drawIntoPicture(std::int64_t width, std::int64_t height, const std::function<void(QImage&)>& draw);

struct QuadPoint {
    double X = 0;
    double Y = 0;
};
using Quad = std::array<QuadPoint, 4>;

// The projective matrix (points as rows) that maps the unit square's corners (0,0), (1,0), (1,1),
// (0,1) onto q; all zeros for a degenerate quadrilateral.
Matrix mapQuadToQuad(const Quad& q);
// The projective matrix (points as rows) that maps a onto b, corner by corner.
Matrix mapQuadToQuad(const Quad& a, const Quad& b);

struct WholePoint {
    std::int64_t X = 0;
    std::int64_t Y = 0;
};
// The whole-number box of the points (coordinates truncated toward zero).
void getBoundingRectangle(const std::vector<QuadPoint>& points, WholePoint& topLeft, WholePoint& bottomRight);

// Draws picture mapped through the element matrix m onto the painter's device. Throws
// OutOfBoundsException when the device is too small or too large for the working picture.
void DrawTransformedPicture(QPainter& g, const QImage& picture, const Matrix& m);

} // namespace VelvaneSVGPellor
