/*
 * Keeps the hover flag from the enter and exit callbacks and repaints on each change, so each
 * paint picks its fill and caption colours from that flag and the enabled state.
 */
#include "controls/TitleBarButton.h"

#include "controls/ControlPainting.h"

#include <QPainter>

using namespace VelvaneColors;

TitleBarButton::TitleBarButton(QWidget* parent) : CanvasControl(parent) {}

void TitleBarButton::Press()
{
    emit Pressed();
}

void TitleBarButton::setText(const QString& text)
{
    mText = text;
    update();
}

Color TitleBarButton::fillColor() const
{
    if (!isEnabled())
        return DarkGrey;
    // Saturate raises the HSV saturation of Green (0x73A839) by 0.2, giving about 0x63A818.
    return isMouseOver ? Saturate(Green, HoverSaturation) : Green;
}

Color TitleBarButton::textColor() const
{
    return isEnabled() ? DarkGrey : Light;
}

void TitleBarButton::paintCanvas(QPainter& g)
{
    const QSizeF size(width(), height());
    ControlPainting::fillRoundedRect(g, QRectF(QPointF(0, 0), size), fillColor());
    ControlPainting::drawCaption(g, size, mText, textColor());
}

bool TitleBarButton::mouseDown(QPointF)
{
    // Returning false declines a contextual click; any other press is taken.
    return !isContextualClick();
}

void TitleBarButton::mouseUp(QPointF)
{
    // There is no hit test, so the release raises Pressed even outside the button.
    emit Pressed();
}

void TitleBarButton::mouseEnter()
{
    isMouseOver = true;
    update();
}

void TitleBarButton::mouseExit()
{
    isMouseOver = false;
    update();
}

void TitleBarButton::windowActivationChanged()
{
    update();
}
