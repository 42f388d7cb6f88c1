/*
 * Implements the gesture recognition with two press records: pointerData for the press in progress
 * and pointerLastData for the one before it, shifted at each accepted mouse down. Mouse down
 * starts a one-shot long-press call, which any drag movement or the release cancels. The release
 * then chooses double press, press or nothing from the drag flag and the elapsed clock time.
 * Painting raises Paint before checking the size, so a Resized handler runs after a paint that
 * already used the new size.
 */
#include "controls/VelvaneUIControl.h"

#include "platform/Clock.h"
#include "platform/Services.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace {
qint64 nowMicroseconds()
{
    return Services::clock().monotonicMicroseconds();
}

// Durations are compared in whole microseconds: "under n ms" is "under n * 1000 us".
bool isUnder(qint64 elapsedMicroseconds, int milliseconds)
{
    return elapsedMicroseconds < qint64(milliseconds) * 1000;
}
} // namespace

VelvaneUIControl::VelvaneUIControl(QWidget* parent) : CanvasControl(parent) {}

VelvaneUIControl::~VelvaneUIControl() = default;

void VelvaneUIControl::Event_Paint(QPainter& g)
{
    emit Paint(g);
}

void VelvaneUIControl::Event_PointerDoublePress(QPointF position)
{
    emit PointerDoublePress(position);
}

bool VelvaneUIControl::Event_PointerDown(QPointF position)
{
    bool stop = false;
    emit PointerDown(position, &stop);
    return stop;
}

bool VelvaneUIControl::Event_PointerDrag(QPointF position)
{
    emit PointerDrag(position);
    return false;
}

void VelvaneUIControl::Event_PointerLongPress(QPointF position)
{
    emit PointerLongPress(position);
}

void VelvaneUIControl::Event_PointerPress(QPointF position)
{
    emit PointerPress(position);
}

bool VelvaneUIControl::Event_PointerUp(QPointF position)
{
    bool stop = false;
    emit PointerUp(position, &stop);
    return stop;
}

void VelvaneUIControl::Event_Resized()
{
    emit Resized();
}

void VelvaneUIControl::opening()
{
    emit Opening();
    // Recording the size after Opening means the first paint at that size raises no Resized;
    // without opening, the first paint does.
    lastSize = QSizeF(width(), height());
}

void VelvaneUIControl::paintCanvas(QPainter& g)
{
    Event_Paint(g);
    const QSizeF surface(width(), height());
    if (!lastSize || *lastSize != surface) {
        lastSize = surface;
        Event_Resized();
    }
}

void VelvaneUIControl::checkResize()
{
    // Does nothing until opening or a paint has recorded a size.
    if (!lastSize)
        return;
    const QSizeF current(width(), height());
    if (current == *lastSize)
        return;
    lastSize = current;
    update();
    Event_Resized();
}

bool VelvaneUIControl::mouseDown(QPointF position)
{
    // A handler that stops the press leaves both records and the timer as they were, and the press
    // is declined.
    if (Event_PointerDown(position))
        return false;
    // The previous record becomes the reference for a double press on this press's release.
    pointerLastData = pointerData;
    pointerData = PressRecord{nowMicroseconds(), position, false, std::nullopt, std::nullopt};
    longPress_Position = position;
    longPressCall.start(LongPressMs, [this] { longPressDue(); });
    return true;
}

void VelvaneUIControl::mouseDrag(QPointF position)
{
    // Any movement while the button is held ends the chance of a long press, however small.
    longPressCall.cancel();
    if (!pointerData)
        return;
    const QPointF delta = position - pointerData->downPos;
    // Distance is measured from the press point, not from the last move. From a press at (0, 0), a
    // move to (6, 8) is exactly 10 and raises nothing, while (6, 9), at about 10.8, raises a drag.
    // isDrag stays set even if the pointer comes back.
    if (std::hypot(delta.x(), delta.y()) > DragThreshold) {
        pointerData->isDrag = true;
        Event_PointerDrag(position);
    }
}

void VelvaneUIControl::mouseUp(QPointF position)
{
    longPressCall.cancel();
    if (Event_PointerUp(position))
        return;
    const qint64 now = nowMicroseconds();
    // The window runs from the previous press going down to this release. A press at 0 ms and a
    // second release at 400 ms make a double press and no press, unless the second press was
    // dragged.
    if (pointerLastData && pointerData && !pointerData->isDrag
        && isUnder(now - pointerLastData->downTime, DoublePressMs)) {
        Event_PointerDoublePress(position);
        return;
    }
    if (!pointerData)
        return;
    pointerData->upTime = now;
    pointerData->upPos = position;
    if (pointerData->isDrag)
        return;
    // A press held 1000 ms or more raises no press; the long press covers it when the pointer
    // stayed still.
    if (isUnder(now - pointerData->downTime, LongPressMs))
        internal_PressDelegate();
}

void VelvaneUIControl::longPressDue()
{
    // The timer may fire a little early. The press becomes long by the same clock that the
    // release measures with, so a press and a long press never both come from one press.
    if (pointerData) {
        // For example, firing after 999.4 ms leaves 600 us, and rounding up restarts the call for
        // 1 ms instead of 0.
        const qint64 remaining = qint64(LongPressMs) * 1000 - (nowMicroseconds() - pointerData->downTime);
        if (remaining > 0) {
            longPressCall.start(int((remaining + 999) / 1000), [this] { longPressDue(); });
            return;
        }
    }
    internal_LongPressDelegate();
}

void VelvaneUIControl::internal_LongPressDelegate()
{
    Event_PointerLongPress(longPress_Position);
}

void VelvaneUIControl::internal_PressDelegate()
{
    if (pointerData && pointerData->upPos)
        Event_PointerPress(*pointerData->upPos);
}

QImage VelvaneUIControl::BitmapForCaching(double width, double height, QPointF, const QWidget* canvas)
{
    if (!canvas)
        return {};
    const QWidget* window = canvas->window();
    const double scale = window ? window->devicePixelRatioF() : canvas->devicePixelRatioF();
    const int w = std::max(0, int(std::trunc(width)));
    const int h = std::max(0, int(std::trunc(height)));
    // The pixel size rounds up after truncation: 10.7 points at scale 1.5 truncate to 10 and give
    // 15 pixels, while 11 points give 17.
    QImage picture(int(std::ceil(w * scale)), int(std::ceil(h * scale)), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    return picture;
}

QImage VelvaneUIControl::ColorizeImage(const QImage& source, VelvaneColors::Color tint)
{
    if (source.isNull())
        return {};
    // Painted pixel for pixel; the scale factor is given to the result afterwards.
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(VelvaneColors::toQColor(tint));
    QImage mask = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At ratio 1 the mask draws at its pixel size onto the ratio-1 result; a 2x source would
    // otherwise cover only a quarter of it.
    mask.setDevicePixelRatio(1);
    QPainter g(&result);
    // Keeps the tint only where the source is opaque, in proportion to its opacity.
    g.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    g.drawImage(QPoint(0, 0), mask);
    g.end();
    result.setDevicePixelRatio(source.devicePixelRatio());
    result.setDotsPerMeterX(source.dotsPerMeterX());
    result.setDotsPerMeterY(source.dotsPerMeterY());
    return result;
}

void VelvaneUIControl::DrawGradient(QPainter& g, const QSizeF& size, VelvaneColors::Color start,
                                    VelvaneColors::Color end, bool vertical)
{
    QLinearGradient gradient(QPointF(0, 0), vertical ? QPointF(0, size.height()) : QPointF(size.width(), 0));
    gradient.setColorAt(0, VelvaneColors::toQColor(start));
    gradient.setColorAt(1, VelvaneColors::toQColor(end));
    g.save();
    g.setPen(Qt::NoPen);
    g.fillRect(QRectF(QPointF(0, 0), size), QBrush(gradient));
    g.restore();
}
