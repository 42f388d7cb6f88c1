/*
 * Wires the application object to the shared menu bar: the menu commands open projects and show
 * the recent-projects window through the application, and File > Quit runs quitApplication. The
 * recent list is made when the recent-window factory first runs, then made the shared list and
 * attached to the commands.
 */
#include "app/AppShellMenus.h"

#include "app/App.h"
#include "app/AppMenuCommands.h"
#include "app/MainMenuBar.h"
#include "app/RecentList.h"
#include "app/windowRecent.h"

AppShellMenus::AppShellMenus(App& app) : mApp(app)
{
    MainMenuBar& bar = MainMenuBar::instance();
    mBar = &bar;
    AppMenuCommands::Hooks hooks;
    hooks.launchProject = [this](const BookmarkedFolderItemPtr& file) { mApp.launchProject(file); };
    hooks.showRecentWindow = [this] { mApp.showRecentWindow(); };
    hooks.recentWindowExists = [this] { return mApp.recentWindow() != nullptr; };
    // No recent list yet; ensureRecents attaches one once the application has settings.
    mCommands = std::make_unique<AppMenuCommands>(bar, nullptr, std::move(hooks));
    // The application knows which windows may refuse to close, so it runs File > Quit.
    bar.setQuitCommand([this] {
        mApp.quitApplication();
        // The command counts as handled even when a window refused to close.
        return true;
    });

    mApp.setRecentWindowFactory([this]() -> QWidget* {
        RecentList* recents = ensureRecents();
        if (!recents)
            return nullptr;
        return new windowRecent(*recents, [this](const BookmarkedFolderItemPtr& file) { mApp.launchProject(file); },
                                &MainMenuBar::instance());
    });
}

AppShellMenus::~AppShellMenus()
{
    if (mBar)
        mBar->setQuitCommand({});
    // Clears the shared list only when it is this object's own, which is about to be destroyed.
    if (RecentList::shared() == mRecents.get())
        RecentList::setShared(nullptr);
}

RecentList* AppShellMenus::ensureRecents()
{
    // Without settings nothing is made and the result stays null, so the factory returns no
    // window.
    if (!mRecents && mApp.settings()) {
        mRecents = std::make_unique<RecentList>(*mApp.settings());
        RecentList::setShared(mRecents.get());
        mCommands->setRecentList(mRecents.get());
    }
    return mRecents.get();
}
