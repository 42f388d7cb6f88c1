#pragma once
// Input as a window system delivers it: queued in Qt's window-system event queue and handled when
// an event loop next takes input, exactly as a platform plugin queues a real click or key. QTest's
// own gestures are handled on the spot, so they pass through a wait that holds the user's input
// back; these do not, and show whether a wait lets the user act.
//
// Qt does not install the header of that queue; the few entry points used here are declared as it
// declares them (they are exported by QtGui).

#include <QEvent>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <QWindow>

class QWindowSystemInterface {
public:
    struct AsynchronousDelivery {};
    template <typename Delivery>
    static bool handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                 Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                 Qt::KeyboardModifiers mods, Qt::MouseEventSource source);
    template <typename Delivery>
    static bool handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                               const QString& text, bool autorep, ushort count);
    template <typename Delivery>
    static bool handleCloseEvent(QWindow* window);
};

namespace windowinput {

using Queued = QWindowSystemInterface::AsynchronousDelivery;

// Queues a left click at pos (in widget's coordinates) on widget's window.
inline void queueClick(QWidget* widget, QPoint pos)
{
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    const QPointF local = widget->mapTo(top, pos);
    const QPointF global = top->mapToGlobal(local);
    QWindowSystemInterface::handleMouseEvent<Queued>(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                                     QEvent::MouseButtonPress, Qt::NoModifier,
                                                     Qt::MouseEventNotSynthesized);
    QWindowSystemInterface::handleMouseEvent<Queued>(window, local, global, Qt::NoButton, Qt::LeftButton,
                                                     QEvent::MouseButtonRelease, Qt::NoModifier,
                                                     Qt::MouseEventNotSynthesized);
}

// Queues a press and release of key (no modifiers, no text) on widget's window.
inline void queueKey(QWidget* widget, int key)
{
    QWindow* window = widget->window()->windowHandle();
    QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1);
    QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyRelease, key, Qt::NoModifier, QString(), false, 1);
}

// Queues the window system's request to close widget's window (its title bar's close button).
inline void queueClose(QWidget* widget)
{
    QWindowSystemInterface::handleCloseEvent<Queued>(widget->window()->windowHandle());
}

} // namespace windowinput
