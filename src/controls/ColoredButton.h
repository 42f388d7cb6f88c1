#pragma once
// A push button drawn as a translucent rounded shape in one of the palette's colours with a
// centred light caption. Every release of a press it took raises Pressed, wherever the pointer
// is released; a contextual click is not taken. It handles no keys and shows no focus: Default
// and Cancel only choose the fill.

#include "controls/CanvasControl.h"
#include "controls/VelvaneColors.h"

#include <optional>

class ColoredButton : public CanvasControl {
    Q_OBJECT
public:
    explicit ColoredButton(QWidget* parent = nullptr);

    // Raises Pressed at once, whether or not the button is enabled; changes nothing.
    void Press();

    // A fill that replaces the palette's (with its own alpha); none for the palette's. Takes
    // effect at the next repaint.
    const std::optional<ColorGroup>& BackgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(std::optional<ColorGroup> colour) { mBackgroundColor = colour; }
    // Red fill unless Default; takes effect at the next repaint.
    bool Cancel() const { return mCancel; }
    void setCancel(bool cancel) { mCancel = cancel; }
    // Blue fill; wins over Cancel; takes effect at the next repaint.
    bool Default() const { return mDefault; }
    void setDefault(bool isDefault) { mDefault = isDefault; }
    // The caption; writing it requests a repaint.
    const QString& Text() const { return mText; }
    void setText(const QString& text);

    // Room for the caption with a margin on either side, and at least the windows' usual size.
    QSize sizeHint() const override;

    // The fill the button paints with in its current state.
    VelvaneColors::Color fillColor() const;

signals:
    void Pressed();

protected:
    void paintCanvas(QPainter& g) override;
    bool mouseDown(QPointF position) override;
    void mouseUp(QPointF position) override;
    void mouseEnter() override;
    void mouseExit() override;
    void windowActivationChanged() override;

private:
    std::optional<ColorGroup> mBackgroundColor;
    bool mCancel = false;
    bool mDefault = false;
    QString mText;
    bool isMouseDown = false;
};
