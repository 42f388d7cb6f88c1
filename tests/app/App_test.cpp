/*
 * Drives the application object through the recording fixture, from both sides of the
 * single-instance lock. A first instance takes the lock, listens on its socket, makes the
 * recent-projects window once and opens projects named on the command line, handed over as
 * file-open events or forwarded by later starts. A later instance only forwards its command line
 * and quits through the quit hook. Table-driven suites cover which window a start leaves in front,
 * when closing windows ends the program, how forwarded bytes split into requests, and what a later
 * start sends. Socket reads, activation and quits arrive through the event loop, so checks wait
 * with waitUntil.
 */
#include "AppTestSupport.h"

#include "app/SingleInstance.h"
#include "core/IDESocket.h"
#include "core/SettingsProvider.h"
#include "core/SocketFactory.h"
#include "platform/Errors.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QSignalSpy>

namespace {
// Every forwarded request ends in this one NUL byte. A request is acted on only once its
// terminator has arrived, so "build=path" alone does nothing, and "focus=Nil\0build=path\0" in one
// write holds two requests handled in order.
const QByteArray kNul(1, '\0');

TEST_F(AppFixture, FirstInstanceListensOwnsItsStateAndShowsTheRecentWindowOnce)
{
    auto app = makeApp();
    // With no arguments the opening makes only the recent window; no project factory call happens,
    // so the log holds one entry.
    app->Event_Opening();
    EXPECT_TRUE(app->isFirstInstance());
    EXPECT_TRUE(app->isListening());
    EXPECT_NE(app->settings(), nullptr);
    EXPECT_NE(app->factory(), nullptr);
    ASSERT_NE(app->recentWindow(), nullptr);
    EXPECT_TRUE(app->recentWindow()->isVisible());
    EXPECT_EQ(log, QStringList{QStringLiteral("create:recent")});
    EXPECT_TRUE(app->projectWindows().isEmpty());
    EXPECT_EQ(App::instance(), app.get());

    // Hiding the window and asking for it twice must reuse the same widget: "create:recent" stays
    // at one entry, and the window is visible again after the first call.
    QWidget* recent = app->recentWindow();
    recent->hide();
    app->showRecentWindow();
    app->showRecentWindow();
    EXPECT_EQ(app->recentWindow(), recent);
    EXPECT_TRUE(recent->isVisible());
    EXPECT_EQ(log.count(QStringLiteral("create:recent")), 1);
    EXPECT_TRUE(exitCodes.isEmpty());
}

TEST_F(AppFixture, BuildOptionOpensAndBuildsAfterShowingTheRecentWindow)
{
    const QString project = this->project(QStringLiteral("lib.quillstack"));
    // The upper-case -B is taken as the build option, as -b is in the tables below. The expected
    // log shows the order: recent window first, then the project is made, shown, and only then
    // built.
    auto app = makeApp({QStringLiteral("-B"), project});
    app->Event_Opening();
    const QStringList expected = {QStringLiteral("create:recent"), QStringLiteral("create:") + project,
                                  QStringLiteral("show:") + project, QStringLiteral("build:") + project};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(app->isListening());
}

// A first start given projects in each way: which window the start leaves in front.
struct StartCase {
    // Also becomes the test's name suffix through the lambda given to the instantiation.
    const char* name;
    QStringList arguments;   // "%" stands for the temporary folder
    QStringList handedEarly; // handed over by the system before the opening runs
    QString front;           // the project whose window is in front, or "recent"
    QStringList expectedLog;
};

// Names the case in test output instead of dumping its lists.
[[maybe_unused]] void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.name;
}

class AppStartTest : public AppFixture, public testing::WithParamInterface<StartCase> {
protected:
    // Takes a copy and replaces every '%' with the temporary root, so "%/A.quillstack" becomes an
    // absolute path under mRoot; an entry of "recent" has no '%' and passes through unchanged.
    QStringList expand(QStringList texts) const
    {
        for (QString& text : texts)
            text.replace(QLatin1Char('%'), mRoot.path());
        return texts;
    }
};

TEST_P(AppStartTest, TheProjectOpenedAtTheStartIsInFrontOfTheRecentWindow)
{
    project(QStringLiteral("A.quillstack"));
    project(QStringLiteral("B.quillstack"));
    writeTextFile(path(QStringLiteral("notes.txt")), "notes");
    // Project windows here show themselves when made and come forward when asked, so the
    // activation checks below have real windows to compare.
    projectWindowsOnScreen = true;
    auto app = makeApp(expand(GetParam().arguments));
    // The handler must be installed before the events are sent; these files arrive before
    // Event_Opening, and the expected logs show they are opened only after the recent window
    // exists.
    app->installDocumentOpenedHandler();
    for (const QString& file : expand(GetParam().handedEarly)) {
        QFileOpenEvent handed(file);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &handed);
    }
    app->Event_Opening();
    EXPECT_EQ(log, expand(GetParam().expectedLog));

    QWidget* recent = app->recentWindow();
    ASSERT_NE(recent, nullptr);
    // Starts as the recent window and is replaced only by a project window whose name matches the
    // case's front entry; "recent" matches no path.
    QWidget* front = recent;
    for (const QPointer<FakeProjectWindow>& window : std::as_const(windows)) {
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        // name() is the window's native path, so the comparison is against the expanded absolute
        // path of the case.
        if (window->name() == expand({GetParam().front}).constFirst())
            front = window;
    }
    // Stops a case whose front entry matches no window from quietly checking the recent window
    // instead.
    ASSERT_TRUE(GetParam().front == QStringLiteral("recent") || front != recent) << "no window shows " << GetParam().front.toStdString();
    // The window system's answers to the start's requests arrive through the event loop.
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == front; }));
    // The predicate never turns true, so this just runs the event loop for 50 ms; a late
    // activation that steals focus from the expected window would show in the next check.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(QApplication::activeWindow(), front);
    EXPECT_TRUE(recent->isVisible());
    // The recent window stays visible in every case but is active only when no project was
    // expected in front.
    EXPECT_EQ(recent->isActiveWindow(), front == recent);
    // takeUnhandledErrors drains what the run reported; missing files and files that are no
    // projects must not leave unhandled errors.
    EXPECT_TRUE(takeUnhandledErrors().empty());
}

// In "SeveralFilesTheLastInFront" both windows are made but only B is shown, so B ends in front;
// the missing and not-a-project cases leave only the recent window. The lambda turns each case's
// name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Table, AppStartTest,
    testing::Values(
        StartCase{"FileArgument", {"%/A.quillstack"}, {}, "%/A.quillstack",
                  {"create:recent", "create:%/A.quillstack", "show:%/A.quillstack"}},
        StartCase{"BuildOption", {"-b", "%/A.quillstack"}, {}, "%/A.quillstack",
                  {"create:recent", "create:%/A.quillstack", "show:%/A.quillstack", "build:%/A.quillstack"}},
        StartCase{"SeveralFilesTheLastInFront", {"%/A.quillstack", "%/B.quillstack"}, {}, "%/B.quillstack",
                  {"create:recent", "create:%/A.quillstack", "create:%/B.quillstack", "show:%/B.quillstack"}},
        StartCase{"HandedOverByTheSystemBeforeTheOpening", {}, {"%/A.quillstack"}, "%/A.quillstack",
                  {"create:recent", "create:%/A.quillstack", "show:%/A.quillstack"}},
        StartCase{"NoProject", {}, {}, "recent", {"create:recent"}},
        StartCase{"MissingProject", {"%/gone.quillstack"}, {}, "recent", {"create:recent"}},
        StartCase{"MissingProjectToBuild", {"-b", "%/gone.quillstack"}, {}, "recent", {"create:recent"}},
        StartCase{"NotAProject", {"%/notes.txt"}, {}, "recent", {"create:recent"}}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// The first instance of the program with the recent window shown and some project windows open:
// which windows close (or hide), in order, and whether the program ends after the last.
struct LastWindowCase {
    const char* name;
    int projectWindows;
    QStringList closing;       // "recent", or the number of a project window ("0", "1")
    QStringList alsoOnScreen;  // "minimised" (project window 0 minimised first), "dialog" (one of its own)
    bool ends;
    bool unattended = false;          // a -b run with --quit-after-build
    // With false, every case that would otherwise end is expected to keep running.
    bool endsWithLastWindow = true;   // false where the desktop keeps a program without windows (macOS)
};

// Names the case in test output instead of dumping its lists.
[[maybe_unused]] void PrintTo(const LastWindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class LastWindowTest : public AppFixture, public testing::WithParamInterface<LastWindowCase> {};

TEST_P(LastWindowTest, TheProgramEndsWithItsLastWindow)
{
    const LastWindowCase& c = GetParam();
    projectWindowsOnScreen = true;
    QStringList unattendedEnds;
    // A copy of the fixture's options, so the last-window behaviour and the unattended arguments
    // can be changed before the application is made.
    App::Options options = this->options();
    options.endsWithLastWindow = c.endsWithLastWindow;
    if (c.unattended) {
        options.arguments = {QStringLiteral("-b"), project(QStringLiteral("built.quillstack")), QStringLiteral("--quit-after-build")};
        // Records the message instead of ending, so the assertion at the end can show whether an
        // unattended end happened.
        options.endUnattendedRun = [&](const QString& message) { unattendedEnds.append(message); };
    }
    auto app = makeAppWith(options);
    app->Event_Opening();
    // Windows the start already opened come first; in the unattended case the -b run has opened
    // built.quillstack, so with projectWindows 1 the loop below adds none.
    QList<QPointer<QWidget>> projects;
    for (const QPointer<FakeProjectWindow>& window : std::as_const(windows))
        projects.append(window.data());
    // Adds P0, P1, ... until there are projectWindows windows; launchProject's contract hands back
    // its widget through window().
    for (int i = int(projects.size()); i < c.projectWindows; ++i)
        projects.append(app->launchProject(std::make_shared<BookmarkedFolderItem>(
            project(QStringLiteral("P%1.quillstack").arg(i)), FolderItem::PathMode::Native))->window());
    ASSERT_EQ(projects.size(), c.projectWindows);
    // Made in every case and shown only where the case names "dialog"; a shown top-level dialog is
    // enough to keep the program running after the recent window closes.
    QWidget dialog(nullptr, Qt::Dialog);
    if (c.alsoOnScreen.contains(QStringLiteral("dialog")))
        dialog.show();
    if (c.alsoOnScreen.contains(QStringLiteral("minimised")))
        projects[0]->showMinimized();
    QWidget* recent = app->recentWindow();
    ASSERT_TRUE(recent && recent->isVisible());
    // Before anything is closed, 50 ms of event processing must not produce a quit.
    waitUntil([] { return false; }, 50);
    ASSERT_TRUE(exitCodes.isEmpty());

    for (const QString& which : c.closing) {
        // "recent" picks the recent window; otherwise the text is an index into projects, and
        // value() gives a null pointer for an index out of range, caught by the assertion.
        QWidget* window = which == QLatin1String("recent") ? recent : projects.value(which.toInt()).data();
        ASSERT_TRUE(window) << which.toStdString();
        // The fake project windows delete themselves on close, which is why projects holds
        // QPointers rather than raw pointers.
        EXPECT_TRUE(window->close());
        // Only the last one may end the program.
        if (which != c.closing.constLast()) {
            // Gives a premature quit 100 ms to show before the next window closes.
            waitUntil([] { return false; }, 100);
            EXPECT_TRUE(exitCodes.isEmpty()) << "after closing " << which.toStdString();
        }
    }
    if (c.ends) {
        EXPECT_TRUE(waitUntil([&] { return !exitCodes.isEmpty(); }));
        // After the first quit, another 100 ms shows whether the program would report ending
        // twice; exactly one code 0 is expected.
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(exitCodes, QList<int>{0}) << "ended once, the way File > Quit does";
    } else {
        waitUntil([] { return false; }, 200);
        EXPECT_TRUE(exitCodes.isEmpty());
    }
    // No case here, the unattended one included, may end the unattended run; its windows closing
    // keeps the program alive instead.
    EXPECT_TRUE(unattendedEnds.isEmpty()) << unattendedEnds.join('\n').toStdString();
    EXPECT_TRUE(takeUnhandledErrors().empty());
}

// "LastProjectWindowWhileTheRecentWindowIsHidden" closes the recent window, which leaves P0
// keeping the program alive, then P0, which ends it. The unattended case closes the same two
// windows but must keep running; the last case sets endsWithLastWindow to false.
INSTANTIATE_TEST_SUITE_P(
    Table, LastWindowTest,
    testing::Values(
        LastWindowCase{"RecentWindowWithoutProjectWindows", 0, {"recent"}, {}, true},
        LastWindowCase{"LastProjectWindowWhileTheRecentWindowIsHidden", 1, {"recent", "0"}, {}, true},
        LastWindowCase{"RecentWindowAfterTheLastProjectWindow", 2, {"1", "0", "recent"}, {}, true},
        LastWindowCase{"OneOfTwoProjectWindows", 2, {"recent", "1"}, {}, false},
        LastWindowCase{"ProjectWindowWhileTheRecentWindowIsShown", 1, {"0"}, {}, false},
        LastWindowCase{"RecentWindowWhileAProjectWindowIsMinimised", 1, {"recent"}, {"minimised"}, false},
        LastWindowCase{"RecentWindowWhileADialogIsShown", 0, {"recent"}, {"dialog"}, false},
        LastWindowCase{"UnattendedRunEndsWithItsBuildInstead", 1, {"recent", "0"}, {}, false, true},
        LastWindowCase{"WhereTheDesktopKeepsAProgramWithoutWindows", 0, {"recent"}, {}, false, false, false}),
    [](const testing::TestParamInfo<LastWindowCase>& info) { return std::string(info.param.name); });

TEST_F(AppFixture, ClosingLeavesTheLockForTheNextProcess)
{
    auto app = makeApp();
    app->Event_Opening();
    // A second lock on the same folder and name stands for the next process; while the application
    // is open it cannot enter.
    SingleInstanceLock other(dataFolder(), QStringLiteral("com.vovura.quillstack"));
    EXPECT_FALSE(other.tryEnter());
    // Closing stops listening and gives the lock up, so the waiting lock can enter afterwards.
    app->Event_Closing();
    EXPECT_FALSE(app->isListening());
    EXPECT_TRUE(other.tryEnter());
}

// Requests forwarded to a first instance that shows the project /open.quillstack.
struct RequestCase {
    const char* name;
    QList<QByteArray> writes; // "%" stands for the temporary folder
    bool openWindowIsFrontmost;
    QStringList expectedLog;  // after start-up
};

// Names the case in test output instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << c.name;
}

class AppRequestTest : public AppFixture, public testing::WithParamInterface<RequestCase> {};

TEST_P(AppRequestTest, ActsOnWholeRequests)
{
    auto app = makeApp();
    app->Event_Opening();
    const QString open = project(QStringLiteral("open.quillstack"));
    project(QStringLiteral("b.quillstack"));
    // The project is opened directly, after the opening, so the forwarded requests find it already
    // open; its entries are cleared at the log reset below.
    ProjectWindowContract* window = app->launchProject(std::make_shared<BookmarkedFolderItem>(open, FolderItem::PathMode::Native));
    ASSERT_NE(window, nullptr);
    if (GetParam().openWindowIsFrontmost) {
        // The window in front is one the user has seen and activated.
        window->window()->show();
        app->setFrontmostWindow(window);
    }
    // From here the log holds only what the forwarded bytes caused.
    log.clear();

    QList<QByteArray> writes;
    // '%' in the byte strings becomes the temporary root encoded as UTF-8, the same path the
    // expected log uses.
    for (QByteArray bytes : GetParam().writes)
        writes.append(bytes.replace('%', mRoot.path().toUtf8()));
    forward(*app, writes);

    QStringList expected;
    for (QString line : GetParam().expectedLog)
        expected.append(line.replace(QLatin1Char('%'), mRoot.path()));
    // Waits until at least as many entries as expected have arrived, then 50 ms more so extra
    // entries would also show; cases expecting an empty log pass the first wait at once and rely
    // on the second.
    EXPECT_TRUE(waitUntil([&] { return log.size() >= expected.size(); }));
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(takeUnhandledErrors().empty());
}

// Keys match in any case ("FOCUS", "Load"). A focus value of Nil in any case, or empty, means the
// current window: the frontmost project if one is set, otherwise the recent window, which leaves
// no log entry. build and load of an open project bring it forward, and only build builds. Unknown
// keys, an empty key and build without a path do nothing; a request split over four writes acts
// once when its NUL arrives, and one never terminated never acts.
INSTANTIATE_TEST_SUITE_P(
    Table, AppRequestTest,
    testing::Values(
        RequestCase{"FocusNilShowsRecentWindow", {"focus=Nil" + kNul}, false, {}},
        RequestCase{"FocusNilShowsFrontmostWindow", {"focus=Nil" + kNul}, true, {"show:%/open.quillstack"}},
        RequestCase{"KeyInCapitalsAndLowerNil", {"FOCUS=nil" + kNul}, true, {"show:%/open.quillstack"}},
        RequestCase{"EmptyFocus", {"focus=" + kNul}, true, {"show:%/open.quillstack"}},
        RequestCase{"FocusWithPathOpensInFront", {"focus=%/b.quillstack" + kNul}, false, {"create:%/b.quillstack", "show:%/b.quillstack"}},
        RequestCase{"FocusWithPathOfOpenProjectBringsItForward", {"focus=%/open.quillstack" + kNul}, false, {"show:%/open.quillstack"}},
        RequestCase{"FocusThenBuildInOneRead",
                    {"focus=Nil" + kNul + "build=%/b.quillstack" + kNul},
                    true,
                    {"show:%/open.quillstack", "create:%/b.quillstack", "show:%/b.quillstack", "build:%/b.quillstack"}},
        RequestCase{"BuildOfOpenProjectBringsItForwardAndBuilds",
                    {"build=%/open.quillstack" + kNul},
                    false,
                    {"show:%/open.quillstack", "build:%/open.quillstack"}},
        RequestCase{"LoadOpensInFrontWithoutBuilding", {"Load=%/b.quillstack" + kNul}, false, {"create:%/b.quillstack", "show:%/b.quillstack"}},
        RequestCase{"LoadOfOpenProjectBringsItForward", {"load=%/open.quillstack" + kNul}, false, {"show:%/open.quillstack"}},
        RequestCase{"UnknownKeyIgnored", {"open=%/b.quillstack" + kNul + "=x" + kNul}, false, {}},
        RequestCase{"BuildWithoutPathIgnored", {"build=" + kNul}, false, {}},
        RequestCase{"SplitRequestHandledOnceWhole",
                    {"bu", "ild=%/b.quill", "stack", kNul},
                    false,
                    {"create:%/b.quillstack", "show:%/b.quillstack", "build:%/b.quillstack"}},
        RequestCase{"UnterminatedRequestNotActedOn", {"build=%/b.quillstack"}, false, {}}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST_F(AppFixture, FocusWithoutFrontmostWindowShowsTheRecentWindowAgain)
{
    auto app = makeApp();
    app->Event_Opening();
    // Another window of the program's own (About) keeps it running while the recent window is hidden.
    QWidget about;
    about.show();
    // Hiding must not end the program here, because the About widget is still shown.
    app->recentWindow()->hide();
    forward(*app, {"focus=Nil" + kNul});
    // The forwarded focus with no frontmost window shows the same recent window again rather than
    // making a new one.
    EXPECT_TRUE(waitUntil([&] { return app->recentWindow()->isVisible(); }));
    EXPECT_EQ(log.count(QStringLiteral("create:recent")), 1);
    EXPECT_TRUE(exitCodes.isEmpty());
}

TEST_F(AppFixture, RequestsArrivingDuringStartWaitUntilTheStartIsDone)
{
    const QString first = project(QStringLiteral("first.quillstack"));
    const QString second = project(QStringLiteral("second.quillstack"));
    auto app = makeApp({QStringLiteral("-b"), first});
    // The recent-projects window is made while start-up is under way; a later instance
    // forwards a request at that moment.
    onRecentWindowCreated = [&] { forward(*app, {encodeRequest(QStringLiteral("build"), second)}); };
    app->Event_Opening();
    // Seven entries: one for the recent window, then create, show and build for each of the two
    // projects.
    ASSERT_TRUE(waitUntil([&] { return log.size() >= 7; }));
    const QStringList expected = {QStringLiteral("create:recent"), QStringLiteral("create:") + first,
                                  QStringLiteral("show:") + first, QStringLiteral("build:") + first,
                                  QStringLiteral("create:") + second, QStringLiteral("show:") + second,
                                  QStringLiteral("build:") + second};
    // The forwarded build of second starts only after first has been built, so the request waited
    // for the start to finish.
    EXPECT_EQ(log, expected);
}

TEST_F(AppFixture, UnreadableSettingsAndRecentListDoNotStopTheFirstInstance)
{
    // JSON, but not the object the settings must be: every lookup fails.
    writeTextFile(dataFolder() + QStringLiteral("/settings.json"), "[\"not an object\"]");
    // Made by hand rather than with makeApp so the recent window factory can read settings through
    // the application.
    auto app = std::make_unique<App>(options());
    app->setProjectWindowFactory([this](const BookmarkedFolderItemPtr& file) {
        auto* window = new FakeProjectWindow(file, &log);
        windows.append(window);
        return window;
    });
    app->setRecentWindowFactory([&]() -> QWidget* {
        // The recent-projects window reads the recent list out of the broken settings.
        app->settings()->Lookup(QStringLiteral("recents"), QStringLiteral("[]"));
        return new QWidget;
    });
    app->Event_Opening();
    // Exactly one unhandled error is recorded for the failed lookup, and the start still goes on
    // to listen.
    EXPECT_EQ(takeUnhandledErrors().size(), 1u);
    ASSERT_TRUE(app->isListening());
    const QString project = this->project(QStringLiteral("lib.quillstack"));
    forward(*app, {encodeRequest(QStringLiteral("build"), project)});
    // This recent window factory logs nothing, so the three entries are those of the forwarded
    // build alone.
    ASSERT_TRUE(waitUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (QStringList{QStringLiteral("create:") + project, QStringLiteral("show:") + project,
                                QStringLiteral("build:") + project}));
}

TEST_F(AppFixture, FirstInstanceThatCannotListenStillStarts)
{
    // A folder in the socket's place: the socket cannot be bound there.
    ASSERT_TRUE(QDir().mkpath(dataFolder() + QStringLiteral("/mutex/blocker")));
    const QString project = this->project(QStringLiteral("lib.quillstack"));
    auto app = makeApp({QStringLiteral("-b"), project});
    app->Event_Opening();
    // The failed listen is reported once; the instance is still first, keeps its settings and
    // factory, and opens and builds the -b project.
    EXPECT_EQ(takeUnhandledErrors().size(), 1u);
    EXPECT_TRUE(app->isFirstInstance());
    EXPECT_FALSE(app->isListening());
    EXPECT_NE(app->settings(), nullptr);
    EXPECT_NE(app->factory(), nullptr);
    const QStringList expected = {QStringLiteral("create:recent"), QStringLiteral("create:") + project,
                                  QStringLiteral("show:") + project, QStringLiteral("build:") + project};
    EXPECT_EQ(log, expected);
}

TEST_F(AppFixture, DocumentsHandedToTheFirstInstanceAreOpenedByExtensionAndOthersNamed)
{
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    auto app = makeApp();
    app->Event_Opening();
    log.clear();
    QFile notes(path(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    // The upper-case extension is still accepted as a project, so the extension test ignores case.
    app->Event_DocumentOpened(project(QStringLiteral("A.QUILLSTACK")));
    app->Event_DocumentOpened(path(QStringLiteral("notes.txt")));
    // A path that does not exist gets the second message, which also says it does not exist.
    app->Event_DocumentOpened(path(QStringLiteral("MyLib")));
    // An empty path opens nothing and asks nothing, which is why exactly two prompts are counted.
    app->Event_DocumentOpened(QString());
    EXPECT_EQ(log, QStringList({QStringLiteral("create:") + path(QStringLiteral("A.QUILLSTACK")),
                                QStringLiteral("show:") + path(QStringLiteral("A.QUILLSTACK"))}));
    ASSERT_EQ(prompter->prompts().size(), 2);
    EXPECT_EQ(prompter->prompts()[0].title, QStringLiteral("Not a Project"));
    EXPECT_EQ(prompter->prompts()[0].message,
              QStringLiteral("\"%1\" is not a Zazo Quillstack project, so it was not opened.").arg(path("notes.txt")));
    EXPECT_EQ(prompter->prompts()[1].message,
              QStringLiteral("\"%1\" does not exist and is not a Zazo Quillstack project, so nothing was opened.")
                  .arg(path("MyLib")));
}

TEST_F(AppFixture, FilesTheSystemHandsOverWhileRunningAreOpenedLikeDocuments)
{
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    auto app = makeApp();
    app->installDocumentOpenedHandler();
    app->Event_Opening();
    log.clear();
    writeTextFile(path(QStringLiteral("notes.txt")), "notes");
    for (const QString& file : {project(QStringLiteral("A.quillstack")), path(QStringLiteral("notes.txt"))}) {
        QFileOpenEvent handed(file);
        // Both events are accepted by the installed handler, the one that is no project as well;
        // it gets a prompt instead of a window.
        EXPECT_TRUE(QCoreApplication::sendEvent(QCoreApplication::instance(), &handed));
    }
    EXPECT_EQ(log, QStringList({QStringLiteral("create:") + path(QStringLiteral("A.quillstack")),
                                QStringLiteral("show:") + path(QStringLiteral("A.quillstack"))}));
    ASSERT_EQ(prompter->prompts().size(), 1);
    EXPECT_EQ(prompter->prompts()[0].title, QStringLiteral("Not a Project"));
}

// A file handed over while the opening itself waits on the user (the notice about a quoted project
// path) comes before it is known which instance this is: it is opened with the start.
TEST_F(AppFixture, AFileHandedOverWhileTheOpeningAsksIsOpenedWithTheStart)
{
    // Answers like the scripted prompter; the first message's nested loop is where the file arrives.
    class HandingOverPrompter : public ScriptedPrompter {
    public:
        int showMessage(const MessageRequest& request) override
        {
            if (!handed.isEmpty()) {
                // std::exchange empties handed, so the file is delivered only in the first
                // message, even if more messages follow.
                QFileOpenEvent event(std::exchange(handed, {}));
                QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
            }
            return ScriptedPrompter::showMessage(request);
        }
        QString handed;
    };
    auto prompter = std::make_shared<HandingOverPrompter>();
    prompter->handed = project(QStringLiteral("B.quillstack"));
    ServicesOverride services(prompter);
    // The quoted path makes the opening show its notice, and the file is handed over inside that
    // notice's message loop.
    auto app = makeApp({QStringLiteral("-b"), QStringLiteral("\"%1\"").arg(project(QStringLiteral("A.quillstack")))});
    app->installDocumentOpenedHandler();
    app->Event_Opening();
    // The only prompt is the notice naming A; B is a project and needs none, yet both end up
    // opened.
    ASSERT_EQ(prompter->prompts().size(), 1);
    EXPECT_TRUE(prompter->prompts()[0].message.contains(path(QStringLiteral("A.quillstack"))));
    EXPECT_TRUE(log.contains(QStringLiteral("create:") + path(QStringLiteral("A.quillstack")))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("create:") + path(QStringLiteral("B.quillstack")))) << log.join('\n').toStdString();
}

TEST_F(AppFixture, CommandLineFilesThatAreNoProjectsAreNamedInAMessage)
{
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    QFile saved(path(QStringLiteral("MyLib")));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.close();
    // MyLib exists but is no project; the start names it in one message and still opens and shows
    // B.
    auto app = makeApp({path(QStringLiteral("MyLib")), project(QStringLiteral("B.quillstack"))});
    app->Event_Opening();
    EXPECT_EQ(log, QStringList({QStringLiteral("create:recent"), QStringLiteral("create:") + path("B.quillstack"),
                                QStringLiteral("show:") + path("B.quillstack")}));
    ASSERT_EQ(prompter->prompts().size(), 1);
    EXPECT_EQ(prompter->prompts()[0].title, QStringLiteral("Not a Project"));
    EXPECT_TRUE(prompter->prompts()[0].message.contains(path("MyLib"))) << prompter->prompts()[0].message.toStdString();

    // The same file forwarded by a later start.
    prompter->clear();
    log.clear();
    // The same file forwarded as a focus request gets the same message and opens no window.
    forward(*app, {encodeRequest(QStringLiteral("focus"), path(QStringLiteral("MyLib")))});
    ASSERT_TRUE(waitUntil([&] { return !prompter->prompts().isEmpty(); }));
    EXPECT_EQ(prompter->prompts()[0].title, QStringLiteral("Not a Project"));
    EXPECT_TRUE(prompter->prompts()[0].message.contains(path("MyLib"))) << prompter->prompts()[0].message.toStdString();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(AppFixture, WithoutProjectWindowsInThisBuildNothingIsOpened)
{
    // No project window factory is set, so launchProject returns null and the -b project opens
    // nothing, without an error.
    App app(options({QStringLiteral("-b"), project(QStringLiteral("lib.quillstack"))}));
    app.Event_Opening();
    EXPECT_TRUE(app.isListening());
    EXPECT_EQ(app.launchProject(nullptr), nullptr);
    EXPECT_TRUE(app.projectWindows().isEmpty());
    EXPECT_TRUE(takeUnhandledErrors().empty());
}

// A later instance: the test holds the lock and plays the first instance.
class LaterInstanceTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The data folder is prepared before the lock is taken; holding the lock here makes every
        // application in these tests a later instance.
        SingleInstance::preparePrivateFolder(dataFolder());
        ASSERT_TRUE(mLock.tryEnter());
    }
    // Uses the same folder and name as the lock the application itself takes, as
    // ClosingLeavesTheLockForTheNextProcess shows.
    SingleInstanceLock mLock{dataFolder(), QStringLiteral("com.vovura.quillstack")};
};

TEST_F(LaterInstanceTest, ForwardsTheBuildOptionWithAnAbsolutePathAndQuits)
{
    // Listens where a first instance would, under dataFolder()/mutex, and collects the requests
    // the later start sends.
    SingleInstanceServer first;
    QList<SingleInstanceRequest> received;
    QObject::connect(&first, &SingleInstanceServer::requestsReceived,
                     [&](const QList<SingleInstanceRequest>& requests) { received += requests; });
    first.listen(dataFolder() + QStringLiteral("/mutex"));

    // The relative path is forwarded made absolute against the working folder, as expected shows.
    auto app = makeApp({QStringLiteral("-b"), QStringLiteral("relative/lib.quillstack")});
    app->Event_Opening();
    EXPECT_FALSE(app->isFirstInstance());
    const QList<SingleInstanceRequest> expected = {
        {QStringLiteral("build"), QDir::current().absoluteFilePath(QStringLiteral("relative/lib.quillstack"))}};
    // The quit comes a while after the request was delivered; on a busy machine it may be seen in the
    // same turn of the event loop as the first instance reading it, so both are waited for.
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.isEmpty() && received.size() >= expected.size(); }));
    EXPECT_EQ(exitCodes, QList<int>{0});
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(log.isEmpty());
    // A later instance makes no settings or factory and writes no settings file.
    EXPECT_EQ(app->settings(), nullptr);
    EXPECT_EQ(app->factory(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("/settings.json")));
    EXPECT_TRUE(failures.isEmpty());
    app.reset();
    // Destroying the later instance must leave the test's lock held and still blocking a new lock.
    EXPECT_TRUE(mLock.isEntered());
    SingleInstanceLock again(dataFolder(), QStringLiteral("com.vovura.quillstack"));
    EXPECT_FALSE(again.tryEnter()) << "a later instance must not leave a lock it never held";
}

// What a later start hands over for its command line. A request for the current window goes only
// alone: sent with a project, it would bring another window (or the recent-projects window) up
// over that project's.
struct ForwardCase {
    const char* name;
    QStringList arguments; // "%" stands for the temporary folder
    QStringList expected;  // "key=value"; "%" the temporary folder, "@" the working folder
};

// Names the case in test output instead of dumping its lists.
[[maybe_unused]] void PrintTo(const ForwardCase& c, std::ostream* out)
{
    *out << c.name;
}

class LaterInstanceForwardTest : public LaterInstanceTest, public testing::WithParamInterface<ForwardCase> {};

TEST_P(LaterInstanceForwardTest, HandsOverTheCommandLineAndQuits)
{
    SingleInstanceServer first;
    QStringList received;
    QObject::connect(&first, &SingleInstanceServer::requestsReceived, [&](const QList<SingleInstanceRequest>& requests) {
        for (const SingleInstanceRequest& request : requests)
            received.append(request.key + QLatin1Char('=') + request.value);
    });
    first.listen(dataFolder() + QStringLiteral("/mutex"));

    QStringList arguments = GetParam().arguments;
    for (QString& argument : arguments)
        argument.replace(QLatin1Char('%'), mRoot.path());
    QStringList expected = GetParam().expected;
    for (QString& line : expected)
        line.replace(QLatin1Char('%'), mRoot.path()).replace(QLatin1Char('@'), QDir::currentPath());
    auto app = makeApp(arguments);
    app->Event_Opening();
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.isEmpty() && received.size() >= expected.size(); }));
    EXPECT_EQ(exitCodes, QList<int>{0});
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(log.isEmpty());
}

// No arguments send one focus=Nil; each file goes as its own focus request, and --quit-after-build
// without -b sends nothing; -b sends only its build request and drops the files after it.
INSTANTIATE_TEST_SUITE_P(
    Table, LaterInstanceForwardTest,
    testing::Values(
        ForwardCase{"NothingAsksForTheCurrentWindow", {}, {"focus=Nil"}},
        // Every file goes to the first instance, which tells the user about one it cannot open.
        ForwardCase{"FilesGoWithoutARequestForTheCurrentWindow",
                    {"%/Doc.QuillStack", "readme.txt", "--quit-after-build"},
                    {"focus=%/Doc.QuillStack", "focus=@/readme.txt"}},
        ForwardCase{"BuildGoesAlone", {"-b", "%/A.quillstack"}, {"build=%/A.quillstack"}},
        ForwardCase{"BuildIgnoresTheFilesAfterIt", {"-b", "%/A.quillstack", "%/B.quillstack"}, {"build=%/A.quillstack"}}),
    [](const testing::TestParamInfo<ForwardCase>& info) { return std::string(info.param.name); });

TEST_F(LaterInstanceTest, ThatCannotDeliverSaysSoAndExitsNonZero)
{
    // The lock is held but nothing listens, so the request cannot be delivered.
    auto app = makeApp();
    app->Event_Opening();
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.isEmpty(); }));
    EXPECT_EQ(exitCodes, QList<int>{App::kExitCannotForward});
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.constFirst().contains(QStringLiteral("could not hand the request")));
    // A further 200 ms confirms no second quit follows the failure, such as one reporting success.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(exitCodes.size(), 1) << "no later quit may report success";
}

TEST(AppInfoTest, VersionAndBuildDate)
{
    const AppVersion& version = applicationVersion();
    EXPECT_EQ(version.versionText(), QStringLiteral("1.0.0"));
    EXPECT_EQ(version.nonReleaseBuild, 55);
    EXPECT_EQ(version.shortVersion, QStringLiteral("1.0"));
    // Two calls must return the same value, so the build time is fixed rather than read anew.
    const QDateTime first = BuildDateTime();
    const QDateTime second = BuildDateTime();
    EXPECT_EQ(first, second);
    // The seconds since the epoch and the UTC text must both match the fixed build time.
    EXPECT_EQ(first.toSecsSinceEpoch(), 1771426791);
    EXPECT_EQ(first.toUTC().toString(Qt::ISODate), QStringLiteral("2026-02-18T14:59:51Z"));
}
} // namespace
