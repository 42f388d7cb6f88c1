#include "AppTestSupport.h"
#include "app/AppMenuCommands.h"
#include "app/AppShellMenus.h"
#include "app/MainMenuBar.h"
#include "app/RecentList.h"
#include "app/windowRecent.h"

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using AppShellMenusTest = AppFixture;

TEST_F(AppShellMenusTest, FirstInstanceShowsTheRecentWindowWithTheMenusAndTheSharedRecentList)
{
    std::unique_ptr<App> app = makeApp();
    auto menus = std::make_unique<AppShellMenus>(*app);
    app->Event_Opening();
    ASSERT_TRUE(app->isFirstInstance());

    auto* recentWindow = qobject_cast<windowRecent*>(app->recentWindow());
    ASSERT_NE(recentWindow, nullptr);
    EXPECT_TRUE(recentWindow->isVisible());
    auto* menuBar = recentWindow->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    // The bar sits above the designed content, which keeps its full size.
    EXPECT_EQ(recentWindow->size(), QSize(windowRecent::kWidth, windowRecent::kHeight + menuBar->sizeHint().height()));
    ASSERT_NE(RecentList::shared(), nullptr);

    // A project window records its file; the start window and the Recent submenu follow.
    const QString file = path(QStringLiteral("Opened.quillstack"));
    writeTextFile(file, "{}");
    windowRecent::UpdateRecents(std::make_shared<BookmarkedFolderItem>(file, FolderItem::PathMode::Native));
    ASSERT_EQ(recentWindow->list()->count(), 1);
    const QString screenshots = QDir(binDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(screenshots);
    EXPECT_TRUE(recentWindow->grab().save(QDir(screenshots).absoluteFilePath(QStringLiteral("windowRecentWithMenus.png"))));
    EXPECT_EQ(recentWindow->rowTags().first()->NativePath(), file);
    MainMenuBar& bar = MainMenuBar::instance();
    EXPECT_TRUE(bar.item(QStringLiteral("FileRecent"))->isEnabled());
    const QList<QAction*> entries = menus->commands().recentEntries();
    ASSERT_EQ(entries.size(), 1);

    // Choosing the entry opens the project through the application.
    entries.first()->trigger();
    EXPECT_TRUE(log.contains(QStringLiteral("create:") + file));
    EXPECT_TRUE(bar.dispatch(QStringLiteral("FileNew")));
    EXPECT_TRUE(log.contains(QStringLiteral("create:untitled")));

    menus.reset();
    EXPECT_EQ(RecentList::shared(), nullptr);
    app.reset();
}

// Escape in the recent-projects window hides it; with no project window left nothing would show the
// program any more, so it ends the way File > Quit does. A project window keeps it running.
TEST_F(AppShellMenusTest, EscapeInTheRecentWindowEndsAProgramWithoutProjectWindows)
{
    projectWindowsOnScreen = true;
    for (const bool withProject : {false, true}) {
        SCOPED_TRACE(withProject ? "a project window is open" : "no project window");
        exitCodes.clear();
        std::unique_ptr<App> app = makeApp();
        auto menus = std::make_unique<AppShellMenus>(*app);
        app->Event_Opening();
        if (withProject) {
            ASSERT_NE(app->launchProject(nullptr), nullptr);
        }
        auto* recentWindow = qobject_cast<windowRecent*>(app->recentWindow());
        ASSERT_NE(recentWindow, nullptr);
        ASSERT_TRUE(recentWindow->isVisible());

        QTest::keyClick(recentWindow->list(), Qt::Key_Escape);
        EXPECT_FALSE(recentWindow->isVisible());
        if (withProject) {
            waitUntil([] { return false; }, 200);
            EXPECT_TRUE(exitCodes.isEmpty());
        } else {
            EXPECT_TRUE(waitUntil([&] { return !exitCodes.isEmpty(); }));
            EXPECT_EQ(exitCodes, QList<int>{0});
        }
        menus.reset();
        app.reset();
    }
}
