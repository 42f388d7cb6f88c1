/*
 * Tests the program's prompting layer in three ways. ScriptedPrompter answers from a queue of
 * scripted answers and records every prompt, counting each one it had to dismiss unscripted.
 * ServicesOverride swaps the prompter that Services hands out for the length of a scope.
 * QtPrompter shows real Qt dialogs, which are modal, so each test arms a poll timer through
 * whenShown before asking; the timer fires inside the dialog's own event loop, reads the dialog
 * and then rejects it, and only then does the asking call return. Prompter's static helpers for
 * completing a save name are tested on their own.
 */
#include "ShownDialog.h"
#include "WindowSystemInput.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Answers are given both by index and by button label; a label is looked up in the buttons of the
// request that takes it.
TEST(ScriptedPrompter, AnswersInOrderAndRecords)
{
    ScriptedPrompter prompter;
    prompter.answerButton(1);
    prompter.answerPath(QStringLiteral("/tmp/chosen.zazo_project"));
    // Resolved against save.buttons (Save, Don't Save, Cancel), this label is index 1, which is
    // what showMessage returns below.
    prompter.answerButton(QStringLiteral("Don't Save"));
    prompter.answerPath(std::nullopt);

    MessageRequest question;
    question.title = QStringLiteral("Project File Missing");
    question.buttons = {QStringLiteral("Locate"), QStringLiteral("Cancel")};
    // Index 1 of Locate/Cancel is returned as scripted, whatever the button means.
    EXPECT_EQ(prompter.showMessage(question), 1);
    EXPECT_EQ(prompter.openFile({}), std::optional<QString>(QStringLiteral("/tmp/chosen.zazo_project")));
    MessageRequest save;
    save.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
    EXPECT_EQ(prompter.showMessage(save), 1);
    EXPECT_EQ(prompter.saveFile({}), std::nullopt);
    // All four queued answers were taken, one per prompt in queue order, and every prompt is
    // recorded, including the two answered with a path or with nothing.
    EXPECT_TRUE(prompter.allAnswersUsed());
    ASSERT_EQ(prompter.prompts().size(), 4);
    EXPECT_EQ(prompter.prompts()[0].title, QStringLiteral("Project File Missing"));
    // answerPath(std::nullopt) is a scripted cancel, so it does not count as unscripted.
    EXPECT_EQ(prompter.unscriptedCount(), 0);
}

TEST(ScriptedPrompter, UnscriptedPromptsAreDismissedAndCounted)
{
    ScriptedPrompter prompter;
    MessageRequest request;
    request.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    request.cancelButton = 1;
    // Nothing is queued, so the request is dismissed: the result is its cancelButton (1), and the
    // prompt counts as unscripted.
    EXPECT_EQ(prompter.showMessage(request), 1);
    prompter.answerButton(QStringLiteral("No such button"));
    // A label that is not among the request's buttons also falls back to the cancel index and
    // counts as unscripted.
    EXPECT_EQ(prompter.showMessage(request), 1);
    prompter.answerPath(QStringLiteral("/x")); // a path is no answer to a menu
    // A menu given a path answer returns -1 and counts too, which makes three unscripted prompts
    // in all.
    EXPECT_EQ(prompter.popupMenu({QStringLiteral("A")}, {}, nullptr), -1);
    EXPECT_EQ(prompter.unscriptedCount(), 3);
}

// A held message keeps the event loop running as a modal box does: a message that an event shows
// meanwhile is recorded as shown over it, and the hold ends once its condition holds.
TEST(ScriptedPrompter, AHeldMessageRecordsTheMessagesShownOverIt)
{
    ScriptedPrompter prompter;
    bool released = false;
    bool openDuringTheTimer = false;
    // The first message is held open until the condition returns true; 20000 bounds the hold, so a
    // condition that never turns true cannot hang the test.
    prompter.holdMessagesOpen([&] { return released; }, 20000);
    // A zero-delay timer only fires once an event loop runs, so it fires only inside the held
    // alert below, which shows that the hold keeps the loop turning.
    QTimer::singleShot(0, [&] {
        openDuringTheTimer = prompter.isDialogOpen();
        released = true; // this message is not held in turn
        prompter.alert(QStringLiteral("Over"), QStringLiteral("shown while the first is open"));
    });
    // No message is open before the first alert.
    EXPECT_FALSE(prompter.isDialogOpen());
    prompter.alert(QStringLiteral("Under"), QStringLiteral("held open"));
    EXPECT_TRUE(openDuringTheTimer);
    EXPECT_TRUE(released);
    EXPECT_FALSE(prompter.isDialogOpen());
    ASSERT_EQ(prompter.prompts().size(), 2);
    EXPECT_EQ(prompter.prompts()[0].title, QStringLiteral("Under"));
    // depth is the number of messages already open when a prompt was recorded: Under opened at 0,
    // and Over, shown inside Under's loop, at 1.
    EXPECT_EQ(prompter.prompts()[0].depth, 0);
    EXPECT_EQ(prompter.prompts()[1].title, QStringLiteral("Over"));
    EXPECT_EQ(prompter.prompts()[1].depth, 1);

    // Without a hold, messages are answered at once again.
    prompter.holdMessagesOpen({}, 0);
    // With the hold cleared, a message is answered at once and is recorded at depth 0 again.
    prompter.alert(QString(), QStringLiteral("at once"));
    EXPECT_EQ(prompter.prompts().back().depth, 0);
}

// Each override puts its prompter in place for its scope; going out of scope puts back what was in
// place before it.
TEST(ServicesOverride, RestoresOnlyWhatItReplaced)
{
    auto outer = std::make_shared<ScriptedPrompter>();
    ServicesOverride first(outer);
    {
        auto inner = std::make_shared<ScriptedPrompter>();
        ServicesOverride second(inner);
        EXPECT_EQ(&Services::prompter(), inner.get());
    }
    EXPECT_EQ(&Services::prompter(), outer.get());
    {
        // With null arguments the prompter is not replaced, so neither this override nor its end
        // touches the outer prompter.
        ServicesOverride clockOnly(nullptr, nullptr);
        EXPECT_EQ(&Services::prompter(), outer.get());
    }
    EXPECT_EQ(&Services::prompter(), outer.get());
}

TEST(QtPrompter, MessagesAreShownAsTheyStandNeverAsMarkup)
{
    // Both the message and the explanation carry markup, which must reach the box as literal text.
    MessageRequest request;
    request.title = QStringLiteral("Not a Project");
    request.message = QStringLiteral("\"<b>notes</b>.txt\" is not a project.");
    request.explanation = QStringLiteral("<i>why</i>");
    // This starts as RichText, so the check fails if the box was never seen as well as if it
    // interpreted markup.
    Qt::TextFormat shownFormat = Qt::RichText;
    QString shownText;
    QTimer poll;
    whenShown<QMessageBox>(poll, [&](QMessageBox* box) {
        shownFormat = box->textFormat();
        shownText = box->text();
        box->reject();
    });
    // Rejecting the box inside its loop is what lets showMessage return here.
    QtPrompter().showMessage(request);
    EXPECT_EQ(shownFormat, Qt::PlainText);
    EXPECT_EQ(shownText, request.message);
}

// isDialogOpen is true only while the modal box's loop runs, and false before and after it.
TEST(QtPrompter, ADialogIsOpenWhileAModalBoxWaitsForItsAnswer)
{
    QtPrompter prompter;
    EXPECT_FALSE(prompter.isDialogOpen());
    bool openWhileShown = false;
    QTimer poll;
    whenShown<QMessageBox>(poll, [&](QMessageBox* box) {
        openWhileShown = prompter.isDialogOpen();
        box->reject();
    });
    prompter.alert(QString(), QStringLiteral("Answer me"));
    EXPECT_TRUE(openWhileShown);
    EXPECT_FALSE(prompter.isDialogOpen());
}

namespace {
// A request for a project file that starts in folder with a new project's name.
FileDialogRequest projectFileRequest(const QString& folder, QWidget* parent = nullptr)
{
    FileDialogRequest request;
    request.title = QStringLiteral("Select Quillstack Project");
    request.filter = QStringLiteral("Quillstack Project (*.quillstack)");
    request.initialFolder = folder;
    // The name below is expected in the dialog's name field, not only in its folder.
    request.suggestedName = QStringLiteral("Untitled.quillstack");
    request.parent = parent;
    return request;
}
} // namespace

TEST(QtPrompter, OpenDialogStartsInTheFolderWithTheSuggestedName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const FileDialogRequest request = projectFileRequest(folder.path());

    // The dialog is modal: look at it from inside its own event loop, then cancel it.
    QString shownName;
    QString shownFolder;
    QString shownTitle;
    QTimer poll;
    whenShown<QFileDialog>(poll, [&](QFileDialog* dialog) {
        // If the name field is not found, shownName stays empty and the name comparison fails.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            shownName = name->text();
        shownFolder = dialog->directory().absolutePath();
        shownTitle = dialog->windowTitle();
        dialog->reject();
    });
    // A rejected open dialog gives no path.
    EXPECT_EQ(QtPrompter().openFile(request), std::nullopt);
    EXPECT_EQ(shownName, QStringLiteral("Untitled.quillstack"));
    // The folder is compared as an absolute path because the dialog reports its directory that
    // way.
    EXPECT_EQ(shownFolder, QDir(folder.path()).absolutePath());
    EXPECT_EQ(shownTitle, request.title);
}

TEST(ScriptedPrompter, SeveralFilesDialogTakesAListOrOnePathAndRecordsItsTitle)
{
    ScriptedPrompter prompter;
    const QStringList chosen{QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/c")};
    // A list answers one openFiles call as a whole; a single path answers it as a one-element
    // list; nullopt answers it as a cancel.
    prompter.answerPaths(chosen);
    prompter.answerPath(QStringLiteral("/only"));
    prompter.answerPaths(std::nullopt);
    // A button answer to a file dialog gives nullopt, as the fourth call shows, and is the one
    // unscripted prompt counted below.
    prompter.answerButton(0); // a button is no answer to a file dialog

    FileDialogRequest request;
    request.title = QStringLiteral("Select Files");
    EXPECT_EQ(prompter.openFiles(request), std::optional<QStringList>(chosen));
    EXPECT_EQ(prompter.openFiles(request), std::optional<QStringList>(QStringList{QStringLiteral("/only")}));
    EXPECT_EQ(prompter.openFiles(request), std::nullopt);
    EXPECT_EQ(prompter.openFiles(request), std::nullopt);
    ASSERT_EQ(prompter.prompts().size(), 4);
    EXPECT_EQ(prompter.prompts()[0].kind, ScriptedPrompter::Kind::OpenFiles);
    EXPECT_EQ(prompter.prompts()[0].title, QStringLiteral("Select Files"));
    EXPECT_EQ(prompter.unscriptedCount(), 1);
}

TEST(PrompterSave, TheFilterNamesTheExtensionThatANameIsCompletedWith)
{
    const struct {
        QString filter;
        QStringList extensions;
    } filters[] = {
        {QStringLiteral("ZazoQuillstackProject (*.quillstack)"), {QStringLiteral("quillstack")}},
        {QStringLiteral("Images (*.png *.jpg);;Zip (*.zip)"), {QStringLiteral("png"), QStringLiteral("jpg")}},
        {QStringLiteral("*.zip"), {QStringLiteral("zip")}},
        {QStringLiteral("special/any (*)"), {}},
        {QStringLiteral("All (*.*)"), {}},
        {QString(), {}},
    };
    // The extensions come from the first filter only, for example png and jpg from "Images (*.png
    // *.jpg);;Zip (*.zip)". A bare pattern such as *.zip counts as a filter, while * and *.* name
    // no extension and give an empty list.
    for (const auto& c : filters)
        EXPECT_EQ(Prompter::filterExtensions(c.filter), c.extensions) << c.filter.toStdString();

    // A typed name gets the filter's first extension unless its own suffix already matches it,
    // regardless of case.
    const QString project = QStringLiteral("ZazoQuillstackProject (*.quillstack)");
    const struct {
        QString typed;
        QString filter;
        QString saved;
    } names[] = {
        {QStringLiteral("/p/MyLib"), project, QStringLiteral("/p/MyLib.quillstack")},
        {QStringLiteral("/p/MyLib.quillstack"), project, QStringLiteral("/p/MyLib.quillstack")},
        {QStringLiteral("/p/MyLib.QUILLSTACK"), project, QStringLiteral("/p/MyLib.QUILLSTACK")},
        // A dot in the name is no extension of the type: the file would be hidden from Open.
        {QStringLiteral("/p/MyLib 1.2"), project, QStringLiteral("/p/MyLib 1.2.quillstack")},
        {QStringLiteral("/p.d/MyLib"), project, QStringLiteral("/p.d/MyLib.quillstack")},
        {QStringLiteral("/p/archive"), QStringLiteral("ZIParchive (*.zip)"), QStringLiteral("/p/archive.zip")},
        {QStringLiteral("/p/anything"), QStringLiteral("special/any (*)"), QStringLiteral("/p/anything")},
    };
    // For "/p/MyLib 1.2" the suffix is "2", which is not the filter's extension, so ".quillstack"
    // is appended. The dot in "/p.d" is in the folder, not in the file name, so it has no effect.
    // A filter with no extension leaves the name as typed.
    for (const auto& c : names)
        EXPECT_EQ(Prompter::completedSavePath(c.typed, c.filter), c.saved) << c.typed.toStdString();
}

TEST(PrompterSave, ACompletedNameThatExistsIsReplacedOnlyWhenTheUserSaysSo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The name is typed without an extension, so saving completes it to the name below.
    const QString typed = folder.filePath(QStringLiteral("MyLib"));
    const QString completed = typed + QStringLiteral(".quillstack");
    FileDialogRequest request;
    request.title = QStringLiteral("Save Zazo Quillstack Project");
    request.filter = QStringLiteral("ZazoQuillstackProject (*.quillstack)");
    request.suggestedName = QStringLiteral("Untitled.quillstack");

    {
        SCOPED_TRACE("no such file yet: completed without a question");
        ScriptedPrompter prompter;
        prompter.answerPath(typed);
        // With no file of the completed name, the completed path is returned after the single save
        // prompt.
        EXPECT_EQ(prompter.saveFile(request), std::optional<QString>(completed));
        ASSERT_EQ(prompter.prompts().size(), 1);
        EXPECT_EQ(prompter.prompts()[0].kind, ScriptedPrompter::Kind::SaveFile);
    }

    // An empty file of the completed name now exists, so every later completion collides with it.
    QFile existing(completed);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    {
        SCOPED_TRACE("the completed file exists: Yes replaces it");
        ScriptedPrompter prompter;
        prompter.answerPath(typed);
        prompter.answerButton(QStringLiteral("Yes"));
        // The second prompt is the replace question, and Yes returns the completed path.
        EXPECT_EQ(prompter.saveFile(request), std::optional<QString>(completed));
        ASSERT_EQ(prompter.prompts().size(), 2);
        EXPECT_EQ(prompter.prompts()[1].title, QStringLiteral("Replace File"));
        EXPECT_EQ(prompter.prompts()[1].message,
                  QStringLiteral("A file named \"MyLib.quillstack\" already exists. Do you want to replace it?"));
        EXPECT_EQ(prompter.prompts()[1].buttons, QStringList({QStringLiteral("Yes"), QStringLiteral("No")}));
    }
    {
        SCOPED_TRACE("No shows the dialog again on the completed name; cancelling it saves nothing");
        ScriptedPrompter prompter;
        prompter.answerPath(typed);
        prompter.answerButton(QStringLiteral("No"));
        prompter.answerPath(std::nullopt);
        // After No the save dialog is asked again, suggesting the completed name in the absolute
        // form of the typed folder; cancelling that dialog saves nothing.
        EXPECT_EQ(prompter.saveFile(request), std::nullopt);
        ASSERT_EQ(prompter.prompts().size(), 3);
        EXPECT_EQ(prompter.prompts()[2].kind, ScriptedPrompter::Kind::SaveFile);
        EXPECT_EQ(prompter.prompts()[2].suggestedName, QStringLiteral("MyLib.quillstack"));
        EXPECT_EQ(prompter.prompts()[2].initialFolder, QDir(folder.path()).absolutePath());
    }
    {
        SCOPED_TRACE("dismissing the question counts as No");
        ScriptedPrompter prompter;
        prompter.answerPath(typed);
        // With no answer to the question it is dismissed, which counts as No; the save dialog that
        // reopens is unscripted too, so two prompts are counted and nothing is saved.
        EXPECT_EQ(prompter.saveFile(request), std::nullopt);
        EXPECT_EQ(prompter.unscriptedCount(), 2);
    }
    {
        SCOPED_TRACE("the full name as typed: the dialog itself asked, nothing more is asked");
        ScriptedPrompter prompter;
        prompter.answerPath(completed);
        // Completion changes nothing here, so only the save prompt is recorded and no replace
        // question follows.
        EXPECT_EQ(prompter.saveFile(request), std::optional<QString>(completed));
        EXPECT_EQ(prompter.prompts().size(), 1);
    }
}

// The names a file dialog lists in its folder, read from its visible view.
static QStringList listedNames(QFileDialog* dialog)
{
    QStringList names;
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
        // The sidebar is skipped because it lists places, not the folder's entries; hidden views
        // and views without a model are skipped too.
        if (!view->isVisible() || view->objectName() == QLatin1String("sidebar") || !view->model())
            continue;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            names << view->model()->index(row, 0, root).data().toString();
        // The first visible view that lists anything is the one used.
        if (!names.isEmpty())
            break;
    }
    // Sorting makes the comparison independent of the order the view lists in.
    names.sort();
    return names;
}

TEST(QtPrompter, ApplicationDialogListsFoldersAndExecutableFilesOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir(folder.path()).mkdir(QStringLiteral("bin"));
    const auto makeFile = [&](const QString& name, bool executable) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // The owner permissions are set explicitly, so only the owner's execute bit tells the two
        // kinds of file apart.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable)
            permissions |= QFileDevice::ExeOwner;
        ASSERT_TRUE(file.setPermissions(permissions));
    };
    makeFile(QStringLiteral("Zazo"), true);
    makeFile(QStringLiteral("notes.txt"), false);
    // setup.exe matches the second filter by name but is not executable, so it must not be listed.
    makeFile(QStringLiteral("setup.exe"), false);

    FileDialogRequest request;
    request.title = QStringLiteral("Select Zazo Installation");
    request.filter = QStringLiteral("Application (*);;Executable (*.exe)");
    request.initialFolder = folder.path();
    request.suggestedName = QStringLiteral("Zazo");
    // With this set, only folders and executable files are expected in the listing, whatever the
    // filter allows.
    request.executablesOnly = true;

    // The folder's entries are read in the background: the poll waits until they are listed.
    QStringList listed;
    QString shownName;
    QTimer poll;
    // A hand-made poll is used instead of whenShown because it has to keep waiting after the
    // dialog appears, until the entries are listed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        listed = listedNames(dialog);
        // The timer waits for at least two names, up to 500 turns of 10 ms each (about 5 s); the
        // turn count is kept in a dynamic property of the timer.
        if (listed.size() < 2 && poll.property("turns").toInt() < 500) {
            poll.setProperty("turns", poll.property("turns").toInt() + 1);
            return;
        }
        poll.stop();
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            shownName = name->text();
        dialog->reject();
    });
    poll.start(10);
    EXPECT_EQ(QtPrompter().openFile(request), std::nullopt);
    // QStringList::sort is case-sensitive by default, so the uppercase "Zazo" sorts before "bin".
    EXPECT_EQ(listed, QStringList({QStringLiteral("Zazo"), QStringLiteral("bin")}));
    EXPECT_EQ(shownName, QStringLiteral("Zazo"));
}

namespace {
// Two shown top-level windows of the program, made in this order.
struct TwoWindows {
    // Each window is shown, so it has a native window that the tests can activate.
    TwoWindows()
    {
        for (QWidget* window : {first.get(), second.get()}) {
            window->resize(320, 200);
            window->show();
        }
    }
    std::unique_ptr<QWidget> first = std::make_unique<QWidget>();
    std::unique_ptr<QWidget> second = std::make_unique<QWidget>();
};

// One kind of dialog QtPrompter shows, asked with the given parent widget; true when it was answered
// as dismissed.
struct PromptKind {
    const char* name;
    // This returns true only when the prompt came back dismissed: the cancel index for a message,
    // an empty result for a file dialog.
    std::function<bool(QtPrompter&, QWidget* parent)> askDismissed;
};

std::vector<PromptKind> promptKinds()
{
    // Every file-dialog kind uses the temporary folder, so it has a folder that exists to start
    // in.
    const auto fileRequest = [](QWidget* parent) { return projectFileRequest(QDir::tempPath(), parent); };
    return {
        {"message box",
         [](QtPrompter& prompter, QWidget* parent) {
             MessageRequest request;
             request.message = QStringLiteral("Replace it?");
             request.buttons = {QStringLiteral("Replace"), QStringLiteral("Cancel")};
             // Rejecting the box yields the cancel index 1, which is what the lambda checks for.
             request.cancelButton = 1;
             request.parent = parent;
             return prompter.showMessage(request) == 1;
         }},
        {"open dialog", [fileRequest](QtPrompter& prompter, QWidget* parent) { return !prompter.openFile(fileRequest(parent)); }},
        {"save dialog", [fileRequest](QtPrompter& prompter, QWidget* parent) { return !prompter.saveFile(fileRequest(parent)); }},
        {"folder dialog", [fileRequest](QtPrompter& prompter, QWidget* parent) { return !prompter.selectFolder(fileRequest(parent)); }},
        {"several-files dialog", [fileRequest](QtPrompter& prompter, QWidget* parent) { return !prompter.openFiles(fileRequest(parent)); }},
    };
}

// What a shown dialog was tied to: the window the window manager keeps it above, and the widget
// that owns it.
struct ShownOwner {
    // This stays false if the poll never saw a dialog, and the tests assert it before reading the
    // other fields.
    bool shown = false;
    // QPointer reads as null if the window is destroyed, so a dismissed dialog leaves no dangling
    // pointer behind.
    QPointer<QWindow> transientParent;
    QPointer<QWidget> parentWidget;
};

// Asks kind with parent and records what its dialog was tied to while it was open; then dismisses
// it.
ShownOwner askAndRecord(const PromptKind& kind, QWidget* parent)
{
    // The transient parent and the parent widget are read while the dialog is shown, before it is
    // rejected.
    ShownOwner owner;
    QTimer poll;
    whenShown<QDialog>(poll, [&owner](QDialog* dialog) {
        owner.shown = true;
        owner.transientParent = dialog->windowHandle()->transientParent();
        owner.parentWidget = dialog->parentWidget();
        dialog->reject();
    });
    QtPrompter prompter;
    // The check belongs to the calling test, because askAndRecord runs inside it.
    EXPECT_TRUE(kind.askDismissed(prompter, parent));
    return owner;
}
} // namespace

// A dialog stays above the window it blocks, as the window manager keeps a dialog above the window
// it is transient for only: the window of its parent widget, else the window the user is in. Which
// widget owns the dialog stays as it was.
TEST(QtPrompter, ADialogStaysAboveItsParentsWindowElseTheActiveWindow)
{
    for (const bool withParent : {false, true}) {
        for (const PromptKind& kind : promptKinds()) {
            SCOPED_TRACE(testing::Message() << kind.name << (withParent ? ", parent in the first window" : ", no parent"));
            TwoWindows windows;
            // The parent is a field inside the first window while the second is made active last,
            // so only the parent can lead to the first window.
            QWidget* parent = withParent ? new QLineEdit(windows.first.get()) : nullptr;
            ASSERT_TRUE(windowinput::activate(windows.first.get()));
            ASSERT_TRUE(windowinput::activate(windows.second.get()));
            const ShownOwner owner = askAndRecord(kind, parent);
            ASSERT_TRUE(owner.shown);
            EXPECT_EQ(owner.transientParent, (withParent ? windows.first : windows.second)->windowHandle());
            // The parent widget passed in, or null when none was given, is kept as the dialog's
            // parent unchanged.
            EXPECT_EQ(owner.parentWidget, parent);
        }
    }
}

// While none of the program's windows is active (the user is in another program), a message stays
// above the window the user had last, whichever was made first.
TEST(QtPrompter, WithNoActiveWindowAMessageStaysAboveTheWindowActivatedLast)
{
    // The message box is the first kind promptKinds returns.
    const PromptKind message = promptKinds().front();
    for (const bool secondLast : {true, false}) {
        SCOPED_TRACE(secondLast ? "second activated last" : "first activated last");
        TwoWindows windows;
        QWidget* last = secondLast ? windows.second.get() : windows.first.get();
        QWidget* before = secondLast ? windows.first.get() : windows.second.get();
        ASSERT_TRUE(windowinput::activate(before));
        ASSERT_TRUE(windowinput::activate(last));
        // With no window active, the window manager hint has to come from activation history; the
        // next line confirms that focus really left.
        windowinput::systemActivates(nullptr);
        ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
        const ShownOwner owner = askAndRecord(message, nullptr);
        ASSERT_TRUE(owner.shown);
        EXPECT_EQ(owner.transientParent, last->windowHandle());
    }
}

// The parent window may be closed by an event while its question is open; it takes the dialog
// along, and the question counts as dismissed.
TEST(QtPrompter, ADialogWhoseParentGoesWhileItIsOpenCountsAsDismissed)
{
    for (const PromptKind& kind : promptKinds()) {
        SCOPED_TRACE(kind.name);
        // The parent is made with new because the poll callback deletes it while the dialog is
        // open.
        auto* parent = new QWidget;
        parent->show();
        const QPointer<QWidget> parentAlive(parent);
        QPointer<QDialog> shown;
        QTimer poll;
        whenShown<QDialog>(poll, [&](QDialog* dialog) {
            shown = dialog;
            // Nothing rejects the dialog here: deleting its parent takes the dialog along, and the
            // asking call must still return a dismissal.
            delete parent;
        });
        QtPrompter prompter;
        EXPECT_TRUE(kind.askDismissed(prompter, parent));
        // Both pointers read as null: the parent and the dialog shown over it are both gone.
        EXPECT_TRUE(parentAlive.isNull());
        EXPECT_TRUE(shown.isNull());
    }
}

// The save, folder and several-files dialogs are dialog objects now, so that they can be tied to a
// window before they show; they start as Qt's own functions started theirs.
TEST(QtPrompter, FileDialogsStartAsQtsOwnFunctionsStartedThem)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const FileDialogRequest request = projectFileRequest(folder.path());
    struct Shown {
        // These defaults differ from the expected values wherever it matters, so a dialog that
        // never showed fails the comparison.
        QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
        QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
        bool dirsOnly = false;
        bool confirmsOverwrite = false;
        QStringList nameFilters;
        QString folder;
        QString name;
        QString title;
        QStringList schemes;
    };
    struct Case {
        const char* name;
        std::function<void(QtPrompter&)> ask;
        Shown expected;
    };
    const QStringList filters{request.filter};
    const QString shownFolder = QDir(folder.path()).absolutePath();
    // Every case expects the dialog to offer only local files.
    const QStringList localOnly{QStringLiteral("file")};
    const std::vector<Case> cases = {
        {"save", [&](QtPrompter& prompter) { EXPECT_EQ(prompter.saveFile(request), std::nullopt); },
         {QFileDialog::AcceptSave, QFileDialog::AnyFile, false, true, filters, shownFolder, request.suggestedName, request.title,
          localOnly}},
        {"folder", [&](QtPrompter& prompter) { EXPECT_EQ(prompter.selectFolder(request), std::nullopt); },
         {QFileDialog::AcceptOpen, QFileDialog::Directory, true, true, {QStringLiteral("All Files (*)")}, shownFolder, {},
          request.title, localOnly}},
        {"several files", [&](QtPrompter& prompter) { EXPECT_EQ(prompter.openFiles(request), std::nullopt); },
         {QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, false, true, filters, shownFolder, {}, request.title, localOnly}},
    };
    // Each case asks once and has its dialog read by the poll and rejected before the comparisons
    // run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        QTimer poll;
        whenShown<QFileDialog>(poll, [&shown](QFileDialog* dialog) {
            shown.acceptMode = dialog->acceptMode();
            shown.fileMode = dialog->fileMode();
            shown.dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
            // The option is negated, so true means the dialog confirms overwrites; all three cases
            // expect true, the folder and several-files dialogs included.
            shown.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            shown.nameFilters = dialog->nameFilters();
            shown.folder = dialog->directory().absolutePath();
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                shown.name = name->text();
            shown.title = dialog->windowTitle();
            // This is the list of URL schemes the dialog accepts, which each case compares with
            // localOnly.
            shown.schemes = dialog->supportedSchemes();
            dialog->reject();
        });
        QtPrompter prompter;
        c.ask(prompter);
        EXPECT_EQ(shown.acceptMode, c.expected.acceptMode);
        EXPECT_EQ(shown.fileMode, c.expected.fileMode);
        EXPECT_EQ(shown.dirsOnly, c.expected.dirsOnly);
        EXPECT_EQ(shown.confirmsOverwrite, c.expected.confirmsOverwrite);
        EXPECT_EQ(shown.nameFilters, c.expected.nameFilters);
        EXPECT_EQ(shown.folder, c.expected.folder);
        EXPECT_EQ(shown.name, c.expected.name);
        EXPECT_EQ(shown.title, c.expected.title);
        EXPECT_EQ(shown.schemes, c.expected.schemes);
    }
}
