#pragma once
// A drawing-surface control: the base of the canvas-drawn controls. It turns Qt's widget events
// into the notifications those controls are written against: opening (once, before the control
// is first shown or drawn), paint, a mouse down whose result decides whether the drag and up of
// that press are reported, mouse drag and up, pointer enter and exit, and window activation
// changes. Every notification runs guarded, so no exception leaves through the event loop.

#include <QPointF>
#include <QWidget>

class QPainter;

class CanvasControl : public QWidget {
    Q_OBJECT
public:
    explicit CanvasControl(QWidget* parent = nullptr);
    ~CanvasControl() override;

    // True once the opening notification has run.
    bool hasOpened() const { return mOpened; }

signals:
    // Raised once, when the control opens (before it is first shown or drawn).
    void Opening();

protected:
    // Opening notification; raises Opening unless a subclass takes it over.
    virtual void opening();
    // Draws the whole control; g paints on the control at its size and current scale factor.
    virtual void paintCanvas(QPainter& g);
    // A mouse button went down at position; true asks for the drag and up notifications of this
    // press (while its button is held, no other press is reported).
    virtual bool mouseDown(QPointF position);
    // The pointer moved while the taken press's button is held.
    virtual void mouseDrag(QPointF position);
    // The taken press's button was released at position (inside or outside the control).
    virtual void mouseUp(QPointF position);
    virtual void mouseEnter();
    virtual void mouseExit();
    // The window was activated or deactivated.
    virtual void windowActivationChanged();

    // During mouseDown: whether the press is the platform's contextual (secondary) click.
    bool isContextualClick() const { return mContextualClick; }

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void handlePress(QMouseEvent* event);

    bool mOpened = false;
    bool mContextualClick = false;
    Qt::MouseButton mTrackedButton = Qt::NoButton;
};
