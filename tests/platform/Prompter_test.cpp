#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

TEST(ScriptedPrompter, AnswersInOrderAndRecords)
{
    ScriptedPrompter prompter;
    prompter.answerButton(1);
    prompter.answerPath(QStringLiteral("/tmp/chosen.zazo_project"));
    prompter.answerButton(QStringLiteral("Don't Save"));
    prompter.answerPath(std::nullopt);

    MessageRequest question;
    question.title = QStringLiteral("Project File Missing");
    question.buttons = {QStringLiteral("Locate"), QStringLiteral("Cancel")};
    EXPECT_EQ(prompter.showMessage(question), 1);
    EXPECT_EQ(prompter.openFile({}), std::optional<QString>(QStringLiteral("/tmp/chosen.zazo_project")));
    MessageRequest save;
    save.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
    EXPECT_EQ(prompter.showMessage(save), 1);
    EXPECT_EQ(prompter.saveFile({}), std::nullopt);
    EXPECT_TRUE(prompter.allAnswersUsed());
    ASSERT_EQ(prompter.prompts().size(), 4);
    EXPECT_EQ(prompter.prompts()[0].title, QStringLiteral("Project File Missing"));
    EXPECT_EQ(prompter.unscriptedCount(), 0);
}

TEST(ScriptedPrompter, UnscriptedPromptsAreDismissedAndCounted)
{
    ScriptedPrompter prompter;
    MessageRequest request;
    request.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    request.cancelButton = 1;
    EXPECT_EQ(prompter.showMessage(request), 1);
    prompter.answerButton(QStringLiteral("No such button"));
    EXPECT_EQ(prompter.showMessage(request), 1);
    prompter.answerPath(QStringLiteral("/x")); // a path is no answer to a menu
    EXPECT_EQ(prompter.popupMenu({QStringLiteral("A")}, {}, nullptr), -1);
    EXPECT_EQ(prompter.unscriptedCount(), 3);
}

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
        ServicesOverride clockOnly(nullptr, nullptr);
        EXPECT_EQ(&Services::prompter(), outer.get());
    }
    EXPECT_EQ(&Services::prompter(), outer.get());
}

TEST(QtPrompter, OpenDialogStartsInTheFolderWithTheSuggestedName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FileDialogRequest request;
    request.title = QStringLiteral("Select Quillstack Project");
    request.filter = QStringLiteral("Quillstack Project (*.quillstack)");
    request.initialFolder = folder.path();
    request.suggestedName = QStringLiteral("Untitled.quillstack");

    // The dialog is modal: look at it from inside its own event loop, then cancel it.
    QString shownName;
    QString shownFolder;
    QString shownTitle;
    // The poll goes on until the dialog shows, however long a loaded machine takes to make it:
    // giving up earlier would leave the dialog open with nobody to close it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            shownName = name->text();
        shownFolder = dialog->directory().absolutePath();
        shownTitle = dialog->windowTitle();
        dialog->reject();
    });
    poll.start(10);
    EXPECT_EQ(QtPrompter().openFile(request), std::nullopt);
    EXPECT_EQ(shownName, QStringLiteral("Untitled.quillstack"));
    EXPECT_EQ(shownFolder, QDir(folder.path()).absolutePath());
    EXPECT_EQ(shownTitle, request.title);
}

TEST(ScriptedPrompter, SeveralFilesDialogTakesAListOrOnePathAndRecordsItsTitle)
{
    ScriptedPrompter prompter;
    const QStringList chosen{QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/c")};
    prompter.answerPaths(chosen);
    prompter.answerPath(QStringLiteral("/only"));
    prompter.answerPaths(std::nullopt);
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
