#pragma once
// Colour texts of a document as 0xAARRGGBB values whose top byte counts transparency
// (0 opaque, 255 fully transparent).

#include <QColor>
#include <QString>
#include <cstdint>

namespace VelvaneSVGPellor {

using SvgColor = std::uint32_t;

// A keyword (SVG colour names less "aquamarine"), #rgb/#rrggbb (the "#" optional) or
// rgb(r, g, b); always opaque. Text it cannot read gives opaque black; never fails.
SvgColor determineColor(const QString& text);
// The hexadecimal form, three or six digits, "#" optional; anything else gives opaque black.
SvgColor colorFromHex(const QString& text);
// The colour of a gradient stop from its "style" text: stop-color and stop-opacity combined.
SvgColor DetermineStopColor(const QString& styleText);

// The colour as the drawing layer wants it (opacity instead of transparency).
QColor toQColor(SvgColor color);
// The colour's red, green and blue with the given transparency byte.
SvgColor withTransparency(SvgColor color, int transparency);

} // namespace VelvaneSVGPellor
