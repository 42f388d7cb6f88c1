#include "controls/CanvasControl.h"

#include "platform/SlotGuard.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
bool isContextual(const QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return true;
#ifdef Q_OS_MACOS
    // Control-click; Qt reports the Control key as the meta modifier there.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::MetaModifier))
        return true;
#endif
    return false;
}
} // namespace

CanvasControl::CanvasControl(QWidget* parent) : QWidget(parent) {}

CanvasControl::~CanvasControl() = default;

void CanvasControl::opening()
{
    emit Opening();
}

void CanvasControl::paintCanvas(QPainter&) {}

bool CanvasControl::mouseDown(QPointF)
{
    return false;
}

void CanvasControl::mouseDrag(QPointF) {}

void CanvasControl::mouseUp(QPointF) {}

void CanvasControl::mouseEnter() {}

void CanvasControl::mouseExit() {}

void CanvasControl::windowActivationChanged() {}

bool CanvasControl::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Polish comes once, before the first show and before a hidden control is grabbed.
    if (event->type() == QEvent::Polish && !mOpened) {
        mOpened = true;
        guarded([this] { opening(); });
    }
    return handled;
}

void CanvasControl::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setRenderHint(QPainter::TextAntialiasing, true);
    guarded([&] { paintCanvas(g); });
}

void CanvasControl::handlePress(QMouseEvent* event)
{
    event->accept();
    // A further button while the taken press's button is still held belongs to that press. When
    // that button goes down anew or is no longer held, its release went elsewhere (a popup or a
    // grab took it), and the earlier press is over.
    if (mTrackedButton != Qt::NoButton && event->button() != mTrackedButton && (event->buttons() & mTrackedButton))
        return;
    mTrackedButton = Qt::NoButton;
    bool taken = false;
    mContextualClick = isContextual(event);
    guarded([&] { taken = mouseDown(event->position()); });
    mContextualClick = false;
    if (taken)
        mTrackedButton = event->button();
}

void CanvasControl::mousePressEvent(QMouseEvent* event)
{
    handlePress(event);
}

void CanvasControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double click as this event; it is a press like any other.
    handlePress(event);
}

void CanvasControl::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (mTrackedButton == Qt::NoButton)
        return;
    guarded([&] { mouseDrag(event->position()); });
}

void CanvasControl::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (mTrackedButton == Qt::NoButton || event->button() != mTrackedButton)
        return;
    mTrackedButton = Qt::NoButton;
    guarded([&] { mouseUp(event->position()); });
}

void CanvasControl::enterEvent(QEnterEvent*)
{
    guarded([this] { mouseEnter(); });
}

void CanvasControl::leaveEvent(QEvent*)
{
    guarded([this] { mouseExit(); });
}

void CanvasControl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        guarded([this] { windowActivationChanged(); });
}
