#pragma once
// The window a modal window stays above. An X11 window manager keeps a dialog above the window it
// is transient for (WM_TRANSIENT_FOR); Qt makes a dialog without a parent widget transient for the
// program's hidden client-leader window, which a manager such as openbox does not count, so a click
// on the blocked window raised it over the dialog and the program seemed frozen. Every modal window
// of the program is therefore tied here to a real, shown window, at the QWindow level: which widget
// owns (and deletes) the dialog stays as it was.

class QWidget;
class QWindow;

namespace ModalOwner {

// The window that a modal window opened now should stay above: the active window (a popup or a
// native child counts as the window it belongs to) unless an open modal window blocks it; else a
// shown, not minimised window of the program: the topmost open modal window, then the one activated
// most recently, then the one created first. Never opening itself; null when no window is shown.
QWindow* defaultOwner(const QWindow* opening = nullptr);

// Makes dialog, a top-level widget about to be shown, transient for owner's window, or for
// defaultOwner() when owner is null or its window is not shown, and keeps it so while the dialog
// lives: Qt gives a window a new native window when its content turns to GPU drawing (a web view),
// and maps that one without the transient parent and without the modal state. Creates the dialog's
// native window; its parent widget stays as it was. Calling it again replaces the owner.
void attach(QWidget& dialog, QWidget* owner = nullptr);

} // namespace ModalOwner
