/*
 * Implements the button's look and press handling on top of CanvasControl's notifications. A taken
 * mouse down marks the button pressed and repaints it. The matching mouse up clears the mark,
 * repaints and raises Pressed.
 */
#include "controls/ColoredButton.h"

#include "controls/ControlPainting.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

using namespace VelvaneColors;

ColoredButton::ColoredButton(QWidget* parent) : CanvasControl(parent) {}

void ColoredButton::Press()
{
    emit Pressed();
}

void ColoredButton::setText(const QString& text)
{
    mText = text;
    update();
}

Color ColoredButton::fillColor() const
{
    // Later steps win over earlier ones: a background colour replaces the Default or Cancel fill,
    // and the pressed alpha and disabled desaturation then apply to whichever fill was chosen.
    Color fill = SetAlphaChannel(Light, PlainFillAlpha);
    if (mDefault)
        fill = SetAlphaChannel(Blue, AccentFillAlpha);
    else if (mCancel)
        fill = SetAlphaChannel(Red, AccentFillAlpha);
    if (mBackgroundColor)
        fill = mBackgroundColor->current();
    if (isMouseDown)
        fill = SetAlphaChannel(fill, PressedAlpha);
    if (!isEnabled())
        fill = Desaturate(fill, DisabledFillDesaturation);
    return fill;
}

QSize ColoredButton::sizeHint() const
{
    constexpr int margin = 12;
    const QFontMetrics metrics(font());
    return QSize(std::max(80, metrics.horizontalAdvance(mText) + 2 * margin), std::max(24, metrics.height() + 8));
}

void ColoredButton::paintCanvas(QPainter& g)
{
    const QSizeF size(width(), height());
    ControlPainting::fillRoundedRect(g, QRectF(QPointF(0, 0), size), fillColor());
    ControlPainting::drawCaption(g, size, mText, Light);
}

bool ColoredButton::mouseDown(QPointF)
{
    // Returning false leaves a contextual click untaken, so CanvasControl reports no up for it and
    // it never raises Pressed.
    if (isContextualClick())
        return false;
    isMouseDown = true;
    update();
    return true;
}

void ColoredButton::mouseUp(QPointF)
{
    isMouseDown = false;
    update();
    emit Pressed();
}

void ColoredButton::mouseEnter()
{
    update();
}

void ColoredButton::mouseExit()
{
    update();
}

void ColoredButton::windowActivationChanged()
{
    update();
}
