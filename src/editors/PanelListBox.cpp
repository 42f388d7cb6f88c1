/*
 * Wraps a table widget as a single-selection list of whole rows, which its owner drives through
 * optional callback members, each run through guarded; their answers decide whether the list's own
 * handling still runs. lastSelectedRow tracks the selection so that SelectionChanged fires only
 * when the selected row really changes and, with selectionRequired, so that a lost selection is
 * put back. With rowReordering, a press arms a drag, moving past the drag distance starts it and
 * draws an indicator, and the release moves the row. PanelCellDelegate paints each cell, letting
 * the owner paint backgrounds and choose text colours.
 */
#include "editors/PanelListBox.h"

#include "platform/SlotGuard.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Row tags live on column 0's item and cell tags on each item, under separate roles, so column 0
// can carry both.
constexpr int kRowTagRole = Qt::UserRole + 1;
constexpr int kCellTagRole = Qt::UserRole + 2;
// Room above and below a row's text.
constexpr int kRowPadding = 6;
// Room left and right of a cell's text where the owner paints the background.
constexpr int kTextInset = 4;
} // namespace

PanelListBox::PanelListBox(int columns, QWidget* parent) : QTableWidget(0, columns, parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows keep a fixed height of one text line plus padding; paintEvent reuses this height for
    // the empty area.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setItemDelegate(new PanelCellDelegate(this));
    // Reselecting lastSelectedRow after a required selection is lost runs this handler again; that
    // second call finds the row unchanged and returns, so the loss and restore emit no
    // SelectionChanged.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, guard([this] {
                const int row = selectedRow();
                if (row < 0 && selectionRequired && lastSelectedRow >= 0 && lastSelectedRow < rowCount()) {
                    setSelectedRow(lastSelectedRow);
                    return;
                }
                if (row == lastSelectedRow)
                    return;
                lastSelectedRow = row;
                emit SelectionChanged();
            }));
}

PanelListBox::~PanelListBox() = default;

int PanelListBox::addRow(const QStringList& texts)
{
    const int row = rowCount();
    insertRow(row);
    for (int column = 0; column < columnCount(); ++column) {
        // Missing texts give empty cells, texts past the last column are dropped, and the flags
        // leave out editing.
        auto* item = new QTableWidgetItem(column < texts.size() ? texts[column] : QString());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row, column, item);
    }
    return row;
}

void PanelListBox::removeAllRows()
{
    // Reset first, so the selection lost by clearing the rows is neither restored nor reported:
    // the handler sees row -1 equal to lastSelectedRow.
    lastSelectedRow = -1;
    setRowCount(0);
}

void PanelListBox::moveRow(int from, int to)
{
    if (from < 0 || from > LastRowIndex() || to < 0 || to > LastRowIndex() || from == to)
        return;
    const bool wasSelected = selectedRow() == from;
    // The items are taken out before removeRow so that removing the row does not delete them.
    QList<QTableWidgetItem*> items;
    for (int column = 0; column < columnCount(); ++column)
        items.append(takeItem(from, column));
    // Silencing the selection model hides the intermediate selections from the handler, so moveRow
    // never emits SelectionChanged and only brings lastSelectedRow up to date afterwards.
    const QSignalBlocker quiet(selectionModel());
    removeRow(from);
    insertRow(to);
    for (int column = 0; column < columnCount(); ++column)
        setItem(to, column, items[column]);
    lastSelectedRow = -1;
    if (wasSelected)
        selectRow(to);
    lastSelectedRow = selectedRow();
    viewport()->update();
}

QTableWidgetItem* PanelListBox::itemAt(int row, int column) const
{
    // All cell and tag accessors go through this check, so out-of-range reads give empty values
    // and writes do nothing.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    return item(row, column);
}

QString PanelListBox::cellText(int row, int column) const
{
    const QTableWidgetItem* cell = itemAt(row, column);
    return cell ? cell->text() : QString();
}

void PanelListBox::setCellText(int row, int column, const QString& text)
{
    if (QTableWidgetItem* cell = itemAt(row, column))
        cell->setText(text);
}

QVariant PanelListBox::rowTag(int row) const
{
    const QTableWidgetItem* cell = itemAt(row, 0);
    return cell ? cell->data(kRowTagRole) : QVariant();
}

void PanelListBox::setRowTag(int row, const QVariant& tag)
{
    if (QTableWidgetItem* cell = itemAt(row, 0))
        cell->setData(kRowTagRole, tag);
}

QVariant PanelListBox::cellTag(int row, int column) const
{
    const QTableWidgetItem* cell = itemAt(row, column);
    return cell ? cell->data(kCellTagRole) : QVariant();
}

void PanelListBox::setCellTag(int row, int column, const QVariant& tag)
{
    if (QTableWidgetItem* cell = itemAt(row, column))
        cell->setData(kCellTagRole, tag);
}

int PanelListBox::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PanelListBox::setSelectedRow(int row)
{
    // A row outside the list clears the selection, unless one is required, in which case the
    // current selection stays.
    if (row >= 0 && row < rowCount()) {
        setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    if (!selectionRequired)
        clearSelection();
}

int PanelListBox::dropIndexAt(QPoint position) const
{
    // Gives an insertion index from 0 to rowCount: a point below the last row gives rowCount and
    // the lower half of a row gives the index after it; e.g. with 20-pixel rows, y 35 lies in row
    // 1, whose centre is at 29, so the result is 2.
    if (!viewport()->rect().contains(position))
        return -1;
    const int row = rowAt(position.y());
    if (row < 0)
        return rowCount();
    const QRect rect = visualRect(model()->index(row, 0));
    return position.y() >= rect.center().y() ? row + 1 : row;
}

QItemSelectionModel::SelectionFlags PanelListBox::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    QItemSelectionModel::SelectionFlags flags = QTableWidget::selectionCommand(index, event);
    // A list that requires a selection never drops it (Ctrl+click on the selected row, a press
    // on no row).
    if (selectionRequired && (!index.isValid() || flags.testFlag(QItemSelectionModel::Deselect)))
        return QItemSelectionModel::NoUpdate;
    return flags;
}

void PanelListBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    bool handled = false;
    // The owner sees every press first, of any button and anywhere; taking it prevents both
    // selection and drag arming.
    guarded([&] { handled = onMouseDown && onMouseDown(position); });
    if (handled) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(position);
    // The base class would clear a required selection on a press on no row, so the press is
    // swallowed.
    if (!index.isValid() && selectionRequired) {
        event->accept();
        return;
    }
    if (index.isValid() && event->button() == Qt::LeftButton) {
        guarded([&] { handled = onCellPressed && onCellPressed(index.row(), index.column(), position); });
        if (handled) {
            event->accept();
            return;
        }
        // This only arms the drag; the base press still runs, so the pressed row is selected as
        // well.
        if (rowReordering) {
            dragRow = index.row();
            dragStart = position;
        }
    }
    QTableWidget::mousePressEvent(event);
}

void PanelListBox::mouseMoveEvent(QMouseEvent* event)
{
    // While a drag is armed the base class sees no movement, so a held button does not sweep the
    // selection across rows.
    if (dragRow < 0) {
        QTableWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint position = event->position().toPoint();
    if (!dragging && (position - dragStart).manhattanLength() >= QApplication::startDragDistance())
        dragging = true;
    if (dragging) {
        dropIndicator = dropIndexAt(position);
        viewport()->update();
    }
    event->accept();
}

void PanelListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging) {
        endDrag();
        QTableWidget::mouseReleaseEvent(event);
        return;
    }
    const int from = dragRow;
    const int drop = dropIndexAt(event->position().toPoint());
    endDrag();
    event->accept();
    if (drop < 0)
        return;
    // Dropping a row just above or below itself leaves it where it is.
    const int to = drop > from ? drop - 1 : drop;
    // E.g. from row 1, drop index 3 (between rows 2 and 3) gives to 2, the slot after former row 2
    // once row 1 is removed; drop indices 1 and 2 give to 1 and nothing moves. The from check
    // covers rows removed during the drag.
    if (to == from || from > LastRowIndex())
        return;
    bool handled = false;
    // The owner may move the row itself and report it handled; when guarded reports false the row
    // also stays put.
    if (!guarded([&] { handled = onDragReorderRows && onDragReorderRows(from, to); }) || handled)
        return;
    // Clearing before the move and selecting afterwards lets the selection handler report the
    // moved row at its new index; with selectionRequired the clearing does nothing.
    setSelectedRow(-1);
    moveRow(from, to);
    setSelectedRow(to);
}

void PanelListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The platform turns the second press of a quick pair into a double click; the owner still
    // sees it as a press, so two quick presses on a Build cell toggle it twice.
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (index.isValid() && event->button() == Qt::LeftButton && onCellPressed) {
        bool handled = false;
        guarded([&] { handled = onCellPressed(index.row(), index.column(), position); });
        if (handled) {
            event->accept();
            return;
        }
    }
    QTableWidget::mouseDoubleClickEvent(event);
}

void PanelListBox::endDrag()
{
    dragRow = -1;
    dragging = false;
    dropIndicator = -1;
    viewport()->update();
}

void PanelListBox::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    const QString text = event->text();
    // Only keys that produce text reach onKeyDown; arrows and other navigation keys always go to
    // the base class.
    if (!text.isEmpty())
        guarded([&] { handled = onKeyDown && onKeyDown(text); });
    if (handled) {
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void PanelListBox::paintEvent(QPaintEvent* event)
{
    QTableWidget::paintEvent(event);
    QPainter g(viewport());
    if (onPaintCellBackground) {
        // The empty area below the last row is painted as rows of the default height.
        const int emptyRowHeight = verticalHeader()->defaultSectionSize();
        // Below the last row the owner is called with row numbers from rowCount upward, which have
        // no items, so its callback has to accept rows past the end.
        int top = rowCount() > 0 ? rowViewportPosition(LastRowIndex()) + rowHeight(LastRowIndex()) : 0;
        for (int row = rowCount(); top < viewport()->height(); top += emptyRowHeight, ++row) {
            for (int column = 0; column < columnCount(); ++column) {
                const QRect cell(columnViewportPosition(column), top, columnWidth(column), emptyRowHeight);
                g.save();
                g.translate(cell.topLeft());
                g.setClipRect(QRect(QPoint(0, 0), cell.size()));
                guarded([&] { onPaintCellBackground(g, row, column, cell.size()); });
                g.restore();
            }
        }
    }
    if (dragging && dropIndicator >= 0) {
        // The indicator is a 2-pixel line at the top of the row at the drop index, or at the
        // bottom of the last row when the index is past the end.
        const int y = dropIndicator < rowCount() ? rowViewportPosition(dropIndicator)
                                                 : (rowCount() > 0 ? rowViewportPosition(LastRowIndex()) +
                                                                         rowHeight(LastRowIndex())
                                                                   : 0);
        g.setPen(QPen(palette().color(QPalette::Highlight), 2));
        g.drawLine(0, y, viewport()->width(), y);
    }
}

PanelCellDelegate::PanelCellDelegate(PanelListBox* list) : QStyledItemDelegate(list), mList(list) {}

void PanelCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    // Without the focus state the style draws no focus rectangle on the current cell.
    cell.state &= ~QStyle::State_HasFocus;
    if (!mList) {
        QStyledItemDelegate::paint(painter, cell, index);
        return;
    }
    const int row = index.row();
    const int column = index.column();
    bool painted = false;
    if (mList->onPaintCellBackground) {
        painter->save();
        painter->translate(option.rect.topLeft());
        painter->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
        // The callback returns whether it painted the background; when it did, the style's own
        // background and selection are skipped.
        guarded([&] { painted = mList->onPaintCellBackground(*painter, row, column, option.rect.size()); });
        painter->restore();
    }
    std::optional<QColor> colour;
    if (mList->onPaintCellText)
        guarded([&] { colour = mList->onPaintCellText(row, column); });
    if (!painted) {
        if (colour) {
            cell.palette.setColor(QPalette::Text, *colour);
            cell.palette.setColor(QPalette::HighlightedText, *colour);
        }
        QStyledItemDelegate::paint(painter, cell, index);
        return;
    }
    // The owner painted the whole background, selection included; only the text goes over it.
    initStyleOption(&cell, index);
    painter->save();
    painter->setPen(colour.value_or(cell.palette.color(QPalette::Text)));
    painter->setFont(cell.font);
    painter->drawText(cell.rect.adjusted(kTextInset, 0, -kTextInset, 0), int(cell.displayAlignment) | Qt::AlignVCenter,
                      cell.text);
    painter->restore();
}
