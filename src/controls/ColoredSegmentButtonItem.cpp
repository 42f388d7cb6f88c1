/*
 * Each setter stores its value and then asks the owning button to repaint; an item that was never
 * added, or whose button is gone, only stores it.
 */
#include "controls/ColoredSegmentButtonItem.h"

#include "controls/ColoredSegmentButton.h"

ColoredSegmentButtonItem::ColoredSegmentButtonItem(const QString& text)
{
    setText(text);
}

void ColoredSegmentButtonItem::setEnabled(bool enabled)
{
    mEnabled = enabled;
    updateParent();
}

void ColoredSegmentButtonItem::setText(const QString& text)
{
    mText = text;
    updateParent();
}

void ColoredSegmentButtonItem::updateParent()
{
    if (parent)
        parent->update();
}
