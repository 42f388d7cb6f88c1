#include "editors/windowActionZipFiles.h"

#include "core/BuildActionZip.h"
#include "core/FileTypes.h"
#include "editors/SourceList.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {
constexpr int kL = windowAction::AnchorLeft;
constexpr int kT = windowAction::AnchorTop;
constexpr int kR = windowAction::AnchorRight;
constexpr qint64 kAbsolutePath = qint64(BuildActionZip::DestinationTypes::AbsolutePath);
constexpr qint64 kLibraryRoot = qint64(BuildActionZip::DestinationTypes::LibraryRoot);
} // namespace

windowActionZipFiles::windowActionZipFiles(BuildActionPtr action, SaveCallback callback, QWidget* parent)
    : windowAction(std::move(action), std::move(callback), kDesignSize, parent)
{
    setObjectName(QStringLiteral("windowActionZipFiles"));
    setWindowTitle(kTitle + QStringLiteral("[*]"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    makeLabel(QStringLiteral("labelName"), QStringLiteral("Name"), true, {20, 33, 342, 20}, kL | kT | kR);
    mFieldName = makeField(QStringLiteral("fieldName"), {29, 65, 351, 22}, kL | kT | kR);
    makeLabel(QStringLiteral("labelPassword"), QStringLiteral("Password"), true, {20, 99, 342, 20}, kL | kT | kR);
    // The password field leaves room for the button that shows its text.
    mFieldPassword = makeField(QStringLiteral("fieldPassword"), {29, 131, 273, 22}, kL | kT | kR);
    mFieldPassword->setEchoMode(QLineEdit::Password);
    mButtonShowPassword = new QPushButton(kShowPassword, this);
    mButtonShowPassword->setObjectName(QStringLiteral("buttonShowPassword"));
    mButtonShowPassword->setCheckable(true);
    mButtonShowPassword->setAutoDefault(false);
    placeControl(mButtonShowPassword, {312, 131, 68, 22}, kT | kR);
    connect(mButtonShowPassword, &QPushButton::toggled, this,
            guard([this](bool shown) { buttonShowPassword_Toggled(shown); }));
    makeLabel(QStringLiteral("labelResult"), QStringLiteral("Destination"), true, {20, 165, 360, 20}, kL | kT | kR);
    mRadioStaticLibrary = makeRadio(QStringLiteral("radioStaticLibrary"), QStringLiteral("Library Root Folder"), true,
                                    {28, 197, 21, 20});
    mFieldDestinationFilename = makeField(QStringLiteral("fieldDestinationFilename"), {51, 229, 329, 22}, kL | kT | kR);
    mFieldDestinationFilename->setPlaceholderText(QStringLiteral("Filename"));
    mRadioAbsolute = makeRadio(QStringLiteral("radioAbsolute"), QStringLiteral("Absolute Path"), false, {28, 263, 21, 20});
    mFieldDestinationPath = makeField(QStringLiteral("fieldDestinationPath"), {51, 295, 251, 22}, kL | kT | kR);
    mFieldDestinationPath->setReadOnly(true);
    mButtonBrowse = new QPushButton(QStringLiteral("..."), this);
    mButtonBrowse->setObjectName(QStringLiteral("buttonBrowse"));
    mButtonBrowse->setAutoDefault(false);
    placeControl(mButtonBrowse, {312, 295, 68, 22}, kT | kR);
    connect(mButtonBrowse, &QPushButton::clicked, this, guard([this] { buttonBrowse_Pressed(); }));
    makeLabel(QStringLiteral("labelSources"), QStringLiteral("Files/Folders"), true, {20, 329, 360, 20}, kL | kT | kR);
    mSources = new SourceList(*this, {361, 174, 547, 197, 263}, mRadioStaticLibrary, mRadioAbsolute);
    buildButtons({208, 551}, {300, 551}, {-121, -92}, {-29, -92});

    // Attached after the designer values: the window opens with all destination controls enabled.
    connect(mRadioAbsolute, &QRadioButton::toggled, this, guard([this] { radioAbsolute_ValueChanged(); }));
    connect(mRadioStaticLibrary, &QRadioButton::toggled, this, guard([this] { radioStaticLibrary_ValueChanged(); }));

    setTabOrder(mFieldName, mFieldPassword);
    setTabOrder(mFieldPassword, mButtonShowPassword);
    setTabOrder(mButtonShowPassword, mRadioStaticLibrary);
    setTabOrder(mRadioStaticLibrary, mFieldDestinationFilename);
    setTabOrder(mFieldDestinationFilename, mRadioAbsolute);
    setTabOrder(mRadioAbsolute, mFieldDestinationPath);
    setTabOrder(mFieldDestinationPath, mButtonBrowse);
    setTabOrder(mButtonBrowse, mSources->listSources());

    finishOpening();
    if (Source())
        loadAction(*Source());
}

windowActionZipFiles::~windowActionZipFiles() = default;

void windowActionZipFiles::loadAction(const BuildAction& action)
{
    const auto* zip = dynamic_cast<const BuildActionZip*>(&action);
    if (!zip)
        return;
    mFieldName->setText(zip->Name);
    mFieldPassword->setText(zip->Password);
    setRadioPair(mRadioStaticLibrary, false, mRadioAbsolute, false);
    const qint64 type = qint64(zip->DestinationType);
    if (type == kLibraryRoot) {
        mRadioStaticLibrary->setChecked(true);
    } else if (type == kAbsolutePath) {
        mRadioAbsolute->setChecked(true);
        mDestination = zip->DestinationPath;
        if (mDestination)
            mFieldDestinationPath->setText(mDestination->NativePath());
    }
    mFieldDestinationFilename->setText(zip->DestinationFilename);
    for (const BookmarkedFolderItemPtr& target : zip->Targets)
        mSources->addSourceRow(target);
}

void windowActionZipFiles::radioAbsolute_ValueChanged()
{
    mFieldDestinationFilename->setEnabled(!mRadioAbsolute->isChecked());
    mFieldDestinationPath->setEnabled(mRadioAbsolute->isChecked());
}

void windowActionZipFiles::radioStaticLibrary_ValueChanged()
{
    mFieldDestinationFilename->setEnabled(mRadioStaticLibrary->isChecked());
    mButtonBrowse->setEnabled(!mRadioStaticLibrary->isChecked());
}

void windowActionZipFiles::buttonShowPassword_Toggled(bool shown)
{
    mFieldPassword->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    mButtonShowPassword->setText(shown ? kHidePassword : kShowPassword);
}

void windowActionZipFiles::buttonBrowse_Pressed()
{
    FileDialogRequest request;
    request.title = kSelectDestinationTitle;
    request.filter = FileTypeRegistry::qtNameFilter(filesReadable::ZIParchive()->toString());
    const auto path = Services::prompter().saveFile(request);
    if (!path)
        return;
    const FolderItem chosen(*path, FolderItem::PathMode::Native);
    mDestination = BookmarkedFolderItem::FromFolderItem(&chosen);
    mFieldDestinationPath->setText(chosen.NativePath());
}

void windowActionZipFiles::buttonOK_Pressed()
{
    if (mFieldName->text().isEmpty())
        return flashField(mFieldName);
    if (mRadioAbsolute->isChecked() && !mDestination)
        return flashField(mFieldDestinationPath);
    if (mRadioStaticLibrary->isChecked() && mFieldDestinationFilename->text().isEmpty())
        return flashField(mFieldDestinationFilename);
    if (mSources->rowCount() == 0)
        return flashField(mSources->listSources());

    ActionValues values;
    values.insert(QStringLiteral("name"), mFieldName->text());
    values.insert(QStringLiteral("password"), mFieldPassword->text());
    values.insert(QStringLiteral("type"), mRadioStaticLibrary->isChecked() ? kLibraryRoot : kAbsolutePath);
    values.insert(QStringLiteral("destination"), ActionValues::fromItem(mDestination));
    values.insert(QStringLiteral("destinationFilename"), mFieldDestinationFilename->text());
    values.insert(QStringLiteral("sources"), ActionValues::fromItems(mSources->sources()));
    Save(values);
}
