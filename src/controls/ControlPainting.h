#pragma once
// The two drawing steps that the custom controls share, so that their shapes and captions look
// alike: the rounded fill and the centred one-line caption.

#include "controls/VelvaneColors.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace ControlPainting {

// Fills rect in colour with corners whose arc width and height are VelvaneColors::CornerArc.
void fillRoundedRect(QPainter& g, const QRectF& rect, VelvaneColors::Color colour);
// Fills rect in colour with square corners.
void fillRect(QPainter& g, const QRectF& rect, VelvaneColors::Color colour);

// Draws text in g's current font as one line centred in an area of the given size at the origin:
// horizontally by its advance, vertically by its wrapped height, on the font's ascent. A caption
// wider than the area overflows both sides equally and is cut off by whatever clips g.
void drawCaption(QPainter& g, const QSizeF& area, const QString& text, VelvaneColors::Color colour);

} // namespace ControlPainting
