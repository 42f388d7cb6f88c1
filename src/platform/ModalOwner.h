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

// While one lives, a modal window opened without an owner stays above window (when it is shown)
// rather than above defaultOwner(): a window that asks questions as it opens is on screen, on top,
// but not yet the active one, and a question tied to the window the user came from would fall
// behind it. The latest one living counts.
class OpeningWindow {
public:
    explicit OpeningWindow(QWidget* window);
    ~OpeningWindow();
    OpeningWindow(const OpeningWindow&) = delete;
    OpeningWindow& operator=(const OpeningWindow&) = delete;
};

// Makes dialog, a top-level widget about to be shown, transient for owner's window, else for the
// window of the latest OpeningWindow, else for defaultOwner() (each only when shown), and keeps it
// so while the dialog lives: Qt gives a window a new native window when its content turns to GPU
// drawing (a web view), and maps that one without the transient parent and without the modal
// state. Creates the dialog's native window; its parent widget stays as it was. Calling it again
// replaces the owner.
void attach(QWidget& dialog, QWidget* owner = nullptr);

} // namespace ModalOwner
