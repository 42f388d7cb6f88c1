#pragma once
// The editor window of a copy-files action: its name, where the copies go (the library root
// folder of the build, or a folder the user chooses) and the files and folders to copy. OK hands
// "name", "type" (1 library root, 0 absolute path), "destination" (the chosen folder or none,
// whichever type is on) and "sources" (the rows' items in row order) to the save callback.
// Refused on OK, the first that applies: an empty name (the name field flashes), "Absolute Path"
// without a folder (the destination field flashes), no sources (the list flashes).

#include "editors/windowAction.h"

class QLineEdit;
class QRadioButton;
class SourceList;

class windowActionCopyFiles : public windowAction {
    Q_OBJECT
public:
    static constexpr QSize kDesignSize{400, 443};
    static inline const QString kTitle = QStringLiteral("Copy Files Action");
    static inline const QString kSelectDestinationTitle = QStringLiteral("Select Destination");

    // Builds the window and, given a copy-files action, shows its values.
    windowActionCopyFiles(BuildActionPtr action, SaveCallback callback, QWidget* parent = nullptr);
    ~windowActionCopyFiles() override;

    QLineEdit* fieldName() const { return mFieldName; }
    QLineEdit* fieldDestination() const { return mFieldDestination; }
    QRadioButton* radioStaticLibrary() const { return mRadioStaticLibrary; }
    QRadioButton* radioAbsolute() const { return mRadioAbsolute; }
    QPushButton* buttonBrowse() const { return mButtonBrowse; }
    SourceList& sourceList() const { return *mSources; }
    // The chosen or loaded destination folder; null for none.
    const BookmarkedFolderItemPtr& destination() const { return mDestination; }

protected:
    void buttonOK_Pressed() override;

private:
    void loadAction(const BuildAction& action);
    void buttonBrowse_Pressed();

    QLineEdit* mFieldName = nullptr;
    QLineEdit* mFieldDestination = nullptr;
    QRadioButton* mRadioStaticLibrary = nullptr;
    QRadioButton* mRadioAbsolute = nullptr;
    QPushButton* mButtonBrowse = nullptr;
    SourceList* mSources = nullptr;
    BookmarkedFolderItemPtr mDestination;
};
