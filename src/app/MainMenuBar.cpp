/*
 * Builds the shared menus from static item tables, records every action and menu by name in
 * mItems, and decides for each command which registered handler answers it. Triggers and shortcuts
 * go through dispatch, which takes its candidates from reachable in asking order: the text field's
 * own entry, the focus chain up to the active window, then application-wide owners. updateEnabling
 * applies the same search to every command and is rerun on focus changes, menu openings, handler
 * changes and the events the application-wide filter sees. The filter also records the order in
 * which top-level windows are first shown, which the Window menu's entries follow.
 */
#include "app/MainMenuBar.h"

#include "app/TextFieldCommands.h"
#include "platform/SlotGuard.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>

namespace {
// A caption equal to this makes an item a separator rather than a command.
const QString kSeparator = QStringLiteral("-");
// The item with this name becomes a submenu built from recentItems instead of an action.
const QString kRecentMenuName = QStringLiteral("FileRecent");
const QString kQuitName = QStringLiteral("FileQuit");
const QString kMinimizeName = QStringLiteral("WindowMinimize");
const QString kWindowEntryName = QStringLiteral("WindowEntry");
// Qt's placeholder for the modified marker in a window title.
const QString kModifiedPlaceholder = QStringLiteral("[*]");

// A top-level window of its own: a document window or a dialog, not a menu, tool tip or popup.
bool isOwnWindow(const QWidget* widget)
{
    // Null and non-window widgets are rejected first, so callers may pass a null pointer.
    if (!widget || !widget->isWindow())
        return false;
    // windowType keeps only the type bits, so popups, tool tips and tool windows fail the
    // comparison below.
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// A window that the Window menu can list: a shown window of its own, with a title.
bool isListedWindow(const QWidget* widget)
{
    // A null pointer fails here, which lets listedWindows pass entries whose window is gone.
    return isOwnWindow(widget) && widget->isVisible() && !widget->windowTitle().isEmpty();
}

// The title as the window's frame shows it: the modified placeholder becomes "*" while the window
// has unsaved changes and disappears otherwise; "&" stays a character, not an access key.
QString entryCaption(const QWidget* window)
{
    QString title = window->windowTitle();
    // Example: "Notes[*]" reads "Notes*" while modified and "Notes" otherwise.
    title.replace(kModifiedPlaceholder, window->isWindowModified() ? QStringLiteral("*") : QString());
    // Doubling each "&" makes a title "A&B" show as "A&B" instead of underlining "B".
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
} // namespace

// Table order is menu order; each name, separators included, keys mItems, so a repeated name would
// leave item() returning the later action.
const QList<MainMenuBar::ItemSpec>& MainMenuBar::fileItems()
{
    static const QList<ItemSpec> items = {
        {QStringLiteral("FileNew"), QStringLiteral("New"), QStringLiteral("Cmd+N")},
        {QStringLiteral("UntitledSeparator0"), kSeparator, {}},
        {QStringLiteral("FileOpen"), QStringLiteral("Open"), QStringLiteral("Cmd+O")},
        {QStringLiteral("FileSave"), QStringLiteral("Save"), QStringLiteral("Cmd+S")},
        {QStringLiteral("FileSaveAs"), QStringLiteral("Save As"), QStringLiteral("Cmd+Shift+S")},
        {QStringLiteral("UntitledSeparator2"), kSeparator, {}},
        {kRecentMenuName, QStringLiteral("Recent"), {}},
        {QStringLiteral("UntitledSeparator1"), kSeparator, {}},
        {QStringLiteral("FileBuild"), QStringLiteral("Build"), QStringLiteral("Cmd+Shift+B")},
        {QStringLiteral("UntitledSeparator"), kSeparator, {}},
        {kQuitName, QStringLiteral("&Quit"), QStringLiteral("Cmd+Q")},
    };
    return items;
}

const QList<MainMenuBar::ItemSpec>& MainMenuBar::recentItems()
{
    static const QList<ItemSpec> items = {
        {QStringLiteral("RecentView"), QStringLiteral("View"), {}},
        {QStringLiteral("RecentClear"), QStringLiteral("Clear"), {}},
        {QStringLiteral("UntitledSeparator3"), kSeparator, {}},
    };
    return items;
}

const QList<MainMenuBar::ItemSpec>& MainMenuBar::editItems()
{
    static const QList<ItemSpec> items = {
        {QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QStringLiteral("Cmd+Z")},
        {QStringLiteral("EditSeparator1"), kSeparator, {}},
        {QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QStringLiteral("Cmd+X")},
        {QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QStringLiteral("Cmd+C")},
        {QStringLiteral("EditPaste"), QStringLiteral("&Paste"), QStringLiteral("Cmd+V")},
        {QStringLiteral("EditClear"), QStringLiteral("&Delete"), {}},
        {QStringLiteral("EditSeparator2"), kSeparator, {}},
        {QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), QStringLiteral("Cmd+A")},
    };
    return items;
}

const QList<MainMenuBar::ItemSpec>& MainMenuBar::windowItems()
{
    // The platform puts nothing into the Window menu on Linux; these are the items users expect
    // there. The open windows follow the separator when the menu shows.
    static const QList<ItemSpec> items = {
        {kMinimizeName, QStringLiteral("Minimize"), QStringLiteral("Cmd+M")},
        {QStringLiteral("WindowSeparator"), kSeparator, {}},
    };
    return items;
}

const QList<MainMenuBar::ItemSpec>& MainMenuBar::helpItems()
{
    static const QList<ItemSpec> items = {
        {QStringLiteral("HelpCheckforUpdates"), QStringLiteral("Check for Updates"), {}},
        {QStringLiteral("UntitledSeparator4"), kSeparator, {}},
        {QStringLiteral("HelpAbout"), QStringLiteral("About"), {}},
    };
    return items;
}

// Splits at "+", swaps each "Cmd" key for "Ctrl" and rejoins: "Cmd+Shift+S" becomes
// "Ctrl+Shift+S"; other keys pass unchanged.
QString MainMenuBar::platformShortcut(const QString& shortcut)
{
    QStringList keys = shortcut.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    for (QString& key : keys) {
        if (key == QStringLiteral("Cmd"))
            key = QStringLiteral("Ctrl");
    }
    return keys.join(QLatin1Char('+'));
}

MainMenuBar::MainMenuBar(QObject* parent) : QObject(parent)
{
    // The four top-level menus have no parent widget and are owned by these unique pointers, so
    // they outlive any one window's bar.
    mFileMenu.reset(buildMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"), fileItems(), nullptr));
    mEditMenu.reset(buildMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"), editItems(), nullptr));
    mWindowMenu.reset(buildMenu(QStringLiteral("WindowMenu"), QStringLiteral("Window"), windowItems(), nullptr));
    mHelpMenu.reset(buildMenu(QStringLiteral("HelpMenu"), QStringLiteral("&Help"), helpItems(), nullptr));
    mMenus = {mFileMenu.get(), mEditMenu.get(), mWindowMenu.get(), mHelpMenu.get()};
    // QuitRole lets the platform's menu handling treat this item as the application's quit
    // command.
    mItems.value(kQuitName)->setMenuRole(QAction::QuitRole);
    // Registered on this object, a non-widget owner, so Quit is answered application-wide whatever
    // has the focus.
    addHandler(this, kQuitName, [this] { return quitApplication(); });
    // Minimize is enabled only while some window is active.
    addHandler(this, kMinimizeName, [this] { return minimizeActiveWindow(); },
               [] { return QApplication::activeWindow() != nullptr; });

    // Connected before the loop below, so the window entries are rebuilt before the enabling
    // update and aboutToUse of the same showing.
    connect(mWindowMenu.get(), &QMenu::aboutToShow, this, guard([this] { rebuildWindowEntries(); }));

    for (QMenu* menu : mMenus)
        connect(menu, &QMenu::aboutToShow, this, guard([this] {
                    updateEnabling();
                    emit aboutToUse();
                }));
    // The new focus is remembered first, so the enabling that follows already sees the control the
    // commands act on.
    connect(qApp, &QApplication::focusChanged, this, guard([this](QWidget*, QWidget* now) {
                onFocusChanged(now);
                updateEnabling();
            }));
    // Filtering the whole application lets this object see focus, show, shortcut and activation
    // events of every widget, so a QApplication must exist before construction.
    qApp->installEventFilter(this);
    // Sets the initial states before any menu opens.
    updateEnabling();
}

MainMenuBar::~MainMenuBar()
{
    // The application object may already be gone at exit; then there is no filter to remove.
    if (qApp)
        qApp->removeEventFilter(this);
}

MainMenuBar& MainMenuBar::instance()
{
    // Lives until the application object goes, so no widget outlives its menus.
    static QPointer<MainMenuBar> bar;
    // The QPointer reads null once qApp deletes the bar, so a call after that builds a new one.
    if (!bar)
        bar = new MainMenuBar(qApp);
    return *bar;
}

QMenu* MainMenuBar::buildMenu(const QString& name, const QString& caption, const QList<ItemSpec>& items, QWidget* parent)
{
    // The name goes on both the menu and its action, and the action is recorded so item() and
    // menu() find the menu by that name.
    auto* menu = new QMenu(caption, parent);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    mItems.insert(name, menu->menuAction());
    addItems(menu, items);
    return menu;
}

void MainMenuBar::addItems(QMenu* menu, const QList<ItemSpec>& items)
{
    for (const ItemSpec& spec : items) {
        // The Recent submenu is parented to the menu that holds it and kept in mRecentMenu for the
        // enabling of its action.
        if (spec.name == kRecentMenuName) {
            mRecentMenu = buildMenu(spec.name, spec.caption, recentItems(), menu);
            menu->addMenu(mRecentMenu);
            continue;
        }
        // Separators get an empty text, no shortcut and no trigger connection.
        auto* action = new QAction(spec.caption == kSeparator ? QString() : spec.caption, menu);
        action->setObjectName(spec.name);
        if (spec.caption == kSeparator) {
            action->setSeparator(true);
        } else {
            // PortableText parses the converted text with Qt's fixed English key names, so it
            // reads the same under every locale.
            if (!spec.shortcut.isEmpty())
                action->setShortcut(QKeySequence(platformShortcut(spec.shortcut), QKeySequence::PortableText));
            const QString name = spec.name;
            // The name is copied into the lambda, so a trigger dispatches by name alone.
            connect(action, &QAction::triggered, this, guard([this, name] { dispatch(name); }));
        }
        menu->addAction(action);
        mItems.insert(spec.name, action);
    }
}

QMenuBar* MainMenuBar::createBarFor(QWidget* window)
{
    // Each bar is owned by its window, while the menus it shows stay owned by this object and are
    // shared by every bar.
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MainMenuBar"));
    for (QMenu* menu : std::as_const(mMenus))
        bar->addMenu(menu);
    return bar;
}

QMenuBar* MainMenuBar::installOn(QWidget* window)
{
    QMenuBar* bar = createBarFor(window);
    // For a window without a layout the bar is only created as its child and returned.
    if (QLayout* layout = window->layout())
        layout->setMenuBar(bar);
    return bar;
}

QAction* MainMenuBar::item(const QString& name) const
{
    return mItems.value(name);
}

QMenu* MainMenuBar::menu(const QString& name) const
{
    QAction* action = mItems.value(name);
    // A command or separator has no menu, so only names of menus and submenus give a non-null
    // result.
    return action ? action->menu() : nullptr;
}

QStringList MainMenuBar::commandNames() const
{
    QStringList names;
    // Reads the static tables rather than mItems, so the order follows the menus and menu names
    // such as "FileMenu" never appear.
    for (const QList<ItemSpec>* items : {&fileItems(), &recentItems(), &editItems(), &windowItems(), &helpItems()}) {
        for (const ItemSpec& spec : *items) {
            // The Recent entry is a submenu; updateEnabling treats it on its own.
            if (spec.caption != kSeparator && spec.name != kRecentMenuName)
                names.append(spec.name);
        }
    }
    return names;
}

void MainMenuBar::addHandler(QObject* owner, const QString& name, Handler handler, EnabledTest enabled)
{
    // A null owner cannot be watched, so the registration is ignored.
    if (!owner)
        return;
    QList<Entry>& entries = mHandlers[name];
    // Dropping the owner's earlier entry makes a second registration replace the first and moves
    // it to the end of the list.
    entries.removeIf([owner](const Entry& entry) { return entry.owner.data() == owner; });
    entries.append(Entry{QPointer<QObject>(owner), std::move(handler), std::move(enabled)});
    // Each owner is connected to destroyed only once, however many names it registers.
    const bool watched = std::any_of(mWatchedOwners.cbegin(), mWatchedOwners.cend(),
                                     [owner](const QPointer<QObject>& o) { return o.data() == owner; });
    // The bar itself is never watched; its handlers go with it.
    if (!watched && owner != this) {
        mWatchedOwners.append(owner);
        // owner is captured as a plain pointer only for comparison and is never dereferenced.
        connect(owner, &QObject::destroyed, this, [this, owner] { ownerDestroyed(owner); });
    }
    updateEnabling();
}

void MainMenuBar::removeHandler(QObject* owner, const QString& name)
{
    auto it = mHandlers.find(name);
    if (it == mHandlers.end())
        return;
    // An emptied list stays in the hash; for the Recent submenu an empty list means its action
    // stays enabled.
    it->removeIf([owner](const Entry& entry) { return entry.owner.data() == owner; });
    updateEnabling();
}

void MainMenuBar::ownerDestroyed(QObject* owner)
{
    for (QList<Entry>& entries : mHandlers)
        entries.removeIf([owner](const Entry& entry) { return entry.owner.isNull() || entry.owner.data() == owner; });
    mWatchedOwners.removeIf([owner](const QPointer<QObject>& o) { return o.isNull() || o.data() == owner; });
    updateEnabling();
}

namespace {
bool isMenuWidget(const QWidget* widget)
{
    return qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QMenu*>(widget);
}
} // namespace

void MainMenuBar::onFocusChanged(QWidget* now)
{
    // A null focus (focus left the program) and menu widgets leave the remembered control as it
    // was.
    if (now && !isMenuWidget(now))
        mLastFocus = now;
}

QWidget* MainMenuBar::commandFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    // The remembered control is used only when it is in the same window as the menu holding the
    // focus, so a control of another window is never acted on.
    if (focus && isMenuWidget(focus) && mLastFocus && mLastFocus->window() == focus->window())
        return mLastFocus;
    return focus;
}

QList<MainMenuBar::Entry> MainMenuBar::reachable(const QString& name) const
{
    QList<Entry> found;
    auto it = mHandlers.constFind(name);
    QWidget* focus = commandFocus();
    QWidget* active = QApplication::activeWindow();
    // Focus in an inactive window counts for nothing: only the active window's control and its
    // parents are asked.
    const bool focusInActive = active && focus && focus->window() == active;
    // A text field answers the Edit items itself, unless a handler is registered on it.
    if (focusInActive && TextFieldCommands::isTextField(focus) && TextFieldCommands::answers(name)) {
        // A handler registered on the field itself wins; it is then found below through the focus
        // chain.
        const bool ownHandler = it != mHandlers.constEnd()
                                && std::any_of(it->cbegin(), it->cend(),
                                               [focus](const Entry& entry) { return entry.owner.data() == focus; });
        if (!ownHandler) {
            // The guarded pointer makes the built entry do nothing and report false once the field
            // is deleted.
            const QPointer<QWidget> field(focus);
            found.append(Entry{QPointer<QObject>(focus), [field, name] { return field && TextFieldCommands::run(field, name); },
                               [field, name] { return field && TextFieldCommands::canRun(field, name); }});
        }
    }
    // Without registered handlers only the text field's own entry, if any, can answer.
    if (it == mHandlers.constEnd())
        return found;
    QList<QObject*> chain;
    // The chain runs from the focused control up through its parents to the active window,
    // innermost first; with the focus elsewhere only the active window is asked.
    if (active) {
        if (focusInActive) {
            for (QWidget* w = focus; w; w = w->parentWidget()) {
                chain.append(w);
                if (w == active)
                    break;
            }
        } else {
            chain.append(active);
        }
    }
    // Looping over levels, not over entries, keeps the asking order innermost first whatever order
    // the handlers were registered in.
    for (QObject* level : std::as_const(chain)) {
        for (const Entry& entry : *it) {
            if (entry.owner.data() == level)
                found.append(entry);
        }
    }
    // Non-widget owners answer for the whole application and come last; widgets off the chain are
    // left out.
    for (const Entry& entry : *it) {
        if (entry.owner && !entry.owner->isWidgetType())
            found.append(entry);
    }
    return found;
}

bool MainMenuBar::canAnswer(const QString& name) const
{
    for (const Entry& entry : reachable(name)) {
        // An entry without a test counts as allowing the command, even one with an empty handler,
        // which is how a submenu's state is registered.
        if (!entry.enabled || entry.enabled())
            return true;
    }
    return false;
}

bool MainMenuBar::dispatch(const QString& name)
{
    const QList<Entry> candidates = reachable(name);
    bool handled = false;
    for (const Entry& entry : candidates) {
        // Entries that only take part in enabling, and those whose test refuses, are passed over
        // for the next candidate.
        if (!entry.handler || (entry.enabled && !entry.enabled()))
            continue;
        // A handler returning false lets the command fall through to the next candidate.
        if (entry.handler()) {
            handled = true;
            break;
        }
    }
    // The command may have changed what the handlers allow, so the states are refreshed whether or
    // not it was handled.
    updateEnabling();
    return handled;
}

void MainMenuBar::updateEnabling()
{
    // The enabled tests run from here may register handlers or cause events that call back in; the
    // flag stops that recursion.
    if (mUpdating)
        return;
    mUpdating = true;
    // Menu actions such as "FileMenu" are not command names, so the top-level menus are never
    // disabled here.
    for (const QString& name : commandNames()) {
        if (QAction* action = mItems.value(name))
            action->setEnabled(canAnswer(name));
    }
    // A submenu follows its handlers when it has any; the menus of the bar stay enabled.
    if (mRecentMenu)
        mRecentMenu->menuAction()->setEnabled(!mHandlers.value(kRecentMenuName).isEmpty() ? canAnswer(kRecentMenuName)
                                                                                            : true);
    mUpdating = false;
}

namespace {
// A field that a list or table opened to edit one of its cells.
bool isCellEditor(const QWidget* field)
{
    // The search stops at the field's window, so a view in another window never counts.
    for (const QWidget* parent = field->parentWidget(); parent; parent = parent->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(parent))
            return true;
        if (parent->isWindow())
            break;
    }
    return false;
}
} // namespace

bool MainMenuBar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Returning true below swallows the event, so the line edit never learns it lost the focus.
    case QEvent::FocusOut:
        // Opening a menu with Alt hands the keyboard to the menu bar; a line edit would drop its
        // selection then, and Cut, Copy and Delete would find nothing to act on. A list's cell
        // editor still hears it: losing the focus is when it hands its text to the list, and a
        // Save or Close from that menu must find the edit made.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason && qobject_cast<QLineEdit*>(watched)
            && !isCellEditor(static_cast<QWidget*>(watched)))
            return true;
        break;
    case QEvent::Show:
        // Every own window or dialog that shows is recorded, titled or not; the title is checked
        // only when the menu lists it.
        if (watched->isWidgetType() && isOwnWindow(static_cast<QWidget*>(watched)))
            noteShown(static_cast<QWidget*>(watched));
        break;
    // ShortcutOverride arrives before a key press is matched against shortcuts, so the states are
    // fresh when the shortcut fires.
    case QEvent::ShortcutOverride:
    case QEvent::ModifiedChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        guarded([this] { updateEnabling(); });
        break;
    default:
        break;
    }
    // Every other event goes on to its receiver unchanged.
    return QObject::eventFilter(watched, event);
}

bool MainMenuBar::quitApplication()
{
    // A set quit command replaces the default entirely, and its result becomes the command's
    // result.
    if (mQuitCommand)
        return mQuitCommand();
    // A window that refuses to close (unsaved changes) keeps the application running.
    if (closeAllWindows())
        QCoreApplication::quit();
    // The command counts as handled even when a window refused, so no other handler is asked.
    return true;
}

bool MainMenuBar::closeAllWindows()
{
    QApplication::closeAllWindows();
    // Windows that only hide when closed count as closed.
    return !hasShownWindow();
}

bool MainMenuBar::hasShownWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    // A minimised window is still visible in Qt's sense, so it keeps this true.
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](const QWidget* widget) { return isOwnWindow(widget) && widget->isVisible(); });
}

bool MainMenuBar::minimizeActiveWindow()
{
    QWidget* active = QApplication::activeWindow();
    // With no active window the command is not handled.
    if (!active)
        return false;
    active->showMinimized();
    return true;
}

void MainMenuBar::noteShown(QWidget* window)
{
    // Destroyed windows are pruned first, so the list does not grow with dead entries.
    mShownOrder.removeIf([](const QPointer<QWidget>& known) { return known.isNull(); });
    const bool known = std::any_of(mShownOrder.cbegin(), mShownOrder.cend(),
                                   [window](const QPointer<QWidget>& w) { return w.data() == window; });
    // A window shown again keeps the position it got the first time.
    if (!known)
        mShownOrder.append(window);
}

QList<QWidget*> MainMenuBar::listedWindows()
{
    // Windows shown before this bar watched (a bar made late) join the order by title.
    QList<QWidget*> unseen;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const bool known = std::any_of(mShownOrder.cbegin(), mShownOrder.cend(),
                                       [widget](const QPointer<QWidget>& w) { return w.data() == widget; });
        if (!known && isListedWindow(widget))
            unseen.append(widget);
    }
    // The comparison ignores case: unseen "beta" and "Alpha" join as "Alpha", "beta"; stable_sort
    // keeps equal titles in the order topLevelWidgets gave them.
    std::stable_sort(unseen.begin(), unseen.end(), [](const QWidget* a, const QWidget* b) {
        return a->windowTitle().compare(b->windowTitle(), Qt::CaseInsensitive) < 0;
    });
    for (QWidget* widget : std::as_const(unseen))
        noteShown(widget);
    QList<QWidget*> windows;
    // Hidden or untitled windows keep their place in mShownOrder but are left out of the result.
    for (const QPointer<QWidget>& window : std::as_const(mShownOrder)) {
        if (isListedWindow(window.data()))
            windows.append(window.data());
    }
    return windows;
}

void MainMenuBar::bringForward(QWidget* window)
{
    if (!window)
        return;
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void MainMenuBar::rebuildWindowEntries()
{
    // Entries are deleted later: the menu may be delivering the choice of one of them right now.
    for (QAction* entry : std::as_const(mWindowEntries)) {
        mWindowMenu->removeAction(entry);
        entry->deleteLater();
    }
    mWindowEntries.clear();
    QWidget* active = QApplication::activeWindow();
    for (QWidget* window : listedWindows()) {
        auto* entry = new QAction(entryCaption(window), mWindowMenu.get());
        entry->setObjectName(kWindowEntryName);
        entry->setCheckable(true);
        // No entry is checked when the active window is not a listed one.
        entry->setChecked(window == active);
        // The guarded pointer makes choosing the entry of a deleted window do nothing, since
        // bringForward ignores null.
        const QPointer<QWidget> target(window);
        connect(entry, &QAction::triggered, this, guard([target] { bringForward(target.data()); }));
        mWindowMenu->addAction(entry);
        mWindowEntries.append(entry);
    }
}
