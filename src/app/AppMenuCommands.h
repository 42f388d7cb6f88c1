#pragma once
// The application's own menu commands: File > New, File > Open, File > Recent (View, Clear and
// one entry per recent project), Help > Check for Updates and Help > About, and the enabling of
// the Recent submenu. Every command that opens a project goes through the launch hook.

#include "core/BookmarkedFolderItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class MainMenuBar;
class QAction;
class RecentList;
class windowAbout;

class AppMenuCommands : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Opens a project window for the file, or a new untitled one for none.
        std::function<void(const BookmarkedFolderItemPtr&)> launchProject;
        // Makes the recent-projects window on first use and shows it.
        std::function<void()> showRecentWindow;
        // True once the recent-projects window exists (shown or hidden).
        std::function<bool()> recentWindowExists;
    };

    // Registers the application-level handlers on bar, in the bar's documented order. recents may
    // be null (no settings in this process): the Recent submenu then stays disabled.
    AppMenuCommands(MainMenuBar& bar, RecentList* recents, Hooks hooks, QObject* parent = nullptr);
    ~AppMenuCommands() override;

    // The handlers; each returns true (handled).
    bool _FileNew_Action();
    bool _FileOpen_Action();
    bool _RecentView_Action();
    bool _RecentClear_Action();
    bool _HelpCheckforUpdates_Action();
    bool _HelpAbout_Action();

    // Rebuilds the Recent entries from the recent list and sets the Recent submenu and Clear;
    // runs before every use of the menus and after every change of the list.
    void Event_MenuBarSelected();

    // Attaches the recent list once the settings exist (null detaches it).
    void setRecentList(RecentList* recents);

    // The entries after the submenu's separator, newest first.
    QList<QAction*> recentEntries() const;
    // The about window, or null before the first Help > About.
    windowAbout* aboutWindow() const { return mAboutWindow.get(); }

private:
    void rebuildRecentEntries();
    void openRecentEntry(const BookmarkedFolderItemPtr& file);

    MainMenuBar& mBar;
    QPointer<RecentList> mRecents;
    QMetaObject::Connection mRecentsChanged;
    Hooks mHooks;
    bool mRecentAvailable = false;
    std::unique_ptr<windowAbout> mAboutWindow;
};
