// The project window with the IDE stand-in as its IDE: the IDE link (socket, projects opened,
// Build enabled, quit on close) and whole builds with their endings.

#include "ProjectWindowTestSupport.h"
#include "StandInSocket.h"

#include "controls/TitleBarButton.h"
#include "core/BuildProcessor.h"
#include "core/IDESocket.h"
#include "core/ZipArchive.h"

#include <QCheckBox>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocalSocket>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>
#include <functional>

namespace {

constexpr int kLinuxIntel = 6;
constexpr int kMacUniversal = 5;

class ProjectBuildTest : public ProjectWindowTest {
protected:
    // Opens a buildable project whose IDE accepts the connection and never answers (hung, or
    // stopped on a dialog of its own); gives its window, its instance name and its process id once
    // the connection stands.
    void openWithHungIDE(windowProject*& window, QString& name, qint64& pid)
    {
        Json hung = Json::object();
        hung["replyDelayMs"] = 600000;
        writeSimConfig(hung);
        QDir().mkpath(path("out"));
        window = open(buildableProject(path("out/Lib.zazo_library")));
        ASSERT_NE(window, nullptr);
        name = window->socket()->IDEName;
        ASSERT_TRUE(waitUntil([&] { return launcher->pidOfInstance.contains(name); }));
        pid = launcher->pidOfInstance.value(name);
        ASSERT_TRUE(waitUntil([&] { return window->socket()->IsConnected(); }));
    }

    // A project with one step per Zazo project name, each built for the given target; its
    // destination in out/, its IDE the stand-in.
    QString buildableProject(const QString& destination, QStringList names = {QStringLiteral("Core")},
                             int target = kLinuxIntel, bool showResult = false)
    {
        // Each project gets a file of its own: a closed window may linger until the event loop
        // deletes it.
        static int counter = 0;
        Json steps = Json::array();
        for (const QString& name : names)
            steps.push_back(step(name, zazoProject(name), {target}));
        Json metadata = Json::array({metadataRow("Version", true, "String", "2.5"),
                                     metadataRow("Copyright", true, "String", "Copyright {YEAR} Vovura"),
                                     metadataRow("Build", true, "Integer", "42"), metadataRow("Beta", true, "Boolean", "1"),
                                     metadataRow("Unused", false, "Integer", "abc")});
        return writeProject(QStringLiteral("Lib%1.quillstack").arg(++counter), destination, simulator(), std::move(steps),
                            std::move(metadata), showResult);
    }

    // Opens a changed window on a project without an IDE and presses Build with the given prompter
    // in place; returns the window (null when it went meanwhile).
    QPointer<windowProject> pressBuild(const QString& name, const std::shared_ptr<Prompter>& questions)
    {
        const QString file = writeProject(name, path("Lib.zazo_library"), QString(),
                                          Json::array({step("Core", zazoProject("Core"), {kLinuxIntel})}));
        prompter->answerButton(1); // no IDE: "No"
        QPointer<windowProject> window = open(file);
        if (!window)
            return window;
        window->setWindowModified(true);
        ServicesOverride override(questions);
        window->buttonBuild_Pressed();
        return window;
    }

    windowProject* openReady(const QString& file)
    {
        windowProject* window = open(file);
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(waitUntil([&] { return window->buildButton()->isEnabled(); })) << requests().join(' ').toStdString();
        return window;
    }

    // Presses Build and waits until the build has ended; returns whether it completed.
    bool buildAndWait(windowProject* window, int timeoutMs = 20000)
    {
        std::optional<bool> ended;
        auto connection = QObject::connect(window, &windowProject::buildEnded, [&](bool completed) { ended = completed; });
        window->buttonBuild_Pressed();
        waitUntil([&] { return ended.has_value(); }, timeoutMs);
        QObject::disconnect(connection);
        EXPECT_TRUE(ended.has_value()) << "the build did not end";
        return ended.value_or(false);
    }

    // The LibraryInfo.json inside a built library.
    Json libraryInfo(const QString& library)
    {
        QTemporaryDir out;
        ZipArchive::unzip(library, out.path());
        for (const QString& entry : ZipArchive::entryNames(library)) {
            if (entry.endsWith(QStringLiteral("LibraryInfo.json")))
                return parseJson(readTextFile(out.filePath(entry)));
        }
        return Json();
    }

    // Kills the stand-in behind the window's IDE socket, as a crash would, and waits until it has
    // gone; returns its process id.
    qint64 killIDE(windowProject* window)
    {
        const qint64 pid = launcher->pidOfInstance.value(window->socket()->IDEName);
        EXPECT_NE(pid, 0);
        EXPECT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
        EXPECT_TRUE(waitUntil([&] { return !processAlive(pid); }));
        return pid;
    }

    // A shell script standing in for the IDE application; returns its path.
    QString ideScript(const QString& name, const QString& body, bool executable = true)
    {
        const QString file = path(name);
        writeTextFile(file, ("#!/bin/sh\n" + body).toUtf8());
        QFile::setPermissions(file, executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return file;
    }

    // A click on Build as the window system delivers it (a disabled button takes none).
    static void clickBuild(windowProject* window)
    {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          window->buildButton()->mapTo(window, window->buildButton()->rect().center()));
    }

    void expectRestored(windowProject* window)
    {
        EXPECT_FALSE(app->isBuilding());
        EXPECT_EQ(window->primaryPage(), 0);
        EXPECT_TRUE(window->navList()->isEnabled());
        EXPECT_TRUE(window->showResultCheck()->isEnabled());
        EXPECT_TRUE(waitUntil([&] { return window->buildButton()->isEnabled(); }));
    }
};

TEST_F(ProjectBuildTest, WindowsGetTheirOwnIDEWhichOpensTheStepsAndQuitsOnClose)
{
    const QString first = buildableProject(path("out/Lib.zazo_library"), {"Core", "Extras"});
    QDir().mkpath(path("out"));
    windowProject* window = openReady(first);
    EXPECT_TRUE(window->isSocketAvailable());
    EXPECT_TRUE(waitUntil([&] { return requests().count(QStringLiteral("openFile:Core.zazo_project")) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return requests().contains(QStringLiteral("openFile:Extras.zazo_project")); }));
    EXPECT_FALSE(window->isChanged());
    EXPECT_TRUE(prompter->prompts().isEmpty());

    // A second project in a second window gets a second IDE instance.
    const QString secondFile = writeProject(QStringLiteral("Other.quillstack"), path("out/Other.zazo_library"),
                                            simulator(), Json::object());
    windowProject* other = openReady(secondFile);
    ASSERT_NE(other->socket(), window->socket());
    EXPECT_NE(other->socket()->IDEName, window->socket()->IDEName);
    EXPECT_EQ(app->factory()->instanceNames().size(), 2);

    // Closing asks the window's own IDE to quit; the stand-in goes away.
    const QString socketFile = ipc::socketPathFor(window->socket()->IDEName);
    ASSERT_TRUE(QFileInfo::exists(socketFile));
    window->close();
    EXPECT_TRUE(waitUntil([&] { return requests().contains(QStringLiteral("quit:QuitIDE(False)")); }));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(socketFile); }));
    EXPECT_TRUE(QFileInfo::exists(ipc::socketPathFor(other->socket()->IDEName)));
}

TEST_F(ProjectBuildTest, AWindowClosedWhileItsIDEStartsStillEndsThatIDE)
{
    // The IDE listens only after a while and answers the first probes with "false".
    Json config = Json::object();
    config["listenDelayMs"] = 400;
    config["readyAfterProbes"] = 2;
    writeSimConfig(config);
    const QString file = buildableProject(path("out/Lib.zazo_library"));
    QDir().mkpath(path("out"));
    windowProject* window = open(file);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->socket(), nullptr);
    ASSERT_EQ(launcher->started.size(), 1);
    const qint64 pid = launcher->started.front();
    const QString socketFile = ipc::socketPathFor(window->socket()->IDEName);
    ASSERT_FALSE(QFileInfo::exists(socketFile));

    // The window goes at once; its quit waits and reaches the IDE once it listens.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(waitUntil([&] { return !processAlive(pid); })) << requests().join(' ').toStdString();
    EXPECT_EQ(requests(), QStringList{"quit:QuitIDE(False)"});
    EXPECT_FALSE(QFileInfo::exists(socketFile));
}

TEST_F(ProjectBuildTest, CompletedBuildReplacesTheDestinationAndRevealsItOnRequest)
{
    for (const bool showResult : {true, false}) {
        SCOPED_TRACE(showResult ? "Show Result on" : "Show Result off");
        const QString destination = path(showResult ? "out/Lib.zazo_library" : "fresh/Lib.zazo_library");
        QDir().mkpath(QFileInfo(destination).path());
        if (showResult)
            writeTextFile(destination, "the old library");
        desktop->requests.clear();
        windowProject* window = openReady(buildableProject(destination, {"Core"}, kMacUniversal, showResult));

        // The progress page, followed on every status update.
        QStringList steps, actions;
        bool captured = false;
        QObject::connect(window->processor(), &BuildProcessor::StatusUpdated, window, [&] {
            steps << window->stepLabel()->text();
            actions << window->actionLabel()->text();
            if (!captured && window->actionLabel()->text().contains(QStringLiteral("Build for")) && window->primaryPage() == 1) {
                captured = true;
                EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-progress.png"))));
                EXPECT_FALSE(window->navList()->isEnabled());
                EXPECT_FALSE(window->buildButton()->isEnabled());
                EXPECT_TRUE(app->isBuilding());
            }
        });
        // The year stamped is the build's: one of these two, should it run across the new year.
        const QDate firstDay = QDate::currentDate();
        ASSERT_TRUE(buildAndWait(window)) << takePrompts().join('\n').toStdString();
        const QDate lastDay = QDate::currentDate();
        EXPECT_TRUE(captured);
        EXPECT_TRUE(steps.contains(QStringLiteral("Step: Core (Building)")));
        EXPECT_TRUE(actions.contains(QStringLiteral("Action: Build for macOS Universal")));
        EXPECT_EQ(steps.mid(steps.size() - 3), QStringList({"Compiling", "Cleaning up", "Idle"}));
        EXPECT_EQ(actions.last(), QStringLiteral("Complete"));
        EXPECT_EQ(window->stepProgress()->value(), 100);
        expectRestored(window);
        EXPECT_TRUE(prompter->prompts().isEmpty()) << takePrompts().join('\n').toStdString();

        const Json info = libraryInfo(destination);
        EXPECT_EQ(info["Version"], "2.5");
        const auto copyright = [](const QDate& day) { return QStringLiteral("Copyright %1 Vovura").arg(day.year()).toStdString(); };
        EXPECT_TRUE(info["Copyright"] == copyright(firstDay) || info["Copyright"] == copyright(lastDay)) << info["Copyright"];
        EXPECT_EQ(info["Build"], 42);
        EXPECT_EQ(info["Beta"], true);
        EXPECT_FALSE(info.contains("Unused"));
        EXPECT_FALSE(QFileInfo::exists(window->processor()->Result.NativePath()));
        // Nothing but the library is left beside the destination.
        EXPECT_EQ(QDir(QFileInfo(destination).path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Lib.zazo_library"}));
        if (showResult) {
            ASSERT_EQ(desktop->requests.size(), 1);
            EXPECT_EQ(desktop->requests[0].kind, FakeDesktopServices::Kind::Folder);
            EXPECT_EQ(desktop->requests[0].target, path("out"));
        } else {
            EXPECT_TRUE(desktop->requests.isEmpty());
        }
        window->close();
    }
}

TEST_F(ProjectBuildTest, FailedIDEBuildShowsTheErrorAndRestoresTheWindow)
{
    Json failures = Json::object();
    failures["17"] = "emptyPath"; // Linux Intel 64-Bit
    Json config = Json::object();
    config["buildFailures"] = failures;
    writeSimConfig(config);
    const QString destination = path("out/Lib.zazo_library");
    QDir().mkpath(path("out"));
    writeTextFile(destination, "the old library");
    windowProject* window = openReady(buildableProject(destination));
    EXPECT_FALSE(buildAndWait(window));
    const QStringList prompts = takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("Linux Intel 64-Bit"))) << prompts[0].toStdString();
    expectRestored(window);
    EXPECT_EQ(readTextFile(destination), QByteArray("the old library"));
}

TEST_F(ProjectBuildTest, CancelAndCancelNowDuringAHeldBuild)
{
    Json config = Json::object();
    config["buildWaitsForCancel"] = true;
    writeSimConfig(config);
    struct Case {
        const char* name;
        int presses; // 1: Cancel; 2: Cancel, then Cancel Now at once; 0: the window is closed
    };
    for (const Case& c : {Case{"Cancel", 1}, Case{"Cancel then Cancel Now", 2}, Case{"closing the window", 0}}) {
        SCOPED_TRACE(c.name);
        const QString destination = path(QStringLiteral("out%1/Lib.zazo_library").arg(c.presses));
        QDir().mkpath(QFileInfo(destination).path());
        QPointer<windowProject> window = openReady(buildableProject(destination));
        std::optional<bool> ended;
        QObject::connect(window, &windowProject::buildEnded, [&](bool completed) { ended = completed; });
        window->buttonBuild_Pressed();
        ASSERT_TRUE(waitUntil([&] { return requests().contains(QStringLiteral("build")); }));
        ASSERT_TRUE(app->isBuilding());
        if (c.presses == 0) {
            window->close();
            EXPECT_FALSE(app->isBuilding());
            EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
            continue;
        }
        window->buttonCancel_Pressed();
        EXPECT_EQ(window->cancelButton()->text(), QStringLiteral("Cancel Now"));
        EXPECT_TRUE(window->stepLabel()->text().endsWith(QStringLiteral("(Cancelled)")));
        EXPECT_EQ(window->stepProgress()->maximum(), 0);
        EXPECT_EQ(window->actionProgress()->maximum(), 0);
        if (c.presses == 2) {
            window->buttonCancel_Pressed();
            EXPECT_EQ(window->primaryPage(), 0);
            EXPECT_FALSE(app->isBuilding());
        }
        ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
        EXPECT_FALSE(*ended);
        expectRestored(window);
        EXPECT_FALSE(QFileInfo::exists(destination));
        EXPECT_TRUE(prompter->prompts().isEmpty());
        // The next build shows "Cancel" again.
        ended.reset();
        window->buttonBuild_Pressed();
        EXPECT_EQ(window->cancelButton()->text(), QStringLiteral("Cancel"));
        window->buttonCancel_Pressed();
        window->buttonCancel_Pressed();
        EXPECT_TRUE(ended.has_value());
        window->close();
    }
}

// A one-thread pool kept busy until release() (or the end of the hold): a final phase given to it
// waits at its start, while the event loop runs on.
class PoolHold {
public:
    PoolHold()
    {
        pool.setMaxThreadCount(1);
        pool.start([this] { mGate.acquire(); });
        EXPECT_TRUE(waitUntil([&] { return pool.activeThreadCount() == 1; }));
    }
    ~PoolHold() { release(); }
    void release() { mGate.release(std::exchange(mHeld, 0)); }

    QThreadPool pool;

private:
    QSemaphore mGate;
    int mHeld = 1;
};

TEST_F(ProjectBuildTest, CancelDuringTheFinalPhaseStillReplacesTheDestinationButAnErrorDoesNot)
{
    struct Case {
        const char* name;
        int presses; // 1: Cancel; 2: Cancel, then Cancel Now
        bool brokenLibraryInfo; // the final phase fails
    };
    const Case cases[] = {
        {"Cancel", 1, false},
        {"Cancel Now", 2, false},
        {"Cancel, then an error", 1, true},
        {"Cancel Now, then an error", 2, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json config = Json::object();
        if (c.brokenLibraryInfo) {
            Json failures = Json::object();
            failures["17"] = "brokenLibraryInfo"; // Linux Intel 64-Bit
            config["buildFailures"] = failures;
        }
        writeSimConfig(config);
        const QString destination = path(QStringLiteral("final%1/Lib.zazo_library").arg(++index));
        QDir().mkpath(QFileInfo(destination).path());
        writeTextFile(destination, "the old library");
        QPointer<windowProject> window = openReady(buildableProject(destination));
        std::optional<bool> ended;
        QObject::connect(window, &windowProject::buildEnded, [&](bool completed) { ended = completed; });

        PoolHold hold;
        window->processor()->FinalPhasePool = &hold.pool;
        window->buttonBuild_Pressed();
        ASSERT_TRUE(waitUntil([&] { return window->processor()->CurrentStage() == BuildProcessor::Stages::Compiling; },
                              15000))
            << takePrompts().join('\n').toStdString();
        ASSERT_TRUE(window->processor()->IsFinalPhaseRunning());
        EXPECT_TRUE(app->isBuilding());

        window->buttonCancel_Pressed();
        EXPECT_EQ(window->cancelButton()->text(), QStringLiteral("Cancel Now"));
        EXPECT_EQ(window->stepProgress()->maximum(), 0);
        EXPECT_EQ(window->primaryPage(), 1);
        if (c.presses == 2) {
            window->buttonCancel_Pressed();
            // Back at once: the window and the application are free, Build waits for the phase.
            EXPECT_EQ(window->primaryPage(), 0);
            EXPECT_FALSE(app->isBuilding());
            EXPECT_TRUE(window->navList()->isEnabled());
            EXPECT_FALSE(window->buildButton()->isEnabled());
            EXPECT_TRUE(window->grab().save(
                screenshotPath(QStringLiteral("windowProject-cancel-now-in-final-phase.png"))));
            // Meanwhile the user points the free window elsewhere, and another window starts a build.
            window->project().DestinationPath = std::make_shared<BookmarkedFolderItem>(
                path(QStringLiteral("elsewhere%1/Other.zazo_library").arg(index)), FolderItem::PathMode::Native);
            app->setBuilding(true);
        }
        EXPECT_FALSE(ended.has_value());
        EXPECT_EQ(readTextFile(destination), QByteArray("the old library"));

        hold.release();
        ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
        waitUntil([] { return false; }, 50);
        if (c.presses == 2) {
            // The late library went where the build was meant to put it, and the other window's
            // build still holds the application.
            EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("elsewhere%1/Other.zazo_library").arg(index))));
            EXPECT_TRUE(app->isBuilding());
            app->setBuilding(false);
        }
        expectRestored(window);
        const QStringList prompts = takePrompts();
        if (c.brokenLibraryInfo) {
            EXPECT_FALSE(*ended);
            EXPECT_EQ(readTextFile(destination), QByteArray("the old library"));
            ASSERT_EQ(prompts.size(), 1);
            // The final phase's own message: the broken LibraryInfo.json could not be read.
            EXPECT_TRUE(prompts[0].contains(QStringLiteral("parse error"))) << prompts[0].toStdString();
        } else {
            EXPECT_TRUE(*ended);
            EXPECT_TRUE(prompts.isEmpty()) << prompts.join('\n').toStdString();
            EXPECT_EQ(libraryInfo(destination)["Version"], "2.5");
            EXPECT_FALSE(QFileInfo::exists(window->processor()->Result.NativePath()));
        }
        window->processor()->FinalPhasePool = nullptr;
        window->close();
    }
}

// A window closed during its build ends the build, and nothing of the build is left in the
// temporary folder: not the library already unpacked while a later step builds, nor the files of a
// final phase that Cancel Now left running.
TEST_F(ProjectBuildTest, AWindowClosedDuringABuildLeavesNothingInTheTemporaryFolder)
{
    struct Case {
        const char* name;
        bool finalPhase; // else: closed while the second step's target builds
    };
    int index = 0;
    for (const Case& c : {Case{"while a later step builds", false}, Case{"after Cancel Now in the final phase", true}}) {
        SCOPED_TRACE(c.name);
        Json config = Json::object();
        if (!c.finalPhase)
            config["buildWaitsForCancel"] = Json::array({9}); // macOS Universal
        writeSimConfig(config);
        const QString destination = path(QStringLiteral("closed%1/Lib.zazo_library").arg(++index));
        QDir().mkpath(QFileInfo(destination).path());
        const QString file = writeProject(
            QStringLiteral("Closed%1.quillstack").arg(index), destination, simulator(),
            Json::array({step("Core", zazoProject("Core"), {kLinuxIntel}), step("Extra", zazoProject("Extra"), {kMacUniversal})}));
        QPointer<windowProject> window = openReady(file);
        ASSERT_TRUE(window);
        const QString temporary = path(QStringLiteral("tmp%1").arg(index));
        writeTextFile(temporary + QStringLiteral("/earlier/keep.txt"), "not the build's");
        window->processor()->TemporaryFolder = temporary;
        const QStringList before = QStringList({"earlier", "earlier/keep.txt"});
        const auto contents = [&temporary] { return folderTree(temporary); };
        ASSERT_EQ(contents(), before);

        PoolHold hold;
        if (c.finalPhase)
            window->processor()->FinalPhasePool = &hold.pool;
        window->buttonBuild_Pressed();
        if (c.finalPhase) {
            ASSERT_TRUE(waitUntil([&] { return window->processor()->IsFinalPhaseRunning(); }))
                << takePrompts().join('\n').toStdString();
            window->buttonCancel_Pressed();
            window->buttonCancel_Pressed();
            EXPECT_FALSE(app->isBuilding());
        } else {
            ASSERT_TRUE(waitUntil([&] {
                BuildStep* current = window->processor()->CurrentStep();
                return current && current->Name == QLatin1String("Extra") && requests().count(QStringLiteral("build")) == 2
                    && window->processor()->compiledLibraries.size() == 1 && !window->processor()->IsUnpacking();
            })) << takePrompts().join('\n').toStdString();
            EXPECT_TRUE(app->isBuilding());
        }
        ASSERT_FALSE(contents() == before) << "the build made nothing in the temporary folder";
        window->close();
        EXPECT_FALSE(app->isBuilding());
        EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
        EXPECT_TRUE(waitUntil([&] { return contents() == before; })) << contents().join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination));
    }
}

TEST_F(ProjectBuildTest, DestinationThatCannotBeWrittenKeepsTheOldLibrary)
{
    // The destination's name is taken by a folder holding the earlier library's files.
    const QString destination = path("out/Lib.zazo_library");
    writeTextFile(destination + QStringLiteral("/kept.txt"), "earlier");
    windowProject* window = openReady(buildableProject(destination));
    EXPECT_FALSE(buildAndWait(window));
    const QStringList prompts = takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("could not be put at '") + destination)) << prompts[0].toStdString();
    EXPECT_EQ(readTextFile(destination + QStringLiteral("/kept.txt")), QByteArray("earlier"));
    EXPECT_EQ(QDir(path("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"Lib.zazo_library"}));
    expectRestored(window);
}

TEST_F(ProjectBuildTest, ADestinationWhoseFolderCannotBeMadeSaysWhyOnce)
{
    // The destination's folder is taken by a file, so the folder cannot be made.
    writeTextFile(path("out"), "a file");
    const QString destination = path("out/Lib.zazo_library");
    windowProject* window = openReady(buildableProject(destination));
    EXPECT_FALSE(buildAndWait(window));
    const QStringList prompts = takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("The built library could not be put at '%1'. The folder '%2' cannot "
                                                   "be made. The library that was there before is unchanged.")
                                        .arg(destination, path("out"))))
        << prompts[0].toStdString();
    EXPECT_EQ(readTextFile(path("out")), QByteArray("a file"));
    expectRestored(window);
}

TEST_F(ProjectBuildTest, RefusalsBeforeABuildStarts)
{
    struct Case {
        const char* name;
        QString destination;
        Json metadata;
        bool otherBuildRuns;
        QString message;
    };
    const QString destination = path("Lib.zazo_library");
    const std::vector<Case> cases = {
        {"no destination", QString(), Json::array(), true, QStringLiteral("You must set a destination path.")},
        {"another build runs", destination, Json::array(), true,
         QStringLiteral("A build is currently running. Please wait for it to complete.")},
        {"a Double written with a comma", destination, Json::array({metadataRow("Ratio", true, "Double", "1,5")}), false,
         QStringLiteral("The metadata row \"Ratio\" is of type Double, but its value \"1,5\" is not a number.")},
        {"an Integer that is a word", destination, Json::array({metadataRow("Build", true, "integer", "abc")}), false,
         QStringLiteral("The metadata row \"Build\" is of type Integer, but its value \"abc\" is not a whole number.")},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeProject(QStringLiteral("r%1.quillstack").arg(++index), c.destination, QString(),
                                          Json::array({step("Core", zazoProject("Core"), {kLinuxIntel})}), c.metadata);
        prompter->answerButton(1); // no IDE: "No"
        windowProject* window = open(file);
        window->setWindowModified(true);
        prompter->clear();
        app->setBuilding(c.otherBuildRuns);
        window->buttonBuild_Pressed();
        const QStringList prompts = takePrompts();
        ASSERT_EQ(prompts.size(), 1);
        EXPECT_TRUE(prompts[0].startsWith(QLatin1Char('|') + c.message)) << prompts[0].toStdString();
        EXPECT_EQ(window->primaryPage(), 0);
        EXPECT_EQ(window->processor()->CurrentStage(), BuildProcessor::Stages::Idle);
        EXPECT_EQ(app->isBuilding(), c.otherBuildRuns);
        app->setBuilding(false);
        window->setWindowModified(false);
        window->close();
    }
}

// Answers the save question before a build with "No", after doing what happens meanwhile.
class PrompterActingDuringTheSaveQuestion : public ScriptedPrompter {
public:
    explicit PrompterActingDuringTheSaveQuestion(std::function<void(QWidget*)> meanwhile)
        : mMeanwhile(std::move(meanwhile))
    {
    }

    int showMessage(const MessageRequest& request) override
    {
        if (request.title != QLatin1String("Save Changes"))
            return ScriptedPrompter::showMessage(request);
        mMeanwhile(request.parent);
        return 1;
    }

private:
    std::function<void(QWidget*)> mMeanwhile;
};

TEST_F(ProjectBuildTest, BuildStartedElsewhereDuringTheSaveQuestionIsNotJoined)
{
    auto meanwhile = std::make_shared<PrompterActingDuringTheSaveQuestion>([](QWidget*) { App::instance()->setBuilding(true); });
    QPointer<windowProject> window = pressBuild(QStringLiteral("meanwhile.quillstack"), meanwhile);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(meanwhile->prompts().size(), 1);
    EXPECT_EQ(meanwhile->prompts()[0].message, QStringLiteral("A build is currently running. Please wait for it to complete."));
    EXPECT_EQ(window->primaryPage(), 0);
    EXPECT_EQ(window->processor()->CurrentStage(), BuildProcessor::Stages::Idle);
    // The other window's build keeps the application's flag.
    EXPECT_TRUE(app->isBuilding());
    app->setBuilding(false);
    window->setWindowModified(false);
    window->close();
}

TEST_F(ProjectBuildTest, BuildWaitingForTheIDEGoesOnAfterTheSocketHandlerReturns)
{
    Json config = Json::object();
    config["readyAfterMs"] = 30000;
    writeSimConfig(config);
    // No destination: the press, once it runs, says so.
    windowProject* window = open(writeProject(QStringLiteral("late.quillstack"), QString(), simulator(),
                                              Json::array({step("Core", zazoProject("Core"), {kLinuxIntel})})));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->socket(), nullptr);
    // As the factory's handlers do when the IDE goes or answers: nothing is asked while they run.
    struct Case {
        const char* name;
        std::function<void()> handler;
        QString prompt;
        bool buildEnabled;
    };
    const std::vector<Case> cases = {
        {"the IDE went before it answered", [&] { window->onSocketUnavailable(window->socket()); },
         QStringLiteral("|The Zazo IDE stopped before it answered; the build was not started."), false},
        {"the IDE answered; the press finds no destination", [&] { window->onSocketAvailable(window->socket()); },
         QStringLiteral("|You must set a destination path."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takePrompts();
        window->Build();
        ASSERT_TRUE(waitUntil([&] { return window->isBuildWaitingForIDE(); }));
        c.handler();
        EXPECT_TRUE(takePrompts().isEmpty());
        EXPECT_FALSE(window->isBuildWaitingForIDE());
        ASSERT_TRUE(waitUntil([&] { return !prompter->prompts().isEmpty(); }));
        EXPECT_EQ(takePrompts(), QStringList{c.prompt});
        EXPECT_EQ(window->buildButton()->isEnabled(), c.buildEnabled);
        EXPECT_FALSE(app->isBuilding());
    }
    window->close();
}

TEST_F(ProjectBuildTest, WindowClosedDuringTheSaveQuestionStartsNoBuild)
{
    // The window is closed and deleted while the question is open.
    auto closing = std::make_shared<PrompterActingDuringTheSaveQuestion>([](QWidget* parent) {
        auto* window = qobject_cast<windowProject*>(parent);
        window->setWindowModified(false);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    QPointer<windowProject> window = pressBuild(QStringLiteral("closing.quillstack"), closing);
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(app->isBuilding());
}

TEST_F(ProjectBuildTest, BuildAskedForInCodeWaitsForTheIDE)
{
    // The IDE answers only after a while: the build starts once it has.
    Json config = Json::object();
    config["readyAfterMs"] = 1500;
    writeSimConfig(config);
    const QString destination = path("out/Lib.zazo_library");
    QDir().mkpath(path("out"));
    windowProject* window = open(buildableProject(destination));
    std::optional<bool> ended;
    QObject::connect(window, &windowProject::buildEnded, [&](bool completed) { ended = completed; });
    window->Build();
    ASSERT_TRUE(waitUntil([&] { return window->isBuildWaitingForIDE(); }));
    EXPECT_FALSE(app->isBuilding());
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, 20000)) << takePrompts().join('\n').toStdString();
    EXPECT_TRUE(*ended);
    EXPECT_TRUE(QFileInfo::exists(destination));
    window->close();

    // An IDE that never answers in time: a message, nothing waits any more, the flag stays clear.
    config["readyAfterMs"] = 30000;
    writeSimConfig(config);
    const QString late = writeProject(QStringLiteral("Late.quillstack"), destination, simulator(),
                                      Json::array({step("Core", zazoProject("Core"), {kLinuxIntel})}));
    windowProject* slow = open(late);
    slow->ideAnswerTimeoutMs = 300;
    slow->Build();
    ASSERT_TRUE(waitUntil([&] { return slow->isBuildWaitingForIDE(); }));
    ASSERT_TRUE(waitUntil([&] { return !slow->isBuildWaitingForIDE(); }));
    QStringList prompts = takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("The Zazo IDE '%1' did not answer in time").arg(simulator())))
        << prompts[0].toStdString();
    EXPECT_FALSE(app->isBuilding());
    EXPECT_EQ(slow->primaryPage(), 0);

    // A window without an IDE says so at once.
    const QString none = writeProject(QStringLiteral("None.quillstack"), destination, QString(), Json::object());
    prompter->answerButton(1);
    windowProject* without = open(none);
    prompter->clear();
    without->Build();
    waitUntil([&] { return !prompter->prompts().isEmpty(); }, 1000);
    prompts = takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("no Zazo IDE application"))) << prompts[0].toStdString();
    EXPECT_FALSE(without->isBuildWaitingForIDE());
}

// The window's IDE quits while the window is idle: Build goes off, a new instance of the IDE
// application starts under a new name, every step's project is opened in it, and Build comes back.
// Another window's build and IDE are not touched.
TEST_F(ProjectBuildTest, AnIDEThatQuitsWhileIdleIsReplacedByANewInstance)
{
    QDir().mkpath(path("out"));
    windowProject* window = openReady(buildableProject(path("out/Lib.zazo_library"), {"Core", "Extras"}));
    ASSERT_TRUE(waitUntil([&] { return requests().contains(QStringLiteral("openFile:Extras.zazo_project")); }));
    IDESocket* lost = window->socket();
    const QString lostName = lost->IDEName;

    // Another window builds meanwhile, with an IDE that holds its build.
    Json hold = Json::object();
    hold["buildWaitsForCancel"] = true;
    writeSimConfig(hold);
    windowProject* other = openReady(buildableProject(path("out/Other.zazo_library"), {"Widgets"}));
    writeSimConfig(Json::object());
    IDESocket* otherSocket = other->socket();
    std::optional<bool> otherEnded;
    QObject scope; // the handler goes with the test, also when an assertion ends it early
    QObject::connect(other, &windowProject::buildEnded, &scope, [&](bool completed) { otherEnded = completed; });
    other->buttonBuild_Pressed();
    ASSERT_TRUE(waitUntil([&] { return requests().contains(QStringLiteral("build")); }));
    ASSERT_TRUE(app->isBuilding());
    const int launched = launcher->started.size();

    killIDE(window);
    ASSERT_TRUE(waitUntil([&] { return !window->buildButton()->isEnabled(); }));
    EXPECT_FALSE(window->isSocketAvailable());
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-ide-quit.png"))));
    ASSERT_TRUE(waitUntil([&] { return window->socket() && window->socket() != lost; }));
    const QString newName = window->socket()->IDEName;
    EXPECT_NE(newName, lostName);
    EXPECT_EQ(launcher->started.size(), launched + 1);
    EXPECT_TRUE(app->factory()->instanceNames().contains(lostName)); // the registry keeps every entry
    EXPECT_EQ(app->factory()->status(lostName), SocketFactory::Status::Disconnected);
    removeStaleSocket(lostName);

    // The new instance answers: the steps' projects are opened in it and Build is back.
    ASSERT_TRUE(waitUntil([&] { return window->buildButton()->isEnabled(); })) << requests().join(' ').toStdString();
    EXPECT_TRUE(window->isSocketAvailable());
    EXPECT_TRUE(waitUntil([&] { return requests().count(QStringLiteral("openFile:Extras.zazo_project")) == 2; }));
    EXPECT_EQ(requests().count(QStringLiteral("openFile:Core.zazo_project")), 2);
    EXPECT_TRUE(prompter->prompts().isEmpty()) << takePrompts().join('\n').toStdString();

    // The other window still builds with its own IDE.
    EXPECT_EQ(other->socket(), otherSocket);
    EXPECT_FALSE(otherEnded.has_value());
    EXPECT_TRUE(app->isBuilding());
    other->buttonCancel_Pressed();
    other->buttonCancel_Pressed();
    ASSERT_TRUE(waitUntil([&] { return otherEnded.has_value(); }));
    EXPECT_FALSE(app->isBuilding());

    // The new instance builds.
    EXPECT_TRUE(buildAndWait(window)) << takePrompts().join('\n').toStdString();
    EXPECT_EQ(libraryInfo(path("out/Lib.zazo_library"))["Version"], "2.5");

    // Closing ends the new instance, and nothing starts another.
    const qint64 replacement = launcher->pidOfInstance.value(newName);
    window->close();
    EXPECT_TRUE(waitUntil([&] { return !processAlive(replacement); }));
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(launcher->started.size(), launched + 1);
    EXPECT_TRUE(prompter->prompts().isEmpty()) << takePrompts().join('\n').toStdString();
}

// The window's IDE quits while it builds: the build ends with a message that says so, the old
// library stays, and the next build runs on the instance that took over.
TEST_F(ProjectBuildTest, ABuildWhoseIDEQuitsEndsSayingSoAndTheNextBuildUsesANewInstance)
{
    Json hold = Json::object();
    hold["buildWaitsForCancel"] = true;
    writeSimConfig(hold);
    const QString destination = path("out/Lib.zazo_library");
    QDir().mkpath(path("out"));
    writeTextFile(destination, "the old library");
    windowProject* window = openReady(buildableProject(destination));
    writeSimConfig(Json::object()); // the instance that takes over builds at once
    const QString lostName = window->socket()->IDEName;

    std::optional<bool> ended;
    QObject scope; // the handler goes with the test, also when an assertion ends it early
    QObject::connect(window, &windowProject::buildEnded, &scope, [&](bool completed) { ended = completed; });
    window->buttonBuild_Pressed();
    ASSERT_TRUE(waitUntil([&] { return requests().contains(QStringLiteral("build")); }));
    killIDE(window);
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
    EXPECT_FALSE(*ended);
    EXPECT_EQ(takePrompts(), QStringList{QStringLiteral("|The Zazo IDE quit during the build.")});
    EXPECT_EQ(readTextFile(destination), QByteArray("the old library"));
    EXPECT_FALSE(app->isBuilding());
    EXPECT_EQ(window->primaryPage(), 0);
    EXPECT_TRUE(window->navList()->isEnabled());
    EXPECT_FALSE(window->isSocketAvailable());
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-ide-quit-during-build.png"))));
    ASSERT_TRUE(waitUntil([&] { return window->socket()->IDEName != lostName; }));
    removeStaleSocket(lostName);

    ASSERT_TRUE(waitUntil([&] { return window->buildButton()->isEnabled(); })) << requests().join(' ').toStdString();
    EXPECT_TRUE(buildAndWait(window)) << takePrompts().join('\n').toStdString();
    EXPECT_EQ(libraryInfo(destination)["Version"], "2.5");
    EXPECT_TRUE(prompter->prompts().isEmpty()) << takePrompts().join('\n').toStdString();
    window->close();
}

// A new instance that goes before it has answered is not replaced in turn: the window says at once
// that it quit, naming the IDE application, and Build, which stays on, starts another instance and
// builds once that one answers.
TEST_F(ProjectBuildTest, AnInstanceThatQuitsBeforeItAnswersIsReportedAndBuildStartsAnother)
{
    QDir().mkpath(path("out"));
    const QString destination = path("out/Lib.zazo_library");
    windowProject* window = openReady(buildableProject(destination));
    Json late = Json::object();
    late["readyAfterMs"] = 60000;
    writeSimConfig(late);
    const QString firstName = window->socket()->IDEName;
    killIDE(window);
    ASSERT_TRUE(waitUntil([&] { return window->socket()->IDEName != firstName; }));
    removeStaleSocket(firstName);
    const QString secondName = window->socket()->IDEName;
    ASSERT_EQ(launcher->started.size(), 2);
    // It listens, answers its probes with "false", and then goes too.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(ipc::socketPathFor(secondName)); }));
    killIDE(window);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(waitUntil([&] { return !prompter->prompts().isEmpty(); }));
    std::printf("[ measured ] the window said so %lld ms after the instance went\n", static_cast<long long>(timer.elapsed()));
    removeStaleSocket(secondName);
    EXPECT_EQ(takePrompts(), QStringList{QStringLiteral("|The Zazo IDE '%1' quit before it answered.").arg(simulator())});
    EXPECT_EQ(app->factory()->status(secondName), SocketFactory::Status::Failed);
    EXPECT_TRUE(window->isIDEStopped());
    EXPECT_TRUE(window->buildButton()->isEnabled());
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(launcher->started.size(), 2);
    EXPECT_EQ(window->socket()->IDEName, secondName);
    EXPECT_TRUE(prompter->prompts().isEmpty()) << takePrompts().join('\n').toStdString();

    writeSimConfig(Json::object());
    EXPECT_TRUE(buildAndWait(window)) << takePrompts().join('\n').toStdString();
    EXPECT_EQ(launcher->started.size(), 3);
    EXPECT_NE(window->socket()->IDEName, secondName);
    EXPECT_FALSE(window->isIDEStopped());
    EXPECT_EQ(libraryInfo(destination)["Version"], "2.5");
}

// An IDE application that cannot be started, or that quits at once, leaves nothing waiting: the
// build asked for in code (as -b does) ends with the message that names the application, at once;
// Build stays on, and the way back (pressing Build, or choosing the application again, even the
// same one) starts a new instance that builds once it answers.
enum class WayBack { PressBuild, ChooseAgain };

struct StartFailureCase {
    const char* name;
    QString body;    // of the IDE script
    bool executable;
    QString ending;  // of the message, after "The Zazo IDE '<path>' "
    WayBack wayBack;
};

[[maybe_unused]] void PrintTo(const StartFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProjectWindowIDEStartFailure : public ProjectBuildTest, public testing::WithParamInterface<StartFailureCase> {};

TEST_P(ProjectWindowIDEStartFailure, IsReportedAtOnceAndBuildStartsAnother)
{
    const StartFailureCase& c = GetParam();
    QDir().mkpath(path("out"));
    const QString destination = path("out/Lib.zazo_library");
    const QString ide = ideScript(QStringLiteral("zazo-ide"), c.body, c.executable);
    const QString file = writeProject(QStringLiteral("Broken.quillstack"), destination, ide,
                                      Json::array({step("Core", zazoProject("Core"), {kLinuxIntel})}));
    QElapsedTimer timer;
    timer.start();
    windowProject* window = open(file);
    ASSERT_NE(window, nullptr);
    window->show();
    window->Build();
    EXPECT_TRUE(prompter->prompts().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !prompter->prompts().isEmpty(); }));
    std::printf("[ measured ] %s: the window said so after %lld ms\n", c.name, static_cast<long long>(timer.elapsed()));
    // Well before the build would have given the IDE up; a busy machine takes seconds to open the
    // window and to start and end a process.
    EXPECT_LT(timer.elapsed(), windowProject::kIDEAnswerTimeoutMs / 3);
    EXPECT_EQ(takePrompts(), QStringList{QStringLiteral("|The Zazo IDE '%1' %2").arg(ide, c.ending)});
    EXPECT_FALSE(window->isBuildWaitingForIDE());
    EXPECT_TRUE(window->isIDEStopped());
    EXPECT_TRUE(window->buildButton()->isEnabled());
    EXPECT_FALSE(app->isBuilding());
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-ide-%1.png").arg(QString::fromLatin1(c.name)))));
    const int instances = static_cast<int>(app->factory()->instanceNames().size());
    EXPECT_EQ(instances, 1);
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(prompter->prompts().isEmpty()) << takePrompts().join('\n').toStdString();
    EXPECT_EQ(app->factory()->instanceNames().size(), instances); // nothing starts by itself

    // The application is repaired (the IDE itself now), and the user takes the way back.
    ideScript(QStringLiteral("zazo-ide"), QStringLiteral("exec '%1' \"$@\"\n").arg(simulator()));
    std::optional<bool> ended;
    QObject scope;
    QObject::connect(window, &windowProject::buildEnded, &scope, [&](bool completed) { ended = completed; });
    if (c.wayBack == WayBack::PressBuild) {
        clickBuild(window);
        EXPECT_EQ(app->factory()->instanceNames().size(), instances + 1);
        EXPECT_FALSE(window->buildButton()->isEnabled()); // until the new instance answers
        ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, 20000)) << takePrompts().join('\n').toStdString();
        EXPECT_TRUE(*ended);
        EXPECT_TRUE(QFileInfo::exists(destination));
    } else {
        prompter->answerPath(ide);
        window->buttonBrowseIDE_Pressed();
        EXPECT_EQ(app->factory()->instanceNames().size(), instances + 1);
        EXPECT_FALSE(window->isChanged()); // the same application
        ASSERT_TRUE(waitUntil([&] { return window->isSocketAvailable(); })) << requests().join(' ').toStdString();
        EXPECT_TRUE(buildAndWait(window)) << takePrompts().join('\n').toStdString();
    }
    EXPECT_FALSE(window->isIDEStopped());
    takePrompts();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProjectWindowIDEStartFailure,
    testing::Values(StartFailureCase{"not_executable", QStringLiteral("exit 0\n"), false,
                                     QStringLiteral("could not be started."), WayBack::ChooseAgain},
                    StartFailureCase{"exits_at_once", QStringLiteral("exit 3\n"), true,
                                     QStringLiteral("quit before it answered."), WayBack::PressBuild}),
    [](const testing::TestParamInfo<StartFailureCase>& info) { return std::string(info.param.name); });

// What the window's IDE does while a question of the window's opening is open (the IDE starts
// before it, and a real one answers while the user browses for a new destination) reaches the
// window once the question has been answered: an answer enables Build and opens the steps'
// projects, a failure is said after the question with Build on, and an IDE that goes is started
// again.
enum class IDEDoes { Answers, CannotStart, QuitsBeforeItAnswers, GoesAway };

struct OpeningQuestionCase {
    const char* name;
    IDEDoes does;
    QString failure; // the message's ending, after "The Zazo IDE '<path>' "
};

[[maybe_unused]] void PrintTo(const OpeningQuestionCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProjectWindowOpeningQuestion : public ProjectBuildTest, public testing::WithParamInterface<OpeningQuestionCase> {};

TEST_P(ProjectWindowOpeningQuestion, WhatTheIDEDidMeanwhileReachesTheWindow)
{
    const OpeningQuestionCase& c = GetParam();
    QString ide = simulator();
    Json config = Json::object();
    if (c.does == IDEDoes::CannotStart)
        ide = ideScript(QStringLiteral("zazo-ide"), QStringLiteral("exit 0\n"), false);
    else if (c.does == IDEDoes::QuitsBeforeItAnswers)
        ide = ideScript(QStringLiteral("zazo-ide"), QStringLiteral("exit 3\n"));
    else if (c.does == IDEDoes::GoesAway)
        config["maxLifetimeMs"] = 2000; // it answers a second after its start, and quits a second later
    writeSimConfig(config);
    // The destination's folder is gone, so the opening asks "Destination Not Found".
    const QString destination = path("out/Lib.zazo_library");
    const QString file = writeProject(QStringLiteral("Lib.quillstack"), destination, ide,
                                      Json::array({step("Core", zazoProject("Core"), {kLinuxIntel})}));

    // The question stays open, as a modal box does, until the factory has told what the IDE did.
    QStringList told;
    QString goneName;
    QObject scope;
    QObject::connect(app->factory(), &SocketFactory::IDEReady, &scope, [&](IDESocket*) {
        told << QStringLiteral("ready");
        // The instance started in place of one that went lives on.
        if (c.does == IDEDoes::GoesAway)
            writeSimConfig(Json::object());
    });
    QObject::connect(app->factory(), &SocketFactory::IDEStartFailed, &scope,
                     [&](IDESocket*, const RuntimeException&) { told << QStringLiteral("failed"); });
    QObject::connect(app->factory(), &SocketFactory::IDEDisconnected, &scope, [&](IDESocket* socket) {
        told << QStringLiteral("gone");
        goneName = socket->IDEName;
    });
    const QString awaited = c.does == IDEDoes::Answers ? QStringLiteral("ready")
                          : c.does == IDEDoes::GoesAway ? QStringLiteral("gone")
                                                        : QStringLiteral("failed");
    prompter->holdMessagesOpen([&] { return told.contains(awaited); }, 20000);
    prompter->answerButton(1); // "Destination Not Found": No
    windowProject* window = open(file);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(told.contains(awaited)) << "the question was answered before the IDE had done it";
    ASSERT_EQ(prompter->prompts().size(), 1);
    EXPECT_EQ(prompter->prompts().front().title, QStringLiteral("Destination Not Found"));

    switch (c.does) {
    case IDEDoes::Answers: {
        EXPECT_TRUE(window->isSocketAvailable());
        EXPECT_TRUE(window->buildButton()->isEnabled());
        EXPECT_TRUE(waitUntil([&] { return requests().contains(QStringLiteral("openFile:Core.zazo_project")); }))
            << requests().join(' ').toStdString();
        EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-answered-during-opening-question.png"))));
        // Built as -b asks for it: the press asks to save (the question changed the window), and
        // builds at once, its IDE having answered long before.
        QDir().mkpath(path("out"));
        prompter->answerButton(1); // "Save Changes": No
        std::optional<bool> ended;
        QObject::connect(window, &windowProject::buildEnded, &scope, [&](bool completed) { ended = completed; });
        window->Build();
        ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, 20000)) << takePrompts().join('\n').toStdString();
        EXPECT_TRUE(*ended);
        EXPECT_TRUE(QFileInfo::exists(destination));
        EXPECT_EQ(takePrompts(), QStringList({QStringLiteral("Destination Not Found|Destination path appears to have been "
                                                             "moved or deleted. Do you wish to select a new destination path?"),
                                              QStringLiteral("Save Changes|You have unsaved changes.")}));
        break;
    }
    case IDEDoes::GoesAway:
        // A new instance under a new name, which answers.
        ASSERT_TRUE(waitUntil([&] { return window->isSocketAvailable() && window->socket()->IDEName != goneName; }))
            << requests().join(' ').toStdString();
        removeStaleSocket(goneName);
        EXPECT_EQ(launcher->started.size(), 2);
        EXPECT_TRUE(window->buildButton()->isEnabled());
        EXPECT_EQ(takePrompts().size(), 1);
        break;
    case IDEDoes::CannotStart:
    case IDEDoes::QuitsBeforeItAnswers: {
        ASSERT_TRUE(waitUntil([&] { return prompter->prompts().size() >= 2; }));
        QList<int> depths;
        for (const ScriptedPrompter::Prompt& prompt : prompter->prompts())
            depths << prompt.depth;
        EXPECT_EQ(depths, QList<int>({0, 0})) << "the message was shown while the question was open";
        EXPECT_EQ(takePrompts().value(1), QStringLiteral("|The Zazo IDE '%1' %2").arg(ide, c.failure));
        EXPECT_TRUE(window->isIDEStopped());
        EXPECT_TRUE(window->buildButton()->isEnabled());
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProjectWindowOpeningQuestion,
    testing::Values(OpeningQuestionCase{"answers", IDEDoes::Answers, {}},
                    OpeningQuestionCase{"cannot_start", IDEDoes::CannotStart, QStringLiteral("could not be started.")},
                    OpeningQuestionCase{"quits_before_it_answers", IDEDoes::QuitsBeforeItAnswers,
                                        QStringLiteral("quit before it answered.")},
                    OpeningQuestionCase{"goes_away", IDEDoes::GoesAway, {}}),
    [](const testing::TestParamInfo<OpeningQuestionCase>& info) { return std::string(info.param.name); });

// A project handed over for a build while a question of another window is open, whose own opening
// asks too: its IDE answers meanwhile, and its build goes ahead once the questions are answered.
TEST_F(ProjectBuildTest, AProjectHandedOverWhileAQuestionIsOpenBuildsOnceItIsAnswered)
{
    QDir().mkpath(path("out"));
    windowProject* first = openReady(buildableProject(path("out/Lib.zazo_library")));
    ASSERT_NE(first, nullptr);
    const QString firstName = first->socket()->IDEName;
    const QString destination = path("out/Handed.zazo_library");
    const QString handed = writeProject(QStringLiteral("Handed.quillstack"), path("gone/Handed.zazo_library"), simulator(),
                                        Json::array({step("Core", zazoProject("Core"), {kLinuxIntel})}));
    bool answered = false;
    QObject scope;
    QObject::connect(app->factory(), &SocketFactory::IDEReady, &scope,
                     [&](IDESocket* socket) { answered = answered || socket->IDEName != firstName; });
    prompter->holdMessagesOpen([&] { return answered; }, 20000);
    prompter->answerButton(1);          // "Remove Build Step": No
    prompter->answerButton(0);          // "Destination Not Found": Yes
    prompter->answerPath(destination);  // the new destination
    prompter->answerButton(1);          // "Save Changes": No

    // The request is read while the first window's question is open.
    QLocalSocket request;
    request.connectToServer(app->socketPath());
    ASSERT_TRUE(request.waitForConnected(2000));
    request.write("build=" + handed.toUtf8() + '\0');
    ASSERT_TRUE(request.waitForBytesWritten(2000));
    first->handleCellPressed(3, 2);
    EXPECT_TRUE(answered);
    ASSERT_EQ(app->projectWindows().size(), 2);
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(destination); }, 20000));
    QStringList titles;
    for (const ScriptedPrompter::Prompt& prompt : prompter->prompts())
        titles << prompt.title;
    EXPECT_EQ(titles, QStringList({QStringLiteral("Remove Build Step"), QStringLiteral("Destination Not Found"),
                                   QStringLiteral("Select Zazo Library Destination"), QStringLiteral("Save Changes")}));
    EXPECT_EQ(first->project().Steps.size(), 1);
    request.disconnectFromServer();
}

// An IDE that answers and quits a moment later, again and again (a crash when it opens the step's
// project), is started again no more often than the bound allows; then the window says once that it
// keeps quitting, and Build starts it again.
TEST_F(ProjectBuildTest, AnIDEThatKeepsQuittingIsStartedNoMoreThanTheBoundAllows)
{
    QDir().mkpath(path("out"));
    const QString destination = path("out/Lib.zazo_library");
    Json shortLived = Json::object();
    // It answers its first probe, a second after its start, and quits a second later.
    shortLived["maxLifetimeMs"] = 2000;
    writeSimConfig(shortLived);
    QElapsedTimer timer;
    timer.start();
    windowProject* window = open(buildableProject(destination));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->ideRestartLimit, 3);
    ASSERT_EQ(window->ideRestartPeriodMs, 120000);
    ASSERT_TRUE(waitUntil([&] { return !prompter->prompts().isEmpty(); }, 25000)) << launcher->started.size();
    std::printf("[ measured ] %lld instances started, then the message after %lld ms\n",
                static_cast<long long>(launcher->started.size()), static_cast<long long>(timer.elapsed()));
    EXPECT_EQ(launcher->started.size(), 1 + windowProject::kIDERestartLimit);
    EXPECT_EQ(takePrompts(), QStringList{QStringLiteral("|The Zazo IDE '%1' keeps quitting, so it was not started again. "
                                                        "Press Build to start it once more.").arg(simulator())});
    EXPECT_TRUE(window->isIDEStopped());
    EXPECT_TRUE(window->buildButton()->isEnabled());
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-ide-keeps-quitting.png"))));
    waitUntil([] { return false; }, 2500);
    EXPECT_EQ(launcher->started.size(), 1 + windowProject::kIDERestartLimit);
    EXPECT_TRUE(prompter->prompts().isEmpty()) << takePrompts().join('\n').toStdString();

    // Build starts it and builds; when it quits again within the period, it is not started again
    // and the window says so at once. This instance lives long enough for the build on a slow
    // machine, and still quits well within the period.
    shortLived["maxLifetimeMs"] = 4000;
    writeSimConfig(shortLived);
    EXPECT_TRUE(buildAndWait(window)) << takePrompts().join('\n').toStdString();
    EXPECT_EQ(launcher->started.size(), 2 + windowProject::kIDERestartLimit);
    EXPECT_TRUE(QFileInfo::exists(destination));
    ASSERT_TRUE(waitUntil([&] { return !prompter->prompts().isEmpty(); }));
    EXPECT_TRUE(takePrompts().front().contains(QStringLiteral("keeps quitting")));
    EXPECT_EQ(launcher->started.size(), 2 + windowProject::kIDERestartLimit);
    EXPECT_TRUE(window->buildButton()->isEnabled());

    // Once it stays up, Build starts it and builds.
    writeSimConfig(Json::object());
    QFile::remove(destination);
    EXPECT_TRUE(buildAndWait(window)) << takePrompts().join('\n').toStdString();
    EXPECT_EQ(launcher->started.size(), 3 + windowProject::kIDERestartLimit);
    EXPECT_TRUE(QFileInfo::exists(destination));
    waitUntil([] { return false; }, 2500);
    EXPECT_TRUE(window->isSocketAvailable());
    EXPECT_TRUE(prompter->prompts().isEmpty()) << takePrompts().join('\n').toStdString();
}

// The IDE quits during a build, and that quit reaches the restart bound: the build's end and the
// news that the IDE keeps quitting are two boxes, shown one after the other, never one over the
// other. Each box stays open as a modal one does until both have happened, so that a box shown
// while another is still open is recorded as such.
TEST_F(ProjectBuildTest, AnIDEThatQuitsDuringABuildAtTheBoundShowsOneBoxAtATime)
{
    QDir().mkpath(path("out"));
    const QString destination = path("out/Lib.zazo_library");
    Json hold = Json::object();
    hold["buildWaitsForCancel"] = true;
    writeSimConfig(hold);
    windowProject* window = openReady(buildableProject(destination));
    ASSERT_NE(window, nullptr);
    window->show();
    window->ideRestartLimit = 1;
    // The first quit is made good by a new instance; the next one reaches the bound.
    const QString firstName = window->socket()->IDEName;
    killIDE(window);
    ASSERT_TRUE(waitUntil([&] { return window->socket()->IDEName != firstName; }));
    removeStaleSocket(firstName);
    ASSERT_TRUE(waitUntil([&] { return window->buildButton()->isEnabled(); })) << requests().join(' ').toStdString();
    ASSERT_TRUE(prompter->prompts().isEmpty()) << takePrompts().join('\n').toStdString();

    std::optional<bool> ended;
    QObject scope;
    QObject::connect(window, &windowProject::buildEnded, &scope, [&](bool completed) { ended = completed; });
    prompter->holdMessagesOpen([&] { return ended.has_value() && window->isIDEStopped(); }, 20000);
    window->buttonBuild_Pressed();
    ASSERT_TRUE(waitUntil([&] { return requests().contains(QStringLiteral("build")); }));
    const QString lostName = window->socket()->IDEName;
    killIDE(window);
    ASSERT_TRUE(waitUntil([&] { return prompter->prompts().size() >= 2; }, 20000)) << takePrompts().join('\n').toStdString();
    removeStaleSocket(lostName);
    QList<int> depths;
    for (const ScriptedPrompter::Prompt& prompt : prompter->prompts())
        depths << prompt.depth;
    EXPECT_EQ(depths, QList<int>({0, 0})) << "a box was shown while another was open";
    EXPECT_EQ(takePrompts(), QStringList({QStringLiteral("|The Zazo IDE quit during the build."),
                                          QStringLiteral("|The Zazo IDE '%1' keeps quitting, so it was not started again. "
                                                         "Press Build to start it once more.").arg(simulator())}));
    EXPECT_FALSE(ended.value_or(true));
    EXPECT_TRUE(window->isIDEStopped());
    EXPECT_EQ(launcher->started.size(), 2);
    expectRestored(window);
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-ide-quit-during-build-at-bound.png"))));
}

// A message that an event brings while a question is open, of the window itself or of another
// window, waits until that question has been answered.
TEST_F(ProjectBuildTest, AMessageThatComesWhileAQuestionIsOpenWaitsForItsAnswer)
{
    struct Case {
        const char* name;
        QString question; // its title
        std::function<void(windowProject*)> ask;
    };
    const std::vector<Case> cases = {
        {"the window's own question", QStringLiteral("Remove Build Step"),
         [](windowProject* window) { window->handleCellPressed(3, 2); }},
        {"another window's question", QStringLiteral("Zazo Not Found"),
         [this](windowProject*) {
             open(writeProject(QStringLiteral("Other.quillstack"), path("out/Other.zazo_library"), path("gone/Zazo"),
                               Json::array()));
         }},
    };
    QDir().mkpath(path("out"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter->holdMessagesOpen({}, 0);
        windowProject* window = openReady(buildableProject(path("out/Lib.zazo_library")));
        ASSERT_NE(window, nullptr);
        window->ideRestartLimit = 0; // the first quit is one too many
        const QString name = window->socket()->IDEName;
        const qint64 pid = launcher->pidOfInstance.value(name);
        ASSERT_NE(pid, 0);

        // The question is open when the IDE goes, and stays open until the window has given it up.
        prompter->holdMessagesOpen([&] { return window->isIDEStopped(); }, 20000);
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
        c.ask(window);
        EXPECT_TRUE(window->isIDEStopped());
        ASSERT_TRUE(waitUntil([&] { return prompter->prompts().size() >= 2; })) << takePrompts().join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return !processAlive(pid); }));
        removeStaleSocket(name);
        QList<int> depths;
        for (const ScriptedPrompter::Prompt& prompt : prompter->prompts())
            depths << prompt.depth;
        EXPECT_EQ(depths, QList<int>({0, 0})) << "a box was shown while another was open";
        const QStringList prompts = takePrompts();
        ASSERT_EQ(prompts.size(), 2);
        EXPECT_TRUE(prompts[0].startsWith(c.question + QLatin1Char('|'))) << prompts[0].toStdString();
        EXPECT_EQ(prompts[1], QStringLiteral("|The Zazo IDE '%1' keeps quitting, so it was not started again. Press "
                                             "Build to start it once more.").arg(simulator()));
        EXPECT_EQ(window->project().Steps.size(), 1); // "No" removed nothing
        window->close();
    }
}

// The bound counts the starts within its period only: an IDE whose quits lie further apart is
// started again each time.
TEST_F(ProjectBuildTest, RestartsOutsideThePeriodDoNotCount)
{
    QDir().mkpath(path("out"));
    Json shortLived = Json::object();
    shortLived["maxLifetimeMs"] = 1800;
    writeSimConfig(shortLived);
    windowProject* window = open(buildableProject(path("out/Lib.zazo_library")));
    ASSERT_NE(window, nullptr);
    window->ideRestartLimit = 1;
    window->ideRestartPeriodMs = 300;
    ASSERT_TRUE(waitUntil([&] { return launcher->started.size() >= 3; }, 20000)) << takePrompts().join('\n').toStdString();
    EXPECT_TRUE(prompter->prompts().isEmpty()) << takePrompts().join('\n').toStdString();
    EXPECT_FALSE(window->isIDEStopped());

    // A period longer than the IDE's life: the second quit in a row is one too many.
    window->ideRestartPeriodMs = 60000;
    ASSERT_TRUE(waitUntil([&] { return !prompter->prompts().isEmpty(); }));
    EXPECT_TRUE(window->isIDEStopped());
    window->close();
}

// An IDE that accepts the connection and never answers (hung, or stopped on a dialog of its own)
// takes its quit into the connection when its window closes and does nothing with it: it is ended
// a moment later, while the program runs on.
TEST_F(ProjectBuildTest, AnIDEThatNeverAnswersIsEndedWhenItsWindowCloses)
{
    windowProject* window = nullptr;
    QString name;
    qint64 pid = 0;
    ASSERT_NO_FATAL_FAILURE(openWithHungIDE(window, name, pid));
    ASSERT_TRUE(waitUntil([&] {
        const QList<SimulatorRequest> received = readSimulatorTranscript(transcript);
        return std::any_of(received.begin(), received.end(), [](const SimulatorRequest& r) { return r.tag == QLatin1String("isRunning"); });
    }, 10000));

    QElapsedTimer timer;
    timer.start();
    window->close();
    EXPECT_LT(timer.elapsed(), 500); // the window goes at once
    EXPECT_FALSE(window->isVisible()) << takePrompts().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return requests().contains(QStringLiteral("quit:QuitIDE(False)")); }));
    EXPECT_TRUE(processAlive(pid));
    ASSERT_TRUE(waitUntil([&] { return !processAlive(pid); }, SocketFactory::kQuitWaitMs + SocketFactory::kEndGraceMs + 3000));
    std::printf("[ measured ] the hung IDE was ended %lld ms after its window closed\n", static_cast<long long>(timer.elapsed()));
    removeStaleSocket(name);
}

// An IDE that accepts the connection and never answers is given up at the factory's time-out and
// ended; the connection that goes with it changes nothing more: Build stays on to start another.
TEST_F(ProjectBuildTest, AnIDEGivenUpAtTheTimeOutLeavesBuildOnWhenItsConnectionGoes)
{
    windowProject* window = nullptr;
    QString name;
    qint64 pid = 0;
    ASSERT_NO_FATAL_FAILURE(openWithHungIDE(window, name, pid));

    app->factory()->SocketTimeout = 0; // the factory gives up at its next probe
    ASSERT_TRUE(waitUntil([&] { return !prompter->prompts().isEmpty(); }));
    EXPECT_EQ(takePrompts(), QStringList{QStringLiteral("|The Zazo IDE '%1' did not answer within 0 s.").arg(simulator())});
    ASSERT_TRUE(waitUntil([&] { return !processAlive(pid); }, SocketFactory::kEndGraceMs + 3000));
    // The ended IDE's connection closes, and the factory hears of it.
    ASSERT_TRUE(waitUntil([&] { return app->factory()->status(name) == SocketFactory::Status::Disconnected; }));
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(window->isIDEStopped());
    EXPECT_TRUE(window->buildButton()->isEnabled());
    EXPECT_TRUE(prompter->prompts().isEmpty()) << takePrompts().join('\n').toStdString();
    removeStaleSocket(name);
    window->close();
}

// The window's IDE quits after its application was removed: no instance can take over, and the
// user is told what to do.
TEST_F(ProjectBuildTest, AnIDEThatQuitsAfterItsApplicationWentAsksForAnother)
{
    QDir().mkpath(path("out"));
    const QString application = path(QStringLiteral("Zazo"));
    ASSERT_TRUE(QFile::link(simulator(), application));
    const QString file = writeProject(QStringLiteral("Gone.quillstack"), path("out/Lib.zazo_library"), application,
                                      Json::array({step("Core", zazoProject("Core"), {kLinuxIntel})}));
    windowProject* window = openReady(file);
    const QString name = window->socket()->IDEName;
    ASSERT_TRUE(QFile::remove(application));

    killIDE(window);
    ASSERT_TRUE(waitUntil([&] { return !prompter->prompts().isEmpty(); }));
    removeStaleSocket(name);
    EXPECT_EQ(takePrompts(), QStringList{QStringLiteral("|The Zazo IDE quit, and it cannot be started again: its "
                                                        "application was not found. Choose one under General > IDE Path.")});
    EXPECT_EQ(window->socket(), nullptr);
    EXPECT_FALSE(window->buildButton()->isEnabled());
    EXPECT_EQ(launcher->started.size(), 1);
}

} // namespace

// Holds each message open for a while, as a modal box does: the event loop runs on under it.
class PrompterReadingSlowly : public ScriptedPrompter {
public:
    int showMessage(const MessageRequest& request) override
    {
        waitUntil([] { return false; }, 1500);
        return ScriptedPrompter::showMessage(request);
    }
};

// An IDE that goes while a pre-build shell script runs ends the build as any loss of the IDE does:
// the script and its child end with it. The message about it is shown while the broken connection
// is still being reported, and the window's new instance starts meanwhile: nothing more is written
// into that connection (the lost instance's quit goes on a connection of its own).
TEST_F(ProjectBuildTest, AnIDEThatQuitsWhileAShellActionRunsEndsTheScriptWithTheBuild)
{
    QDir().mkpath(path("lost"));
    const QString pidFile = path("lost/pids");
    Json steps = Json::array({step("Core", zazoProject("Core"), {kLinuxIntel})});
    steps[0]["prebuild"] = Json::array(
        {{{"name", "Wait"}, {"type", "ShellScript"}, {"content", scriptWithLongChild(pidFile).toStdString()}}});
    const QString destination = path("lost/Lib.zazo_library");
    writeTextFile(destination, "the old library");
    windowProject* window = openReady(writeProject(QStringLiteral("Lost.quillstack"), destination, simulator(), std::move(steps)));
    ASSERT_NE(window, nullptr);
    const QString lostName = window->socket()->IDEName;
    std::optional<bool> ended;
    QObject scope;
    QObject::connect(window, &windowProject::buildEnded, &scope, [&](bool completed) { ended = completed; });
    auto reader = std::make_shared<PrompterReadingSlowly>();
    ServicesOverride override(reader);

    window->buttonBuild_Pressed();
    const QList<qint64> pids = waitForProcessIds(pidFile, 2);
    ASSERT_EQ(pids.size(), 2);
    const WarningLog warnings;
    killIDE(window);
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
    EXPECT_FALSE(*ended);
    ASSERT_EQ(reader->prompts().size(), 1);
    EXPECT_EQ(reader->prompts()[0].message, QStringLiteral("The Zazo IDE quit during the build."));
    EXPECT_TRUE(waitUntil([&] { return !processAlive(pids[0]) && !processAlive(pids[1]); }));
    EXPECT_EQ(readTextFile(destination), QByteArray("the old library"));
    ASSERT_TRUE(waitUntil([&] { return window->socket()->IDEName != lostName; }));
    removeStaleSocket(lostName);
    ASSERT_TRUE(waitUntil([&] { return window->buildButton()->isEnabled(); }));
    EXPECT_EQ(warnings.containing(QStringLiteral("socket")), QStringList());
    window->close();
}

// A pre-build shell script keeps the window alive: its progress page names the script and paints,
// Cancel turns into "Cancel Now" at once and ends the build once the script has ended, Cancel Now
// and closing the window end the script and the child it started at once.
TEST_F(ProjectBuildTest, ShellScriptActionLeavesTheWindowResponsive)
{
    struct Case {
        const char* name;
        int presses; // 1: Cancel; 2: Cancel, then Cancel Now; 0: the window is closed
    };
    for (const Case& c : {Case{"Cancel", 1}, Case{"Cancel then Cancel Now", 2}, Case{"closing the window", 0}}) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QStringLiteral("shell%1").arg(c.presses));
        QDir().mkpath(folder);
        const QString pidFile = folder + QStringLiteral("/pids");
        const QString done = folder + QStringLiteral("/done");
        const QString later = folder + QStringLiteral("/later");
        const QString release = folder + QStringLiteral("/release");
        // Polite cancel waits for the script: its child runs until the test releases it (however
        // long a busy machine takes to get there), and then the script notes its end.
        const QString script = c.presses == 1
            ? QStringLiteral("echo $$ > '%1'\n(while [ ! -e '%3' ]; do sleep 0.05; done) &\necho $! >> '%1'\nwait\n"
                             "echo yes > '%2'")
                  .arg(pidFile, done, release)
            : scriptWithLongChild(pidFile);
        Json steps = Json::array({step("Core", zazoProject("Core"), {kLinuxIntel})});
        steps[0]["prebuild"] = Json::array({{{"name", "Wait"}, {"type", "ShellScript"}, {"content", script.toStdString()}},
                                            {{"name", "Later"},
                                             {"type", "ShellScript"},
                                             {"content", QStringLiteral("touch '%1'").arg(later).toStdString()}}});
        const QString destination = folder + QStringLiteral("/Lib.zazo_library");
        QPointer<windowProject> window = openReady(
            writeProject(QStringLiteral("Shell%1.quillstack").arg(c.presses), destination, simulator(), std::move(steps)));
        ASSERT_TRUE(window);
        std::optional<bool> ended;
        QObject::connect(window, &windowProject::buildEnded, [&](bool completed) { ended = completed; });
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);

        window->buttonBuild_Pressed();
        const QList<qint64> pids = waitForProcessIds(pidFile, 2);
        ASSERT_EQ(pids.size(), 2);
        ASSERT_TRUE(processAlive(pids[0]) && processAlive(pids[1]));
        const int ticksAtStart = ticks;
        waitUntil([] { return false; }, 400);
        EXPECT_GE(ticks - ticksAtStart, 5) << "the event loop stood still while the script ran";
        EXPECT_EQ(window->primaryPage(), 1);
        EXPECT_EQ(window->actionLabel()->text(), QStringLiteral("Action: Running Prebuild Actions: Wait"));
        if (c.presses == 1) {
            EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-shell-action.png"))));
        }

        if (c.presses == 0) {
            window->close();
            EXPECT_FALSE(app->isBuilding());
            EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
        } else {
            window->buttonCancel_Pressed();
            EXPECT_EQ(window->cancelButton()->text(), QStringLiteral("Cancel Now"));
            EXPECT_TRUE(window->stepLabel()->text().endsWith(QStringLiteral("(Cancelled)")));
            if (c.presses == 2) {
                window->buttonCancel_Pressed();
                EXPECT_EQ(window->primaryPage(), 0);
                EXPECT_FALSE(app->isBuilding());
                EXPECT_TRUE(ended.has_value());
            } else {
                EXPECT_FALSE(waitUntil([&] { return ended.has_value(); }, 300)) << "the build ended before the script";
                EXPECT_TRUE(processAlive(pids[0]) && processAlive(pids[1]));
                writeTextFile(release, QByteArray());
                ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
                EXPECT_TRUE(QFileInfo::exists(done)) << "the script did not run to its end";
            }
            EXPECT_FALSE(ended.value_or(true));
            expectRestored(window);
        }
        EXPECT_TRUE(waitUntil([&] { return !processAlive(pids[0]) && !processAlive(pids[1]); }))
            << "the shell or its child still runs";
        waitUntil([] { return false; }, 300);
        EXPECT_FALSE(QFileInfo::exists(later)) << "an action after the cancel ran";
        EXPECT_FALSE(requests().contains(QStringLiteral("build")));
        EXPECT_FALSE(QFileInfo::exists(destination));
        EXPECT_TRUE(prompter->prompts().isEmpty()) << takePrompts().join('\n').toStdString();
        if (window)
            window->close();
    }
}
