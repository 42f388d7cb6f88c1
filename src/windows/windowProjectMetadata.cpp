// The metadata page of the project window: the list of metadata rows (three default rows that keep
// their name and type, then the custom rows) and the "+"/"-" segments. Every edit of a row is
// written into the project at once.

#include "windows/windowProject.h"

#include "controls/ColoredSegmentButton.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <cmath>

namespace {
// Column order of the metadata table; the delegate, the cell flags and every row write below index
// cells by these values.
enum Column { ColumnApply = 0, ColumnName = 1, ColumnType = 2, ColumnValue = 3 };
// Fixed width in pixels for both the Apply and the Type columns; Name and Value stretch to share
// the rest of the width.
constexpr int kNarrowColumnWidth = 60;
// Row tag: true for a custom row, false for a default row.
constexpr int kCustomRole = Qt::UserRole;
// The name the row was last written into the project under.
constexpr int kWrittenNameRole = Qt::UserRole + 1;

// %1 takes the other row's name as it is shown, spaces included, not the trimmed name that was
// typed.
const QString kMetadataNameTaken = QStringLiteral(
    "There is already a metadata row named \"%1\". Every row needs a name of its own; letter case does not count.");
const QString kMetadataNameMissing = QStringLiteral("A metadata row needs a name.");

// Types offered by the menu, in menu order; showMetadataMenu maps a chosen index back into this
// list, and a Boolean row makes a double-click on its value toggle True/False instead of opening
// an editor.
const QStringList kTypes = {QStringLiteral("String"), QStringLiteral("Double"), QStringLiteral("Integer"),
                            QStringLiteral("Boolean")};

// Rows are matched by name without regard to letter case, so "Version" and "VERSION" count as one
// name.
bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Draws the apply check box in the middle of its cell and toggles it on a click there.
class CentredCheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the cell's background and selection with the style's own check indicator switched off,
    // then one check box centred in the cell, so no second box appears at the left edge.
    void paint(QPainter* g, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        QStyle* style = styleOf(option);
        style->drawControl(QStyle::CE_ItemViewItem, &cell, g, option.widget);
        QStyleOptionButton box;
        box.rect = boxRect(option);
        // Only the enabled bit is carried over from the cell; its hover and focus states are not
        // applied to the box.
        box.state = option.state & QStyle::State_Enabled;
        box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, g, option.widget);
    }

    // Toggles the check state on a left release inside the box or on the space key; returning true
    // tells the view the event was taken.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Cells that cannot be checked or are disabled pass every event on unchanged.
        if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
            return false;
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !boxRect(option).contains(mouse->position().toPoint()))
                return false;
            // A double-click inside the box is taken without toggling, so the view does not act on
            // it; the releases around it do the toggling.
            if (event->type() == QEvent::MouseButtonDblClick)
                return true;
        } else if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Space) {
            return false;
        }
        // Writing through the model emits itemChanged, which reaches listMetadata_CellAction and
        // writes the row into the project.
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    static QStyle* styleOf(const QStyleOptionViewItem& option)
    {
        return option.widget ? option.widget->style() : QApplication::style();
    }
    // The style's check indicator size, centred in the cell and following the option's layout
    // direction; paint and hit testing share it, so a click lands where the box is drawn.
    static QRect boxRect(const QStyleOptionViewItem& option)
    {
        QStyleOptionButton box;
        const QSize size = styleOf(option)->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget).size();
        return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
    }
};

// A text cell that can be selected and edited; without the checkable flag the delegate never
// toggles it.
QTableWidgetItem* textCell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    return item;
}
} // namespace

void windowProject::listMetadata_Opening()
{
    listMetadata->setColumnCount(4);
    listMetadata->setHorizontalHeaderLabels(
        {QStringLiteral("Apply"), QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Value")});
    listMetadata->verticalHeader()->hide();
    listMetadata->setSortingEnabled(false);
    listMetadata->setSelectionMode(QAbstractItemView::SingleSelection);
    listMetadata->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No edit trigger: double-clicks go to listMetadata_DoublePressed, which decides per row and
    // column whether to edit, toggle or show the type menu.
    listMetadata->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listMetadata->setDragEnabled(false);
    listMetadata->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listMetadata->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    listMetadata->setAttribute(Qt::WA_MacShowFocusRect, false);
    QHeaderView* header = listMetadata->horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setSectionResizeMode(ColumnApply, QHeaderView::Fixed);
    header->setSectionResizeMode(ColumnName, QHeaderView::Stretch);
    header->setSectionResizeMode(ColumnType, QHeaderView::Fixed);
    header->setSectionResizeMode(ColumnValue, QHeaderView::Stretch);
    listMetadata->setColumnWidth(ColumnApply, kNarrowColumnWidth);
    listMetadata->setColumnWidth(ColumnType, kNarrowColumnWidth);
    listMetadata->setItemDelegateForColumn(ColumnApply, new CentredCheckDelegate(listMetadata));

    // itemChanged is ignored while mFillingMetadata is set, so changes made by code are not taken
    // for user edits.
    connect(listMetadata, &QTableWidget::itemSelectionChanged, this, guard([this] { listMetadata_SelectionChanged(); }));
    connect(listMetadata, &QTableWidget::cellPressed, this,
            guard([this](int row, int column) { listMetadata_CellPressed(row, column); }));
    connect(listMetadata, &QTableWidget::cellDoubleClicked, this, guard([this](int, int) { listMetadata_DoublePressed(); }));
    connect(listMetadata, &QTableWidget::itemChanged, this, guard([this](QTableWidgetItem* item) {
                if (!mFillingMetadata && item)
                    listMetadata_CellAction(item->row(), item->column());
            }));
}

void windowProject::buttonsMetadata_Opening()
{
    buttonsMetadata->Add(std::make_shared<ColoredSegmentButtonItem>(QStringLiteral("+")));
    buttonsMetadata->Add(std::make_shared<ColoredSegmentButtonItem>(QStringLiteral("-")));
    // The "-" segment starts disabled; listMetadata_SelectionChanged turns it on only while a
    // custom row is selected.
    buttonsMetadata->SegmentAt(1)->setEnabled(false);
}

void windowProject::addMetadataRow(bool apply, const QString& name, const QString& type, const QString& value,
                                   bool isDefault)
{
    // The previous flag is kept and put back at the end rather than cleared, so a caller that set
    // it for a whole fill keeps it set.
    const bool filling = std::exchange(mFillingMetadata, true);
    const int row = listMetadata->rowCount();
    listMetadata->insertRow(row);
    auto* check = new QTableWidgetItem();
    check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    check->setCheckState(apply ? Qt::Checked : Qt::Unchecked);
    check->setData(kCustomRole, !isDefault);
    // The check cell carries the custom tag, so every later test of default against custom reads
    // the Apply column.
    listMetadata->setItem(row, ColumnApply, check);
    QTableWidgetItem* nameCell = textCell(name);
    // A row read from the project is already there under its name.
    if (!isDefault && !filling)
        nameCell->setData(kWrittenNameRole, QVariant());
    else
        nameCell->setData(kWrittenNameRole, name);
    listMetadata->setItem(row, ColumnName, nameCell);
    listMetadata->setItem(row, ColumnType, textCell(type));
    listMetadata->setItem(row, ColumnValue, textCell(value));
    mFillingMetadata = filling;
}

// Finds the first row whose name matches regardless of case and sets its value and Apply box; the
// type stays, and an unknown name changes nothing.
void windowProject::setMetadataRow(const QString& name, const QString& value, bool apply)
{
    const bool filling = std::exchange(mFillingMetadata, true);
    for (int row = 0; row < listMetadata->rowCount(); ++row) {
        if (sameText(listMetadata->item(row, ColumnName)->text(), name)) {
            listMetadata->item(row, ColumnValue)->setText(value);
            listMetadata->item(row, ColumnApply)->setCheckState(apply ? Qt::Checked : Qt::Unchecked);
            break;
        }
    }
    mFillingMetadata = filling;
}

// A row without a check cell counts as a default row.
bool windowProject::isCustomRow(int row) const
{
    const QTableWidgetItem* check = listMetadata->item(row, ColumnApply);
    return check && check->data(kCustomRole).toBool();
}

// Brings the project's entry in line with the row, using the written-name role to know which entry
// the row stood for before.
void windowProject::writeMetadataRow(int row)
{
    if (row < 0 || row >= listMetadata->rowCount())
        return;
    QTableWidgetItem* nameCell = listMetadata->item(row, ColumnName);
    const QString name = nameCell->text();
    const QString written = nameCell->data(kWrittenNameRole).toString();
    // A renamed row leaves no entry under its old name behind, unless another row still has it.
    // Names ignore letter case: a row renamed only in case keeps its entry, which takes the new
    // spelling.
    if (!written.isEmpty() && written != name && sameText(written, name)) {
        // For example written "version", typed "Version": the entry keeps its flag, type and value
        // and takes the new spelling.
        mProject->Metadata.respell(name);
    } else if (!written.isEmpty() && written != name) {
        // For example rows "A" and "a": renaming one of them to "B" leaves the entry for "A",
        // since the other row still needs it.
        bool shared = false;
        for (int other = 0; other < listMetadata->rowCount(); ++other)
            shared = shared || (other != row && sameText(listMetadata->item(other, ColumnName)->text(), written));
        if (!shared)
            mProject->RemoveMetadata(written);
    }
    // A row without a name is not an entry yet: nothing could stamp it into a library.
    if (name.isEmpty()) {
        nameCell->setData(kWrittenNameRole, QVariant());
        return;
    }
    mProject->UpdateMetadata(name, listMetadata->item(row, ColumnApply)->checkState() == Qt::Checked,
                             listMetadata->item(row, ColumnType)->text(), listMetadata->item(row, ColumnValue)->text());
    // Setting data on the item emits itemChanged; the flag keeps that from coming back here as an
    // edit.
    const bool filling = std::exchange(mFillingMetadata, true);
    nameCell->setData(kWrittenNameRole, name);
    mFillingMetadata = filling;
}

void windowProject::listMetadata_SelectionChanged()
{
    const QList<QTableWidgetSelectionRange> ranges = listMetadata->selectedRanges();
    // Takes the top row of the first selected range; with single row selection that is the
    // selected row.
    const int row = ranges.isEmpty() ? -1 : ranges.first().topRow();
    const bool removable = row >= 0 && row < listMetadata->rowCount() && isCustomRow(row);
    buttonsMetadata->SegmentAt(1)->setEnabled(removable);
}

void windowProject::listMetadata_CellPressed(int row, int column)
{
    // Remembered for the double-click handler, which ignores the arguments of cellDoubleClicked
    // and reads these instead.
    metadataPressedRow = row;
    metadataPressedColumn = column;
}

void windowProject::listMetadata_CellAction(int row, int column)
{
    if (row < 0 || row >= listMetadata->rowCount())
        return;
    // A refused name stops here, so neither the project nor the changed flag is touched.
    if (column == ColumnName && !acceptMetadataName(row))
        return;
    writeMetadataRow(row);
    setChanged(true);
}

// Returns true when the typed name may be written; otherwise the cell shows the former name again.
bool windowProject::acceptMetadataName(int row)
{
    QTableWidgetItem* nameCell = listMetadata->item(row, ColumnName);
    const QString typed = nameCell->text();
    const QString former = nameCell->data(kWrittenNameRole).toString();
    // Unchanged text passes without checks, including an empty name on a row that was never
    // written.
    if (typed == former)
        return true;
    // Spaces at the ends cannot be seen in the list: "Version " would show as a second "Version".
    const QString name = typed.trimmed();
    // Setting the cell's text would emit itemChanged and come back into this check; the flag keeps
    // the change silent.
    const auto putBack = [this, nameCell](const QString& text) {
        const bool filling = std::exchange(mFillingMetadata, true);
        nameCell->setText(text);
        mFillingMetadata = filling;
    };
    // The project keeps one entry per name, so a second row under a name would take over the
    // first row's entry (its flag, type and value) and leave the list showing two rows for one.
    QString problem;
    if (name.isEmpty()) {
        problem = kMetadataNameMissing;
    } else if (name == former) {
        putBack(former);
        // For example former "Version", typed "Version ": the trimmed name equals the former one,
        // so the cell goes back to "Version" and no write follows.
        return false; // only spaces were added: nothing changed
    } else {
        // Other rows are compared by their trimmed names, case ignored; the loop stops at the
        // first clash.
        for (int other = 0; other < listMetadata->rowCount() && problem.isEmpty(); ++other) {
            const QString otherName = listMetadata->item(other, ColumnName)->text();
            if (other != row && sameText(otherName.trimmed(), name))
                problem = kMetadataNameTaken.arg(otherName);
        }
    }
    if (problem.isEmpty()) {
        // The trimmed name replaces what was typed before writeMetadataRow reads the cell.
        putBack(name);
        return true;
    }
    putBack(former);
    Services::prompter().alert(QString(), problem, this);
    return false;
}

void windowProject::listMetadata_DoublePressed()
{
    const int row = metadataPressedRow;
    const int column = metadataPressedColumn;
    // Acts on the cell remembered at the press; default rows allow only their value to change, and
    // the Apply column is left to its delegate.
    if (row < 0 || row >= listMetadata->rowCount() || column < 0 || column >= listMetadata->columnCount())
        return;
    const bool custom = isCustomRow(row);
    if (!custom && column != ColumnValue)
        return;
    if (column == ColumnApply)
        return;
    QTableWidgetItem* value = listMetadata->item(row, ColumnValue);
    // Boolean values toggle in place: anything other than "True", case ignored, becomes "True".
    if (column == ColumnValue && sameText(listMetadata->item(row, ColumnType)->text(), QStringLiteral("Boolean"))) {
        const bool filling = std::exchange(mFillingMetadata, true);
        value->setText(sameText(value->text(), QStringLiteral("True")) ? QStringLiteral("False") : QStringLiteral("True"));
        mFillingMetadata = filling;
        setChanged(true);
        writeMetadataRow(row);
        return;
    }
    if (column == ColumnName || column == ColumnValue) {
        listMetadata->setCurrentCell(row, column);
        // Opens the editor; the finished edit arrives later through itemChanged and
        // listMetadata_CellAction.
        listMetadata->editItem(listMetadata->item(row, column));
        writeMetadataRow(row);
        return;
    }
    if (column == ColumnType) {
        // An empty string means the menu closed without a choice, and the row stays as it was.
        const QString type = showMetadataMenu();
        if (type.isEmpty())
            return;
        const bool filling = std::exchange(mFillingMetadata, true);
        listMetadata->item(row, ColumnType)->setText(type);
        mFillingMetadata = filling;
        setChanged(true);
        writeMetadataRow(row);
    }
}

QString windowProject::showMetadataMenu()
{
    const int chosen = Services::prompter().popupMenu(kTypes, QCursor::pos(), this);
    // An index outside kTypes, as for a menu closed without a choice, gives an empty string.
    return chosen >= 0 && chosen < kTypes.size() ? kTypes[chosen] : QString();
}

void windowProject::buttonsMetadata_Pressed(int index)
{
    // Segment 0 adds a nameless custom row of the chosen type and opens its name for editing; it
    // reaches the project only once it has a name. Segment 1 removes the selected custom row.
    if (index == 0) {
        const QString type = showMetadataMenu();
        if (type.isEmpty())
            return;
        addMetadataRow(false, QString(), type, QString(), false);
        const int row = listMetadata->rowCount() - 1;
        listMetadata->setCurrentCell(row, ColumnName);
        listMetadata->editItem(listMetadata->item(row, ColumnName));
        setChanged(true);
    } else if (index == 1) {
        const QList<QTableWidgetSelectionRange> ranges = listMetadata->selectedRanges();
        const int row = ranges.isEmpty() ? -1 : ranges.first().topRow();
        if (row < 0 || row >= listMetadata->rowCount() || !isCustomRow(row))
            return;
        // The row's entry goes with it, so it is neither saved nor stamped into a later library,
        // unless another row still carries that name.
        const QString written = listMetadata->item(row, ColumnName)->data(kWrittenNameRole).toString();
        // The row goes first, so the check below looks only at the rows that remain.
        listMetadata->removeRow(row);
        bool shared = false;
        for (int other = 0; other < listMetadata->rowCount(); ++other)
            shared = shared || sameText(listMetadata->item(other, ColumnName)->text(), written);
        if (!written.isEmpty() && !shared)
            mProject->RemoveMetadata(written);
        setChanged(true);
    }
}

// Checks every set row before a build and returns the first problem as a message, or an empty
// string when every typed value parses.
QString windowProject::metadataValueProblem(const MetadataRows& rows)
{
    for (const auto& [name, row] : rows) {
        if (!row.IsSet())
            continue;
        const QString type = row.TypeText();
        const QString value = row.ValueText().trimmed();
        bool ok = false;
        if (sameText(type, QStringLiteral("Double"))) {
            const double number = value.toDouble(&ok);
            if (!ok || !std::isfinite(number))
                return QStringLiteral("The metadata row \"%1\" is of type Double, but its value \"%2\" is not a number. "
                                      "Write it with a point as the decimal separator, for example 1.5.")
                    .arg(name, row.ValueText());
        } else if (sameText(type, QStringLiteral("Integer"))) {
            // Only whether the value parses as a 64-bit whole number counts; the number itself is
            // dropped.
            value.toLongLong(&ok);
            if (!ok)
                return QStringLiteral("The metadata row \"%1\" is of type Integer, but its value \"%2\" is not a whole "
                                      "number.")
                    .arg(name, row.ValueText());
        }
    }
    return {};
}
