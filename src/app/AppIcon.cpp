#include "app/AppIcon.h"

#include "controls/VelvaneColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIconSize = 256;

// A rounded tile in the palette's blues with a stack of three light sheets and a quill over it.
QPixmap drawIcon()
{
    using namespace VelvaneColors;
    QPixmap icon(kIconSize, kIconSize);
    if (icon.isNull())
        return icon;
    icon.fill(Qt::transparent);
    QPainter g(&icon);
    g.setRenderHint(QPainter::Antialiasing);

    QLinearGradient tile(0, 0, 0, kIconSize);
    tile.setColorAt(0, toQColor(Blue));
    tile.setColorAt(1, toQColor(DarkBlue));
    g.setPen(Qt::NoPen);
    g.setBrush(tile);
    g.drawRoundedRect(QRectF(8, 8, kIconSize - 16, kIconSize - 16), 48, 48);

    for (int sheet = 0; sheet < 3; ++sheet) {
        const qreal top = 150 - sheet * 34;
        QPainterPath path;
        path.moveTo(48, top + 22);
        path.lineTo(128, top);
        path.lineTo(208, top + 22);
        path.lineTo(128, top + 44);
        path.closeSubpath();
        QColor fill = toQColor(Light);
        fill.setAlphaF(0.55 + 0.15 * sheet);
        g.setBrush(fill);
        g.drawPath(path);
    }

    QPainterPath quill;
    quill.moveTo(196, 36);
    quill.cubicTo(150, 52, 118, 96, 104, 150);
    quill.cubicTo(136, 118, 172, 88, 196, 36);
    g.setBrush(toQColor(Light));
    g.drawPath(quill);
    g.setPen(QPen(toQColor(DarkGrey), 5, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(104, 150), QPointF(92, 176));
    return icon;
}
} // namespace

const QPixmap& ZazoQuillstackIcon()
{
    static QPixmap cached;
    if (cached.isNull())
        cached = drawIcon();
    return cached;
}
