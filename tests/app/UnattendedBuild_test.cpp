// A command-line build that nobody watches: every dialog is answered without a screen, and the run
// ends with the dialog's text and a non-zero exit code unless its build is already running.

#include "app/UnattendedBuild.h"
#include "platform/Prompter.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Builds a message dialog; cancel is the index of the button that counts as cancel, e.g. 1 for No
// in Yes/No or 2 for Cancel in Yes/No/Cancel.
MessageRequest question(const QString& title, const QString& message, QStringList buttons, int cancel)
{
    MessageRequest request;
    request.title = title;
    request.message = message;
    request.buttons = std::move(buttons);
    request.cancelButton = cancel;
    return request;
}

class UnattendedBuildTest : public testing::Test {
protected:
    // The callbacks record into the fixture: each quit's exit code, each written line, and whether
    // a build is running. building is read through this at each call, so a test can change it
    // part-way through a run.
    UnattendedBuild::Options options()
    {
        UnattendedBuild::Options result;
        result.quit = [this](int code) { quits.append(code); };
        result.write = [this](const QString& message) { written.append(message); };
        result.building = [this] { return building; };
        return result;
    }

    // Every exit code passed to quit, in order; a single entry means the run ended exactly once.
    QList<int> quits;
    QStringList written;
    bool building = false;
};

// What one dialog of each kind is answered, and what it writes, before the build runs.
struct DialogCase {
    const char* name;
    std::function<int(Prompter&)> show; // the answer, as an index (file dialogs: 0 chosen, -1 not)
    int expectedAnswer;
    QString expectedText;
};

// Lets gtest name each case by its name field instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const DialogCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnattendedDialogTest : public UnattendedBuildTest, public testing::WithParamInterface<DialogCase> {};

// Nothing is building, so the first dialog ends the run: its text is written once, quit gets
// kExitFailed, and exitCode returns that code and not the 0 passed to it.
TEST_P(UnattendedDialogTest, BeforeTheBuildADialogEndsTheRunWithItsText)
{
    UnattendedBuild run(options());
    const int answer = GetParam().show(*run.prompter());
    EXPECT_EQ(answer, GetParam().expectedAnswer);
    EXPECT_EQ(written, QStringList{GetParam().expectedText});
    EXPECT_EQ(quits, QList<int>{UnattendedBuild::kExitFailed});
    EXPECT_TRUE(run.hasEnded());
    EXPECT_EQ(run.exitCode(0), UnattendedBuild::kExitFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnattendedDialogTest,
    testing::Values(
        DialogCase{"YesNoQuestionIsAnsweredNo",
                   [](Prompter& p) {
                       // Answered with the cancel index, 1 (No); the line written is the title, a
                       // colon and the message.
                       return p.showMessage(question(
                           QStringLiteral("Zazo Not Found"), QStringLiteral("Set one now?"),
                           {QStringLiteral("Yes"), QStringLiteral("No")}, 1));
                   },
                   1, QStringLiteral("Zazo Not Found: Set one now?")},
        DialogCase{"QuestionWithAStatementWritesTheStatementAndIsAnsweredNo",
                   [](Prompter& p) {
                       // When a statement is set, the line written is the title and the statement;
                       // the message and the explanation are left out.
                       MessageRequest r = question(
                           QStringLiteral("Zazo Not Found"), QStringLiteral("Do you wish to set one now?"),
                           {QStringLiteral("Yes"), QStringLiteral("No")}, 1);
                       r.explanation = QStringLiteral("Or later?");
                       r.statement = QStringLiteral("The project file '/p/W.quillstack' names no Zazo IDE application.");
                       return p.showMessage(r);
                   },
                   1,
                   QStringLiteral("Zazo Not Found: The project file '/p/W.quillstack' names no Zazo IDE application.")},
        DialogCase{"AlertWithAStatementWritesTheStatement",
                   [](Prompter& p) {
                       // With one OK button, index 0 is both the only answer and the cancel
                       // button.
                       MessageRequest r = question(QStringLiteral("Project Not Read"),
                                                   QStringLiteral("The project file '/p/W.quillstack' could not be read."),
                                                   {QStringLiteral("OK")}, 0);
                       r.explanation = QStringLiteral("It is broken. The window shows a new project.");
                       r.statement = QStringLiteral("The project file '/p/W.quillstack' could not be read. It is broken.");
                       return p.showMessage(r);
                   },
                   0, QStringLiteral("Project Not Read: The project file '/p/W.quillstack' could not be read. It is broken.")},
        DialogCase{"SaveChangesIsAnsweredNoNotCancel",
                   [](Prompter& p) {
                       // Cancel is index 2, yet the answer is 1, No; with no statement, the
                       // explanation follows the message after one space.
                       MessageRequest r = question(
                           QStringLiteral("Save Changes"), QStringLiteral("You have unsaved changes."),
                           {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}, 2);
                       r.explanation = QStringLiteral("Save them?");
                       return p.showMessage(r);
                   },
                   1, QStringLiteral("Save Changes: You have unsaved changes. Save them?")},
        DialogCase{"MessageWithoutTitleIsDismissed",
                   [](Prompter& p) {
                       // With no title, the message is written alone, with no colon in front.
                       return p.showMessage(question(
                           QString(), QStringLiteral("You must set a destination path."), {QStringLiteral("OK")}, 0));
                   },
                   0, QStringLiteral("You must set a destination path.")},
        DialogCase{"OpenFileChoosesNothing",
                   [](Prompter& p) {
                       FileDialogRequest r;
                       r.title = QStringLiteral("Select Zazo Installation");
                       // openFile yields nothing, so the case maps it to -1; the line names the
                       // dialog's title and says no one can choose.
                       return p.openFile(r) ? 0 : -1;
                   },
                   -1,
                   QStringLiteral("Select Zazo Installation: a file would have to be chosen, and nobody is there to "
                                  "choose it.")},
        DialogCase{"SaveFileChoosesNothing",
                   [](Prompter& p) {
                       FileDialogRequest r;
                       r.title = QStringLiteral("Select Zazo Library Destination");
                       // Same as opening: saveFile yields nothing, and the line names this
                       // dialog's title.
                       return p.saveFile(r) ? 0 : -1;
                   },
                   -1,
                   QStringLiteral("Select Zazo Library Destination: a file would have to be chosen, and nobody is "
                                  "there to choose it.")}),
    [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// Once the first dialog has ended the run, a second dialog and a late successful buildEnded change
// nothing: one line, one quit, and the code stays failed.
TEST_F(UnattendedBuildTest, OnlyTheFirstDialogOfAFailedRunIsWritten)
{
    UnattendedBuild run(options());
    run.prompter()->alert(QStringLiteral("Destination Not Found"), QStringLiteral("Moved?"));
    run.prompter()->alert(QStringLiteral("Zazo Not Found"), QStringLiteral("Set one?"));
    run.buildEnded(true); // too late: the run has ended
    EXPECT_EQ(written, QStringList{QStringLiteral("Destination Not Found: Moved?")});
    EXPECT_EQ(quits, QList<int>{UnattendedBuild::kExitFailed});
    EXPECT_EQ(run.exitCode(0), UnattendedBuild::kExitFailed);
}

TEST_F(UnattendedBuildTest, WhileTheBuildRunsADialogIsWrittenAndTheBuildDecides)
{
    UnattendedBuild run(options());
    // While building() returns true, a dialog is written but does not end the run.
    building = true;
    // Another start asks for a build while this one runs.
    run.prompter()->alert(QString(), QStringLiteral("A build is currently running. Please wait for it to complete."));
    EXPECT_FALSE(run.hasEnded());
    EXPECT_TRUE(quits.isEmpty());
    building = false;
    // The success then decides the run: quit gets 0, and exitCode returns 0 and not the 7 passed
    // in.
    run.buildEnded(true);
    EXPECT_EQ(quits, QList<int>{0});
    EXPECT_EQ(run.exitCode(7), 0);
    EXPECT_EQ(written, QStringList{QStringLiteral("A build is currently running. Please wait for it to complete.")});
}

TEST_F(UnattendedBuildTest, AFailedBuildEndsTheRunAndItsMessageIsWritten)
{
    UnattendedBuild run(options());
    // A failed build quits at once with kExitFailed, before any message exists.
    run.buildEnded(false);
    EXPECT_EQ(quits, QList<int>{UnattendedBuild::kExitFailed});
    // The window tells why after it has left the building state.
    run.prompter()->alert(QString(), QStringLiteral("No target platforms specified."));
    EXPECT_EQ(written, QStringList{QStringLiteral("No target platforms specified.")});
    // close() adds nothing, because a line has already been written; compare the silent failure
    // below.
    run.close();
    EXPECT_EQ(written.size(), 1);
}

TEST_F(UnattendedBuildTest, AtClosingDialogsAreAnsweredNoWithoutAWord)
{
    UnattendedBuild run(options());
    // A successful build has already called quit with 0, so closing only answers the remaining
    // dialogs.
    run.buildEnded(true);
    run.close();
    const int answer = run.prompter()->showMessage(
        question(QStringLiteral("Save Changes"), QStringLiteral("You have unsaved changes."),
                 {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}, 2));
    // The Save Changes prompt gets No (1) and not Cancel (2), and nothing is written.
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(quits, QList<int>{0});
}

TEST_F(UnattendedBuildTest, ARunThatFailedWithoutAWordSaysSoAtClosing)
{
    UnattendedBuild run(options());
    run.buildEnded(false); // cancelled: no message follows
    run.close();
    // A failure that wrote nothing gets this fixed line at close().
    EXPECT_EQ(written, QStringList{QStringLiteral("The build did not complete.")});
}

TEST_F(UnattendedBuildTest, FailWritesOnceAndSilencesTheEchoes)
{
    UnattendedBuild run(options());
    // The first fail writes its message and quits; the second fail and the later alert are
    // ignored.
    run.fail(QStringLiteral("There is no project to build."));
    run.fail(QStringLiteral("second"));
    run.prompter()->alert(QString(), QStringLiteral("echo"));
    EXPECT_EQ(written, QStringList{QStringLiteral("There is no project to build.")});
    EXPECT_EQ(quits, QList<int>{UnattendedBuild::kExitFailed});
}

// A script that builds several projects tells from each message which project it is about.
TEST_F(UnattendedBuildTest, EveryMessageNamesTheProjectFile)
{
    // The path contains a space and appears unquoted in the expected lines.
    const QString project = QStringLiteral("/work/My Lib/Widgets.quillstack");
    struct Case {
        const char* name;
        std::function<void(UnattendedBuild&)> act;
        QString expected;
    };
    // Each case runs with Options.project set: the path and ": " go before the line unless the
    // line already contains the path.
    const Case cases[] = {
        {"a failed build's own message, kept whole after the project",
         [](UnattendedBuild& run) {
             run.buildEnded(false);
             run.prompter()->alert(QString(), QStringLiteral("No target platforms specified."));
         },
         project + QStringLiteral(": No target platforms specified.")},
        {"a dialog before the build, title and all",
         [](UnattendedBuild& run) {
             run.prompter()->alert(QStringLiteral("Destination Not Found"),
                                   QStringLiteral("The destination folder '/out' does not exist."));
         },
         project + QStringLiteral(": Destination Not Found: The destination folder '/out' does not exist.")},
        {"a message that names the project already is left as it is",
         [&](UnattendedBuild& run) {
             // The message already contains the path, so the line is written without a prefix.
             run.prompter()->alert(QStringLiteral("Project Not Read"),
                                   QStringLiteral("The project file '%1' could not be read.").arg(project));
         },
         QStringLiteral("Project Not Read: The project file '%1' could not be read.").arg(project)},
        {"the run's own failure", [](UnattendedBuild& run) { run.fail(QStringLiteral("The program was quit.")); },
         project + QStringLiteral(": The program was quit.")},
        {"a failed build without a message of its own",
         [](UnattendedBuild& run) {
             run.buildEnded(false);
             run.close();
         },
         project + QStringLiteral(": The build did not complete.")},
    };
    // written is cleared and a fresh run is built for each case; quits keeps growing but is not
    // checked here.
    for (const Case& c : cases) {
        written.clear();
        UnattendedBuild::Options named = options();
        named.project = project;
        UnattendedBuild run(named);
        c.act(run);
        EXPECT_EQ(written, QStringList{c.expected}) << c.name;
    }
}

TEST_F(UnattendedBuildTest, TheOptionIsAskedForByItsExactName)
{
    // Only the exact --quit-after-build argument asks for an unattended run; -b and a path alone
    // do not.
    EXPECT_TRUE(UnattendedBuild::isRequested({QStringLiteral("-b"), QStringLiteral("a"), QStringLiteral("--quit-after-build")}));
    EXPECT_FALSE(UnattendedBuild::isRequested({QStringLiteral("-b"), QStringLiteral("a")}));
}

// The prompter is shared, so it can outlive the run that handed it out.
TEST_F(UnattendedBuildTest, APrompterThatOutlivesTheRunAnswersWithoutIt)
{
    std::shared_ptr<Prompter> prompter;
    {
        UnattendedBuild run(options());
        prompter = run.prompter();
    }
    // After the run is gone, it still answers with the cancel index, 1, and writes nothing.
    EXPECT_EQ(prompter->showMessage(question(QStringLiteral("T"), QStringLiteral("M"), {QStringLiteral("Yes"), QStringLiteral("No")}, 1)), 1);
    EXPECT_TRUE(written.isEmpty());
}

} // namespace
