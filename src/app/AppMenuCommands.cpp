/*
 * Registers the application's menu handlers on the menu bar and keeps the File > Recent submenu in
 * step with the recent list. Each command name is bound to a handler and, for Check for Updates,
 * Recent Clear and the Recent submenu, also to an enabling test. Event_MenuBarSelected runs before
 * each use of the bar and after each change of the list: it rebuilds the entries after the
 * submenu's three fixed items, then asks the bar to redo its enabling, which reads
 * mRecentAvailable through that test. A chosen entry goes to the launch hook.
 */
#include "app/AppMenuCommands.h"

#include "app/AppIcon.h"
#include "app/AppInfo.h"
#include "app/MainMenuBar.h"
#include "app/RecentList.h"
#include "app/windowAbout.h"
#include "app/windowRecent.h"
#include "platform/SlotGuard.h"
#include "platform/UpdaterContract.h"

#include <QAction>
#include <QMenu>

namespace {
// The fixed items of the Recent submenu before its entries: View, Clear and a separator.
constexpr int kFixedRecentItems = 3;
} // namespace

AppMenuCommands::AppMenuCommands(MainMenuBar& bar, RecentList* recents, Hooks hooks, QObject* parent)
    : QObject(parent), mBar(bar), mHooks(std::move(hooks))
{
    // The enabling test shared by Recent Clear and the Recent submenu; it reads the flag that the
    // last rebuild left.
    const auto recentOffered = [this] { return mRecentAvailable; };
    mBar.addHandler(this, QStringLiteral("FileNew"), [this] { return _FileNew_Action(); });
    mBar.addHandler(this, QStringLiteral("FileOpen"), [this] { return _FileOpen_Action(); });
    mBar.addHandler(this, QStringLiteral("HelpAbout"), [this] { return _HelpAbout_Action(); });
    mBar.addHandler(this, QStringLiteral("HelpCheckforUpdates"), [this] { return _HelpCheckforUpdates_Action(); },
                    [] { return Updater::installed() != nullptr; });
    mBar.addHandler(this, QStringLiteral("RecentClear"), [this] { return _RecentClear_Action(); }, recentOffered);
    mBar.addHandler(this, QStringLiteral("RecentView"), [this] { return _RecentView_Action(); });
    // Registered with no action of its own, only the enabling test.
    mBar.addHandler(this, QStringLiteral("FileRecent"), {}, recentOffered);

    // Rebuilds before each use of the menus, so the entries and their enabling match the list at
    // that moment.
    connect(&mBar, &MainMenuBar::aboutToUse, this, guard([this] { Event_MenuBarSelected(); }));
    setRecentList(recents);
}

void AppMenuCommands::setRecentList(RecentList* recents)
{
    // Drops the link to the previous list, so a replaced list no longer triggers rebuilds.
    disconnect(mRecentsChanged);
    mRecents = recents;
    if (mRecents)
        mRecentsChanged = connect(mRecents, &RecentList::changed, this, guard([this] { Event_MenuBarSelected(); }));
}

AppMenuCommands::~AppMenuCommands() = default;

bool AppMenuCommands::_FileNew_Action()
{
    if (mHooks.launchProject)
        mHooks.launchProject(nullptr);
    return true;
}

bool AppMenuCommands::_FileOpen_Action()
{
    BookmarkedFolderItemPtr file = windowRecent::chooseProjectFile(nullptr);
    if (file && mHooks.launchProject)
        mHooks.launchProject(file);
    return true;
}

bool AppMenuCommands::_RecentView_Action()
{
    if (mHooks.showRecentWindow)
        mHooks.showRecentWindow();
    return true;
}

bool AppMenuCommands::_RecentClear_Action()
{
    if (mRecents)
        mRecents->ClearRecents();
    return true;
}

bool AppMenuCommands::_HelpCheckforUpdates_Action()
{
    if (UpdaterContract* updater = Updater::installed())
        updater->Check(kApplicationIdentifier, Updater::feedAddress(), false, ZazoQuillstackIcon());
    return true;
}

bool AppMenuCommands::_HelpAbout_Action()
{
    // Made on the first Help > About and kept, so later calls show the same window.
    if (!mAboutWindow)
        mAboutWindow = std::make_unique<windowAbout>();
    mAboutWindow->showAbout();
    return true;
}

void AppMenuCommands::Event_MenuBarSelected()
{
    // Cleared first: the rebuild sets it again only when it adds an entry or finds the stored list
    // damaged.
    mRecentAvailable = false;
    try {
        rebuildRecentEntries();
    } catch (...) {
        // The submenu stays disabled; the error goes on to the unhandled-error path.
        mRecentAvailable = false;
        mBar.updateEnabling();
        throw;
    }
    mBar.updateEnabling();
}

void AppMenuCommands::rebuildRecentEntries()
{
    QMenu* recentMenu = mBar.menu(QStringLiteral("FileRecent"));
    // Until the recent-projects window exists nothing is rebuilt and the flag stays false, so the
    // submenu stays disabled.
    if (recentMenu && mRecents && mHooks.recentWindowExists && mHooks.recentWindowExists()) {
        const QList<QAction*> items = recentMenu->actions();
        // Walks backwards down to index 3, so View, Clear and the separator stay; with 5 actions
        // it removes items 4 and 3.
        for (int i = int(items.size()) - 1; i >= kFixedRecentItems; --i) {
            recentMenu->removeAction(items[i]);
            // Later: the entry being chosen may be the one whose choice changed the list.
            items[i]->deleteLater();
        }
        for (const BookmarkedFolderItemPtr& file : mRecents->GetRecents()) {
            // The full path; "&" would otherwise mark an access key and vanish from the caption.
            auto* entry = new QAction(file->NativePath().replace(QLatin1Char('&'), QStringLiteral("&&")), recentMenu);
            entry->setObjectName(QStringLiteral("OpenRecentMenuItem"));
            connect(entry, &QAction::triggered, this, guard([this, file] { openRecentEntry(file); }));
            recentMenu->addAction(entry);
            mRecentAvailable = true;
        }
        // A damaged stored list offers Clear, which repairs it.
        if (mRecents->isDamaged())
            mRecentAvailable = true;
    }
}

QList<QAction*> AppMenuCommands::recentEntries() const
{
    QMenu* recentMenu = mBar.menu(QStringLiteral("FileRecent"));
    // With fewer than three actions, mid gives an empty list.
    return recentMenu ? recentMenu->actions().mid(kFixedRecentItems) : QList<QAction*>{};
}

void AppMenuCommands::openRecentEntry(const BookmarkedFolderItemPtr& file)
{
    if (mHooks.launchProject)
        mHooks.launchProject(file);
}
