#pragma once
// The start window: the product title, New Project and Open Project buttons, and the recent
// projects, newest first, on the dark palette with striped rows. A double press or Return on a
// row opens that project; the list's context menu removes an entry or clears the list. Closing
// the window only hides it. The class also offers the recent-list operations to the rest of the
// program through the shared RecentList.

#include "core/BookmarkedFolderItem.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class ColoredButton;
class MainMenuBar;
class QLabel;
class QListWidget;
class RecentList;

class windowRecent : public QWidget {
    Q_OBJECT
public:
    // Opens a project window for the file, or a new untitled one for none.
    using LaunchProject = std::function<void(const BookmarkedFolderItemPtr&)>;

    static constexpr int kWidth = 409;
    static constexpr int kHeight = 300;
    static constexpr int kRowHeight = 28;
    // How much narrower than the list a shown path must be.
    static constexpr int kTextMargin = 30;
    static inline const QString kTitle = QStringLiteral("Zazo Quillstack");

    // A window over recents; when bar is given the window shows the application's menus.
    windowRecent(RecentList& recents, LaunchProject launch, MainMenuBar* bar = nullptr, QWidget* parent = nullptr);
    ~windowRecent() override;

    // Refills the list from the recent list: one row per existing file (the newest entry for a
    // file), its path shortened to the list's width less 30 points; no row selected. A damaged
    // stored list shows as empty.
    void loadRecents();
    // text when it measures at most width in the list's font, else shortenString(text, n) for the
    // largest n whose result fits.
    QString shortenToWidth(const QString& text, int width) const;
    // text when it has at most n characters, else its first and last (n / 2 - 2) characters
    // around "…".
    static QString shortenString(const QString& text, int n);

    // Asks the user for a project file; none when cancelled.
    static BookmarkedFolderItemPtr chooseProjectFile(QWidget* parent);

    // The recent-list operations on the shared list; they do nothing in a process without one.
    static QList<BookmarkedFolderItemPtr> GetRecents();
    static void UpdateRecents(const BookmarkedFolderItemPtr& file);
    static void RemoveRecent(const BookmarkedFolderItemPtr& file);
    static void ClearRecents();

    // The row tags, one per row; the row that the last context menu was built for (-1 for none).
    const QList<BookmarkedFolderItemPtr>& rowTags() const { return mRowTags; }
    int rightclickRow() const { return mRightclickRow; }
    QListWidget* list() const { return listRecents; }

    // The context-menu steps, separate so that they can be driven without a pointer.
    void listRecents_ConstructContextualMenu(QPoint globalPosition);
    bool listRecents_ContextualMenuItemSelected(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Event_Opening();
    void listRecents_DoublePressed();
    void buttonNew_Pressed();
    void buttonOpen_Pressed();
    int selectedRow() const;

    RecentList& mRecents;
    LaunchProject mLaunch;
    QWidget* content = nullptr;
    QListWidget* listRecents = nullptr;
    QLabel* labelTitle = nullptr;
    ColoredButton* buttonNew = nullptr;
    ColoredButton* buttonOpen = nullptr;
    QList<BookmarkedFolderItemPtr> mRowTags;
    int mRightclickRow = -1;
    bool mOpened = false;
};
