/*
 * Builds the zip action window on top of windowActionFiles. The constructor lays out the name, a
 * masked password with a show/hide button, the destination file name, the shared destination and
 * sources controls, and the OK and Cancel buttons; it then finishes opening and, given a zip
 * action, fills the fields from it. The radio buttons' toggled signals set which destination field
 * is enabled, and the show button switches the password's echo. The three overrides supply the
 * zip-specific parts: the save dialog behind "...", the refusal of a missing file name, and the
 * value map for the callback.
 */
#include "editors/windowActionZipFiles.h"

#include "core/BuildActionZip.h"
#include "core/FileTypes.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {
// Short aliases so that placement calls can combine anchors with |, as in kL | kT | kR.
constexpr int kL = windowAction::AnchorLeft;
constexpr int kT = windowAction::AnchorTop;
constexpr int kR = windowAction::AnchorRight;
} // namespace

// CustomizeWindowHint drops the default title bar buttons, so the window gets only its title and a
// close button, with no minimise or maximise.
windowActionZipFiles::windowActionZipFiles(BuildActionPtr action, SaveCallback callback, QWidget* parent)
    : windowActionFiles(std::move(action), std::move(callback), kDesignSize, parent,
                        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("windowActionZipFiles"));
    // "[*]" is Qt's marker for a modified window, shown only while windowModified is true.
    setWindowTitle(kTitle + QStringLiteral("[*]"));

    buildName();
    makeLabel(QStringLiteral("labelPassword"), QStringLiteral("Password"), true, {20, 99, 342, 20}, kL | kT | kR);
    // The password field leaves room for the button that shows its text.
    mFieldPassword = makeField(QStringLiteral("fieldPassword"), {29, 131, 273, 22}, kL | kT | kR);
    mFieldPassword->setEchoMode(QLineEdit::Password);
    mButtonShowPassword = new QPushButton(kShowPassword, this);
    mButtonShowPassword->setObjectName(QStringLiteral("buttonShowPassword"));
    // Being checkable makes toggled carry the shown state. With autoDefault off, the button does
    // not become the default button when it gets focus.
    mButtonShowPassword->setCheckable(true);
    mButtonShowPassword->setAutoDefault(false);
    placeControl(mButtonShowPassword, {312, 131, 68, 22}, kT | kR);
    connect(mButtonShowPassword, &QPushButton::toggled, this,
            guard([this](bool shown) { buttonShowPassword_Toggled(shown); }));
    buildDestinationAndSources({165, 197, 263, 295, QStringLiteral("fieldDestinationPath"), 329, {361, 174, 547, 197, 263}});
    mFieldDestinationFilename = makeField(QStringLiteral("fieldDestinationFilename"), {51, 229, 329, 22}, kL | kT | kR);
    mFieldDestinationFilename->setPlaceholderText(QStringLiteral("Filename"));
    buildButtons({208, 551}, {300, 551}, {-121, -92}, {-29, -92});

    // Attached after the designer values: the window opens with the file name and path fields
    // enabled; only the "..." button is off while "Library Root Folder" is on.
    connect(radioAbsolute(), &QRadioButton::toggled, this, guard([this] { radioAbsolute_ValueChanged(); }));
    connect(radioStaticLibrary(), &QRadioButton::toggled, this, guard([this] { radioStaticLibrary_ValueChanged(); }));

    // Each call puts the second widget right after the first, so Tab runs from the name field down
    // to the sources list.
    setTabOrder(fieldName(), mFieldPassword);
    setTabOrder(mFieldPassword, mButtonShowPassword);
    setTabOrder(mButtonShowPassword, radioStaticLibrary());
    setTabOrder(radioStaticLibrary(), mFieldDestinationFilename);
    setTabOrder(mFieldDestinationFilename, radioAbsolute());
    setTabOrder(radioAbsolute(), fieldDestinationPath());
    setTabOrder(fieldDestinationPath(), buttonBrowse());
    setTabOrder(buttonBrowse(), sourceList().listSources());

    finishOpening();
    // Only a BuildActionZip source fills the fields. A new action (no source) or a source of any
    // other kind keeps the designer values.
    if (const auto* zip = dynamic_cast<const BuildActionZip*>(Source().get())) {
        mFieldPassword->setText(zip->Password);
        loadShared(zip->Name, qint64(zip->DestinationType), zip->DestinationPath, zip->Targets);
        mFieldDestinationFilename->setText(zip->DestinationFilename);
    }
}

windowActionZipFiles::~windowActionZipFiles() = default;

// When the two radio buttons exclude each other, both handlers run on a switch and agree. For
// example, choosing Library Root Folder unchecks Absolute Path, which enables the file name field
// and disables the path field.
void windowActionZipFiles::radioAbsolute_ValueChanged()
{
    mFieldDestinationFilename->setEnabled(!radioAbsolute()->isChecked());
    fieldDestinationPath()->setEnabled(radioAbsolute()->isChecked());
}

void windowActionZipFiles::radioStaticLibrary_ValueChanged()
{
    // The "..." button follows the same radio button in the shared part of the window.
    mFieldDestinationFilename->setEnabled(radioStaticLibrary()->isChecked());
}

// When shown is true, the text appears in plain form and the caption becomes "Hide"; when it is
// false, the text is masked again and the caption is "Show".
void windowActionZipFiles::buttonShowPassword_Toggled(bool shown)
{
    mFieldPassword->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    mButtonShowPassword->setText(shown ? kHidePassword : kShowPassword);
}

// The filter is set only when the zip file type is registered; otherwise the dialog opens without
// one. The prompter's answer is passed on unchanged.
std::optional<QString> windowActionZipFiles::chooseDestination()
{
    FileDialogRequest request;
    request.title = kSelectDestinationTitle;
    if (const FileType* zip = filesReadable::ZIParchive())
        request.filter = FileTypeRegistry::qtNameFilter(zip->toString());
    return Services::prompter().saveFile(request);
}

// Only the Library Root Folder case is checked here, and null means there is nothing zip-specific
// to refuse. A name made of spaces is not empty, so it passes.
QWidget* windowActionZipFiles::refusedField()
{
    if (radioStaticLibrary()->isChecked() && mFieldDestinationFilename->text().isEmpty())
        return mFieldDestinationFilename;
    return nullptr;
}

// The file name and the chosen destination are both handed over whichever radio button is on, and
// the password goes in as typed.
ActionValues windowActionZipFiles::values() const
{
    ActionValues values;
    values.insert(QStringLiteral("name"), fieldName()->text());
    values.insert(QStringLiteral("password"), mFieldPassword->text());
    values.insert(QStringLiteral("type"), destinationType());
    values.insert(QStringLiteral("destination"), ActionValues::fromItem(destination()));
    values.insert(QStringLiteral("destinationFilename"), mFieldDestinationFilename->text());
    values.insert(QStringLiteral("sources"), ActionValues::fromItems(sourceList().sources()));
    return values;
}
