#include "editors/windowActionCopyFiles.h"

#include "core/BuildActionCopyFiles.h"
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
constexpr qint64 kAbsolutePath = qint64(BuildActionCopyFiles::DestinationTypes::AbsolutePath);
constexpr qint64 kLibraryRoot = qint64(BuildActionCopyFiles::DestinationTypes::LibraryRoot);
} // namespace

windowActionCopyFiles::windowActionCopyFiles(BuildActionPtr action, SaveCallback callback, QWidget* parent)
    : windowAction(std::move(action), std::move(callback), kDesignSize, parent)
{
    setObjectName(QStringLiteral("windowActionCopyFiles"));
    setWindowTitle(kTitle + QStringLiteral("[*]"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);

    makeLabel(QStringLiteral("labelName"), QStringLiteral("Name"), true, {20, 33, 342, 20}, kL | kT | kR);
    mFieldName = makeField(QStringLiteral("fieldName"), {29, 65, 351, 22}, kL | kT | kR);
    makeLabel(QStringLiteral("labelResult"), QStringLiteral("Destination"), true, {20, 99, 360, 20}, kL | kT | kR);
    mRadioStaticLibrary = makeRadio(QStringLiteral("radioStaticLibrary"), QStringLiteral("Library Root Folder"), true,
                                    {28, 131, 21, 20});
    mRadioAbsolute = makeRadio(QStringLiteral("radioAbsolute"), QStringLiteral("Absolute Path"), false, {28, 163, 21, 20});
    mFieldDestination = makeField(QStringLiteral("fieldDestination"), {51, 195, 251, 22}, kL | kT | kR);
    mFieldDestination->setReadOnly(true);
    mButtonBrowse = new QPushButton(QStringLiteral("..."), this);
    mButtonBrowse->setObjectName(QStringLiteral("buttonBrowse"));
    mButtonBrowse->setAutoDefault(false);
    placeControl(mButtonBrowse, {312, 195, 68, 22}, kT | kR);
    connect(mButtonBrowse, &QPushButton::clicked, this, guard([this] { buttonBrowse_Pressed(); }));
    makeLabel(QStringLiteral("labelSources"), QStringLiteral("Files/Folders"), true, {20, 229, 360, 20}, kL | kT | kR);
    mSources = new SourceList(*this, {261, 130, 403, 131, 163}, mRadioStaticLibrary, mRadioAbsolute);
    buildButtons({208, 407}, {300, 407}, {-90, -146}, {2, -146});

    setTabOrder(mFieldName, mRadioStaticLibrary);
    setTabOrder(mRadioStaticLibrary, mRadioAbsolute);
    setTabOrder(mRadioAbsolute, mFieldDestination);
    setTabOrder(mFieldDestination, mButtonBrowse);
    setTabOrder(mButtonBrowse, mSources->listSources());

    finishOpening();
    if (Source())
        loadAction(*Source());
}

windowActionCopyFiles::~windowActionCopyFiles() = default;

void windowActionCopyFiles::loadAction(const BuildAction& action)
{
    const auto* copy = dynamic_cast<const BuildActionCopyFiles*>(&action);
    if (!copy)
        return;
    mFieldName->setText(copy->Name);
    setRadioPair(mRadioStaticLibrary, false, mRadioAbsolute, false);
    const qint64 type = qint64(copy->DestinationType);
    if (type == kLibraryRoot) {
        mRadioStaticLibrary->setChecked(true);
    } else if (type == kAbsolutePath) {
        mRadioAbsolute->setChecked(true);
        mDestination = copy->DestinationPath;
        if (mDestination)
            mFieldDestination->setText(mDestination->NativePath());
    }
    for (const BookmarkedFolderItemPtr& source : copy->Sources)
        mSources->addSourceRow(source);
}

void windowActionCopyFiles::buttonBrowse_Pressed()
{
    FileDialogRequest request;
    request.title = kSelectDestinationTitle;
    const auto path = Services::prompter().selectFolder(request);
    if (!path)
        return;
    const FolderItem chosen(*path, FolderItem::PathMode::Native);
    mDestination = BookmarkedFolderItem::FromFolderItem(&chosen);
    mFieldDestination->setText(chosen.NativePath());
}

void windowActionCopyFiles::buttonOK_Pressed()
{
    if (mFieldName->text().isEmpty())
        return flashField(mFieldName);
    if (mRadioAbsolute->isChecked() && !mDestination)
        return flashField(mFieldDestination);
    if (mSources->rowCount() == 0)
        return flashField(mSources->listSources());

    ActionValues values;
    values.insert(QStringLiteral("name"), mFieldName->text());
    values.insert(QStringLiteral("type"), mRadioStaticLibrary->isChecked() ? kLibraryRoot : kAbsolutePath);
    values.insert(QStringLiteral("destination"), ActionValues::fromItem(mDestination));
    values.insert(QStringLiteral("sources"), ActionValues::fromItems(mSources->sources()));
    Save(values);
}
