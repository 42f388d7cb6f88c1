#pragma once
// The editor window of a copy-files action: its name, where the copies go (the library root
// folder of the build, or a folder the user chooses with the "..." button, which is off while
// "Library Root Folder" is on) and the files and folders to copy. OK hands
// "name", "type" (1 library root, 0 absolute path), "destination" (the chosen folder or none,
// whichever type is on) and "sources" (the rows' items in row order) to the save callback.
// Refused on OK, the first that applies: an empty name (the name field flashes), "Absolute Path"
// without a folder (the destination field flashes), no sources (the list flashes).

#include "editors/windowActionFiles.h"

class windowActionCopyFiles : public windowActionFiles {
    Q_OBJECT
public:
    static constexpr QSize kDesignSize{400, 443};
    static inline const QString kTitle = QStringLiteral("Copy Files Action");
    static inline const QString kSelectDestinationTitle = QStringLiteral("Select Destination");

    // Builds the window over its owner parent (none: a window of its own) and, given a copy-files
    // action, shows its values.
    windowActionCopyFiles(BuildActionPtr action, SaveCallback callback, QWidget* parent = nullptr);
    ~windowActionCopyFiles() override;

    QLineEdit* fieldDestination() const { return destinationField(); }

protected:
    std::optional<QString> chooseDestination() override;
    ActionValues values() const override;
};
