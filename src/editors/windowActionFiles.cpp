/*
 * Builds and drives the controls shared by the copy-files and zip editors. A subclass calls
 * buildName and then buildDestinationAndSources, and loads an action with loadShared. On OK,
 * buttonOK_Pressed checks the name, then the absolute destination, then the subclass's
 * refusedField, then the source count. It flashes the first control that fails, and only when all
 * pass does it hand the subclass's values() to Save. mDestination holds the folder loaded or
 * chosen with the "..." button.
 */
#include "editors/windowActionFiles.h"

#include "platform/SlotGuard.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {
// These are short names for the anchor flags used in the layouts below.
constexpr int kL = windowAction::AnchorLeft;
constexpr int kT = windowAction::AnchorTop;
constexpr int kR = windowAction::AnchorRight;
// The destination types of both actions: 0 absolute path, 1 library root folder.
constexpr qint64 kAbsolutePath = 0;
constexpr qint64 kLibraryRoot = 1;
} // namespace

windowActionFiles::windowActionFiles(BuildActionPtr action, SaveCallback callback, QSize designSize, QWidget* parent,
                                     Qt::WindowFlags flags)
    : windowAction(std::move(action), std::move(callback), designSize, parent, flags)
{
}

void windowActionFiles::buildName()
{
    makeLabel(QStringLiteral("labelName"), QStringLiteral("Name"), true, {20, 33, 342, 20}, kL | kT | kR);
    mFieldName = makeField(QStringLiteral("fieldName"), {29, 65, 351, 22}, kL | kT | kR);
}

void windowActionFiles::buildDestinationAndSources(const Layout& layout)
{
    makeLabel(QStringLiteral("labelResult"), QStringLiteral("Destination"), true, {20, layout.resultTop, 360, 20},
              kL | kT | kR);
    mRadioStaticLibrary = makeRadio(QStringLiteral("radioStaticLibrary"), QStringLiteral("Library Root Folder"), true,
                                    {28, layout.staticLibraryTop, 21, 20});
    mRadioAbsolute =
        makeRadio(QStringLiteral("radioAbsolute"), QStringLiteral("Absolute Path"), false, {28, layout.absoluteTop, 21, 20});
    mFieldDestination = makeField(layout.destinationName, {51, layout.destinationTop, 251, 22}, kL | kT | kR);
    // The field is read-only, so the "..." button is the only way to set a destination, and the
    // field's text always comes from mDestination.
    mFieldDestination->setReadOnly(true);
    mButtonBrowse = new QPushButton(QStringLiteral("..."), this);
    mButtonBrowse->setObjectName(QStringLiteral("buttonBrowse"));
    mButtonBrowse->setAutoDefault(false);
    // Anchored top and right, the button keeps to the right edge, while the field, anchored left
    // and right, widens beside it.
    placeControl(mButtonBrowse, {312, layout.destinationTop, 68, 22}, kT | kR);
    connect(mButtonBrowse, &QPushButton::clicked, this, guard([this] { buttonBrowse_Pressed(); }));
    // The "..." button belongs to "Absolute Path": it is off while "Library Root Folder" is on,
    // from the first moment on, for a new action as for a loaded one.
    connect(mRadioStaticLibrary, &QRadioButton::toggled, this, guard([this] { radioStaticLibrary_Toggled(); }));
    // toggled fires only on a change, so this call sets the button's first enabled state.
    radioStaticLibrary_Toggled();
    makeLabel(QStringLiteral("labelSources"), QStringLiteral("Files/Folders"), true, {20, layout.sourcesTop, 360, 20},
              kL | kT | kR);
    mSources = new SourceList(*this, layout.list, mRadioStaticLibrary, mRadioAbsolute);
}

void windowActionFiles::loadShared(const QString& name, qint64 type, const BookmarkedFolderItemPtr& destinationPath,
                                   const QList<BookmarkedFolderItemPtr>& sources)
{
    mFieldName->setText(name);
    // Both buttons are cleared first, so a type other than 0 or 1 leaves both off. Each change
    // raises toggled and updates the "..." button.
    setRadioPair(mRadioStaticLibrary, false, mRadioAbsolute, false);
    if (type == kLibraryRoot) {
        mRadioStaticLibrary->setChecked(true);
    } else if (type == kAbsolutePath) {
        mRadioAbsolute->setChecked(true);
        // Only an absolute-path action keeps its destination; a library-root action's path is not
        // loaded. A null path leaves the field empty.
        mDestination = destinationPath;
        if (mDestination)
            mFieldDestination->setText(mDestination->NativePath());
    }
    // Rows are appended in the order the action lists its sources.
    for (const BookmarkedFolderItemPtr& source : sources)
        mSources->addSourceRow(source);
}

qint64 windowActionFiles::destinationType() const
{
    // With both radio buttons off, the type counts as 0.
    return mRadioStaticLibrary->isChecked() ? kLibraryRoot : kAbsolutePath;
}

void windowActionFiles::radioStaticLibrary_Toggled()
{
    mButtonBrowse->setEnabled(!mRadioStaticLibrary->isChecked());
}

void windowActionFiles::buttonBrowse_Pressed()
{
    const auto path = chooseDestination();
    // A cancelled dialog keeps the previous destination and field text.
    if (!path)
        return;
    const FolderItem chosen(*path, FolderItem::PathMode::Native);
    mDestination = BookmarkedFolderItem::FromFolderItem(&chosen);
    mFieldDestination->setText(chosen.NativePath());
}

void windowActionFiles::buttonOK_Pressed()
{
    // The checks run in this fixed order, and only the first failing control flashes.
    if (mFieldName->text().isEmpty())
        return flashField(mFieldName);
    if (mRadioAbsolute->isChecked() && !mDestination)
        return flashField(mFieldDestination);
    if (QWidget* refused = refusedField())
        return flashField(refused);
    if (mSources->rowCount() == 0)
        return flashField(mSources->listSources());
    // values() is built only after every check has passed.
    Save(values());
}
