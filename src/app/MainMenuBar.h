#pragma once
// The application's one menu bar: File, Edit, Window and Help, with every item named. Qt cannot
// put one menu-bar widget into several windows, so this object owns the one set of menus and
// actions and gives each window a bar built from them: every bar shows the same items in the same
// state, and a Recent entry added while one window is in front is there in every other.
//
// Commands are answered by item name. The focused control (or a widget that contains it), the
// active window and the application can each register a handler for a name; choosing an item or
// pressing its shortcut runs the first handler found in that order until one reports the command
// as handled. An item is enabled exactly when some handler for its name is reachable and allows
// it; the states are recomputed whenever focus, the active window, a window's modified flag or the
// registered handlers change, and right before a shortcut is matched, so shortcuts never go dead.
//
// The Window menu holds Minimize (the active window) and, below it, one checkable entry per open
// top-level window of the program by title, in the order they were first shown, the active one
// checked; choosing an entry brings that window forward. The entries are made anew each time the
// menu is about to show, so every bar lists the same windows.
//
// A focused plain text field answers the Edit items by itself (TextFieldCommands) unless a handler
// is registered on the field for the item. While the menu bar holds the keyboard (a menu opened
// with Alt), the items act on the control that had the focus before, and a line edit keeps its
// selection meanwhile.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class MainMenuBar : public QObject {
    Q_OBJECT
public:
    // Runs a command; returns true when it handled it.
    using Handler = std::function<bool()>;
    // Tells whether the command is available right now.
    using EnabledTest = std::function<bool()>;

    // One item of the bar as built: its name, caption ("-" for a separator) and shortcut as written
    // in the menus' tables ("Cmd" stands for the platform's command key: Ctrl on Linux).
    struct ItemSpec {
        QString name;
        QString caption;
        QString shortcut;
    };

    // Builds all menus; the quit item is answered by the object itself.
    explicit MainMenuBar(QObject* parent = nullptr);
    ~MainMenuBar() override;

    // The one bar of the run, created (with all its menus) by the first call.
    static MainMenuBar& instance();

    // A new bar for window showing the shared menus, owned by window.
    QMenuBar* createBarFor(QWidget* window);
    // Puts a new bar above the content of a window that has a layout; returns the bar.
    QMenuBar* installOn(QWidget* window);

    // The top-level menus, in bar order.
    QList<QMenu*> menus() const { return mMenus; }
    // The item (action) of that name at any level: menus, submenus, commands and separators;
    // null for a name that is not in the bar.
    QAction* item(const QString& name) const;
    // The menu or submenu of that name ("FileMenu", "FileRecent"), else null.
    QMenu* menu(const QString& name) const;
    // The command names of the bar, in menu order (separators and menus left out).
    QStringList commandNames() const;

    // Registers a handler for an item name on owner: a top-level widget answers while it is the
    // active window, any other widget while it has (or contains) the focus, any other object for
    // the whole application. An empty handler only takes part in enabling (a submenu's state).
    // Without a test the item is enabled whenever the handler is reachable. A second
    // registration of the same name on the same owner replaces the first. The registration ends
    // with the owner or removeHandler.
    void addHandler(QObject* owner, const QString& name, Handler handler, EnabledTest enabled = {});
    void removeHandler(QObject* owner, const QString& name);

    // Sets what File > Quit runs; empty puts back the bar's own quit, which closes every window and
    // ends the program unless one refused.
    void setQuitCommand(Handler quit) { mQuitCommand = std::move(quit); }

    // True when a reachable handler for name allows the command now.
    bool canAnswer(const QString& name) const;
    // Runs the reachable handlers for name, focused control first, until one handles it; returns
    // whether one did. A handler that throws ends the command and reaches the unhandled-error path.
    bool dispatch(const QString& name);
    // Sets every item's enabled state from the reachable handlers.
    void updateEnabling();

    // The commands in the bar's tables (the test of the bar's content reads them too).
    static const QList<ItemSpec>& fileItems();
    static const QList<ItemSpec>& recentItems();
    static const QList<ItemSpec>& editItems();
    static const QList<ItemSpec>& windowItems();
    static const QList<ItemSpec>& helpItems();
    // The Window menu's entries as last made: one per listed window, in menu order.
    QList<QAction*> windowEntries() const { return mWindowEntries; }
    // The windows the Window menu lists now: visible top-level windows with a title, in the order
    // they were first shown.
    QList<QWidget*> listedWindows();
    // Shows, restores (when minimised), raises and activates window.
    static void bringForward(QWidget* window);
    // Asks every window to close; true when no window or dialog of its own stays shown (one
    // refused, e.g. over unsaved changes). Menus, pop-ups and hidden windows do not count.
    static bool closeAllWindows();
    // True while a window or dialog of the program's own is shown, a minimised one included;
    // menus, pop-ups, tool tips and hidden windows do not count.
    static bool hasShownWindow();

    // "Cmd+Shift+S" as this platform's key sequence text ("Ctrl+Shift+S").
    static QString platformShortcut(const QString& shortcut);

signals:
    // A menu of the bar is about to open, after the enabling was updated: the application
    // refines the states and rebuilds the Recent entries here.
    void aboutToUse();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QObject> owner;
        Handler handler;
        EnabledTest enabled;
    };
    QMenu* buildMenu(const QString& name, const QString& caption, const QList<ItemSpec>& items, QWidget* parent);
    void addItems(QMenu* menu, const QList<ItemSpec>& items);
    // The handlers that can answer name now, in asking order: copies, so that a handler may
    // register or remove handlers while it runs.
    QList<Entry> reachable(const QString& name) const;
    // The control the commands act on: the focused one, or while the menu bar has taken the
    // keyboard, the one that had the focus before.
    QWidget* commandFocus() const;
    void onFocusChanged(QWidget* now);
    void ownerDestroyed(QObject* owner);
    bool quitApplication();
    bool minimizeActiveWindow();
    void rebuildWindowEntries();
    void noteShown(QWidget* window);

    QList<QMenu*> mMenus;
    std::unique_ptr<QMenu> mFileMenu, mEditMenu, mWindowMenu, mHelpMenu;
    QMenu* mRecentMenu = nullptr;
    QHash<QString, QAction*> mItems;
    QHash<QString, QList<Entry>> mHandlers;
    QList<QPointer<QObject>> mWatchedOwners;
    QPointer<QWidget> mLastFocus; // the last focused control that is not part of a menu
    QList<QAction*> mWindowEntries;
    QList<QPointer<QWidget>> mShownOrder; // top-level windows in the order they were first shown
    Handler mQuitCommand;
    bool mUpdating = false;
};
