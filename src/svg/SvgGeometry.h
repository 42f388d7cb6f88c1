#pragma once
// Loading of embedded pictures for "image" elements.

#include <QImage>
#include <QString>
#include <optional>

namespace VelvaneSVGPellor {

// The picture of an image reference: the Base64 text after its first comma, decoded. None when
// the reference has no comma; throws NilObjectException when the bytes are no picture, and
// OutOfBoundsException when the picture is too large.
std::optional<QImage> loadImage(const QString& reference);

} // namespace VelvaneSVGPellor
