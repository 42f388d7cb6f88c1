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
