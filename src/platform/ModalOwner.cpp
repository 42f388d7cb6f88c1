#include "platform/ModalOwner.h"

#include "platform/SlotGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace {
// The top-level window that window belongs to: a native child's top level, the window a popup or
// tool tip was opened from; null for a popup that names none.
QWindow* topLevelOf(QWindow* window)
{
    while (window) {
        if (QWindow* parent = window->parent())
            window = parent;
        else if (window->type() == Qt::Popup || window->type() == Qt::ToolTip)
            window = window->transientParent();
        else
            return window;
    }
    return nullptr;
}

bool isShown(const QWindow* window)
{
    return window && window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
}

// Whether the open modal window keeps input from window, by Qt's own rule: an application-modal
// window blocks every window but its own transient children, a window-modal one its ancestors.
bool isBlockedBy(const QWindow* window, const QWindow* modal)
{
    if (modal == window || modal->isAncestorOf(window, QWindow::IncludeTransients))
        return false;
    return modal->modality() == Qt::ApplicationModal || window->isAncestorOf(modal, QWindow::IncludeTransients);
}

// The program's top-level windows in the order they were last activated. A question may come while
// none of them is active (the user is in another program, or the active window has just hidden
// itself); the window the user had last is then the one it belongs above.
class ActivationHistory : public QObject {
public:
    explicit ActivationHistory(QGuiApplication* application) : QObject(application)
    {
        connect(application, &QGuiApplication::focusWindowChanged, this, guard([this](QWindow* focus) { record(focus); }));
        record(QGuiApplication::focusWindow());
    }

    // The windows still there, the most recently activated first.
    std::vector<QWindow*> recentFirst() const
    {
        std::vector<QWindow*> windows;
        for (auto it = mOldestFirst.rbegin(); it != mOldestFirst.rend(); ++it) {
            if (*it)
                windows.push_back(it->data());
        }
        return windows;
    }

private:
    void record(QWindow* focus)
    {
        QWindow* window = topLevelOf(focus);
        if (!window)
            return;
        std::erase_if(mOldestFirst, [window](const QPointer<QWindow>& known) { return !known || known == window; });
        mOldestFirst.emplace_back(window);
    }

    std::vector<QPointer<QWindow>> mOldestFirst;
};

QPointer<ActivationHistory>& historyInstance()
{
    static QPointer<ActivationHistory> history;
    return history;
}

void startActivationHistory()
{
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); application && !historyInstance())
        historyInstance() = new ActivationHistory(application);
}

// Recorded from the application object's creation on, so that the first question already knows
// which window the user had last.
Q_COREAPP_STARTUP_FUNCTION(startActivationHistory)

std::vector<QWindow*> recentlyActivated()
{
    startActivationHistory();
    return historyInstance() ? historyInstance()->recentFirst() : std::vector<QWindow*>{};
}

// Gives each native window Qt makes for a dialog the dialog's transient parent and modality before
// it is mapped. Qt makes a new one when the content turns to GPU drawing (a web view's first
// frame) and shows it at once, without the transient parent and with the modality set only after
// it is on screen, where the window manager no longer reads either.
class TransientKeeper : public QObject {
public:
    explicit TransientKeeper(QWidget& dialog) : QObject(&dialog), mDialog(dialog) { dialog.installEventFilter(this); }

    void setOwner(QWindow* owner)
    {
        mOwner = owner;
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &mDialog)
            return false;
        // Sent after a new native window is made and before it is shown (and with no window at
        // all while the old one goes).
        if (event->type() == QEvent::WinIdChange)
            apply();
        // The dialog closes while it, or a question it asked, has the keyboard: the window it stayed
        // above takes it back. Left to the window manager, the keyboard may go to another window of
        // the program, one behind the window the user sees (openbox does so when a question and its
        // dialog close together).
        if (event->type() == QEvent::Hide && !event->spontaneous() && hasTheKeyboard() && isShown(mOwner))
            mOwner->requestActivate();
        return false;
    }

private:
    bool hasTheKeyboard() const
    {
        QWindow* window = mDialog.windowHandle();
        QWindow* focus = QGuiApplication::focusWindow();
        return window && focus && (focus == window || window->isAncestorOf(focus, QWindow::IncludeTransients));
    }

    void apply()
    {
        QWindow* window = mDialog.windowHandle();
        if (!window)
            return;
        if (mOwner && mOwner != window)
            window->setTransientParent(mOwner);
        window->setModality(mDialog.windowModality());
    }

    QWidget& mDialog;
    // The owner may go while the dialog is open; the dialog then stays as it is.
    QPointer<QWindow> mOwner;
};

// The windows of the OpeningWindow scopes alive, the latest last.
std::vector<QPointer<QWidget>>& openingWindows()
{
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

TransientKeeper& keeperOf(QWidget& dialog)
{
    for (QObject* child : dialog.children()) {
        if (auto* keeper = dynamic_cast<TransientKeeper*>(child))
            return *keeper;
    }
    return *new TransientKeeper(dialog);
}
} // namespace

QWindow* ModalOwner::defaultOwner(const QWindow* opening)
{
    const auto usable = [opening](QWindow* window) {
        return window && window != opening && isShown(window) && topLevelOf(window) == window;
    };
    QWindow* modal = QGuiApplication::modalWindow();
    if (!usable(modal))
        modal = nullptr;
    if (QWindow* active = topLevelOf(QGuiApplication::focusWindow()); usable(active) && !(modal && isBlockedBy(active, modal)))
        return active;
    if (modal)
        return modal;
    for (QWindow* window : recentlyActivated()) {
        if (usable(window))
            return window;
    }
    // Windows shown but never activated, in the order they were made.
    const QWindowList windows = QGuiApplication::topLevelWindows();
    const auto shown = std::find_if(windows.begin(), windows.end(), usable);
    return shown == windows.end() ? nullptr : *shown;
}

ModalOwner::OpeningWindow::OpeningWindow(QWidget* window)
{
    openingWindows().emplace_back(window);
}

ModalOwner::OpeningWindow::~OpeningWindow()
{
    openingWindows().pop_back();
}

void ModalOwner::attach(QWidget& dialog, QWidget* owner)
{
    if (!dialog.isWindow())
        return;
    // The transient parent is a property of the native window, so that is made now.
    dialog.winId();
    QWindow* window = dialog.windowHandle();
    const auto windowOf = [](QWidget* widget) { return widget ? topLevelOf(widget->window()->windowHandle()) : nullptr; };
    QWindow* chosen = windowOf(owner);
    if ((!isShown(chosen) || chosen == window) && !openingWindows().empty())
        chosen = windowOf(openingWindows().back());
    if (!isShown(chosen) || chosen == window)
        chosen = defaultOwner(window);
    keeperOf(dialog).setOwner(chosen);
}
