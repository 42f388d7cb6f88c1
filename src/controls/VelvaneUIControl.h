#pragma once
// The base of the gesture-driven canvas controls. It turns mouse down, drag and up into pointer
// events: down, drag (beyond DragThreshold points from the press), up, press (a short click),
// double press (a release less than DoublePressMs after the previous accepted press went down)
// and long press (a press held LongPressMs without movement). Times come from the monotonic
// clock of Services::clock(). It also raises Paint for every paint and Resized when the painted
// size differs from the last one recorded.
//
// A subclass takes an event over by overriding its Event_ handler; the default handlers raise the
// signals for owners. A Boolean event that nobody answers counts as false.

#include "controls/CanvasControl.h"
#include "controls/VelvaneColors.h"
#include "platform/DeferredCall.h"

#include <QImage>
#include <QSizeF>
#include <optional>

class VelvaneUIControl : public CanvasControl {
    Q_OBJECT
public:
    static constexpr double DragThreshold = 10;
    static constexpr int LongPressMs = 1000;
    static constexpr int DoublePressMs = 500;

    explicit VelvaneUIControl(QWidget* parent = nullptr);
    ~VelvaneUIControl() override;

    // A transparent picture of width by height points (each truncated to a whole number) at the
    // scale factor of canvas's window, for caching drawing; a null image when canvas is null.
    // position is not used.
    static QImage BitmapForCaching(double width, double height, QPointF position, const QWidget* canvas);
    // A copy of source in the single colour tint, with source's shape and transparency; a null
    // image when source is null.
    static QImage ColorizeImage(const QImage& source, VelvaneColors::Color tint);
    // Fills the surface (0, 0, size) with a two-stop linear gradient from start to end, top to
    // bottom when vertical, else left to right. g's state is left as it was.
    static void DrawGradient(QPainter& g, const QSizeF& size, VelvaneColors::Color start,
                             VelvaneColors::Color end, bool vertical);

signals:
    void Paint(QPainter& g);
    void PointerDoublePress(QPointF position);
    // Setting *stop to true ends all tracking of this press.
    void PointerDown(QPointF position, bool* stop);
    void PointerDrag(QPointF position);
    void PointerLongPress(QPointF position);
    void PointerPress(QPointF position);
    // Setting *stop to true suppresses press and double press for this release.
    void PointerUp(QPointF position, bool* stop);
    void Resized();

protected:
    // Handlers of the control's own events; each default raises the signal of the same name.
    virtual void Event_Paint(QPainter& g);
    virtual void Event_PointerDoublePress(QPointF position);
    virtual bool Event_PointerDown(QPointF position);
    virtual bool Event_PointerDrag(QPointF position);
    virtual void Event_PointerLongPress(QPointF position);
    virtual void Event_PointerPress(QPointF position);
    virtual bool Event_PointerUp(QPointF position);
    virtual void Event_Resized();

    // For a subclass that polls its size with a timer: when the control's size differs from the
    // last recorded one, records it, requests a repaint and raises Resized.
    void checkResize();

    void opening() final;
    void paintCanvas(QPainter& g) final;
    bool mouseDown(QPointF position) final;
    void mouseDrag(QPointF position) final;
    void mouseUp(QPointF position) final;

private:
    struct PressRecord {
        qint64 downTime = 0; // monotonic microseconds
        QPointF downPos;
        bool isDrag = false;
        std::optional<qint64> upTime;
        std::optional<QPointF> upPos;
    };

    // The long-press timer fired: raises the long press once the clock says 1000 ms have passed.
    void longPressDue();
    void internal_LongPressDelegate();
    void internal_PressDelegate();

    std::optional<QSizeF> lastSize;
    QPointF longPress_Position;
    std::optional<PressRecord> pointerData;
    std::optional<PressRecord> pointerLastData;
    DeferredCall longPressCall;

    friend class VelvaneUIControlProbe;
};
