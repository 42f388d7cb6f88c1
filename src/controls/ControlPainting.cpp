/*
 * Draws the shared control shapes and captions. Each function saves and restores any painter state
 * it changes; fillRect changes none. Callers can therefore chain these calls within one paint.
 */
#include "controls/ControlPainting.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ControlPainting {

void fillRoundedRect(QPainter& g, const QRectF& rect, VelvaneColors::Color colour)
{
    g.save();
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setPen(Qt::NoPen);
    g.setBrush(VelvaneColors::toQColor(colour));
    // An arc width is the corner ellipse's diameter; Qt takes its radius.
    const double radius = VelvaneColors::CornerArc / 2;
    g.drawRoundedRect(rect, radius, radius, Qt::AbsoluteSize);
    g.restore();
}

void fillRect(QPainter& g, const QRectF& rect, VelvaneColors::Color colour)
{
    g.fillRect(rect, VelvaneColors::toQColor(colour));
}

void drawCaption(QPainter& g, const QSizeF& area, const QString& text, VelvaneColors::Color colour)
{
    if (text.isEmpty())
        return;
    const QFontMetricsF metrics(g.font());
    const double width = metrics.horizontalAdvance(text);
    // The width is at least 1 so that the wrap rectangle is never empty, and the very tall height
    // leaves room for every wrapped line.
    const double height =
        metrics.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), Qt::TextWordWrap, text).height();
    // For example, an 80 by 24 area and a caption 40 wide, 16 high, with ascent 12 give a baseline
    // at (20, 16).
    const QPointF baseline((area.width() - width) / 2, (area.height() - height) / 2 + metrics.ascent());
    g.save();
    g.setRenderHint(QPainter::TextAntialiasing, true);
    g.setPen(VelvaneColors::toQColor(colour));
    g.drawText(baseline, text);
    g.restore();
}

} // namespace ControlPainting
