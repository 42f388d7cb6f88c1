#pragma once
// Plugs the menus, the recent list and the start and about windows into the application object:
// the one menu bar with the application's commands (File > Quit among them), the recent list over
// the application's settings (made once the first instance has them) and the recent-projects
// window on it. Create it after the application object and before its opening; it must go before
// the object does.

#include <QPointer>

#include <memory>

class App;
class AppMenuCommands;
class MainMenuBar;
class RecentList;

class AppShellMenus {
public:
    explicit AppShellMenus(App& app);
    ~AppShellMenus();
    AppShellMenus(const AppShellMenus&) = delete;
    AppShellMenus& operator=(const AppShellMenus&) = delete;

    AppMenuCommands& commands() { return *mCommands; }
    // The recent list, or null until the first instance made its settings.
    RecentList* recents() const { return mRecents.get(); }

private:
    // The recent list over the application's settings, made on first need; null without settings.
    RecentList* ensureRecents();

    App& mApp;
    QPointer<MainMenuBar> mBar;
    std::unique_ptr<RecentList> mRecents;
    std::unique_ptr<AppMenuCommands> mCommands;
};
