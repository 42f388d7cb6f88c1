/*
 * Builds the copy-files editor from the shared controls of windowActionFiles at this window's own
 * designer coordinates, and sets the tab order through them. Only after finishOpening does it load
 * a copy-files action. A null action, or one of another type, leaves the name empty with "Library
 * Root Folder" on. OK is handled by the shared checks; this class supplies the folder dialog and
 * the values dictionary.
 */
#include "editors/windowActionCopyFiles.h"

#include "core/BuildActionCopyFiles.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

windowActionCopyFiles::windowActionCopyFiles(BuildActionPtr action, SaveCallback callback, QWidget* parent)
    : windowActionFiles(std::move(action), std::move(callback), kDesignSize, parent,
                        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)
{
    setObjectName(QStringLiteral("windowActionCopyFiles"));
    // "[*]" is Qt's placeholder for the modified mark; it shows only while windowModified is set.
    setWindowTitle(kTitle + QStringLiteral("[*]"));

    buildName();
    // In order, these are the tops of labelResult (99), the two radio buttons (131, 163), the
    // destination field and its button (195), the field's name, labelSources (229), and then the
    // source list's layout.
    buildDestinationAndSources({99, 131, 163, 195, QStringLiteral("fieldDestination"), 229, {261, 130, 403, 131, 163}});
    // The hidden buttons lie at negative coordinates, above and to the left of the visible area.
    buildButtons({208, 407}, {300, 407}, {-90, -146}, {2, -146});

    setTabOrder(fieldName(), radioStaticLibrary());
    setTabOrder(radioStaticLibrary(), radioAbsolute());
    setTabOrder(radioAbsolute(), fieldDestination());
    setTabOrder(fieldDestination(), buttonBrowse());
    setTabOrder(buttonBrowse(), sourceList().listSources());

    finishOpening();
    // Loading comes after finishOpening; a source of any other type is not loaded.
    if (const auto* copy = dynamic_cast<const BuildActionCopyFiles*>(Source().get()))
        loadShared(copy->Name, qint64(copy->DestinationType), copy->DestinationPath, copy->Sources);
}

windowActionCopyFiles::~windowActionCopyFiles() = default;

std::optional<QString> windowActionCopyFiles::chooseDestination()
{
    FileDialogRequest request;
    request.title = kSelectDestinationTitle;
    return Services::prompter().selectFolder(request);
}

ActionValues windowActionCopyFiles::values() const
{
    ActionValues values;
    values.insert(QStringLiteral("name"), fieldName()->text());
    values.insert(QStringLiteral("type"), destinationType());
    // This is the current destination, even while "Library Root Folder" is on, which may be a
    // loaded or chosen folder.
    values.insert(QStringLiteral("destination"), ActionValues::fromItem(destination()));
    values.insert(QStringLiteral("sources"), ActionValues::fromItems(sourceList().sources()));
    return values;
}
