#pragma once
// A row of equal-width text segments: the first with rounded left corners, the last with rounded
// right corners, the ones between square. A segment being pressed is drawn with its fill at the
// pressed alpha, a disabled segment with a darkened caption. A short press (as the base control
// classifies it) released over an enabled segment raises Pressed with its index and item.

#include "controls/ColoredSegmentButtonItem.h"
#include "controls/VelvaneUIControl.h"

#include <algorithm>
#include <optional>
#include <vector>

class ColoredSegmentButton : public VelvaneUIControl {
    Q_OBJECT
public:
    explicit ColoredSegmentButton(QWidget* parent = nullptr);
    ~ColoredSegmentButton() override;

    // Appends item (index = number of items before it), points it back to this button and
    // requests a repaint. Throws NilObjectException for a null item and adds nothing.
    void Add(ColoredSegmentButtonItemPtr item);
    // The item at index; throws OutOfBoundsException outside 0 .. count - 1.
    ColoredSegmentButtonItemPtr SegmentAt(int index) const;
    // The first item whose last painted bounds contain position, edges included; null if none.
    ColoredSegmentButtonItemPtr itemFromPoint(QPointF position) const;
    // The segments in display order.
    const std::vector<ColoredSegmentButtonItemPtr>& items() const { return mItems; }

    // A fill that replaces the default segment fill; takes effect at the next paint.
    const std::optional<ColorGroup>& BackgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(std::optional<ColorGroup> colour) { mBackgroundColor = colour; }

    // The windows' "+"/"-" pair is 69 by 24 points; more segments get about as much room each.
    QSize sizeHint() const override { return QSize(std::max(69, 35 * int(mItems.size())), 24); }

    // The fill and caption colours that item is painted with in its current state.
    VelvaneColors::Color segmentFill(const ColoredSegmentButtonItem& item) const;
    VelvaneColors::Color captionColor(const ColoredSegmentButtonItem& item) const;

signals:
    void Pressed(int index, ColoredSegmentButtonItemPtr item);

protected:
    void Event_Paint(QPainter& g) override;
    void Event_PointerDoublePress(QPointF position) override;
    bool Event_PointerDown(QPointF position) override;
    bool Event_PointerDrag(QPointF position) override;
    void Event_PointerLongPress(QPointF position) override;
    void Event_PointerPress(QPointF position) override;
    bool Event_PointerUp(QPointF position) override;
    void Event_Resized() override;
    void windowActivationChanged() override;

private:
    std::vector<ColoredSegmentButtonItemPtr> mItems;
    std::optional<ColorGroup> mBackgroundColor;
};
