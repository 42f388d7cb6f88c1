/*
 * Builds a window's source list and keeps it in step with its user: a tree widget used as a flat
 * two-column table, a segmented button, and two caption labels. The constructor places each
 * control on the window. It wires the list's selection changes and the button's presses through
 * guard() to the handlers, and the list's file drops through its onFileDrop member. Rows enter
 * only through addSourceRow, which stores the BookmarkedFolderItem under kTagRole so that
 * sources() can read the items back in row order. The event filter on the labels turns a left
 * press followed by a release into checking the matching radio button.
 */
#include "editors/SourceList.h"

#include "controls/ColoredLabel.h"
#include "controls/ColoredSegmentButton.h"
#include "core/FileTypes.h"
#include "editors/ActionValues.h"
#include "editors/windowAction.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"

#include <QCursor>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUrl>
#include <functional>

namespace {
// Geometry in window points for placeControl; the tops and heights that differ between windows
// come from Layout instead.
constexpr int kListLeft = 28;
constexpr int kListWidth = 352;
constexpr int kTypeColumnWidth = 100;
constexpr int kButtonsLeft = 29;
constexpr QSize kButtonsSize(69, 24);
constexpr int kCaptionLeft = 51;
constexpr QSize kCaptionSize(329, 20);
// The role under which column 0 of each row holds its BookmarkedFolderItem; addSourceRow writes it
// and sources() reads it.
constexpr int kTagRole = Qt::UserRole;
const QString kAddSegment = QStringLiteral("+");
const QString kRemoveSegment = QStringLiteral("-");
// These indices follow the order in which the constructor adds the captions: "+" first, then "-".
constexpr int kAddIndex = 0;
constexpr int kRemoveIndex = 1;

// The list box: rows move by dragging inside it, and files dragged in from elsewhere are handed to
// the drop handler instead of being inserted by the view.
class SourceListBox : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // Receives the dragged data of drops that come from outside this list and carry URLs; while it
    // is unset, such drops are still accepted but add nothing.
    std::function<void(const QMimeData&)> onFileDrop;

protected:
    // A drag counts as a file drag only when it does not start in this list and its data, if any,
    // carries URLs; the list's own row moves stay with QTreeWidget's internal move handling.
    bool isFileDrag(const QDropEvent* event) const
    {
        return event->source() != this && event->mimeData() && event->mimeData()->hasUrls();
    }
    // Accepting at enter and again at every move lets a file drag reach dropEvent; any other drag
    // keeps the view's own handling.
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (isFileDrag(event))
            event->acceptProposedAction();
        else
            QTreeWidget::dragEnterEvent(event);
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (isFileDrag(event))
            event->acceptProposedAction();
        else
            QTreeWidget::dragMoveEvent(event);
    }
    void dropEvent(QDropEvent* event) override
    {
        if (!isFileDrag(event)) {
            QTreeWidget::dropEvent(event);
            return;
        }
        // The drop is accepted here rather than passed to QTreeWidget, so the view inserts nothing
        // itself; the handler then runs inside guarded.
        event->acceptProposedAction();
        if (onFileDrop)
            guarded([&] { onFileDrop(*event->mimeData()); });
    }
};
} // namespace

SourceList::SourceList(windowAction& window, const Layout& layout, QRadioButton* radioStaticLibrary,
                       QRadioButton* radioAbsolute)
    : QObject(&window), mWindow(window), mRadioStaticLibrary(radioStaticLibrary), mRadioAbsolute(radioAbsolute)
{
    // The list is parented to the window; list keeps the subclass type for setting onFileDrop,
    // while mList holds it as a plain QTreeWidget.
    auto* list = new SourceListBox(&window);
    mList = list;
    mList->setObjectName(QStringLiteral("listSources"));
    mList->setColumnCount(2);
    mList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type")});
    // No root decoration and no expanding make the tree look like a flat list of top-level rows.
    mList->setRootIsDecorated(false);
    mList->setItemsExpandable(false);
    mList->setUniformRowHeights(true);
    mList->setSortingEnabled(false);
    // Extended selection lets "-" remove several rows at once; internal move with the move action
    // reorders rows by dragging instead of copying them.
    mList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mList->setDragDropMode(QAbstractItemView::InternalMove);
    mList->setDefaultDropAction(Qt::MoveAction);
    mList->setDropIndicatorShown(false);
    mList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = mList->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    // The name column takes whatever width of the 352-point list the fixed 100-point type column
    // and any scroll bar leave.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(1, kTypeColumnWidth);
    // Anchored on all four sides, so the list follows the window's size in both directions.
    window.placeControl(mList, QRect(kListLeft, layout.listTop, kListWidth, layout.listHeight),
                        windowAction::AnchorLeft | windowAction::AnchorTop | windowAction::AnchorRight |
                            windowAction::AnchorBottom);
    list->onFileDrop = [this](const QMimeData& data) { listSources_DropObject(data); };
    connect(mList, &QTreeWidget::itemSelectionChanged, this, guard([this] { listSources_SelectionChanged(); }));

    mButtons = new ColoredSegmentButton(&window);
    mButtons->setObjectName(QStringLiteral("buttonsFiles"));
    mButtons->setFocusPolicy(Qt::NoFocus);
    for (const QString& caption : {kAddSegment, kRemoveSegment}) {
        // Each segment is created from its caption; the add order fixes the indices that
        // buttonsFiles_Pressed compares against.
        auto item = std::make_shared<ColoredSegmentButtonItem>(caption);
        mButtons->Add(item);
    }
    // The button divides its width evenly between the segments: two of 34 points fitted to 69.
    window.placeControl(mButtons, QRect(QPoint(kButtonsLeft, layout.buttonsTop), kButtonsSize),
                        windowAction::AnchorLeft | windowAction::AnchorBottom);
    connect(mButtons, &ColoredSegmentButton::Pressed, this, guard([this](int index) { buttonsFiles_Pressed(index); }));

    // Each label gets this object as its event filter, so eventFilter sees its presses and
    // releases; no text interaction means the label offers no text selection.
    const auto caption = [&](const QString& name, const QString& text, int top, int anchors) {
        auto* label = new ColoredLabel(text, &window);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->installEventFilter(this);
        window.placeControl(label, QRect(QPoint(kCaptionLeft, top), kCaptionSize), anchors);
        return label;
    };
    mLabelStaticLibrary = caption(QStringLiteral("cLabelStaticLibrary"), QStringLiteral("Library Root Folder"),
                                  layout.staticLibraryTop,
                                  windowAction::AnchorLeft | windowAction::AnchorTop | windowAction::AnchorRight);
    mLabelAbs = caption(QStringLiteral("cLabelAbs"), QStringLiteral("Absolute Path"), layout.absoluteTop,
                        windowAction::AnchorLeft | windowAction::AnchorTop);

    // Runs last, once the list exists, to turn drops on for it.
    listSources_Opening();
}

void SourceList::listSources_Opening()
{
    // Registers the any-file type; every local file or folder is accepted.
    if (const FileType* any = filesReadable::Any())
        any->toString();
    // Drops are enabled on both the view and its viewport, since an item view takes drag events
    // through its viewport.
    mList->setAcceptDrops(true);
    mList->viewport()->setAcceptDrops(true);
}

void SourceList::addSourceRow(const BookmarkedFolderItemPtr& item)
{
    // A null item adds no row.
    if (!item)
        return;
    // Constructing the item with mList as parent appends it as the last top-level row.
    auto* row = new QTreeWidgetItem(mList);
    row->setText(0, item->Name());
    row->setText(1, item->IsFolder() ? kFolderItem : kFileItem);
    row->setData(0, kTagRole, QVariant::fromValue(item));
    // Rows take no drops, so a row dragged onto another lands beside it, never inside it.
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren);
}

QList<BookmarkedFolderItemPtr> SourceList::sources() const
{
    QList<BookmarkedFolderItemPtr> items;
    // A row whose tag does not convert gives a default-constructed pointer in its place, so the
    // count always matches rowCount().
    for (int i = 0; i < mList->topLevelItemCount(); ++i)
        items.append(mList->topLevelItem(i)->data(0, kTagRole).value<BookmarkedFolderItemPtr>());
    return items;
}

int SourceList::rowCount() const
{
    return mList->topLevelItemCount();
}

void SourceList::listSources_DropObject(const QMimeData& data)
{
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        // The dropped item lives only for this step; FromFolderItem gets its address, and a null
        // FolderItem is skipped. Nothing here marks the window as modified.
        const FolderItem dropped(url.toLocalFile(), FolderItem::PathMode::Native);
        if (dropped.IsNull())
            continue;
        addSourceRow(BookmarkedFolderItem::FromFolderItem(&dropped));
    }
}

void SourceList::buttonsFiles_Pressed(int index)
{
    if (index == kAddIndex) {
        const QStringList items{kFileItem, kFolderItem};
        const int chosen = Services::prompter().popupMenu(items, QCursor::pos(), &mWindow);
        // Any answer outside the two menu entries does nothing.
        if (chosen < 0 || chosen >= items.size())
            return;
        if (items[chosen] == kFileItem)
            addFiles();
        else if (items[chosen] == kFolderItem)
            addFolder();
    } else if (index == kRemoveIndex) {
        removeSelectedRows();
    }
}

void SourceList::addFiles()
{
    FileDialogRequest request;
    request.title = kSelectFilesTitle;
    const auto paths = Services::prompter().openFiles(request);
    // With no answer from the dialog nothing is added; otherwise a row is added for each returned
    // path, in the dialog's order.
    if (!paths)
        return;
    for (const QString& path : *paths) {
        const FolderItem chosen(path, FolderItem::PathMode::Native);
        addSourceRow(BookmarkedFolderItem::FromFolderItem(&chosen));
    }
}

void SourceList::addFolder()
{
    FileDialogRequest request;
    request.title = kSelectFolderTitle;
    const auto path = Services::prompter().selectFolder(request);
    if (!path)
        return;
    const FolderItem chosen(*path, FolderItem::PathMode::Native);
    addSourceRow(BookmarkedFolderItem::FromFolderItem(&chosen));
}

void SourceList::removeSelectedRows()
{
    // Walking from the last row down keeps the indices of rows still to be visited valid after
    // each takeTopLevelItem; the taken item is deleted because the list no longer owns it.
    for (int row = mList->topLevelItemCount() - 1; row >= 0; --row) {
        if (!mList->topLevelItem(row)->isSelected())
            continue;
        delete mList->takeTopLevelItem(row);
        // Set once for each removed row, so with no row selected the window's modified state is
        // left as it was.
        mWindow.setWindowModified(true);
    }
}

void SourceList::listSources_SelectionChanged()
{
    mButtons->SegmentAt(kRemoveIndex)->setEnabled(!mList->selectedItems().isEmpty());
}

bool SourceList::eventFilter(QObject* watched, QEvent* event)
{
    // Only the two caption labels are handled here; every other object goes to the base filter.
    if (watched != mLabelStaticLibrary && watched != mLabelAbs)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A contextual click is not taken, and no release follows for it.
        mLabelPressed = mouse->button() == Qt::LeftButton ? watched : nullptr;
        // Returning true keeps a left press from the label itself.
        return mLabelPressed != nullptr;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // A release with no matching press on this label, such as one after a right press, passes
        // on untouched.
        if (mLabelPressed != watched)
            return false;
        mLabelPressed = nullptr;
        // Wherever the button is released: the label took the press.
        QRadioButton* radio = watched == mLabelStaticLibrary ? mRadioStaticLibrary : mRadioAbsolute;
        // A missing radio button makes the click do nothing beyond ending the press.
        if (radio && !radio->isChecked())
            radio->setChecked(true);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
