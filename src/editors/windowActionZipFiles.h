#pragma once
// The editor window of a zip action: its name, the archive's password, where the archive goes
// (under a file name into the library root folder of the build, or as a zip file the user
// chooses) and the files and folders to zip. The radio buttons enable the controls of their
// destination. OK hands "name", "password", "type" (1 library root, 0 absolute path),
// "destination" (the chosen zip file or none), "destinationFilename" and "sources" (the rows'
// items in row order) to the save callback. Refused on OK, the first that applies: an empty name,
// "Absolute Path" without a zip file, "Library Root Folder" without a file name (each flashes its
// field), no sources (the list flashes).
//
// The password is masked unless the user asks to see it, and is never written to a log.

#include "editors/windowActionFiles.h"

class windowActionZipFiles : public windowActionFiles {
    Q_OBJECT
public:
    static constexpr QSize kDesignSize{401, 588};
    static inline const QString kTitle = QStringLiteral("Zip Files Action");
    static inline const QString kSelectDestinationTitle = QStringLiteral("Select Destination");
    static inline const QString kShowPassword = QStringLiteral("Show");
    static inline const QString kHidePassword = QStringLiteral("Hide");

    // Builds the window over its owner parent (none: a window of its own) and, given a zip action,
    // shows its values.
    windowActionZipFiles(BuildActionPtr action, SaveCallback callback, QWidget* parent = nullptr);
    ~windowActionZipFiles() override;

    QLineEdit* fieldPassword() const { return mFieldPassword; }
    QPushButton* buttonShowPassword() const { return mButtonShowPassword; }
    QLineEdit* fieldDestinationFilename() const { return mFieldDestinationFilename; }
    QLineEdit* fieldDestinationPath() const { return destinationField(); }

protected:
    std::optional<QString> chooseDestination() override;
    QWidget* refusedField() override;
    ActionValues values() const override;

private:
    void buttonShowPassword_Toggled(bool shown);
    void radioAbsolute_ValueChanged();
    void radioStaticLibrary_ValueChanged();

    QLineEdit* mFieldPassword = nullptr;
    QPushButton* mButtonShowPassword = nullptr;
    QLineEdit* mFieldDestinationFilename = nullptr;
};
