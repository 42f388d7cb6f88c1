/*
 * Draws the segments side by side and finds them again through the bounds each paint stores in its
 * item, so hit testing follows the last paint. Event_PointerDown marks an enabled segment under
 * the pointer as pressed, Event_PointerUp clears every mark, and Event_PointerPress raises Pressed
 * for an enabled segment under the pointer.
 */
#include "controls/ColoredSegmentButton.h"

#include "controls/ControlPainting.h"
#include "platform/Errors.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace VelvaneColors;

ColoredSegmentButton::ColoredSegmentButton(QWidget* parent) : VelvaneUIControl(parent) {}

ColoredSegmentButton::~ColoredSegmentButton() = default;

void ColoredSegmentButton::Add(ColoredSegmentButtonItemPtr item)
{
    // Refusing null here keeps every stored item non-null, which itemFromPoint and Event_Paint
    // rely on when they dereference items unchecked.
    if (!item)
        throw NilObjectException(QStringLiteral("A segment item is required."));
    item->parent = this;
    mItems.push_back(std::move(item));
    update();
}

ColoredSegmentButtonItemPtr ColoredSegmentButton::SegmentAt(int index) const
{
    if (index < 0 || index >= int(mItems.size()))
        throw OutOfBoundsException(QStringLiteral("Segment index %1 is out of bounds.").arg(index));
    return mItems[size_t(index)];
}

ColoredSegmentButtonItemPtr ColoredSegmentButton::itemFromPoint(QPointF position) const
{
    for (const auto& item : mItems) {
        // An item added since the last paint has no bounds yet and cannot be hit.
        if (!item->bounds)
            continue;
        const QRectF& r = *item->bounds;
        if (r.left() <= position.x() && position.x() <= r.left() + r.width() && r.top() <= position.y()
            && position.y() <= r.top() + r.height())
            return item;
    }
    return nullptr;
}

Color ColoredSegmentButton::segmentFill(const ColoredSegmentButtonItem& item) const
{
    Color fill = mBackgroundColor ? mBackgroundColor->current() : SetAlphaChannel(Light, PlainFillAlpha);
    if (item.isMouseDown)
        fill = SetAlphaChannel(fill, PressedAlpha);
    return fill;
}

Color ColoredSegmentButton::captionColor(const ColoredSegmentButtonItem& item) const
{
    return item.Enabled() && isEnabled() ? Light : Darken(Light, DisabledTextDarkening);
}

void ColoredSegmentButton::Event_Paint(QPainter& g)
{
    const int n = int(mItems.size());
    if (n == 0)
        return;
    const double w = width();
    const double h = height();
    // Example: a button 70 points wide with 3 segments places them at x = 0, 23.33 and 46.67, and
    // each is clipped to 23 points.
    const double s = w / n;
    // Each segment is drawn into its own area of whole points, as an offscreen picture would be.
    const double segmentWidth = std::trunc(s);
    const double segmentHeight = std::trunc(h);
    for (int i = 0; i < n; ++i) {
        ColoredSegmentButtonItem& item = *mItems[size_t(i)];
        g.save();
        g.translate(i * s, 0);
        g.setClipRect(QRectF(0, 0, segmentWidth, segmentHeight));
        const Color fill = segmentFill(item);
        // The last segment's shape starts CornerArc left of its area, so its left rounded corners
        // fall outside the clip and only the right ones show. The first segment's shape reaches
        // CornerArc past its right edge for the same reason. A lone segment counts only as first
        // and is drawn with its shape at x = 0.
        const bool last = i == n - 1 && n > 1;
        const QRectF shape(last ? -CornerArc : 0, 0, segmentWidth + CornerArc, segmentHeight);
        if (i == 0 || last)
            ControlPainting::fillRoundedRect(g, shape, fill);
        else
            ControlPainting::fillRect(g, shape, fill);
        ControlPainting::drawCaption(g, QSizeF(segmentWidth, segmentHeight), item.Text(), captionColor(item));
        g.restore();
        // Bounds use the untruncated width and height, so neighbouring segments share an edge; on
        // that edge itemFromPoint returns the lower index.
        item.bounds = QRectF(i * s, 0, s, h);
    }
}

void ColoredSegmentButton::Event_PointerDoublePress(QPointF) {}

bool ColoredSegmentButton::Event_PointerDown(QPointF position)
{
    if (auto item = itemFromPoint(position); item && item->Enabled()) {
        item->isMouseDown = true;
        update();
    }
    return false;
}

bool ColoredSegmentButton::Event_PointerDrag(QPointF)
{
    return false;
}

void ColoredSegmentButton::Event_PointerLongPress(QPointF) {}

void ColoredSegmentButton::Event_PointerPress(QPointF position)
{
    auto item = itemFromPoint(position);
    if (!item || !item->Enabled())
        return;
    // item came from mItems, so it is always found; its distance from begin is its index.
    const auto at = std::find(mItems.begin(), mItems.end(), item);
    emit Pressed(int(at - mItems.begin()), item);
}

bool ColoredSegmentButton::Event_PointerUp(QPointF)
{
    for (const auto& item : mItems)
        item->isMouseDown = false;
    update();
    return false;
}

void ColoredSegmentButton::Event_Resized() {}

void ColoredSegmentButton::windowActivationChanged()
{
    update();
}
