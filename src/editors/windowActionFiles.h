#pragma once
// The common part of the copy-files and zip editor windows: the name, the choice between the
// library root folder and an absolute destination (radio buttons with caption labels), the
// destination field with its browse button (enabled only while "Library Root Folder" is off), and
// the source list. Loading an action, choosing the
// destination and the checks on OK are the same in both; each window adds its own controls, its
// own destination dialog, its own extra check and its own values.

#include "editors/SourceList.h"
#include "editors/windowAction.h"

#include <optional>

class QLineEdit;
class QRadioButton;

class windowActionFiles : public windowAction {
    Q_OBJECT
public:
    QLineEdit* fieldName() const { return mFieldName; }
    QRadioButton* radioStaticLibrary() const { return mRadioStaticLibrary; }
    QRadioButton* radioAbsolute() const { return mRadioAbsolute; }
    QPushButton* buttonBrowse() const { return mButtonBrowse; }
    SourceList& sourceList() const { return *mSources; }
    // The chosen or loaded destination; null for none.
    const BookmarkedFolderItemPtr& destination() const { return mDestination; }

protected:
    // Designer tops of the controls whose place differs between the two windows.
    struct Layout {
        int resultTop;           // labelResult
        int staticLibraryTop;    // radioStaticLibrary and its caption
        int absoluteTop;         // radioAbsolute and its caption
        int destinationTop;      // the destination field and buttonBrowse
        QString destinationName; // the destination field's name
        int sourcesTop;          // labelSources
        SourceList::Layout list;
    };

    windowActionFiles(BuildActionPtr action, SaveCallback callback, QSize designSize, QWidget* parent,
                      Qt::WindowFlags flags);

    // Builds the shared controls that come after the name (the subclass builds the name first
    // with buildName, and may put its own controls in between).
    void buildName();
    void buildDestinationAndSources(const Layout& layout);

    // Shows the shared values of an action: the name, the destination type (1 library root, 0 an
    // absolute path with its destination; any other value leaves both radio buttons off) and the
    // sources.
    void loadShared(const QString& name, qint64 type, const BookmarkedFolderItemPtr& destinationPath,
                    const QList<BookmarkedFolderItemPtr>& sources);

    // The destination dialog: the chosen path, nothing when cancelled.
    virtual std::optional<QString> chooseDestination() = 0;
    // The window's own check after the name and the destination: the field to flash, or none.
    virtual QWidget* refusedField() { return nullptr; }
    // The values handed to the callback once every check passed.
    virtual ActionValues values() const = 0;

    // 1 when "Library Root Folder" is on, else 0.
    qint64 destinationType() const;
    QLineEdit* destinationField() const { return mFieldDestination; }

    void buttonOK_Pressed() override;

private:
    void buttonBrowse_Pressed();
    // Enables the "..." button exactly while "Library Root Folder" is off.
    void radioStaticLibrary_Toggled();

    QLineEdit* mFieldName = nullptr;
    QLineEdit* mFieldDestination = nullptr;
    QRadioButton* mRadioStaticLibrary = nullptr;
    QRadioButton* mRadioAbsolute = nullptr;
    QPushButton* mButtonBrowse = nullptr;
    SourceList* mSources = nullptr;
    BookmarkedFolderItemPtr mDestination;
};
