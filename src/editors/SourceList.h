#pragma once
// The source list of the copy-files and zip editors: the two-column list of chosen files and
// folders ("Name", "Type", the BookmarkedFolderItem as the row's tag), the "+"/"-" segmented button
// under it, and the two caption labels that turn their radio buttons on. Rows are added at the end
// by file drops and by "+" (a popup menu, then a dialog through the prompter), removed by "-" for
// the selection, and reordered by dragging inside the list; the row order is the order of the
// action's sources. Removing rows marks the window as modified; adding and reordering do not.

#include "core/BookmarkedFolderItem.h"

#include <QList>
#include <QObject>
#include <QPoint>

class ColoredLabel;
class ColoredSegmentButton;
class QMimeData;
class QRadioButton;
class QTreeWidget;
class windowAction;

class SourceList : public QObject {
    Q_OBJECT
public:
    // Designer tops and heights that differ between the two windows.
    struct Layout {
        int listTop;
        int listHeight;
        int buttonsTop;
        int staticLibraryTop;
        int absoluteTop;
    };

    static inline const QString kFileItem = QStringLiteral("File");
    static inline const QString kFolderItem = QStringLiteral("Folder");
    static inline const QString kSelectFilesTitle = QStringLiteral("Select Files");
    static inline const QString kSelectFolderTitle = QStringLiteral("Select Folder");

    // Builds listSources, buttonsFiles and the caption labels on window; the labels turn on the
    // given radio buttons.
    SourceList(windowAction& window, const Layout& layout, QRadioButton* radioStaticLibrary, QRadioButton* radioAbsolute);

    QTreeWidget* listSources() const { return mList; }
    ColoredSegmentButton* buttonsFiles() const { return mButtons; }
    ColoredLabel* cLabelStaticLibrary() const { return mLabelStaticLibrary; }
    ColoredLabel* cLabelAbs() const { return mLabelAbs; }

    // Appends a row for item: its name, "Folder" or "File", and the item itself as the tag.
    void addSourceRow(const BookmarkedFolderItemPtr& item);
    // The row tags in row order: the very items that were added.
    QList<BookmarkedFolderItemPtr> sources() const;
    int rowCount() const;

    // Adds a row for every local file or folder among the dropped items, in the drag's order;
    // other items are skipped.
    void listSources_DropObject(const QMimeData& data);
    // "+" (0): File or Folder from a popup menu, then the files or the folder from a dialog.
    // "-" (1): removes the selected rows, last first. Any other index does nothing.
    void buttonsFiles_Pressed(int index);
    // "-" is enabled exactly when a row is selected.
    void listSources_SelectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void listSources_Opening();
    void addFiles();
    void addFolder();
    void removeSelectedRows();

    windowAction& mWindow;
    QTreeWidget* mList = nullptr;
    ColoredSegmentButton* mButtons = nullptr;
    ColoredLabel* mLabelStaticLibrary = nullptr;
    ColoredLabel* mLabelAbs = nullptr;
    QRadioButton* mRadioStaticLibrary = nullptr;
    QRadioButton* mRadioAbsolute = nullptr;
    QObject* mLabelPressed = nullptr; // the caption label that took the last mouse press
};
