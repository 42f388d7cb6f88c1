/*
 * Builds the recent-projects window: a title, New Project and Open Project buttons, and a striped
 * list of the stored recent projects. A double click or Return on a row opens its project through
 * the launch callback. The list is rebuilt from the shared RecentList on each change signal and on
 * the first show, with the rows and mRowTags kept index-aligned so that a row number picks its
 * file. A context menu shown through the prompter removes the selected entry or clears all of
 * them. The static helpers forward to the shared list and do nothing when there is none.
 */
#include "app/windowRecent.h"

#include "app/MainMenuBar.h"
#include "app/RecentList.h"
#include "controls/ColoredButton.h"
#include "controls/ColoredLabel.h"
#include "controls/DarkScrollBars.h"
#include "controls/VelvaneColors.h"
#include "core/FileTypes.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"
#include "platform/TitleBarStyling.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>

namespace {
const QString kRemove = QStringLiteral("Remove");
const QString kClear = QStringLiteral("Clear");
const QString kOpenDialogTitle = QStringLiteral("Select Quillstack Project");
const QString kSuggestedName = QStringLiteral("Untitled.quillstack");
const QChar kEllipsis(0x2026);
// How far each stripe moves DarkBlue's saturation: down for even rows and up for odd ones, so that
// neighbouring rows differ.
constexpr double kStripePercentage = 10;
constexpr int kTextInset = 4;

// The background of a row that is not selected: even rows desaturated, odd rows saturated.
QColor stripeColour(int row)
{
    using namespace VelvaneColors;
    return toQColor(row % 2 == 0 ? Desaturate(DarkBlue, kStripePercentage) : Saturate(DarkBlue, kStripePercentage));
}

// Paints every row itself: its stripe or the selection colour, and the text in the light or
// (selected) dark colour.
class RecentRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* g, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        using namespace VelvaneColors;
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        g->save();
        // The selection colour replaces the stripe entirely, and the text switches to the dark
        // colour so that it stays readable on it.
        g->fillRect(option.rect, selected ? toQColor(Blue) : stripeColour(index.row()));
        g->setPen(toQColor(selected ? DarkGrey : Light));
        g->setFont(option.font);
        g->drawText(option.rect.adjusted(kTextInset, 0, -kTextInset, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
        g->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The height is fixed at kRowHeight whatever the font; the filler stripes painted below
        // the last row rely on this to line up with the rows.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), windowRecent::kRowHeight);
    }
};

// The list carries its stripes on below the last row.
class RecentListBox : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The painter lives in its own block so that it is gone before the base class opens
            // its own painter on the same viewport, since a paint device takes one active painter
            // at a time.
            QPainter g(viewport());
            int row = count();
            // The stripes start just below the last row, or at the top of an empty list, and row
            // keeps counting from count(), so the alternation carries on. With 3 rows, the first
            // filler stripe is row 3 and gets the odd, saturated colour.
            int top = row > 0 ? visualItemRect(item(row - 1)).bottom() + 1 : 0;
            for (; top < viewport()->height(); top += windowRecent::kRowHeight, ++row)
                g.fillRect(QRect(0, top, viewport()->width(), windowRecent::kRowHeight), stripeColour(row));
        }
        QListWidget::paintEvent(event);
    }
};
} // namespace

windowRecent::windowRecent(RecentList& recents, LaunchProject launch, MainMenuBar* bar, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mRecents(recents), mLaunch(std::move(launch))
{
    setObjectName(QStringLiteral("windowRecent"));
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content = new QWidget(this);
    // The children are placed at fixed coordinates inside this content widget; the layout only
    // holds it, with zero margins and spacing.
    content->setFixedSize(kWidth, kHeight);
    layout->addWidget(content);

    listRecents = new RecentListBox(content);
    listRecents->setObjectName(QStringLiteral("listRecents"));
    listRecents->setGeometry(0, 78, kWidth, 222);
    listRecents->setFrameShape(QFrame::NoFrame);
    listRecents->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    listRecents->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DarkScrollBars::apply(*listRecents);
    listRecents->setSelectionMode(QAbstractItemView::SingleSelection);
    listRecents->setAttribute(Qt::WA_MacShowFocusRect, false);
    listRecents->setUniformItemSizes(true);
    listRecents->setItemDelegate(new RecentRowDelegate(listRecents));
    listRecents->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listRecents, &QListWidget::itemDoubleClicked, this, guard([this] { listRecents_DoublePressed(); }));
    connect(listRecents, &QWidget::customContextMenuRequested, this,
            guard([this](const QPoint& pos) { listRecents_ConstructContextualMenu(listRecents->viewport()->mapToGlobal(pos)); }));

    labelTitle = new ColoredLabel(kTitle, content);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    labelTitle->setGeometry(0, 0, kWidth, 34);
    labelTitle->setAlignment(Qt::AlignCenter);

    buttonNew = new ColoredButton(content);
    buttonNew->setObjectName(QStringLiteral("buttonNew"));
    buttonNew->setGeometry(20, 46, 174, 24);
    buttonNew->setText(QStringLiteral("New Project"));
    // The buttons take no focus, which leaves the list as the focusable child that receives the
    // keys.
    buttonNew->setFocusPolicy(Qt::NoFocus);
    connect(buttonNew, &ColoredButton::Pressed, this, guard([this] { buttonNew_Pressed(); }));

    buttonOpen = new ColoredButton(content);
    buttonOpen->setObjectName(QStringLiteral("buttonOpen"));
    buttonOpen->setGeometry(215, 46, 174, 24);
    buttonOpen->setText(QStringLiteral("Open Project"));
    buttonOpen->setFocusPolicy(Qt::NoFocus);
    connect(buttonOpen, &ColoredButton::Pressed, this, guard([this] { buttonOpen_Pressed(); }));

    setTabOrder(listRecents, listRecents);
    if (bar)
        bar->installOn(this);
    // The size is fixed only after the menu bar is installed, so it is the layout's total as it
    // stands at that point.
    setFixedSize(layout->totalSizeHint());

    // The list follows every change of the stored list, shown or hidden.
    connect(&mRecents, &RecentList::changed, this, guard([this] { loadRecents(); }));

    // The window is centred once, at construction, on the primary screen's available area.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

windowRecent::~windowRecent() = default;

void windowRecent::Event_Opening()
{
    TitleBarStyling::apply(*this);
    loadRecents();
}

void windowRecent::changeEvent(QEvent* event)
{
    // The window has one size: a window system that maximises it anyway is overruled.
    constexpr Qt::WindowStates kSized = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() == QEvent::WindowStateChange && (windowState() & kSized))
        setWindowState(windowState() & ~kSized);
    QWidget::changeEvent(event);
}

void windowRecent::showEvent(QShowEvent* event)
{
    if (!mOpened) {
        mOpened = true;
        guarded([this] { Event_Opening(); });
    }
    QWidget::showEvent(event);
}

void windowRecent::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.fillRect(rect(), VelvaneColors::toQColor(VelvaneColors::DarkBlue));
}

void windowRecent::loadRecents()
{
    // The rows and the tags are cleared and refilled together, one tag appended for each row in
    // the same step, so that row i of the list is always mRowTags[i].
    listRecents->clear();
    mRowTags.clear();
    QStringList shown;
    const int width = listRecents->width() - kTextMargin;
    for (const BookmarkedFolderItemPtr& entry : mRecents.GetRecents()) {
        // Null entries and entries no longer on disk are skipped for display only; the stored list
        // keeps them.
        if (!entry || entry->IsNull() || !entry->Exists())
            continue;
        // Duplicates are detected by canonical path, so two entries that reach the same file by
        // different paths are shown once, and the first in stored order is kept.
        const QString identity = entry->CanonicalPath();
        if (shown.contains(identity))
            continue;
        shown.append(identity);
        // The row shows the native path shortened to fit the list's width less kTextMargin; the
        // tooltip keeps the full path.
        auto* row = new QListWidgetItem(shortenToWidth(entry->NativePath(), width), listRecents);
        row->setToolTip(entry->NativePath());
        mRowTags.append(entry);
    }
    // No row starts selected, so Return, a double click and Remove do nothing until the user picks
    // a row.
    listRecents->clearSelection();
    listRecents->setCurrentRow(-1);
}

QString windowRecent::shortenString(const QString& text, int n)
{
    if (text.size() <= n)
        return text;
    // Truncated toward zero; never below zero, so a tiny n keeps only the ellipsis.
    const int half = std::max(0, int(std::trunc(n / 2.0 - 2)));
    // Example: a 10-character text with n = 8 gives half = trunc(4 − 2) = 2, so the result is the
    // first 2 characters, the ellipsis and the last 2, five characters in all.
    return text.left(half) + kEllipsis + text.right(half);
}

QString windowRecent::shortenToWidth(const QString& text, int width) const
{
    const QFontMetrics metrics(listRecents->font());
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    QString candidate = text;
    // The text is measured in the list's font. n counts down from one below the length, and the
    // first candidate that fits is kept. If none fits, the loop ends at n = 0, which leaves only
    // the ellipsis.
    for (int n = int(text.size()) - 1; n >= 0; --n) {
        candidate = shortenString(text, n);
        if (metrics.horizontalAdvance(candidate) <= width)
            break;
    }
    return candidate;
}

int windowRecent::selectedRow() const
{
    const QList<QListWidgetItem*> selected = listRecents->selectedItems();
    // In single selection mode at most one item is selected; the result is -1 when none is.
    return selected.isEmpty() ? -1 : listRecents->row(selected.first());
}

void windowRecent::listRecents_DoublePressed()
{
    const int row = selectedRow();
    if (row >= 0 && row < mRowTags.size() && mLaunch)
        mLaunch(mRowTags[row]);
}

void windowRecent::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const int row = selectedRow();
        // Return or Enter on a selected row that holds a file launches it and accepts the key.
        // Every other case, including no selection, leaves the event ignored.
        if (row >= 0 && row < mRowTags.size() && mRowTags[row]) {
            if (mLaunch)
                guarded([&] { mLaunch(mRowTags[row]); });
            event->accept();
            return;
        }
    } else if (event->key() == Qt::Key_Escape) {
        close();
    }
    event->ignore();
}

void windowRecent::listRecents_ConstructContextualMenu(QPoint globalPosition)
{
    // The row is remembered now, so the chosen item acts on the row that was selected when the
    // menu opened.
    mRightclickRow = selectedRow();
    // Remove needs a selected row and Clear a non-empty list; otherwise each is given with a "!"
    // prefix.
    const QStringList items = {
        mRightclickRow >= 0 ? kRemove : QStringLiteral("!") + kRemove,
        QStringLiteral("-"),
        listRecents->count() > 0 ? kClear : QStringLiteral("!") + kClear,
    };
    const int chosen = Services::prompter().popupMenu(items, globalPosition, this);
    // The returned index counts the separator, so Remove is 0 and Clear is 2. Any other value,
    // such as -1, does nothing.
    if (chosen == 0)
        listRecents_ContextualMenuItemSelected(kRemove);
    else if (chosen == 2)
        listRecents_ContextualMenuItemSelected(kClear);
}

bool windowRecent::listRecents_ContextualMenuItemSelected(const QString& text)
{
    if (text == kRemove) {
        // The remembered row must lie within both the list and mRowTags; otherwise nothing is
        // removed and false is returned.
        if (mRightclickRow < 0 || mRightclickRow >= listRecents->count() || mRightclickRow >= mRowTags.size())
            return false;
        mRecents.RemoveRecent(mRowTags[mRightclickRow]);
        loadRecents();
        return true;
    }
    if (text == kClear) {
        mRecents.ClearRecents();
        loadRecents();
        return true;
    }
    // Any other text is not an item of this menu.
    return false;
}

void windowRecent::buttonNew_Pressed()
{
    // New Project passes no file to the launcher.
    if (mLaunch)
        mLaunch(nullptr);
}

void windowRecent::buttonOpen_Pressed()
{
    // Nothing is launched when no file comes back from the dialog.
    if (BookmarkedFolderItemPtr file = chooseProjectFile(this); file && mLaunch)
        mLaunch(file);
}

BookmarkedFolderItemPtr windowRecent::chooseProjectFile(QWidget* parent)
{
    FileDialogRequest request;
    request.title = kOpenDialogTitle;
    // The dialog's filter offers only files of the project type, and the suggested name is passed
    // to the prompter along with it.
    request.filter = FileTypeRegistry::qtNameFilter(filesReadable::ZazoQuillstack()->toString());
    request.suggestedName = kSuggestedName;
    request.parent = parent;
    const std::optional<QString> chosen = Services::prompter().openFile(request);
    // No choice, whether the dialog was cancelled or the prompter answers without a file, returns
    // null.
    if (!chosen)
        return nullptr;
    // The chosen path is read as a native path and turned into a bookmarked item for the launcher.
    const FolderItem file(*chosen, FolderItem::PathMode::Native);
    return BookmarkedFolderItem::FromFolderItem(&file);
}

QList<BookmarkedFolderItemPtr> windowRecent::GetRecents()
{
    // These static helpers work on the shared list without needing a window. With no shared list
    // they return an empty list or do nothing.
    RecentList* list = RecentList::shared();
    return list ? list->GetRecents() : QList<BookmarkedFolderItemPtr>{};
}

void windowRecent::UpdateRecents(const BookmarkedFolderItemPtr& file)
{
    if (RecentList* list = RecentList::shared())
        list->UpdateRecents(file);
}

void windowRecent::RemoveRecent(const BookmarkedFolderItemPtr& file)
{
    if (RecentList* list = RecentList::shared())
        list->RemoveRecent(file);
}

void windowRecent::ClearRecents()
{
    if (RecentList* list = RecentList::shared())
        list->ClearRecents();
}
