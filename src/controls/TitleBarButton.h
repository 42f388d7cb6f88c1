#pragma once
// A push button for a window's custom title bar: a green rounded shape (dark grey when disabled)
// with a centred caption, tinted while the pointer is over it, and no pressed look. Every release
// of a press it took raises Pressed, wherever the pointer is released; a contextual click is not
// taken.

#include "controls/CanvasControl.h"
#include "controls/VelvaneColors.h"

class TitleBarButton : public CanvasControl {
    Q_OBJECT
public:
    static constexpr double HoverSaturation = 20;

    explicit TitleBarButton(QWidget* parent = nullptr);

    // Raises Pressed at once, also when the button is disabled; the handler has run on return.
    // Changes nothing and requests no repaint.
    void Press();

    // The caption; writing it requests a repaint.
    const QString& Text() const { return mText; }
    void setText(const QString& text);

    // The size the title bar gives its Build button.
    QSize sizeHint() const override { return QSize(80, 24); }

    // The fill and caption colours the button paints with in its current state.
    VelvaneColors::Color fillColor() const;
    VelvaneColors::Color textColor() const;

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
    bool isMouseOver = false;
    QString mText;
};
