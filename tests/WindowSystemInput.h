#pragma once
// Input as a window system delivers it: queued in Qt's window-system event queue and handled when
// an event loop next takes input, exactly as a platform plugin queues a real click or key. QTest's
// own gestures are handled on the spot, so they pass through a wait that holds the user's input
// back; these do not, and show whether a wait lets the user act. Which window is active comes
// the same way.
//
// Qt does not install the header of that queue; the few entry points used here are declared as it
// declares them (they are exported by QtGui).

#include "TestSupport.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <QWindow>

class QWindowSystemInterface {
public:
    struct AsynchronousDelivery {};
    struct SynchronousDelivery {};
    template <typename Delivery>
    static bool handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                 Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                 Qt::KeyboardModifiers mods, Qt::MouseEventSource source);
    template <typename Delivery>
    static bool handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                               const QString& text, bool autorep, ushort count);
    template <typename Delivery>
    static bool handleCloseEvent(QWindow* window);
    template <typename Delivery>
    static void handleWindowActivated(QWindow* window, Qt::FocusReason reason);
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

// Makes widget's window the active one, as a click on it does, and waits until the program knows
// it; false when it did not become active within timeoutMs.
inline bool activate(QWidget* widget, int timeoutMs = 20000)
{
    QWindow* window = widget->window()->windowHandle();
    widget->window()->activateWindow();
    return waitUntil([window] { return QGuiApplication::focusWindow() == window; }, timeoutMs);
}

// Tells the program at once that the window system made window the active one, as it does for a
// click on a window (even one a modal window blocks); null: none of the program's windows, as when
// the user turns to another program.
inline void systemActivates(QWindow* window)
{
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(window, Qt::ActiveWindowFocusReason);
}

} // namespace windowinput
