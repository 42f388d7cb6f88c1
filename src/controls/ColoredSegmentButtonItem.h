#pragma once
// One segment of a ColoredSegmentButton: a caption and an enabled flag. Changing either repaints
// the button the item was last added to, if that button still exists; the item points back to
// it only weakly.

#include <QPointer>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

class ColoredSegmentButton;

class ColoredSegmentButtonItem {
public:
    explicit ColoredSegmentButtonItem(const QString& text = {});

    bool Enabled() const { return mEnabled; }
    // Stores the flag and repaints the owning button.
    void setEnabled(bool enabled);
    const QString& Text() const { return mText; }
    // Stores the caption and repaints the owning button.
    void setText(const QString& text);

    // The segment's area in the button's coordinates as of the button's last paint; none before.
    std::optional<QRectF> bounds;
    // A press on this segment is in progress (set and cleared by the button).
    bool isMouseDown = false;
    // The button the item was last added to; does not keep it alive.
    QPointer<ColoredSegmentButton> parent;

private:
    void updateParent();

    bool mEnabled = true;
    QString mText;
};

using ColoredSegmentButtonItemPtr = std::shared_ptr<ColoredSegmentButtonItem>;
