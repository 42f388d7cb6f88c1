/*
 * Exercises the shared application menu bar, where one MainMenuBar builds the File, Edit, Window
 * and Help menus, puts the same menu actions on every window, and routes each named command to
 * handlers registered on objects. The tests check the menu tables, lookup of items by name, and
 * the order in which the focused control, the front window and the application are asked. They
 * also check how enabling follows the active window, its modified flag, focus and the clipboard.
 * MenuTest connects AppMenuCommands to the bar through recording hooks and a RecentList kept in a
 * temporary folder, so launches, recent-window requests and the stored list can be inspected.
 * Windows are made active before commands are sent, because the bar decides enabling and dispatch
 * from the active window and its focus widget.
 */
#include "TestSupport.h"
#include "app/AppInfo.h"
#include "app/AppMenuCommands.h"
#include "app/MainMenuBar.h"
#include "app/RecentList.h"
#include "platform/UpdaterContract.h"
#include "app/windowAbout.h"
#include "core/FileTypes.h"
#include "core/SettingsProvider.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// One menu line reduced to plain strings, so that whole menus can be compared field by field with
// readable failure messages.
struct Row {
    QString name;
    QString caption; // "-" for a separator
    QString shortcut;
};

// The items a menu shows, in order, as name, caption and portable shortcut text.
QList<Row> rowsOf(QMenu* menu)
{
    QList<Row> rows;
    for (QAction* action : menu->actions()) {
        // PortableText gives a platform-independent shortcut string, so the tables can use Ctrl+S
        // whatever modifier symbol the platform shows.
        rows.append({action->objectName(), action->isSeparator() ? QStringLiteral("-") : action->text(),
                     action->shortcut().toString(QKeySequence::PortableText)});
    }
    return rows;
}

// The size check is an ASSERT, so the loop below never indexes past either list when the counts
// differ.
void expectRows(QMenu* menu, const QList<Row>& expected)
{
    ASSERT_NE(menu, nullptr);
    const QList<Row> rows = rowsOf(menu);
    // The menu's object name is streamed so that a count mismatch says which menu failed.
    ASSERT_EQ(rows.size(), expected.size()) << menu->objectName().toStdString();
    for (int i = 0; i < rows.size(); ++i) {
        // Names the expected item in any failure from this iteration.
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].caption, expected[i].caption);
        EXPECT_EQ(rows[i].shortcut, expected[i].shortcut);
    }
}

// Makes a window the active one with the focus on focus (or on nothing in particular).
void activate(QWidget& window, QWidget* focus = nullptr)
{
    // The window is shown before it is activated. The ASSERT stops the test if activation never
    // arrives, since the enabling and dispatch checks that follow depend on the active window.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    if (focus)
        focus->setFocus();
    // Delivers the pending focus and activation events before the caller reads any enabling state.
    QCoreApplication::processEvents();
}

// A project window as the shell sees it: Save and Save As answered on the window itself, Save
// enabled by its modified flag, and a text field to give the focus to.
class ProjectWindowDouble : public QWidget {
public:
    // Registers handlers on the window itself. The second callable given for FileSave is its
    // enabling test, so Save is offered only while the window is modified. Save As has no such
    // test and stays enabled whenever this window is in front.
    explicit ProjectWindowDouble(MainMenuBar& bar)
    {
        // The [*] marker is Qt's placeholder for the modified state, so setWindowModified makes a
        // star appear in the title, as the Window menu test expects.
        setWindowTitle(QStringLiteral("Project[*]"));
        auto* layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        layout->addWidget(field);
        bar.installOn(this);
        bar.addHandler(this, QStringLiteral("FileSave"), [this] {
            ++saves;
            // Clearing the flag here is what disables Save again right after a save in the
            // enabling test.
            setWindowModified(false);
            return true;
        }, [this] { return isWindowModified(); });
        bar.addHandler(this, QStringLiteral("FileSaveAs"), [this] {
            ++savesAs;
            return true;
        });
        resize(300, 200);
    }
    // Focus target for the focus and shortcut tests. It is set to null once the field is deleted,
    // so the pointer never dangles.
    QLineEdit* field;
    // Counters that the shortcut tests read to see whether a key reached the window's handlers.
    int saves = 0;
    int savesAs = 0;
};

// A window with the bar and nothing that answers commands (the recent-projects or about window).
class PlainWindow : public QWidget {
public:
    explicit PlainWindow(MainMenuBar& bar)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLineEdit(this));
        // Only the bar is installed, so Save and Save As are disabled while this window is in
        // front.
        bar.installOn(this);
        resize(300, 200);
    }
};

// Records each Check call so the Help test can read the arguments it was given. The logo is kept
// only as whether it was non-null.
class RecordingUpdater : public UpdaterContract {
public:
    void Check(const QString& identifier, const QString& feedAddress, bool silent, const QPixmap& logo) override
    {
        calls.append({identifier, feedAddress, silent, !logo.isNull()});
    }
    struct Call {
        QString identifier;
        QString address;
        bool silent;
        bool hasLogo;
    };
    QList<Call> calls;
};

// The bar, the application's commands with recording hooks, and a recent list in a private folder.
class MenuTest : public testing::Test {
protected:
    // Members are built in declaration order. The temporary folder exists before the settings are
    // opened in it, and the recent list is built from those settings.
    MenuTest() : settings(SettingsProvider::inFolder(dir.filePath(QStringLiteral("settings")))), recents(settings)
    {
        InitFileTypes();
        AppMenuCommands::Hooks hooks;
        // A null file means a new project and is recorded as <new>, which is how Ctrl+N shows up
        // in the shortcut test.
        hooks.launchProject = [this](const BookmarkedFolderItemPtr& file) {
            launched.append(file ? file->NativePath() : QStringLiteral("<new>"));
            // A project window records the file it opened.
            if (file && recordOnLaunch)
                recents.UpdateRecents(file);
        };
        hooks.showRecentWindow = [this] { ++recentShown; };
        // Lets a test make the recent window absent, which keeps the Recent submenu disabled.
        hooks.recentWindowExists = [this] { return recentWindowExists; };
        // Declared after bar, so it is destroyed before the bar it was built on.
        commands = std::make_unique<AppMenuCommands>(bar, &recents, hooks);
    }
    // Updater::install is global, so the slot is emptied to keep one test's updater out of the
    // next.
    ~MenuTest() override { Updater::install(nullptr); }

    // The name must be known, because item returns null for an unknown name, as the lookup test
    // checks.
    bool enabled(const QString& name) { return bar.item(name)->isEnabled(); }
    // What the user sees when a menu of the bar opens.
    void openFileMenu() { emit bar.menu(QStringLiteral("FileMenu"))->aboutToShow(); }
    // Writes a real file because the recent list leaves out entries whose file is missing.
    QString project(const QString& name)
    {
        const QString path = dir.filePath(name);
        writeTextFile(path, "{}");
        return path;
    }
    void addRecent(const QString& path)
    {
        recents.UpdateRecents(std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native));
    }
    // Captions of the recent entries in submenu order. They are action texts, so any ampersand
    // appears doubled.
    QStringList entryCaptions()
    {
        QStringList captions;
        for (QAction* entry : commands->recentEntries())
            captions.append(entry->text());
        return captions;
    }

    QTemporaryDir dir;
    SettingsProvider settings;
    RecentList recents;
    MainMenuBar bar;
    std::unique_ptr<AppMenuCommands> commands;
    QStringList launched;
    int recentShown = 0;
    bool recentWindowExists = true;
    bool recordOnLaunch = false;
};

} // namespace

// Checks the fixed tables: menu names and titles, then each item's name, caption with mnemonic and
// shortcut in order, including the numbered names of untitled separators.
TEST(MainMenuBar, MenusAndItemsFollowTheTables)
{
    MainMenuBar bar;
    QWidget window;
    QMenuBar* shown = bar.createBarFor(&window);
    QStringList titles, names;
    for (QAction* menu : shown->actions()) {
        titles.append(menu->text());
        names.append(menu->objectName());
    }
    EXPECT_EQ(names, (QStringList{"FileMenu", "EditMenu", "WindowMenu", "HelpMenu"}));
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "Window", "&Help"}));

    expectRows(bar.menu(QStringLiteral("FileMenu")), {
                                                         {"FileNew", "New", "Ctrl+N"},
                                                         {"UntitledSeparator0", "-", ""},
                                                         {"FileOpen", "Open", "Ctrl+O"},
                                                         {"FileSave", "Save", "Ctrl+S"},
                                                         {"FileSaveAs", "Save As", "Ctrl+Shift+S"},
                                                         {"UntitledSeparator2", "-", ""},
                                                         {"FileRecent", "Recent", ""},
                                                         {"UntitledSeparator1", "-", ""},
                                                         {"FileBuild", "Build", "Ctrl+Shift+B"},
                                                         {"UntitledSeparator", "-", ""},
                                                         {"FileQuit", "&Quit", "Ctrl+Q"},
                                                     });
    // Only the fixed rows are present here. Recent entries are added after the separator when the
    // File menu opens, so three files give six rows.
    expectRows(bar.menu(QStringLiteral("FileRecent")), {
                                                           {"RecentView", "View", ""},
                                                           {"RecentClear", "Clear", ""},
                                                           {"UntitledSeparator3", "-", ""},
                                                       });
    expectRows(bar.menu(QStringLiteral("EditMenu")), {
                                                         {"EditUndo", "&Undo", "Ctrl+Z"},
                                                         {"EditSeparator1", "-", ""},
                                                         {"EditCut", "Cu&t", "Ctrl+X"},
                                                         {"EditCopy", "&Copy", "Ctrl+C"},
                                                         {"EditPaste", "&Paste", "Ctrl+V"},
                                                         {"EditClear", "&Delete", ""},
                                                         {"EditSeparator2", "-", ""},
                                                         {"EditSelectAll", "Select &All", "Ctrl+A"},
                                                     });
    expectRows(bar.menu(QStringLiteral("WindowMenu")), {
                                                           {"WindowMinimize", "Minimize", "Ctrl+M"},
                                                           {"WindowSeparator", "-", ""},
                                                       });
    expectRows(bar.menu(QStringLiteral("HelpMenu")), {
                                                         {"HelpCheckforUpdates", "Check for Updates", ""},
                                                         {"UntitledSeparator4", "-", ""},
                                                         {"HelpAbout", "About", ""},
                                                     });
    // QuitRole lets Qt place Quit where the platform expects it, such as the application menu on
    // macOS.
    EXPECT_EQ(bar.item(QStringLiteral("FileQuit"))->menuRole(), QAction::QuitRole);
}

TEST(MainMenuBar, ItemsAreFoundByNameAtEveryLevelAndEveryWindowShowsTheSameMenus)
{
    MainMenuBar bar;
    // Lookup reaches items nested in submenus. menu finds menus only, so asking it for the plain
    // item FileSave gives null.
    EXPECT_EQ(bar.item(QStringLiteral("RecentClear"))->parent(), bar.menu(QStringLiteral("FileRecent")));
    EXPECT_EQ(bar.item(QStringLiteral("NoSuchItem")), nullptr);
    EXPECT_EQ(bar.menu(QStringLiteral("FileSave")), nullptr);
    QWidget one, two;
    QMenuBar* a = bar.createBarFor(&one);
    QMenuBar* b = bar.createBarFor(&two);
    // Both windows' bars hold the very same menu actions, so a change of state shows in every
    // window.
    EXPECT_EQ(a->actions(), b->actions());
    EXPECT_EQ(a->actions().first()->menu(), bar.menu(QStringLiteral("FileMenu")));
    // A Cmd in the tables becomes Ctrl, which Qt shows as the Command key on macOS.
    EXPECT_EQ(MainMenuBar::platformShortcut(QStringLiteral("Cmd+Shift+S")), QStringLiteral("Ctrl+Shift+S"));
}

// The focused control is asked first, then the window, then the application. The first handler
// that returns true ends the dispatch, and a false return passes the command on.
TEST(MainMenuBar, ControlWindowAndApplicationAnswerInThatOrder)
{
    MainMenuBar bar;
    ProjectWindowDouble window(bar);
    QObject application;
    QStringList calls;
    // The focused control passes on a command it does not handle, like the HTML view does.
    bar.addHandler(window.field, QStringLiteral("EditCopy"), [&] {
        calls.append(QStringLiteral("control"));
        return false;
    });
    bar.addHandler(&application, QStringLiteral("EditCopy"), [&] {
        calls.append(QStringLiteral("application"));
        return true;
    });
    // The application's handler declines Paste, so dispatch reports it unhandled while the item
    // stays enabled.
    bar.addHandler(&application, QStringLiteral("EditPaste"), [&] { return false; });
    // With nothing to paste the field itself has no Paste to offer; the application's handler is
    // the one asked.
    QGuiApplication::clipboard()->clear();

    activate(window, window.field);
    EXPECT_TRUE(bar.dispatch(QStringLiteral("EditCopy")));
    // The control's false return is why the application is asked next.
    EXPECT_EQ(calls, (QStringList{"control", "application"}));
    EXPECT_FALSE(bar.dispatch(QStringLiteral("EditPaste")));
    EXPECT_TRUE(bar.item(QStringLiteral("EditPaste"))->isEnabled()); // reachable, though not handled

    // A control answers only while it has the focus.
    calls.clear();
    // Moving the focus to the window takes the field out of the chain.
    window.setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.dispatch(QStringLiteral("EditCopy")));
    EXPECT_EQ(calls, QStringList{"application"});

    // Handlers end with their owner.
    bar.addHandler(window.field, QStringLiteral("EditUndo"), [] { return true; });
    window.field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.item(QStringLiteral("EditUndo"))->isEnabled());
    // Deleting the field removes its handler at once, so Undo is disabled without any menu being
    // opened.
    delete window.field;
    window.field = nullptr;
    EXPECT_FALSE(bar.item(QStringLiteral("EditUndo"))->isEnabled());
    EXPECT_FALSE(bar.dispatch(QStringLiteral("EditUndo")));
}

TEST_F(MenuTest, EnablingFollowsTheFrontWindowAndItsChanges)
{
    PlainWindow start(bar);
    ProjectWindowDouble projectWindow(bar);
    QObject editorOwner;

    // The state label is traced so that a failure names the step of the sequence that broke.
    struct Expect {
        const char* state;
        bool save, saveAs;
    };
    const auto check = [&](const Expect& e) {
        SCOPED_TRACE(e.state);
        EXPECT_EQ(enabled(QStringLiteral("FileSave")), e.save);
        EXPECT_EQ(enabled(QStringLiteral("FileSaveAs")), e.saveAs);
        // These never change.
        EXPECT_TRUE(enabled(QStringLiteral("FileNew")));
        EXPECT_TRUE(enabled(QStringLiteral("FileOpen")));
        EXPECT_TRUE(enabled(QStringLiteral("FileQuit")));
        EXPECT_TRUE(enabled(QStringLiteral("HelpAbout")));
        EXPECT_TRUE(enabled(QStringLiteral("RecentView")));
        EXPECT_FALSE(enabled(QStringLiteral("FileBuild")));
        EXPECT_FALSE(enabled(QStringLiteral("EditCopy"))); // no focused control answers it
    };

    activate(start);
    check({"only the start window", false, false});
    activate(projectWindow);
    check({"project window without changes", false, true});
    projectWindow.setWindowModified(true); // no menu opened in between
    check({"project window after an edit", true, true});
    // Save follows the front window, not the modified project behind it.
    activate(start);
    check({"start window in front of a changed project", false, false});
    activate(projectWindow);
    check({"changed project back in front", true, true});
    // The handler clears the modified flag, so Save is disabled right after the save.
    EXPECT_TRUE(bar.dispatch(QStringLiteral("FileSave")));
    check({"after saving", false, true});
    // Opening the menu recomputes enabling and arrives at the same states.
    openFileMenu();
    check({"after opening the menu", false, true});
}

TEST_F(MenuTest, ShortcutsReachTheFrontWindowAndNeverGoDead)
{
    ProjectWindowDouble projectWindow(bar);
    activate(projectWindow, projectWindow.field);

    // The key goes to the focused field, but the bar's shortcut still has to reach the window's
    // handler.
    QTest::keyClick(projectWindow.field, Qt::Key_S, Qt::ControlModifier);
    // This click comes while the window is unmodified.
    EXPECT_EQ(projectWindow.saves, 0); // nothing to save
    projectWindow.setWindowModified(true);
    QTest::keyClick(projectWindow.field, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(projectWindow.saves, 1);
    QTest::keyClick(projectWindow.field, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(projectWindow.savesAs, 1);
    // Ctrl+N reaches FileNew, whose launch hook records <new>.
    QTest::keyClick(projectWindow.field, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(launched, QStringList{"<new>"});
    // Build is disabled, so its shortcut launches nothing and launched keeps its single entry.
    QTest::keyClick(projectWindow.field, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(enabled(QStringLiteral("FileBuild")));
    EXPECT_EQ(launched.size(), 1);

    // The flag can change behind the bar's back (set while the bar was busy elsewhere): the state
    // is checked again right before the key is matched.
    projectWindow.setAttribute(Qt::WA_WindowModified, true);
    QTest::keyClick(projectWindow.field, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(projectWindow.saves, 2);
}

TEST_F(MenuTest, RecentSubmenuListsFullPathsNewestFirstAndFollowsTheList)
{
    PlainWindow start(bar);
    activate(start);
    const QString a = project(QStringLiteral("A.quillstack"));
    // The ampersand checks that captions show a literal & instead of a mnemonic.
    const QString b = project(QStringLiteral("B & C.quillstack"));
    const QString c = project(QStringLiteral("C.quillstack"));

    openFileMenu();
    EXPECT_FALSE(enabled(QStringLiteral("FileRecent")));
    EXPECT_FALSE(enabled(QStringLiteral("RecentClear")));
    EXPECT_TRUE(entryCaptions().isEmpty());

    for (const QString& path : {a, b, c})
        addRecent(path);
    openFileMenu();
    // A second opening replaces the entries, so three files still give three entries.
    openFileMenu(); // opening again does not add the entries twice
    QString bCaption = b;
    // Doubling the & is how a literal ampersand is written in an action text.
    bCaption.replace(QStringLiteral("&"), QStringLiteral("&&"));
    // The list is newest first, so c, added last, comes first.
    EXPECT_EQ(entryCaptions(), (QStringList{c, bCaption, a}));
    // Three fixed rows (View, Clear and the separator) plus three entries make six.
    EXPECT_EQ(rowsOf(bar.menu(QStringLiteral("FileRecent"))).size(), 6);
    EXPECT_TRUE(enabled(QStringLiteral("FileRecent")));
    EXPECT_TRUE(enabled(QStringLiteral("RecentClear")));

    // Index 1 is b in newest-first order.
    commands->recentEntries()[1]->trigger();
    EXPECT_EQ(launched, QStringList{b});

    QFile::remove(a); // a vanished file is not listed
    openFileMenu();
    EXPECT_EQ(entryCaptions(), (QStringList{c, bCaption}));

    // Clear stores an empty JSON array, empties the submenu and disables it along with Clear.
    EXPECT_TRUE(bar.dispatch(QStringLiteral("RecentClear")));
    EXPECT_EQ(settings.Lookup(RecentList::kSettingsKey, {}), QStringLiteral("[]"));
    EXPECT_TRUE(entryCaptions().isEmpty());
    EXPECT_FALSE(enabled(QStringLiteral("FileRecent")));
    EXPECT_FALSE(enabled(QStringLiteral("RecentClear")));

    // View is handled through the showRecentWindow hook.
    EXPECT_TRUE(bar.dispatch(QStringLiteral("RecentView")));
    EXPECT_EQ(recentShown, 1);
}

TEST_F(MenuTest, ChoosingAnEntryThatReordersTheListRebuildsTheSubmenuSafely)
{
    // Launching a file now moves it to the front of the list, as a project window would.
    recordOnLaunch = true;
    const QString a = project(QStringLiteral("A.quillstack"));
    const QString b = project(QStringLiteral("B.quillstack"));
    addRecent(a);
    addRecent(b);
    openFileMenu();
    ASSERT_EQ(entryCaptions(), (QStringList{b, a}));
    // QPointer becomes null when the action is deleted, so the test can tell when the old entry is
    // gone without reading a dangling pointer.
    QPointer<QAction> chosen = commands->recentEntries()[1];
    chosen->trigger(); // the list changes while the entry's own choice runs
    EXPECT_EQ(launched, QStringList{a});
    // a was launched and recorded, so it now leads the list.
    EXPECT_EQ(entryCaptions(), (QStringList{a, b}));
    // The old entry is expected to go only once deferred deletes are flushed, not while its own
    // trigger was running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chosen.isNull()); // the old entry goes once its choice is over
}

TEST_F(MenuTest, RecentSubmenuStaysDisabledWithoutTheRecentWindow)
{
    // Even with a stored file, the submenu offers nothing while the recent window is absent.
    recentWindowExists = false;
    addRecent(project(QStringLiteral("A.quillstack")));
    openFileMenu();
    EXPECT_FALSE(enabled(QStringLiteral("FileRecent")));
    EXPECT_FALSE(enabled(QStringLiteral("RecentClear")));
    EXPECT_TRUE(entryCaptions().isEmpty());
}

TEST_F(MenuTest, DamagedRecentListKeepsTheMenuWorkingAndOffersClear)
{
    // A stored value that does not parse as a list.
    settings.SetValue(RecentList::kSettingsKey, QStringLiteral("abc"));
    openFileMenu();
    EXPECT_TRUE(entryCaptions().isEmpty());
    // No entries can be read, yet the submenu and Clear stay enabled so that the user can reset
    // the stored value.
    EXPECT_TRUE(enabled(QStringLiteral("FileRecent")));
    EXPECT_TRUE(enabled(QStringLiteral("RecentClear")));
    // The parse failure must not be left behind as an unhandled error.
    EXPECT_TRUE(takeUnhandledErrors().empty());

    EXPECT_TRUE(bar.dispatch(QStringLiteral("RecentClear")));
    EXPECT_EQ(settings.Lookup(RecentList::kSettingsKey, {}), QStringLiteral("[]"));
    EXPECT_FALSE(enabled(QStringLiteral("FileRecent")));
    EXPECT_FALSE(enabled(QStringLiteral("RecentClear")));
}

TEST_F(MenuTest, OpenAsksForAProjectAndLaunchesIt)
{
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    const QString a = project(QStringLiteral("A.quillstack"));
    // Answers are used in the order queued: the first Open gets a cancel and the second gets the
    // project path.
    prompter->answerPath(std::nullopt);
    prompter->answerPath(a);
    // Dispatch reports the command as handled even when the prompt is cancelled and nothing is
    // launched.
    EXPECT_TRUE(bar.dispatch(QStringLiteral("FileOpen")));
    EXPECT_TRUE(launched.isEmpty()); // cancelled
    EXPECT_TRUE(bar.dispatch(QStringLiteral("FileOpen")));
    EXPECT_EQ(launched, QStringList{a});
    // Both prompts are recorded, including the cancelled one.
    ASSERT_EQ(prompter->prompts().size(), 2);
    EXPECT_EQ(prompter->prompts()[0].title, QStringLiteral("Select Quillstack Project"));
    EXPECT_TRUE(prompter->prompts()[0].filter.contains(QStringLiteral("*.quillstack")));
    EXPECT_EQ(prompter->prompts()[0].suggestedName, QStringLiteral("Untitled.quillstack"));
}

TEST_F(MenuTest, CheckForUpdatesNeedsARegisteredUpdater)
{
    // With no updater installed, the item is disabled and dispatch reports the command unhandled.
    EXPECT_FALSE(enabled(QStringLiteral("HelpCheckforUpdates")));
    EXPECT_FALSE(bar.dispatch(QStringLiteral("HelpCheckforUpdates")));

    auto updater = std::make_shared<RecordingUpdater>();
    Updater::install(updater);
    // Installing an updater does not refresh the items by itself, so enabling is recomputed here.
    bar.updateEnabling();
    EXPECT_TRUE(enabled(QStringLiteral("HelpCheckforUpdates")));
    EXPECT_TRUE(bar.dispatch(QStringLiteral("HelpCheckforUpdates")));
    ASSERT_EQ(updater->calls.size(), 1);
    EXPECT_EQ(updater->calls[0].identifier, QStringLiteral("com.vovura.quillstack"));
    // Only the scheme and the end of the path are checked, not the host.
    EXPECT_TRUE(updater->calls[0].address.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(updater->calls[0].address.endsWith(QStringLiteral("/updater/quillstack/versions.json")));
    // A check chosen from the menu is not silent, and a logo is passed along.
    EXPECT_FALSE(updater->calls[0].silent);
    EXPECT_TRUE(updater->calls[0].hasLogo);
}

TEST_F(MenuTest, AboutTwiceShowsOneWindow)
{
    EXPECT_TRUE(bar.dispatch(QStringLiteral("HelpAbout")));
    windowAbout* first = commands->aboutWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // The window is hidden, not closed, so the second About must show the same object again.
    first->hide();
    EXPECT_TRUE(bar.dispatch(QStringLiteral("HelpAbout")));
    EXPECT_EQ(commands->aboutWindow(), first);
    EXPECT_TRUE(first->isVisible());
    // Counting top-level widgets by object name confirms that no second about window was made.
    int aboutWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        aboutWindows += w->objectName() == QStringLiteral("windowAbout") ? 1 : 0;
    EXPECT_EQ(aboutWindows, 1);
}

namespace {
// Kept in menu order, so enabledEditItems lists names in the order the tests write them.
const QStringList kEditItems = {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"};

// The Edit items the bar offers now, by name.
QStringList enabledEditItems(MainMenuBar& bar)
{
    // Refreshed first so that the states reflect the current text, selection, focus and clipboard.
    bar.updateEnabling();
    QStringList enabled;
    for (const QString& name : kEditItems) {
        if (bar.item(name)->isEnabled())
            enabled << name;
    }
    return enabled;
}
} // namespace

namespace {
// The Window menu's entries as the user sees them: "x " before the checked one.
QStringList windowEntries(MainMenuBar& bar)
{
    QStringList entries;
    for (QAction* entry : bar.windowEntries()) {
        // Each entry must belong to the Window menu and actually appear in it.
        EXPECT_EQ(entry->parent(), bar.menu(QStringLiteral("WindowMenu")));
        EXPECT_TRUE(bar.menu(QStringLiteral("WindowMenu"))->actions().contains(entry));
        entries.append((entry->isChecked() ? QStringLiteral("x ") : QStringLiteral("  ")) + entry->text());
    }
    return entries;
}

// Matches the caption as shown, with ampersands doubled. Returns null when no entry matches.
QAction* windowEntry(MainMenuBar& bar, const QString& caption)
{
    for (QAction* entry : bar.windowEntries()) {
        if (entry->text() == caption)
            return entry;
    }
    return nullptr;
}

void openWindowMenu(MainMenuBar& bar)
{
    emit bar.menu(QStringLiteral("WindowMenu"))->aboutToShow();
}
} // namespace

TEST(MainMenuBar, WindowMenuListsTheOpenWindowsAndBringsTheChosenOneForward)
{
    MainMenuBar bar;
    PlainWindow start(bar);
    start.setWindowTitle(QStringLiteral("Recent Projects"));
    ProjectWindowDouble first(bar);
    first.setWindowTitle(QStringLiteral("Zazo Quillstack - One.quillstack[*]"));
    ProjectWindowDouble second(bar);
    second.setWindowTitle(QStringLiteral("Zazo Quillstack - R&D.quillstack[*]"));
    QWidget hidden; // never shown: not listed
    hidden.setWindowTitle(QStringLiteral("Hidden"));
    QWidget editor; // a window without the bar is listed too
    editor.setWindowTitle(QStringLiteral("IDE Script"));
    editor.resize(200, 100);

    activate(start);
    activate(first);
    activate(second);
    editor.show();
    // The entries keep the order in which the windows were opened, while the check follows the
    // active window, here first.
    activate(first);
    second.setWindowModified(true);
    openWindowMenu(bar);
    // The [*] marker becomes a star only for the modified window, and R&D shows with its &
    // doubled.
    EXPECT_EQ(windowEntries(bar), (QStringList{"  Recent Projects", "x Zazo Quillstack - One.quillstack",
                                               "  Zazo Quillstack - R&&D.quillstack*", "  IDE Script"}));

    // Choosing an entry brings its window to the front; the menu made anew checks it.
    windowEntry(bar, QStringLiteral("Zazo Quillstack - R&&D.quillstack*"))->trigger();
    // Activation goes through the window system, so the test waits up to five seconds for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &second; }, 5000));
    openWindowMenu(bar);
    EXPECT_EQ(windowEntries(bar), (QStringList{"  Recent Projects", "  Zazo Quillstack - One.quillstack",
                                               "x Zazo Quillstack - R&&D.quillstack*", "  IDE Script"}));
    EXPECT_EQ(bar.windowEntries().size(), 4); // not twice as many after a second opening

    // Minimize acts on the active window; choosing the minimised window restores it.
    ASSERT_TRUE(bar.item(QStringLiteral("WindowMinimize"))->isEnabled());
    // Minimize acts on second, the window just brought forward.
    bar.item(QStringLiteral("WindowMinimize"))->trigger();
    EXPECT_TRUE(second.isMinimized());
    EXPECT_FALSE(first.isMinimized());
    // Another window is made active so that the minimised one can be chosen from the menu.
    activate(start);
    openWindowMenu(bar);
    windowEntry(bar, QStringLiteral("Zazo Quillstack - R&&D.quillstack*"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &second; }, 5000));
    EXPECT_FALSE(second.isMinimized());

    // A closed window is no longer listed.
    first.close();
    openWindowMenu(bar);
    EXPECT_EQ(windowEntries(bar), (QStringList{"  Recent Projects", "x Zazo Quillstack - R&&D.quillstack*",
                                               "  IDE Script"}));
}

TEST(MainMenuBar, CtrlMMinimizesTheActiveWindow)
{
    MainMenuBar bar;
    ProjectWindowDouble window(bar);
    activate(window, window.field);
    // Ctrl+M goes to the bar's Minimize instead of typing into the field, which stays empty.
    QTest::keyClick(window.field, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(window.field->text().isEmpty());
}

TEST(MainMenuBar, PlainTextFieldsAnswerTheEditItems)
{
    MainMenuBar bar;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit(&window);
    auto* password = new QLineEdit(&window);
    password->setEchoMode(QLineEdit::Password);
    auto* readOnly = new QLineEdit(QStringLiteral("fixed"), &window);
    readOnly->setReadOnly(true);
    auto* plain = new QPlainTextEdit(&window);
    auto* rich = new QTextEdit(&window);
    for (QWidget* field : std::initializer_list<QWidget*>{line, password, readOnly, plain, rich})
        layout->addWidget(field);
    bar.installOn(&window);
    activate(window, line);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // An empty clipboard keeps Paste disabled at the start.
    clipboard->clear();

    // An empty field: nothing to act on.
    EXPECT_TRUE(enabledEditItems(bar).isEmpty());

    // Typed text: Undo and Select All; selected: Cut, Copy and Delete as well.
    QTest::keyClicks(line, QStringLiteral("Core Step"));
    // The typing makes Undo available, but nothing is selected, so Cut, Copy and Delete are off,
    // and the empty clipboard keeps Paste off.
    EXPECT_EQ(enabledEditItems(bar), QStringList({"EditUndo", "EditSelectAll"}));
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditSelectAll")));
    EXPECT_EQ(line->selectedText(), QStringLiteral("Core Step"));
    EXPECT_EQ(enabledEditItems(bar), QStringList({"EditUndo", "EditCut", "EditCopy", "EditClear", "EditSelectAll"}));
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditCopy")));
    EXPECT_EQ(clipboard->text(), QStringLiteral("Core Step"));
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditClear")));
    EXPECT_EQ(line->text(), QString());
    // After Delete the clipboard holds the copied text, so Paste comes on, and with the field
    // empty Select All goes off.
    EXPECT_EQ(enabledEditItems(bar), QStringList({"EditUndo", "EditPaste"}));
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditPaste")));
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditPaste")));
    // Two pastes give the text twice, and one Undo takes back only the second.
    EXPECT_EQ(line->text(), QStringLiteral("Core StepCore Step"));
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditUndo")));
    EXPECT_EQ(line->text(), QStringLiteral("Core Step"));
    // Selects the first four characters, Core.
    line->setSelection(0, 4);
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditCut")));
    EXPECT_EQ(line->text(), QStringLiteral(" Step"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("Core"));

    // A password field never hands its text out; a read-only one only lets it be copied.
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("secret"));
    password->selectAll();
    // A password field keeps Copy and Cut off even with a selection, while Delete, Paste and Undo
    // still work.
    EXPECT_EQ(enabledEditItems(bar), QStringList({"EditUndo", "EditPaste", "EditClear", "EditSelectAll"}));
    // The clipboard still holds Core from the earlier cut.
    EXPECT_FALSE(bar.dispatch(QStringLiteral("EditCopy")));
    EXPECT_EQ(clipboard->text(), QStringLiteral("Core"));
    readOnly->setFocus();
    readOnly->selectAll();
    // A read-only field offers only Copy and Select All.
    EXPECT_EQ(enabledEditItems(bar), QStringList({"EditCopy", "EditSelectAll"}));

    // Text areas, plain and rich.
    for (QWidget* area : std::initializer_list<QWidget*>{plain, rich}) {
        SCOPED_TRACE(area->metaObject()->className());
        area->setFocus();
        QCoreApplication::processEvents();
        // The area is empty and the clipboard holds Core, so only Paste is on.
        EXPECT_EQ(enabledEditItems(bar), QStringList({"EditPaste"}));
        ASSERT_TRUE(bar.dispatch(QStringLiteral("EditPaste")));
        // Typed after the pasted Core, which makes the text Core Lib.
        QTest::keyClicks(area, QStringLiteral(" Lib"));
        ASSERT_TRUE(bar.dispatch(QStringLiteral("EditSelectAll")));
        ASSERT_TRUE(bar.dispatch(QStringLiteral("EditCopy")));
        EXPECT_EQ(clipboard->text(), QStringLiteral("Core Lib"));
        ASSERT_TRUE(bar.dispatch(QStringLiteral("EditCut")));
        // After the cut the area is empty and the clipboard is full, so Undo and Paste remain.
        EXPECT_EQ(enabledEditItems(bar), QStringList({"EditUndo", "EditPaste"}));
        ASSERT_TRUE(bar.dispatch(QStringLiteral("EditUndo")));
        EXPECT_FALSE(enabledEditItems(bar).isEmpty());
        // Resets the clipboard so the next area starts from the same paste.
        clipboard->setText(QStringLiteral("Core"));
    }
}

TEST(MainMenuBar, AMenuOpenedWithTheKeyboardActsOnTheFieldThatHadTheFocus)
{
    MainMenuBar bar;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit(QStringLiteral("Step Name"), &window);
    layout->addWidget(line);
    QMenuBar* menuBar = bar.installOn(&window);
    activate(window, line);
    line->selectAll();
    QGuiApplication::clipboard()->clear();

    // Alt hands the keyboard to the menu bar: the field keeps its selection and stays the target.
    menuBar->setFocus(Qt::MenuBarFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), menuBar);
    EXPECT_EQ(line->selectedText(), QStringLiteral("Step Name"));
    EXPECT_TRUE(enabledEditItems(bar).contains(QStringLiteral("EditCopy")));
    // Dispatch acts on the line even though the menu bar holds the focus.
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditCopy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Step Name"));

    // Any other way of leaving the field drops the selection, as a line edit does.
    line->setFocus(Qt::MenuBarFocusReason);
    window.setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(line->hasSelectedText());
}

TEST(MainMenuBar, AMenuOpenedWithTheKeyboardLetsACellEditorHandInItsText)
{
    MainMenuBar bar;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* table = new QTableWidget(1, 1, &window);
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("1.0")));
    layout->addWidget(table);
    QMenuBar* menuBar = bar.installOn(&window);
    activate(window, table);
    // Opens the cell's editor, a line edit inside the table that takes the focus.
    table->editItem(table->item(0, 0));
    QCoreApplication::processEvents();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(table->isAncestorOf(editor));
    editor->setText(QStringLiteral("2.5"));

    // Alt: the cell's edit is in the list before any item of the menu can save or close.
    menuBar->setFocus(Qt::MenuBarFocusReason);
    QCoreApplication::processEvents();
    // The cell already holds the edited text once the bar has the focus, before any menu item has
    // run.
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("2.5"));
}
