// A project file that is gone by the time it is opened: the user is told it is missing, no window
// opens, and the recent list lets it go. Every way a file reaches App::launchProject is tried.

#include "AppTestSupport.h"
#include "app/AppMenuCommands.h"
#include "app/AppShellMenus.h"
#include "app/RecentList.h"
#include "app/SingleInstanceRequest.h"
#include "app/windowRecent.h"
#include "core/SettingsProvider.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>

namespace {

QString screenshotPath(const QString& name)
{
    const QString folder = QDir(binDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(name);
}

// How the missing file "<tmp>/Gone.quillstack" reaches the first instance.
struct RouteCase {
    const char* name;
    QStringList arguments; // "%" stands for the missing file
    QByteArray forwarded;  // a request of a later start; "%" as above
};

[[maybe_unused]] void PrintTo(const RouteCase& c, std::ostream* out)
{
    *out << c.name;
}

class MissingProjectRouteTest : public AppFixture, public testing::WithParamInterface<RouteCase> {};

TEST_P(MissingProjectRouteTest, IsNamedAsMissingAndOpensNoWindow)
{
    const QString gone = path(QStringLiteral("Gone.quillstack"));
    QStringList arguments;
    for (QString argument : GetParam().arguments)
        arguments.append(argument.replace(QLatin1Char('%'), gone));
    auto app = makeApp(arguments);
    app->Event_Opening();
    if (!GetParam().forwarded.isEmpty()) {
        QByteArray request = GetParam().forwarded;
        forward(*app, {request.replace('%', gone.toUtf8()) + QByteArray(1, '\0')});
        ASSERT_TRUE(waitUntil([&] { return !dialogs->prompts().isEmpty(); }));
    }

    EXPECT_EQ(log, QStringList{QStringLiteral("create:recent")}) << "no project window, no build";
    EXPECT_TRUE(app->projectWindows().isEmpty());
    ASSERT_EQ(dialogs->prompts().size(), 1);
    EXPECT_EQ(dialogs->prompts()[0].title, QStringLiteral("Project File Missing"));
    EXPECT_EQ(dialogs->prompts()[0].message,
              QStringLiteral("The project file '%1' does not exist, so it was not opened.").arg(gone));
    EXPECT_TRUE(exitCodes.isEmpty()) << "an attended program runs on";
    EXPECT_TRUE(takeUnhandledErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MissingProjectRouteTest,
    testing::Values(RouteCase{"CommandLine", {QStringLiteral("%")}, {}},
                    RouteCase{"BuildOption", {QStringLiteral("-b"), QStringLiteral("%")}, {}},
                    RouteCase{"ForwardedFocus", {}, "focus=%"},
                    RouteCase{"ForwardedBuild", {}, "build=%"},
                    RouteCase{"ForwardedLoad", {}, "load=%"}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST_F(AppFixture, AnOpenWindowOfAFileDeletedSinceIsStillFound)
{
    auto app = makeApp();
    app->Event_Opening();
    const QString file = project(QStringLiteral("Open.quillstack"));
    ProjectWindowContract* window =
        app->launchProject(std::make_shared<BookmarkedFolderItem>(file, FolderItem::PathMode::Native));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(app->launchProject(std::make_shared<BookmarkedFolderItem>(file, FolderItem::PathMode::Native)), window);
    EXPECT_TRUE(dialogs->prompts().isEmpty());
}

// The recent-projects window and the Recent menu were filled while the files existed.
TEST_F(AppFixture, ARecentEntryWhoseFileIsGoneIsNamedAndDropped)
{
    std::unique_ptr<App> app = makeApp();
    auto menus = std::make_unique<AppShellMenus>(*app);
    app->Event_Opening();
    auto* recentWindow = qobject_cast<windowRecent*>(app->recentWindow());
    ASSERT_NE(recentWindow, nullptr);
    const QString kept = project(QStringLiteral("Kept.quillstack"));
    const QString fromWindow = project(QStringLiteral("FromWindow.quillstack"));
    const QString fromMenu = project(QStringLiteral("FromMenu.quillstack"));
    for (const QString& file : {kept, fromWindow, fromMenu})
        windowRecent::UpdateRecents(std::make_shared<BookmarkedFolderItem>(file, FolderItem::PathMode::Native));
    ASSERT_EQ(recentWindow->list()->count(), 3);
    const QList<QAction*> entries = menus->commands().recentEntries();
    ASSERT_EQ(entries.size(), 3);
    ASSERT_TRUE(QFile::remove(fromWindow));
    ASSERT_TRUE(QFile::remove(fromMenu));
    log.clear();

    // Return on the selected row of the recent-projects window (the newest entry is row 0).
    ASSERT_EQ(recentWindow->rowTags()[1]->NativePath(), fromWindow);
    recentWindow->list()->setCurrentRow(1);
    QTest::keyClick(recentWindow->list(), Qt::Key_Return);
    ASSERT_EQ(dialogs->prompts().size(), 1);
    EXPECT_EQ(dialogs->prompts()[0].title, QStringLiteral("Project File Missing"));
    EXPECT_TRUE(dialogs->prompts()[0].message.contains(fromWindow)) << dialogs->prompts()[0].message.toStdString();

    // The Recent menu's entry for the other one.
    QAction* menuEntry = nullptr;
    for (QAction* entry : entries) {
        if (entry->text() == fromMenu)
            menuEntry = entry;
    }
    ASSERT_NE(menuEntry, nullptr);
    menuEntry->trigger();
    ASSERT_EQ(dialogs->prompts().size(), 2);
    EXPECT_TRUE(dialogs->prompts()[1].message.contains(fromMenu)) << dialogs->prompts()[1].message.toStdString();

    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(app->projectWindows().isEmpty());
    // Both fill again without the missing files, and the stored list no longer holds them.
    ASSERT_EQ(recentWindow->list()->count(), 1);
    EXPECT_EQ(recentWindow->rowTags()[0]->NativePath(), kept);
    EXPECT_EQ(menus->commands().recentEntries().size(), 1);
    const QString stored = app->settings()->Lookup(RecentList::kSettingsKey, QString());
    EXPECT_FALSE(stored.contains(QStringLiteral("FromWindow"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("FromMenu"))) << stored.toStdString();
    EXPECT_TRUE(recentWindow->grab().save(screenshotPath(QStringLiteral("windowRecentAfterMissingProject.png"))));
    EXPECT_TRUE(takeUnhandledErrors().empty());

    menus.reset();
    app.reset();
}

// A run that ends after its command-line build (--quit-after-build) cannot ask anybody.
class UnattendedAppTest : public AppFixture {
protected:
    std::unique_ptr<App> makeUnattendedApp(QStringList arguments)
    {
        App::Options unattended = options(std::move(arguments));
        unattended.endUnattendedRun = [this](const QString& message) { ended.append(message); };
        auto app = std::make_unique<App>(unattended);
        app->setProjectWindowFactory([this](const BookmarkedFolderItemPtr& file) {
            auto* window = new FakeProjectWindow(file, &log);
            windows.append(window);
            return window;
        });
        return app;
    }

    QStringList ended;
};

TEST_F(UnattendedAppTest, AQuotedPathBuildsWithoutTheNotice)
{
    const QString file = project(QStringLiteral("my lib.quillstack"));
    auto app = makeUnattendedApp({QStringLiteral("-b"), QLatin1Char('"') + file + QLatin1Char('"')});
    app->Event_Opening();
    EXPECT_EQ(log, (QStringList{QStringLiteral("create:") + file, QStringLiteral("show:") + file,
                                QStringLiteral("build:") + file}));
    EXPECT_TRUE(dialogs->prompts().isEmpty());
    EXPECT_TRUE(ended.isEmpty());
}

TEST_F(UnattendedAppTest, AStartWithoutAProjectToBuildEndsTheRun)
{
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("-b"), QStringLiteral("x")}}) {
        ended.clear();
        auto app = makeUnattendedApp(arguments);
        app->Event_Opening();
        EXPECT_EQ(ended, QStringList{QStringLiteral("There is no project to build: name one with -b PROJECT.")})
            << arguments.join(' ').toStdString();
        app.reset();
    }
}

TEST_F(UnattendedAppTest, AMissingProjectIsNamedAndTheRunEnds)
{
    const QString gone = path(QStringLiteral("Gone.quillstack"));
    auto app = makeUnattendedApp({QStringLiteral("-b"), gone});
    app->Event_Opening();
    ASSERT_EQ(dialogs->prompts().size(), 1);
    EXPECT_EQ(dialogs->prompts()[0].title, QStringLiteral("Project File Missing"));
    EXPECT_EQ(ended, QStringList{QStringLiteral("The project '%1' was not opened.").arg(gone)});
}

TEST_F(UnattendedAppTest, AnUnhandledErrorEndsTheRunWithoutTheQuestion)
{
    auto app = makeUnattendedApp({QStringLiteral("-b"), project(QStringLiteral("lib.quillstack"))});
    app->Event_Opening();
    EXPECT_TRUE(app->Event_UnhandledException(std::make_exception_ptr(std::runtime_error("disk on fire"))));
    EXPECT_TRUE(dialogs->prompts().isEmpty()) << "no \"Oopsie!\" question";
    ASSERT_EQ(ended.size(), 1);
    EXPECT_TRUE(ended[0].startsWith(QStringLiteral("An error has occurred: "))) << ended[0].toStdString();
    EXPECT_TRUE(ended[0].contains(QStringLiteral("disk on fire"))) << ended[0].toStdString();
}

TEST_F(UnattendedAppTest, QuittingBeforeTheBuildHasEndedEndsTheRunAsFailedBeforeAnyWindowCloses)
{
    App::Options unattended = options({QStringLiteral("-b"), project(QStringLiteral("lib.quillstack"))});
    // Whether the project window was still open when the run ended: its unsaved-changes question
    // must find the run over, so that nobody's "No" is mistaken for a message of the run.
    QList<bool> windowOpenAtEnd;
    unattended.endUnattendedRun = [&](const QString& message) {
        ended.append(message);
        windowOpenAtEnd.append(!windows.isEmpty() && windows[0] && windows[0]->isVisible());
    };
    App app(unattended);
    app.setProjectWindowFactory([this](const BookmarkedFolderItemPtr& file) {
        auto* window = new FakeProjectWindow(file, &log);
        windows.append(window);
        return window;
    });
    app.Event_Opening();
    ASSERT_EQ(windows.size(), 1);
    windows[0]->show();
    ASSERT_TRUE(ended.isEmpty());

    // File > Quit (or the quit after an opened update) while the window still waits for its IDE:
    // no library was made, so the run must not end as if it had been.
    EXPECT_TRUE(app.quitApplication(0));
    EXPECT_EQ(ended, QStringList{QStringLiteral("The program was quit before the build ended.")});
    EXPECT_EQ(windowOpenAtEnd, QList<bool>{true});
    EXPECT_FALSE(windows[0] && windows[0]->isVisible());
}

} // namespace
