#include "platform/Prompter.h"

#include "platform/ModalOwner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTimer>

namespace {
const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");

// Lists what the file system model lists, less the files that cannot be run: an application on
// Linux is an executable file, and folders stay so that the user can walk to it. (The model's own
// permission filter cannot say this: with QDir::Executable it hides every readable entry.)
class ExecutablesProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }
};

// A dialog made for one question. The parent widget it is given may go while it is open (a window
// closed by an event meanwhile) and takes the dialog along, so the dialog is held through a
// QPointer and deleted here only when it is still there; a stack object would be deleted twice.
template <class Dialog>
class HeldDialog {
public:
    template <class... Args>
    explicit HeldDialog(Args&&... args) : mDialog(new Dialog(std::forward<Args>(args)...))
    {
    }
    ~HeldDialog() { delete mDialog.data(); }
    HeldDialog(const HeldDialog&) = delete;
    HeldDialog& operator=(const HeldDialog&) = delete;

    Dialog* operator->() const { return mDialog.data(); }
    Dialog& operator*() const { return *mDialog; }
    // False once the dialog has gone with its parent.
    explicit operator bool() const { return !mDialog.isNull(); }

private:
    QPointer<Dialog> mDialog;
};

// Shows a file dialog modally, above the window it blocks; true when the user accepted it (which
// implies it is still there).
bool accepted(QFileDialog& dialog, QWidget* owner)
{
    ModalOwner::attach(dialog, owner);
    return dialog.exec() == QDialog::Accepted;
}

// The scheme the static file dialogs restrict themselves to: the program takes local paths only.
const QStringList kLocalFilesOnly{QStringLiteral("file")};
} // namespace

Prompter::~Prompter() = default;

QStringList Prompter::filterExtensions(const QString& filter)
{
    // The first filter of "Name (*.a *.b);;Other (*.c)", or a bare pattern list.
    const QString first = filter.section(QStringLiteral(";;"), 0, 0);
    static const QRegularExpression patternsInParentheses(QStringLiteral(R"(\(([^)]*)\))"));
    const QRegularExpressionMatch match = patternsInParentheses.match(first);
    const QString patterns = match.hasMatch() ? match.captured(1) : first;
    QStringList extensions;
    for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!pattern.startsWith(QStringLiteral("*.")))
            continue;
        const QString extension = pattern.mid(2);
        // "*.*" and other wildcards name no extension a file could be given.
        static const QRegularExpression wildcard(QStringLiteral(R"([*?\[\]])"));
        if (extension.isEmpty() || extension.contains(wildcard))
            continue;
        extensions.append(extension);
    }
    return extensions;
}

QString Prompter::completedSavePath(const QString& path, const QString& filter)
{
    const QStringList extensions = filterExtensions(filter);
    if (extensions.isEmpty())
        return path;
    const QString name = QFileInfo(path).fileName();
    for (const QString& extension : extensions) {
        if (name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
            return path;
    }
    return path + QLatin1Char('.') + extensions.constFirst();
}

std::optional<QString> Prompter::saveFile(const FileDialogRequest& request)
{
    FileDialogRequest shown = request;
    for (;;) {
        const std::optional<QString> chosen = chooseSaveFile(shown);
        if (!chosen)
            return std::nullopt;
        const QString completed = completedSavePath(*chosen, request.filter);
        // The dialog itself asked about the name it was given; the completed name is new to it.
        if (completed == *chosen || !QFileInfo::exists(completed))
            return completed;
        const QFileInfo info(completed);
        MessageRequest question;
        question.title = QStringLiteral("Replace File");
        question.message = QStringLiteral("A file named \"%1\" already exists. Do you want to replace it?").arg(info.fileName());
        question.explanation = QStringLiteral("It is in the folder \"%1\". Replacing it overwrites its contents.")
                                   .arg(QDir::toNativeSeparators(info.absolutePath()));
        question.buttons = {kYes, kNo};
        question.defaultButton = 1;
        question.cancelButton = 1;
        question.icon = MessageRequest::Icon::Caution;
        question.parent = request.parent;
        if (showMessage(question) == 0)
            return completed;
        shown.initialFolder = info.absolutePath();
        shown.suggestedName = info.fileName();
    }
}

void Prompter::alert(const QString& title, const QString& message, QWidget* parent)
{
    MessageRequest request;
    request.title = title;
    request.message = message;
    request.cancelButton = 0;
    request.parent = parent;
    showMessage(request);
}

bool Prompter::isDialogOpen() const
{
    return false;
}

bool QtPrompter::isDialogOpen() const
{
    // Every dialog of this prompter runs modal, and so do the program's other dialogs.
    return QApplication::activeModalWidget() != nullptr;
}

int QtPrompter::showMessage(const MessageRequest& request)
{
    HeldDialog<QMessageBox> box(request.parent);
    box->setWindowTitle(request.title);
    // Messages name files and carry what other programs said: shown as they stand, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(request.message);
    box->setInformativeText(request.explanation);
    box->setIcon(request.icon == MessageRequest::Icon::Stop      ? QMessageBox::Critical
                 : request.icon == MessageRequest::Icon::Caution ? QMessageBox::Warning
                                                                 : QMessageBox::Information);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < request.buttons.size(); ++i) {
        const auto role = i == request.cancelButton ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton* button = box->addButton(request.buttons.at(i), role);
        buttons.append(button);
        if (i == request.defaultButton)
            box->setDefaultButton(button);
        if (i == request.cancelButton)
            box->setEscapeButton(button);
    }
    ModalOwner::attach(*box, request.parent);
    box->exec();
    if (!box)
        return request.cancelButton;
    const int index = buttons.indexOf(box->clickedButton());
    return index < 0 ? request.cancelButton : index;
}

std::optional<QString> QtPrompter::openFile(const FileDialogRequest& request)
{
    HeldDialog<QFileDialog> dialog(request.parent, request.title, request.initialFolder, request.filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (request.executablesOnly) {
        // A native dialog cannot be told to list executable files only.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setProxyModel(new ExecutablesProxy(&*dialog));
    }
    // The suggested name starts in the file name field; a file of that name is selected.
    if (!request.suggestedName.isEmpty())
        dialog->selectFile(request.suggestedName);
    while (accepted(*dialog, request.parent) && !dialog->selectedFiles().isEmpty()) {
        const QString path = dialog->selectedFiles().constFirst();
        if (!request.executablesOnly || QFileInfo(path).isExecutable())
            return path;
    }
    return std::nullopt;
}

std::optional<QString> QtPrompter::chooseSaveFile(const FileDialogRequest& request)
{
    // As QFileDialog::getSaveFileName does: the dialog starts in the folder of the path it is given,
    // with that path's name in its name field, and asks before it replaces a file.
    QString start = request.initialFolder;
    if (!request.suggestedName.isEmpty())
        start = start.isEmpty() ? request.suggestedName : start + QLatin1Char('/') + request.suggestedName;
    HeldDialog<QFileDialog> dialog(request.parent, request.title, start, request.filter);
    dialog->setSupportedSchemes(kLocalFilesOnly);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!accepted(*dialog, request.parent) || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().constFirst();
}

std::optional<QString> QtPrompter::selectFolder(const FileDialogRequest& request)
{
    // As QFileDialog::getExistingDirectory does.
    HeldDialog<QFileDialog> dialog(request.parent, request.title, request.initialFolder);
    dialog->setSupportedSchemes(kLocalFilesOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!accepted(*dialog, request.parent) || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().constFirst();
}

int QtPrompter::popupMenu(const QStringList& items, QPoint globalPosition, QWidget* parent)
{
    QMenu menu(parent);
    QList<QAction*> actions;
    for (const QString& item : items) {
        if (item == QLatin1String("-")) {
            actions.append(menu.addSeparator());
            continue;
        }
        const bool disabled = item.startsWith(QLatin1Char('!'));
        QAction* action = menu.addAction(disabled ? item.mid(1) : item);
        action->setEnabled(!disabled);
        actions.append(action);
    }
    QAction* chosen = menu.exec(globalPosition);
    return chosen ? int(actions.indexOf(chosen)) : -1;
}

int ScriptedPrompter::unscriptedCount() const
{
    int count = 0;
    for (const Prompt& prompt : mPrompts)
        count += prompt.answered ? 0 : 1;
    return count;
}

void ScriptedPrompter::clear()
{
    mAnswers.clear();
    mPrompts.clear();
}

std::optional<ScriptedPrompter::Answer> ScriptedPrompter::takeAnswer()
{
    if (mAnswers.empty())
        return std::nullopt;
    Answer answer = std::move(mAnswers.front());
    mAnswers.pop_front();
    return answer;
}

void ScriptedPrompter::holdMessagesOpen(std::function<bool()> until, int boundMs)
{
    mHoldUntil = std::move(until);
    mHoldBoundMs = boundMs;
}

int ScriptedPrompter::showMessage(const MessageRequest& request)
{
    Prompt prompt{Kind::Message, request.title, request.message, request.buttons, {}, true};
    prompt.explanation = request.explanation;
    prompt.statement = request.statement;
    prompt.depth = mOpenMessages;
    const auto answer = takeAnswer();
    int result = -1;
    if (answer && std::holds_alternative<int>(*answer))
        result = std::get<int>(*answer);
    else if (answer && std::holds_alternative<ButtonCaption>(*answer))
        result = int(request.buttons.indexOf(std::get<ButtonCaption>(*answer).caption));
    if (result < 0 || result >= request.buttons.size()) {
        prompt.answered = false;
        result = request.cancelButton;
    }
    mPrompts.append(prompt);
    if (const std::function<bool()> until = mHoldUntil) {
        // As under a modal box: timers, sockets and processes are heard while the message is open.
        constexpr int kHoldPollMs = 10;
        ++mOpenMessages;
        const QDeadlineTimer deadline(mHoldBoundMs);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (until() || deadline.hasExpired())
                loop.quit();
        });
        poll.start(kHoldPollMs);
        if (!until())
            loop.exec();
        --mOpenMessages;
    }
    return result;
}

std::optional<QString> ScriptedPrompter::nextPath(Kind kind, const FileDialogRequest& request)
{
    Prompt prompt{kind, request.title, {}, {}, request.filter, true, request.suggestedName, request.initialFolder,
                  request.executablesOnly};
    prompt.depth = mOpenMessages;
    const auto answer = takeAnswer();
    std::optional<QString> result;
    if (!answer || !std::holds_alternative<std::optional<QString>>(*answer))
        prompt.answered = false;
    else
        result = std::get<std::optional<QString>>(*answer);
    mPrompts.append(prompt);
    return result;
}

std::optional<QString> ScriptedPrompter::openFile(const FileDialogRequest& request)
{
    return nextPath(Kind::OpenFile, request);
}

std::optional<QString> ScriptedPrompter::chooseSaveFile(const FileDialogRequest& request)
{
    return nextPath(Kind::SaveFile, request);
}

std::optional<QString> ScriptedPrompter::selectFolder(const FileDialogRequest& request)
{
    return nextPath(Kind::SelectFolder, request);
}

int ScriptedPrompter::popupMenu(const QStringList& items, QPoint, QWidget*)
{
    Prompt prompt{Kind::PopupMenu, {}, {}, items, {}, true};
    prompt.depth = mOpenMessages;
    const auto answer = takeAnswer();
    int result = -1;
    if (!answer || !std::holds_alternative<int>(*answer))
        prompt.answered = false;
    else
        result = std::get<int>(*answer);
    mPrompts.append(prompt);
    return result;
}

std::optional<QStringList> Prompter::openFiles(const FileDialogRequest& request)
{
    if (const auto path = openFile(request))
        return QStringList{*path};
    return std::nullopt;
}

std::optional<QStringList> QtPrompter::openFiles(const FileDialogRequest& request)
{
    // As QFileDialog::getOpenFileNames does.
    HeldDialog<QFileDialog> dialog(request.parent, request.title, request.initialFolder, request.filter);
    dialog->setSupportedSchemes(kLocalFilesOnly);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (!accepted(*dialog, request.parent) || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles();
}

std::optional<QStringList> ScriptedPrompter::openFiles(const FileDialogRequest& request)
{
    Prompt prompt{Kind::OpenFiles, request.title, {}, {}, request.filter, true};
    prompt.depth = mOpenMessages;
    const auto answer = takeAnswer();
    std::optional<QStringList> result;
    if (answer && std::holds_alternative<std::optional<QStringList>>(*answer)) {
        result = std::get<std::optional<QStringList>>(*answer);
    } else if (answer && std::holds_alternative<std::optional<QString>>(*answer)) {
        if (const auto& path = std::get<std::optional<QString>>(*answer))
            result = QStringList{*path};
    } else {
        prompt.answered = false;
    }
    mPrompts.append(prompt);
    return result;
}
