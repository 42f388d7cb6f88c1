// Quitting the program with project windows open, by File > Quit and after a downloaded update
// was opened: every project window is asked first, and a cancelled question keeps the program
// and every window as they were.

#include "ProjectWindowTestSupport.h"
#include "../updater/UpdaterTestSupport.h"

#include "app/AppShellMenus.h"
#include "platform/TerminationSignals.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QTest>
#include <csignal>

namespace {

class ApplicationQuitTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        ASSERT_TRUE(downloads.isValid());
        ASSERT_TRUE(server.isListening());
        // The updater as the program sets it up: once the update is open it quits through the
        // application.
        VelvaneUpdater::Host host;
        host.versionText = QStringLiteral("1.0.0");
        host.buildNumber = 55;
        host.quit = [this](int exitCode) { app->quitApplication(exitCode); };
        host.downloadsFolder = downloads.path();
        host.downloadLimits.stallWindowMs = 20000;
        host.feedDeadlineMs = 20000;
        host.probeTimeoutMs = 20000;
        host.notesView = [log = std::make_shared<NotesLog>()](QWidget* parent) {
            return std::make_unique<RecordingNotesView>(parent, log);
        };
        host.platformKeys = QStringList{QStringLiteral("linux")};
        VelvaneUpdater::setHost(host);
    }

    void TearDown() override
    {
        VelvaneUpdater::setHost({});
        ProjectWindowTest::TearDown();
    }

    // Offers build 56 whose download (with its digest) is a small file.
    void offerUpdate()
    {
        const QByteArray body = "#!/bin/sh\necho the new version\n";
        Json platform{{"url", toStd(server.url(QStringLiteral("/dl/Quillstack-2.0.run")))},
                      {"digest", QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex().toStdString()}};
        server.answer(QStringLiteral("/feed.json"),
                      {200, feedBody(Json{{"buildNumber", 56}, {"versionString", "2.0"}, {"platforms", Json{{"linux", platform}}}}),
                       "application/json"});
        server.answer(QStringLiteral("/dl/Quillstack-2.0.run"), {200, body});
    }

    // Help > Check for Updates, then Download: returns once the downloaded file was opened and the
    // update window has gone.
    void downloadAndOpenUpdate()
    {
        VelvaneUpdater::Check(kTestBundle, server.url(QStringLiteral("/feed.json")), false, QPixmap());
        QWidget* window = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String("VelvaneUpdater") && widget->isVisible())
                    window = widget;
            }
            return window != nullptr;
        }, 10000));
        window->findChild<QPushButton*>(QStringLiteral("buttonDownload"))->click();
        ASSERT_TRUE(waitUntil([&] { return !desktop->requests.isEmpty() && !VelvaneUpdater::isChecking(); }));
        ASSERT_EQ(desktop->requests.size(), 1);
        EXPECT_EQ(desktop->requests[0].target, QDir(downloads.path()).filePath(QStringLiteral("Quillstack-2.0.run")));
        // The next download gets the same name.
        QFile::remove(desktop->requests[0].target);
    }

    // A saved project whose IDE is the stand-in, opened and changed; returns the window once its
    // IDE answers.
    QPointer<windowProject> openChangedProject(const QString& name)
    {
        const QString file = writeProject(name, path(QStringLiteral("Lib.zazo_library")), simulator(), Json::array());
        QPointer<windowProject> window = open(file);
        EXPECT_TRUE(window);
        if (!window)
            return window;
        EXPECT_TRUE(waitUntil([&] { return window && window->isSocketAvailable(); }));
        window->showResultCheck()->setChecked(!window->showResultCheck()->isChecked());
        EXPECT_TRUE(window->isChanged());
        return window;
    }

    int quitRequests() const { return int(requests().count(QStringLiteral("quit:QuitIDE(False)"))); }

    LocalHttpServer server;
    QTemporaryDir downloads;
};

TEST_F(ApplicationQuitTest, OpenedUpdateQuitsTheWayFileQuitDoes)
{
    offerUpdate();
    struct Case {
        const char* name;
        int answer; // to "Save Changes": 0 Yes, 1 No, 2 Cancel
        bool saved;
        bool quits;
    };
    const std::vector<Case> cases = {
        {"Cancel keeps the program, the window and its IDE", 2, false, false},
        {"Yes saves the project, ends its IDE and quits", 0, true, true},
        {"No ends the IDE and quits without saving", 1, false, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("Quit%1.quillstack").arg(++number);
        QPointer<windowProject> window = openChangedProject(name);
        ASSERT_TRUE(window);
        const QString file = path(name);
        const QByteArray before = readTextFile(file);
        const QString ideSocket = ipc::socketPathFor(window->socket()->IDEName);
        ASSERT_TRUE(QFileInfo::exists(ideSocket));
        const int quitsBefore = quitRequests();
        prompter->clear();
        desktop->requests.clear();
        exitCodes.clear();

        prompter->answerButton(c.answer);
        downloadAndOpenUpdate();
        EXPECT_EQ(takePrompts(), QStringList{QStringLiteral("Save Changes|You have unsaved changes.")});
        EXPECT_EQ(exitCodes, c.quits ? QList<int>{0} : QList<int>{});
        if (c.saved) {
            EXPECT_NE(readTextFile(file), before);
            EXPECT_EQ(parseJson(readTextFile(file))["showResult"].get<bool>(), !parseJson(before)["showResult"].get<bool>());
        } else {
            EXPECT_EQ(readTextFile(file), before);
        }
        if (c.quits) {
            EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
            // The IDE was asked to quit and has gone.
            EXPECT_TRUE(waitUntil([&] { return quitRequests() == quitsBefore + 1; }));
            EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(ideSocket); }));
        } else {
            ASSERT_TRUE(window);
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(window->isChanged());
            waitUntil([] { return false; }, 200);
            EXPECT_EQ(quitRequests(), quitsBefore);
            EXPECT_TRUE(QFileInfo::exists(ideSocket));
            // The update window closed all the same; nothing else is left to answer.
            EXPECT_FALSE(VelvaneUpdater::isChecking());
            window->setWindowModified(false);
            window->close();
            EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(ideSocket); }));
        }
    }
}

TEST_F(ApplicationQuitTest, CancelledFileQuitLeavesEveryWindowAsItWas)
{
    AppShellMenus menus(*app);
    app->showRecentWindow();
    QWidget* recent = app->recentWindow();
    ASSERT_NE(recent, nullptr);
    QPointer<windowProject> window = openChangedProject(QStringLiteral("Open.quillstack"));
    ASSERT_TRUE(window);
    const QString ideSocket = ipc::socketPathFor(window->socket()->IDEName);
    const int quitsBefore = quitRequests();
    recent->show();
    recent->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(recent));
    prompter->clear();

    // Ctrl+Q, and Cancel to the question.
    prompter->answerButton(2);
    QTest::keyClick(recent, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(takePrompts(), QStringList{QStringLiteral("Save Changes|You have unsaved changes.")});
    EXPECT_TRUE(recent->isVisible());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isChanged());
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_EQ(quitRequests(), quitsBefore);

    // Ctrl+Q again, and No: every window closes, the IDE goes and the program ends.
    recent->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(recent));
    prompter->answerButton(1);
    QTest::keyClick(recent, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(takePrompts(), QStringList{QStringLiteral("Save Changes|You have unsaved changes.")});
    EXPECT_EQ(exitCodes, QList<int>{0});
    EXPECT_FALSE(recent->isVisible());
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return quitRequests() == quitsBefore + 1 && !QFileInfo::exists(ideSocket); }));
}

// Ctrl+C, SIGTERM or SIGHUP asks the way File > Quit does. Once the user has cancelled, the program
// runs on as before: a later signal is a new request and asks again, whichever signal it is, until
// the answer lets the program end with 128 plus that signal's number.
TEST_F(ApplicationQuitTest, ASignalAfterACancelledQuitAsksAgain)
{
    TerminationSignals* termination = TerminationSignals::install();
    ASSERT_NE(termination, nullptr);
    app->handleTerminationSignals(termination);
    QPointer<windowProject> window = openChangedProject(QStringLiteral("Signalled.quillstack"));
    ASSERT_TRUE(window);
    const QString ideSocket = ipc::socketPathFor(window->socket()->IDEName);
    const int quitsBefore = quitRequests();
    prompter->clear();
    exitCodes.clear();

    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        prompter->answerButton(2); // Cancel
        ASSERT_EQ(::raise(signalNumber), 0);
        ASSERT_TRUE(waitUntil([&] { return !prompter->prompts().isEmpty(); })) << "the signal did not ask";
        EXPECT_EQ(takePrompts(), QStringList{QStringLiteral("Save Changes|You have unsaved changes.")});
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isChanged());
        EXPECT_TRUE(exitCodes.isEmpty());
        EXPECT_EQ(quitRequests(), quitsBefore);
    }

    // No, this time: the window closes, its IDE goes and the program ends as the signal asked.
    prompter->answerButton(1);
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.isEmpty(); }));
    EXPECT_EQ(takePrompts(), QStringList{QStringLiteral("Save Changes|You have unsaved changes.")});
    EXPECT_EQ(exitCodes, QList<int>{App::kExitBySignalBase + SIGHUP});
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return quitRequests() == quitsBefore + 1 && !QFileInfo::exists(ideSocket); }));
}

// On Linux a program without windows cannot be seen, yet it would keep its IDEs and the lock that
// every later start hands its request to: closing its last window ends it the way File > Quit does.
// The project windows are the only windows of this program (no recent-projects window is shown).
TEST_F(ApplicationQuitTest, ClosingTheLastWindowEndsTheProgramAndClosingOneOfTwoDoesNot)
{
    QPointer<windowProject> first = openChangedProject(QStringLiteral("First.quillstack"));
    QPointer<windowProject> second = openChangedProject(QStringLiteral("Second.quillstack"));
    ASSERT_TRUE(first && second);
    const QString firstIDE = ipc::socketPathFor(first->socket()->IDEName);
    const QString secondIDE = ipc::socketPathFor(second->socket()->IDEName);
    ASSERT_NE(firstIDE, secondIDE);
    prompter->clear();

    // No to "Save Changes": the first window closes and asks its IDE to quit; the program runs on.
    prompter->answerButton(1);
    EXPECT_TRUE(first->close());
    EXPECT_TRUE(waitUntil([&] { return first.isNull() && !QFileInfo::exists(firstIDE); }));
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(exitCodes.isEmpty());
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(QFileInfo::exists(secondIDE));

    // Minimised, the last window still keeps the program.
    second->showMinimized();
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(exitCodes.isEmpty());

    // Closing the last one ends it, and its IDE too.
    prompter->answerButton(1);
    EXPECT_TRUE(second->close());
    EXPECT_TRUE(waitUntil([&] { return !exitCodes.isEmpty(); }));
    EXPECT_EQ(exitCodes, QList<int>{0});
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(secondIDE); }));
    EXPECT_EQ(takePrompts(), QStringList(2, QStringLiteral("Save Changes|You have unsaved changes.")));
}

} // namespace
