#pragma once
// The building blocks of the project window that Qt has no ready-made form of: a content area laid
// out at a design size, a page panel whose pages fill it, and the navigation list that paints its
// own rows with an icon pair per icon cell and lets its owner refuse a press.

#include <QImage>
#include <QList>
#include <QSize>
#include <QTableWidget>
#include <QWidget>
#include <functional>

class QTableWidgetItem;

namespace ProjectWindowParts {

// Item data roles of an icon cell: the picture for an unselected and for the selected row.
inline constexpr int kIconRole = Qt::UserRole + 10;
inline constexpr int kSelectedIconRole = Qt::UserRole + 11;

// A widget that reports every change of its size and prefers its design size.
class DesignArea : public QWidget {
public:
    DesignArea(QSize designSize, std::function<void()> resized, QWidget* parent);
    QSize sizeHint() const override { return mDesignSize; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize mDesignSize;
    std::function<void()> mResized;
};

// A stack of pages of which one is shown; the pages are plain widgets placed by the owner.
class PagePanel : public QWidget {
public:
    PagePanel(int pageCount, QWidget* parent);
    const QList<QWidget*>& pages() const { return mPages; }
    int value() const { return mValue; }
    // Shows page index and hides the others.
    void setValue(int index);

private:
    QList<QWidget*> mPages;
    int mValue = 0;
};

// A cell of the navigation list holding the icon name in two tints (light for unselected rows,
// dark grey for the selected row); category -1 makes an empty cell.
QTableWidgetItem* iconCell(int category, const QString& name);

// The navigation list: three columns (30 points, the rest, 24 points), no header, rows on the
// dark blue ground, the selected row in blue with dark text. A press goes to onCellPressed first;
// when it answers true the list leaves its selection alone. Tab and Backtab move the focus on to
// the next control; the arrow keys (and Home, End, Page Up, Page Down) move the selection to the
// nearest row in their direction that isSelectableRow accepts (every row when it is not set).
// While it has the keyboard focus the list is outlined with the style's focus frame of a text
// field, so it shows its focus as the window's fields and buttons do; its rows, which it paints
// itself, carry no focus mark of their own.
class NavListBox : public QTableWidget {
public:
    explicit NavListBox(QWidget* parent);
    std::function<bool(int row, int column)> onCellPressed;
    std::function<bool(int row)> isSelectableRow;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
};

} // namespace ProjectWindowParts
