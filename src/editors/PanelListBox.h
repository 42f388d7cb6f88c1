#pragma once
// The list box of the step editor panels: a table of text cells with a tag per row and a tag per
// cell, whose owner answers its events through handlers it sets (a handler that returns true has
// handled the event, and the list then leaves it alone). Besides a plain table it can require a
// selection at all times, let its owner paint cell backgrounds (also of the empty rows below the
// last one) and pick text colours, and move a row by dragging it inside the list. Every handler
// runs guarded: an error in one reaches the application's handler of unhandled errors.

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <functional>
#include <optional>

class PanelListBox : public QTableWidget {
    Q_OBJECT
public:
    explicit PanelListBox(int columns, QWidget* parent = nullptr);
    ~PanelListBox() override;

    // Appends a row with the given cell texts (missing ones empty); returns its index.
    int addRow(const QStringList& texts);
    // Removes every row.
    void removeAllRows();
    // Moves row from so that it ends up at index to (both within 0 .. LastRowIndex); the row's
    // texts and tags move with it, and a selected row stays selected.
    void moveRow(int from, int to);
    int LastRowIndex() const { return rowCount() - 1; }

    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    // The row tag: an invalid variant when none was set.
    QVariant rowTag(int row) const;
    void setRowTag(int row, const QVariant& tag);
    QVariant cellTag(int row, int column) const;
    void setCellTag(int row, int column, const QVariant& tag);

    // The selected row, -1 when none is.
    int selectedRow() const;
    // Selects row (-1 clears the selection unless a selection is required).
    void setSelectedRow(int row);

    // The row a drag that ends at position (viewport coordinates) would move a row before:
    // 0 .. rowCount(); -1 when position lies outside the rows' area (over the header, beside or
    // below the list), where a release moves nothing: rows are never dragged out of the list.
    int dropIndexAt(QPoint position) const;

    // Behaviour switches, off for a new list.
    bool selectionRequired = false;
    bool rowReordering = false;

    // Handlers. Each is optional; a missing Boolean handler counts as false.
    // A press on a cell (row, column, viewport position), the second press of a double press
    // included; true: the list does not act on it.
    std::function<bool(int, int, QPoint)> onCellPressed;
    // A press anywhere, before the list looks at it; true: the list does not act on it.
    std::function<bool(QPoint)> onMouseDown;
    // A key with its text (Return is "\r", space " "); true: consumed.
    std::function<bool(const QString&)> onKeyDown;
    // The background of one cell, painted with the origin at the cell's top left; row may be past
    // the last row for the empty area. True: painted, the list paints no background or highlight.
    std::function<bool(QPainter&, int, int, QSize)> onPaintCellBackground;
    // The colour the list draws a cell's text in; none keeps the list's own.
    std::function<std::optional<QColor>(int, int)> onPaintCellText;
    // A row dragged from one index to another was dropped; true: the list leaves the rows alone.
    std::function<bool(int, int)> onDragReorderRows;

signals:
    // The selected row changed (by press, key or code).
    void SelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    QTableWidgetItem* itemAt(int row, int column) const;
    void endDrag();

    int dragRow = -1;
    QPoint dragStart;
    bool dragging = false;
    int dropIndicator = -1;
    int lastSelectedRow = -1;

    friend class PanelCellDelegate;
};

// Paints the cells of a PanelListBox through its owner's handlers.
class PanelCellDelegate : public QStyledItemDelegate {
public:
    explicit PanelCellDelegate(PanelListBox* list);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<PanelListBox> mList;
};
