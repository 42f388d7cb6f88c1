#include "windows/ProjectWindowParts.h"

#include "controls/VelvaneColors.h"
#include "svg/VelvaneMaterialIcons.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTableWidgetItem>

namespace ProjectWindowParts {

namespace {
constexpr int kIconColumnWidth = 30;
constexpr int kActionColumnWidth = 24;
constexpr int kIconSize = 18;
constexpr int kTextInset = 4;

// Paints every cell of the navigation list: the row's ground, its icon and its text.
class NavRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* g, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        using namespace VelvaneColors;
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        g->save();
        g->fillRect(option.rect, toQColor(selected ? Blue : DarkBlue));
        const QImage picture = index.data(selected ? kSelectedIconRole : kIconRole).value<QImage>();
        if (!picture.isNull()) {
            const QSizeF size = picture.deviceIndependentSize();
            const double spare = option.rect.width() - size.width();
            // Flush right in the icon column, centred in the action column.
            const double x = option.rect.left() + (index.column() == 0 ? spare : spare / 2);
            const double y = option.rect.top() + (option.rect.height() - size.height()) / 2;
            g->drawImage(QPointF(x, y), picture);
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            g->setPen(toQColor(selected ? DarkGrey : Light));
            g->setFont(option.font);
            g->drawText(option.rect.adjusted(kTextInset, 0, -kTextInset, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        g->restore();
    }
};

QImage tinted(int category, const QString& name, VelvaneColors::Color colour)
{
    QImage picture = VelvaneMaterialIcons::Render(VelvaneMaterialIcons::IconCategories(category),
                                                  VelvaneMaterialIcons::IconTypes::Round, name, colour, kIconSize,
                                                  kIconSize);
    return picture;
}
} // namespace

DesignArea::DesignArea(QSize designSize, std::function<void()> resized, QWidget* parent)
    : QWidget(parent), mDesignSize(designSize), mResized(std::move(resized))
{
    setMinimumSize(0, 0);
}

void DesignArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (mResized)
        mResized();
}

PagePanel::PagePanel(int pageCount, QWidget* parent) : QWidget(parent)
{
    for (int i = 0; i < pageCount; ++i) {
        auto* page = new QWidget(this);
        page->setVisible(i == 0);
        mPages.append(page);
    }
}

void PagePanel::setValue(int index)
{
    if (index < 0 || index >= mPages.size())
        return;
    mValue = index;
    for (int i = 0; i < mPages.size(); ++i)
        mPages[i]->setVisible(i == index);
}

QTableWidgetItem* iconCell(int category, const QString& name)
{
    auto* item = new QTableWidgetItem();
    if (category >= 0 && !name.isEmpty()) {
        item->setData(kIconRole, tinted(category, name, VelvaneColors::Light));
        item->setData(kSelectedIconRole, tinted(category, name, VelvaneColors::DarkGrey));
    }
    return item;
}

NavListBox::NavListBox(QWidget* parent) : QTableWidget(0, 3, parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::StrongFocus);
    // Tab leaves the list for the page's controls instead of walking its cells.
    setTabKeyNavigation(false);
    setItemDelegate(new NavRowDelegate(this));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(0);
    setColumnWidth(0, kIconColumnWidth);
    setColumnWidth(2, kActionColumnWidth);
    // The ground below the last row.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, VelvaneColors::toQColor(VelvaneColors::DarkBlue));
    colours.setColor(QPalette::Window, VelvaneColors::toQColor(VelvaneColors::DarkBlue));
    setPalette(colours);
    viewport()->setAutoFillBackground(true);
}

void NavListBox::paintEvent(QPaintEvent* event)
{
    QTableWidget::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter g(viewport());
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = viewport()->rect();
    frame.state |= QStyle::State_HasFocus;
    frame.lineWidth = 1;
    frame.midLineWidth = 0;
    style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &g, this);
}

void NavListBox::focusInEvent(QFocusEvent* event)
{
    QTableWidget::focusInEvent(event);
    // The mark runs along the whole edge, not only round the current cell the view repaints.
    viewport()->update();
}

void NavListBox::focusOutEvent(QFocusEvent* event)
{
    QTableWidget::focusOutEvent(event);
    viewport()->update();
}

void NavListBox::scrollContentsBy(int dx, int dy)
{
    QTableWidget::scrollContentsBy(dx, dy);
    // Scrolling moves the drawn rows, the mark with them: it is drawn again where it belongs.
    if (hasFocus())
        viewport()->update();
}

void NavListBox::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    setColumnWidth(1, std::max(0, viewport()->width() - kIconColumnWidth - kActionColumnWidth));
}

QModelIndex NavListBox::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Home and End go to the first and last row, as in a list, not along the row's cells.
    if (cursorAction == MoveHome || cursorAction == MoveEnd)
        modifiers |= Qt::ControlModifier;
    const QModelIndex moved = QTableWidget::moveCursor(cursorAction, modifiers);
    const QModelIndex current = currentIndex();
    if (!moved.isValid() || !isSelectableRow || isSelectableRow(moved.row()))
        return moved;
    // A row that cannot be selected is stepped over in the direction of the move; with no row
    // beyond it the nearest one short of it is taken, or the cursor stays where it was.
    const int from = current.isValid() ? current.row() : -1;
    const int step = moved.row() < from ? -1 : 1;
    for (int row = moved.row() + step; row >= 0 && row < rowCount(); row += step) {
        if (isSelectableRow(row))
            return model()->index(row, moved.column());
    }
    for (int row = moved.row() - step; row != from && row >= 0 && row < rowCount(); row -= step) {
        if (isSelectableRow(row))
            return model()->index(row, moved.column());
    }
    return current;
}

void NavListBox::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A selection is always required: a press below the rows changes nothing.
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    if (onCellPressed && onCellPressed(index.row(), index.column())) {
        event->accept();
        return;
    }
    // Only this row, never a toggle that would leave the list without a selection.
    if (selectionModel()->isRowSelected(index.row(), QModelIndex())) {
        event->accept();
        return;
    }
    QTableWidget::mousePressEvent(event);
}

void NavListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is two presses; the second must not toggle anything on its own.
    event->accept();
}

} // namespace ProjectWindowParts
