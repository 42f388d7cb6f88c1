/*
 * Checks how the application's launchProject reuses or creates project windows. A file request
 * finds an open window when both paths resolve to the same canonical file. A null item always
 * opens a new untitled window. A closed window leaves projectWindows and frontmostWindow, and the
 * socket factory's IDE signals reach only the windows that hold that socket. Each test drives the
 * app made by AppFixture and reads its shared event log.
 */
#include "AppTestSupport.h"

#include "core/IDESocket.h"
#include "core/SocketFactory.h"

#include <QFile>

namespace {
BookmarkedFolderItemPtr item(const QString& path)
{
    // Wraps a path as a native-mode bookmarked item for launchProject.
    return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native, true);
}

// How the second request names a file, relative to the first one "<tmp>/Lib.quillstack".
struct MatchCase {
    const char* name;
    QString secondName; // inside the temporary folder
    bool sameWindow;
};

// Names the case in test output instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each row opens "Lib.quillstack" first, then the row's file, and states whether both requests
// must land in one window.
class LaunchProjectTest : public AppFixture, public testing::WithParamInterface<MatchCase> {};

TEST_P(LaunchProjectTest, FindsTheOpenWindowByCanonicalPath)
{
    writeTextFile(path(QStringLiteral("Lib.quillstack")), "{}");
    // Both letter cases are written as separate files, so the letter-case row compares two real
    // files.
    writeTextFile(path(QStringLiteral("lib.quillstack")), "{}");
    writeTextFile(path(QStringLiteral("other.quillstack")), "{}");
    QDir().mkpath(path(QStringLiteral("sub")));
    // A symbolic link to the first file, which resolves to the same canonical path.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Lib.quillstack")), path(QStringLiteral("alias.quillstack"))));

    auto app = makeApp();
    app->Event_Opening();
    ProjectWindowContract* first = app->launchProject(item(path(QStringLiteral("Lib.quillstack"))));
    ASSERT_NE(first, nullptr);
    ProjectWindowContract* second = app->launchProject(item(path(GetParam().secondName)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first == second, GetParam().sameWindow);
    // A reused window must not add a second entry to projectWindows.
    EXPECT_EQ(app->projectWindows().size(), GetParam().sameWindow ? 1 : 2);
    // Neither launch may log a show.
    EXPECT_EQ(log.filter(QStringLiteral("show:")).size(), 0) << "a found window is not brought forward";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchProjectTest,
    testing::Values(MatchCase{"SamePath", QStringLiteral("Lib.quillstack"), true},
                    MatchCase{"DotSegments", QStringLiteral("sub/../Lib.quillstack"), true},
                    MatchCase{"SymbolicLink", QStringLiteral("alias.quillstack"), true},
                    MatchCase{"OtherLetterCaseIsAnotherFile", QStringLiteral("lib.quillstack"), false},
                    MatchCase{"OtherFile", QStringLiteral("other.quillstack"), false}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST_F(AppFixture, UntitledWindowsAreAlwaysNewAndNeverMatchAFile)
{
    auto app = makeApp();
    app->Event_Opening();
    ProjectWindowContract* a = app->launchProject(nullptr);
    ProjectWindowContract* b = app->launchProject(nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    ProjectWindowContract* file = app->launchProject(item(project(QStringLiteral("x.quillstack"))));
    EXPECT_NE(file, a);
    EXPECT_NE(file, b);
    // projectWindows lists windows in the order they were created, untitled ones included.
    EXPECT_EQ(app->projectWindows(), (QList<ProjectWindowContract*>{a, b, file}));
}

TEST_F(AppFixture, AClosedWindowIsNoLongerFound)
{
    auto app = makeApp();
    app->Event_Opening();
    const QString project = this->project(QStringLiteral("x.quillstack"));
    ProjectWindowContract* window = app->launchProject(item(project));
    ASSERT_NE(window, nullptr);
    app->setFrontmostWindow(window);
    window->window()->show();
    window->window()->close(); // deletes itself
    // The window's deletion may be deferred, so the test waits for the list to empty.
    EXPECT_TRUE(waitUntil([&] { return app->projectWindows().isEmpty(); }));
    EXPECT_EQ(app->frontmostWindow(), nullptr);
    ProjectWindowContract* again = app->launchProject(item(project));
    ASSERT_NE(again, nullptr);
    // Two creation entries prove the second launch built a new window instead of finding the
    // closed one.
    EXPECT_EQ(log.count(QStringLiteral("create:") + project), 2);
}

TEST_F(AppFixture, IDEReadinessReachesEveryWindowHoldingThatSocket)
{
    auto app = makeApp();
    app->Event_Opening();
    ASSERT_NE(app->factory(), nullptr);
    IDESocket::Options socketOptions;
    socketOptions.socketFolders = {mRoot.path()};
    // Three sockets: shared is held by a and c, own by b, and nobodys by no window. The untitled
    // window holds none.
    IDESocket shared(FolderItem(), QStringLiteral("Zazo1001"), socketOptions);
    IDESocket own(FolderItem(), QStringLiteral("Zazo1002"), socketOptions);
    IDESocket nobodys(FolderItem(), QStringLiteral("Zazo1003"), socketOptions);

    auto* a = dynamic_cast<FakeProjectWindow*>(app->launchProject(item(project(QStringLiteral("a.quillstack")))));
    auto* b = dynamic_cast<FakeProjectWindow*>(app->launchProject(item(project(QStringLiteral("b.quillstack")))));
    auto* c = dynamic_cast<FakeProjectWindow*>(app->launchProject(item(project(QStringLiteral("c.quillstack")))));
    auto* none = dynamic_cast<FakeProjectWindow*>(app->launchProject(nullptr));
    ASSERT_TRUE(a && b && c && none);
    a->setSocket(&shared);
    b->setSocket(&own);
    c->setSocket(&shared);
    // Cleared so the log holds only what the signals cause.
    log.clear();

    emit app->factory()->IDEReady(&shared);
    emit app->factory()->IDEDisconnected(&own);
    emit app->factory()->IDEReady(&nobodys);
    emit app->factory()->IDEDisconnected(&nobodys);
    const QStringList expected = {QStringLiteral("available:") + path(QStringLiteral("a.quillstack")),
                                  QStringLiteral("available:") + path(QStringLiteral("c.quillstack")),
                                  QStringLiteral("unavailable:") + path(QStringLiteral("b.quillstack"))};
    // Readiness of the shared socket reaches a, then c. The disconnect reaches only b, and the
    // socket no window holds logs nothing at all.
    EXPECT_EQ(log, expected);
}
} // namespace
