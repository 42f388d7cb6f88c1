/*
 * Runs a BuildStep end to end against a fake IDE and checks what it reports. Each test makes a
 * StepRun fixture, arranges build answers, actions or a library-unpacking handler, starts the step
 * with Begin and waits until the recorder says the run has ended. The fixture ties the step to the
 * world's socket and attaches a StepRecorder. The assertions read the recorder's events, errors,
 * completed count and library list. The cases cover target order, failures that must end a run
 * with one Error, losing the IDE, polite and forced cancels, progress, waiting for the library
 * root, and shell actions that run while the event loop keeps serving timers.
 */
#include "BuildTestSupport.h"
#include "core/BuildActionCopyFiles.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildActionShellScript.h"
#include "core/BuildStep.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
using Targets = BuildStep::BuildTargets;
using Stages = BuildStep::Stages;

// Wraps a path as a shared bookmarked folder in native path mode, the form used for the step's
// project and for copy-action sources.
BookmarkedFolderItemPtr item(const QString& path)
{
    return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
}

// Members are built in declaration order, so the world exists before the constructor body asks it
// for a project and a socket. They are destroyed in reverse order, so the step goes before the
// world whose socket it holds as a raw pointer.
struct StepRun {
    BuildWorld world;
    std::unique_ptr<BuildStep> step;
    StepRecorder record;

    // Creates a project folder named App, builds a step on it with the given targets, and points
    // the step at the world's socket. An empty target list is allowed here and leads to the
    // no-targets error.
    explicit StepRun(QList<Targets> targets)
    {
        step = std::make_unique<BuildStep>(item(world.project(QStringLiteral("App"))));
        step->Name = QStringLiteral("Step");
        step->TargetPlatforms = targets;
        // A raw pointer; the socket stays owned by the world.
        step->socket = world.socket.get();
        // Attached before any Begin, so the recorder sees the first status event of a run.
        record.attach(*step);
    }
    // Starts the step and waits until the recorder reports an end, either Completed or Error.
    // Returns false when timeoutMs passes first, which each caller turns into a failed ASSERT.
    bool runToEnd(int timeoutMs = 4000)
    {
        step->Begin();
        return waitUntil([&] { return record.ended(); }, timeoutMs);
    }
};
} // namespace

// With no targets, Begin fails at once: the status and error events are already recorded when it
// returns, and the step is back at Idle.
TEST(BuildStepRun, WithoutTargetsReportsErrorAndSendsNothing)
{
    StepRun run({});
    run.step->Begin();
    EXPECT_EQ(run.record.events, QStringList({"status", "error"}));
    ASSERT_EQ(run.record.errors.size(), 1);
    EXPECT_EQ(run.record.errors[0].Message(), QStringLiteral("No target platforms specified."));
    EXPECT_EQ(run.step->CurrentStage(), Stages::Idle);
    // Waits 100 ms on a predicate that never holds, so a request sent late would have reached the
    // fake IDE before the check.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(run.world.ide->requests.empty());
}

TEST(BuildStepRun, BuildsTargetsInOrderAndFindsLibrariesAtTheirLevels)
{
    // Targets are listed macOS first, and the build codes must arrive in that same order, 9 then
    // 19.
    StepRun run({Targets::macOSUniversal, Targets::WindowsIntel64});
    // Registers what build code 9 yields for macOS Universal: a MyLib library under Builds/macOS
    // Universal, as the expected paths below show.
    run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    run.world.built(19, QStringLiteral("Windows Intel 64-Bit"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    // The handler returns each library's parent folder. After both targets, the step's library
    // root is the last target's folder, Builds/Windows Intel 64-Bit.
    run.record.unpack = [&](const FolderItem& library) { return library.Parent(); };

    ASSERT_TRUE(run.runToEnd());
    EXPECT_EQ(run.world.buildCodes, QList<int>({9, 19}));
    EXPECT_EQ(run.record.libraries,
              QList<QString>({run.world.path("Builds/macOS Universal/MyLib.zazo_library"),
                              run.world.path("Builds/Windows Intel 64-Bit/MyLib.zazo_library")}));
    // One Completed for the whole run, not one per target.
    EXPECT_EQ(run.record.completed, 1);
    EXPECT_TRUE(run.record.errors.isEmpty());
    EXPECT_DOUBLE_EQ(run.step->CurrentProgress(), 100.0);
    ASSERT_TRUE(run.step->LibraryRoot());
    EXPECT_EQ(run.step->LibraryRoot()->NativePath(), run.world.path("Builds/Windows Intel 64-Bit"));

    // The next run starts without the earlier run's library root, which its clean-up removed.
    run.record.completed = 0;
    // Begins the same step again. LibraryRoot is checked right after Begin returns, before any
    // build answer comes in.
    run.step->Begin();
    EXPECT_FALSE(run.step->LibraryRoot());
    ASSERT_TRUE(waitUntil([&] { return run.record.completed == 1; }));
}

TEST(BuildStepRun, MissingLibraryEndsWithErrorAndDetaches)
{
    StepRun run({Targets::macOSARM64, Targets::WindowsIntel64});
    // Passing false leaves build 24 with no real library in its folder, so the lookup after the
    // build must fail.
    run.world.built(24, QStringLiteral("macOS ARM"), QStringLiteral("MyLib"), QStringLiteral("Desktop"), false);
    // A folder with the library extension is not a library.
    QDir().mkpath(run.world.path("Builds/macOS ARM/Fake.zazo_library"));

    ASSERT_TRUE(run.runToEnd());
    ASSERT_EQ(run.record.errors.size(), 1);
    // The message names the target as 'macOS ARM 64-Bit', not by its build folder name 'macOS
    // ARM'.
    EXPECT_EQ(run.record.errors[0].Message(), QStringLiteral("Unable to locate compiled library for target 'macOS ARM 64-Bit'."));
    EXPECT_FALSE(run.record.events.contains("built"));
    // Detached: a late build answer changes nothing.
    run.world.ide->send(ipc::replyPacket(QStringLiteral("build"), Json(run.world.builds[24].toStdString())));
    waitUntil([] { return false; }, 150);
    EXPECT_EQ(run.record.completed, 0);
    EXPECT_EQ(run.record.errors.size(), 1);
    // Only build 24 was requested, so the error stopped the run before the Windows target.
    EXPECT_EQ(run.world.buildCodes, QList<int>({24}));
}

// Each way a run can fail ends it with exactly one Error and no Completed, instead of leaving the
// build waiting for an answer that never comes.
TEST(BuildStepRun, FailuresEndTheRunWithError)
{
    // name labels the failure output, arrange prepares the run, and message is the expected error
    // text; an empty message skips the text check.
    struct Case {
        const char* name;
        std::function<void(StepRun&)> arrange;
        const char* message;
    };
    // Only the last two cases call built. The others get an empty answer to build 9, which the
    // 'empty build answer' case relies on alone.
    const Case cases[] = {
        {"action throws",
         [](StepRun& run) {
             // exit 3 makes the shell action fail before any target is built.
             run.step->PrebuildSteps << std::make_shared<BuildActionShellScript>(QStringLiteral("fails"),
                                                                                QStringLiteral("exit 3"));
         },
         ""},
        {"empty build answer", [](StepRun&) {}, "The IDE did not build target 'macOS Universal'."},
        {"pre-build copy into a library root that does not exist yet",
         [](StepRun& run) {
             // Copies into the library root before any target has been built, when the step has no
             // root yet.
             run.step->PrebuildSteps << std::make_shared<BuildActionCopyFiles>(
                 QStringLiteral("early"), QList<BookmarkedFolderItemPtr>{item(run.world.lastProject)},
                 BuildActionCopyFiles::DestinationTypes::LibraryRoot);
         },
         ""},
        {"request refused by the IDE client",
         [](StepRun& run) {
             // A script action whose name spans two lines, which the IDE client is expected to
             // refuse.
             run.step->PrebuildSteps << std::make_shared<BuildActionIDEScript>(QStringLiteral("two\nlines"),
                                                                              QStringLiteral("x = 1"));
         },
         ""},
        {"script error",
         [](StepRun& run) {
             // Listing the name in failingScripts makes the fake IDE report that script as failed;
             // the expected message quotes its 'Script failed' text.
             run.world.failingScripts << QStringLiteral("Check");
             run.step->PostbuildSteps << std::make_shared<BuildActionIDEScript>(QStringLiteral("Check"),
                                                                               QStringLiteral("Print(\"x\")"));
             run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
         },
         "The IDE script 'Check' failed: Script failed"},
        {"handler fails to unpack",
         [](StepRun& run) {
             run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
             // The exception thrown by the handler becomes the run's single Error, carrying the
             // exception's text.
             run.record.unpack = [](const FolderItem&) -> FolderItem { throw IOException(QStringLiteral("unpack failed"), 1); };
         },
         "unpack failed"},
    };
    // Each case gets a fresh StepRun, so no state carries over between cases.
    for (const Case& c : cases) {
        StepRun run({Targets::macOSUniversal});
        c.arrange(run);
        ASSERT_TRUE(run.runToEnd()) << c.name;
        // Waits after the end so that a second Error or a late Completed would still be counted.
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(run.record.completed, 0) << c.name;
        ASSERT_EQ(run.record.errors.size(), 1) << c.name;
        if (*c.message) {
            EXPECT_EQ(run.record.errors[0].Message(), QString::fromUtf8(c.message)) << c.name;
        }
    }
}

// An IDE that goes away ends the run with a message that says so, whether the run sees the
// connection close or finds nobody listening when it sends its first request.
TEST(BuildStepRun, AnIDEThatQuitsEndsTheRunSayingSo)
{
    struct Case {
        const char* name;
        bool beforeTheRun; // the IDE went between two builds, unseen; else while a target builds
    };
    for (const Case& c : {Case{"while a target builds", false}, Case{"before the run", true}}) {
        SCOPED_TRACE(c.name);
        StepRun run({Targets::macOSUniversal});
        // Build 9 is held, so the run cannot finish before the IDE goes away.
        run.world.heldBuilds << 9;
        // The IDE has answered on this socket before, as it does once the factory's probe gets through.
        bool answered = false;
        // IDEAvailable marks that this socket has a live, answering IDE, the state the test needs
        // before quitting it.
        QObject::connect(run.world.socket.get(), &IDESocket::IDEAvailable, [&] { answered = true; });
        // Copied before the replacement so the new responder can hand other requests to the old
        // one. Capturing the member by reference would make it call itself.
        const FakeIDEServer::Responder steps = run.world.ide->responder;
        run.world.ide->responder = [&, steps](const FakeIDEServer::Request& request) -> std::optional<Json> {
            return request.tag == QLatin1String("isRunning") ? Json("true") : steps(request);
        };
        // The replaced responder answers this isRunning command with true, which lets IDEAvailable
        // fire.
        run.world.socket->SendCommands(QStringLiteral("isRunning"), QStringLiteral("Print( \"true\" )"));
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        // Closes the listening server as well as the last connection, so the step can neither keep
        // its link nor reach the IDE again.
        auto quitIDE = [&] {
            run.world.ide->server.close();
            run.world.ide->last->abort();
        };
        if (c.beforeTheRun) {
            quitIDE();
            // Begins only after the socket itself has seen the loss, so the run's first request
            // finds nobody listening.
            ASSERT_TRUE(waitUntil([&] { return !run.world.socket->IsConnected(); }));
            run.step->Begin();
        } else {
            run.step->Begin();
            // Quits only once build 9 has been requested, so the loss happens while a target
            // builds.
            ASSERT_TRUE(waitUntil([&] { return run.world.buildCodes.contains(9); }));
            quitIDE();
        }
        ASSERT_TRUE(waitUntil([&] { return run.record.ended(); }));
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(run.record.completed, 0);
        ASSERT_EQ(run.record.errors.size(), 1);
        EXPECT_EQ(run.record.errors[0].Message(), QStringLiteral("The Zazo IDE quit during the build."));
        // Both ways of losing the IDE carry the socket's lost-connection error number.
        EXPECT_EQ(run.record.errors[0].ErrorNumber(), IDESocket::ErrorLostConnection);
    }
}

// Script actions named like the list ends behave like any other action: each target is built once
// and the run completes once.
TEST(BuildStepRun, ActionsNamedLikeListEndsAreOrdinaryActions)
{
    StepRun run({Targets::macOSUniversal, Targets::WindowsIntel64});
    run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    run.world.built(19, QStringLiteral("Windows Intel 64-Bit"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    // Puts script actions named 'prebuild' and 'PostBuild' into both lists, four actions in all.
    for (const char* name : {"prebuild", "PostBuild"}) {
        run.step->PrebuildSteps << std::make_shared<BuildActionIDEScript>(QString::fromUtf8(name), QStringLiteral("x = 1"));
        run.step->PostbuildSteps << std::make_shared<BuildActionIDEScript>(QString::fromUtf8(name), QStringLiteral("x = 1"));
    }
    ASSERT_TRUE(run.runToEnd());
    // Let every echoed script name arrive.
    ASSERT_TRUE(waitUntil([&] { return run.world.scripts.size() == 4; }));
    waitUntil([] { return false; }, 150);
    EXPECT_EQ(run.world.buildCodes, QList<int>({9, 19}));
    EXPECT_EQ(run.record.completed, 1);
    EXPECT_TRUE(run.record.errors.isEmpty());
}

TEST(BuildStepRun, ForeignProjectLoadedDoesNotRestartTheStep)
{
    StepRun run({Targets::macOSUniversal});
    // The prebuild shell action appends one line to this file per run, so a restarted step would
    // leave two lines.
    const QString counter = run.world.path("prebuild-runs");
    run.step->PrebuildSteps << std::make_shared<BuildActionShellScript>(
        QStringLiteral("count"), QStringLiteral("echo run >> '%1'").arg(counter));
    run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    run.world.heldBuilds << 9;
    const QString other = run.world.project(QStringLiteral("Other"));

    run.step->Begin();
    // held turns true once build 9 is waiting, so the project switch below happens in the middle
    // of a build.
    ASSERT_TRUE(waitUntil([&] { return run.world.held; }));
    // The window opens another project in the same IDE, then ours again, while the target builds.
    run.world.socket->OpenProjectFile(FolderItem(other, FolderItem::PathMode::Native));
    // At least two selectWindow requests show that both window switches reached the IDE.
    ASSERT_TRUE(waitUntil([&] { return run.world.ide->count(QStringLiteral("selectWindow")) >= 2; }));
    waitUntil([] { return false; }, 150);
    EXPECT_EQ(readTextFile(counter), QByteArray("run\n"));
    // The step is still building its one target and has asked for no second build.
    EXPECT_EQ(run.step->CurrentStage(), Stages::BuildingTarget);
    EXPECT_EQ(run.world.buildCodes, QList<int>({9}));
}

TEST(BuildStepRun, PoliteCancelCompletesWithoutFurtherTargets)
{
    StepRun run({Targets::macOSUniversal, Targets::WindowsIntel64});
    run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    run.world.heldBuilds << 9;
    run.step->Begin();
    ASSERT_TRUE(waitUntil([&] { return run.world.held; }));
    // Cancel(false) is the polite form: the run is expected to complete rather than fail, and it
    // starts no further target.
    run.step->Cancel(false);
    // The socket-level cancel follows the step's cancel, so the held build is answered.
    run.world.socket->CancelBuild();
    ASSERT_TRUE(waitUntil([&] { return run.record.ended(); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(run.record.completed, 1);
    EXPECT_TRUE(run.record.errors.isEmpty());
    // The cancelled target reports no built event.
    EXPECT_FALSE(run.record.events.contains("built"));
    EXPECT_EQ(run.world.buildCodes, QList<int>({9}));
}

TEST(BuildStepRun, ForcedCancelRaisesNothingMore)
{
    StepRun run({Targets::macOSUniversal});
    run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    run.world.heldBuilds << 9;
    run.step->Begin();
    ASSERT_TRUE(waitUntil([&] { return run.world.held; }));
    // A forced cancel must add no event after this count.
    const qsizetype before = run.record.events.size();
    run.step->Cancel(true);
    run.world.socket->CancelBuild();
    // held turns false once the IDE side has handled the cancel; events are then checked after a
    // further 200 ms.
    ASSERT_TRUE(waitUntil([&] { return !run.world.held; }));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(run.record.events.size(), before);
}

TEST(BuildStepRun, ProgressStaysWithinHundred)
{
    StepRun run({Targets::macOSUniversal});
    run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    run.step->PrebuildSteps << std::make_shared<BuildActionShellScript>(QStringLiteral("a"), QStringLiteral("true"))
                            << std::make_shared<BuildActionShellScript>(QStringLiteral("b"), QStringLiteral("true"));
    // Records the progress value seen at each StatusUpdated, so every step of the sequence can be
    // compared.
    QList<double> progress;
    QObject::connect(run.step.get(), &BuildStep::StatusUpdated,
                     [&](BuildStep* step) { progress << step->CurrentProgress(); });
    ASSERT_TRUE(run.runToEnd());
    ASSERT_FALSE(progress.isEmpty());
    // Each value must be at least the one before it, and the last one must be exactly 100.
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i], progress[i - 1]);
    EXPECT_DOUBLE_EQ(progress.last(), 100.0);
    EXPECT_EQ(run.record.completed, 1);
}

// A handler whose library is still being unpacked makes the post-build actions that write into the
// library root wait for it; other post-build lists do not wait.
TEST(BuildStepRun, PostbuildWaitsForTheLibraryRootBeingUnpacked)
{
    // true adds a copy into the library root, which must wait; false has only a shell action,
    // which must not wait.
    for (const bool writesRoot : {true, false}) {
        StepRun run({Targets::macOSUniversal, Targets::WindowsIntel64});
        run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
        run.world.built(19, QStringLiteral("Windows Intel 64-Bit"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
        const QString notice = run.world.path(QStringLiteral("NOTICE.txt"));
        writeTextFile(notice, "notice");
        const QString roots = run.world.path(QStringLiteral("roots"));
        // The handler announces that the root will come later, then returns a folder under roots
        // named after the library's parent.
        run.record.unpack = [&](const FolderItem& library) {
            run.step->WaitForLibraryRoot();
            // For the Windows target, library.Parent().Name() is 'Windows Intel 64-Bit', giving
            // the roots/Windows Intel 64-Bit path that LibraryRootReady must match below.
            return FolderItem(roots + QLatin1Char('/') + library.Parent().Name(), FolderItem::PathMode::Native);
        };
        const QString marker = run.world.path(QStringLiteral("postbuild-ran"));
        run.step->PostbuildSteps << std::make_shared<BuildActionShellScript>(QStringLiteral("mark"),
                                                                             QStringLiteral("touch '%1'").arg(marker));
        if (writesRoot)
            run.step->PostbuildSteps << std::make_shared<BuildActionCopyFiles>(
                QStringLiteral("Notice"), QList<BookmarkedFolderItemPtr>{item(notice)},
                BuildActionCopyFiles::DestinationTypes::LibraryRoot);
        run.step->Begin();
        // With no root-writing action, the run ends even though LibraryRootReady is never called.
        if (!writesRoot) {
            ASSERT_TRUE(waitUntil([&] { return run.record.ended(); }));
            EXPECT_EQ(run.record.completed, 1);
            EXPECT_TRUE(QFileInfo::exists(marker));
            continue;
        }
        // Even the marking shell action, which writes nothing into the root, is held back once the
        // post-build stage is reached.
        ASSERT_TRUE(waitUntil([&] { return run.step->CurrentStage() == Stages::RunningPostbuild; }));
        waitUntil([] { return false; }, 100);
        EXPECT_FALSE(run.record.ended());
        EXPECT_FALSE(QFileInfo::exists(marker)) << "no post-build action runs before the root is complete";

        // The first target's library, or another folder, is not the root.
        QDir().mkpath(roots + QStringLiteral("/macOS Universal"));
        QDir().mkpath(roots + QStringLiteral("/Windows Intel 64-Bit"));
        // Naming the first target's folder does not release the wait, because the expected root is
        // the last target's.
        run.step->LibraryRootReady(FolderItem(roots + QStringLiteral("/macOS Universal"), FolderItem::PathMode::Native));
        EXPECT_FALSE(QFileInfo::exists(marker));
        run.step->LibraryRootReady(FolderItem(roots + QStringLiteral("/Windows Intel 64-Bit"), FolderItem::PathMode::Native));
        ASSERT_TRUE(waitUntil([&] { return run.record.ended(); }));
        EXPECT_EQ(run.record.completed, 1);
        EXPECT_TRUE(run.record.errors.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(marker));
        // The copy lands in the root that was announced and matched.
        EXPECT_EQ(readTextFile(roots + QStringLiteral("/Windows Intel 64-Bit/NOTICE.txt")), QByteArray("notice"));
    }
}

// A polite cancel while the post-build actions wait for the library root ends the run without them.
TEST(BuildStepRun, CancelWhileWaitingForTheLibraryRoot)
{
    StepRun run({Targets::macOSUniversal});
    run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    const QString root = run.world.path(QStringLiteral("root"));
    QDir().mkpath(root);
    // The handler only announces a later root; the test supplies the root after cancelling.
    run.record.unpack = [&](const FolderItem&) {
        run.step->WaitForLibraryRoot();
        return FolderItem(root, FolderItem::PathMode::Native);
    };
    run.step->PostbuildSteps << std::make_shared<BuildActionCopyFiles>(
        QStringLiteral("Notice"), QList<BookmarkedFolderItemPtr>{item(run.world.lastProject)},
        BuildActionCopyFiles::DestinationTypes::LibraryRoot);
    run.step->Begin();
    ASSERT_TRUE(waitUntil([&] { return run.step->CurrentStage() == Stages::RunningPostbuild; }));
    // A polite cancel during the post-build wait, with nothing ended yet.
    run.step->Cancel(false);
    // The root arriving after the cancel ends the run before this call returns; completed is
    // checked with no wait.
    run.step->LibraryRootReady(FolderItem(root, FolderItem::PathMode::Native));
    EXPECT_EQ(run.record.completed, 1);
    // QDir::isEmpty ignores the dot entries, so an empty root shows that the copy never ran.
    EXPECT_TRUE(QDir(root).isEmpty()) << "the copy did not run";
}

namespace {
// A shell action that notes its start and end in the file order, running for about two seconds in
// between; with a failure status it writes to the error output and fails at its end.
BuildActionPtr slowShellAction(const QString& name, const QString& order, int failure = 0)
{
    // %1 is the action name and %2 the order file. The two echoes around the two-second sleep mark
    // start and end.
    QString script = QStringLiteral("echo %1-start >> '%2'\nsleep 2\necho %1-end >> '%2'").arg(name, order);
    // A nonzero failure appends a line on standard error and exits with that status, after the end
    // marker is written.
    if (failure != 0)
        script += QStringLiteral("\necho trouble >&2\nexit %1").arg(failure);
    return std::make_shared<BuildActionShellScript>(name, script);
}

BuildActionPtr shellAction(const QString& name, const QString& script)
{
    return std::make_shared<BuildActionShellScript>(name, script);
}
} // namespace

// A shell action of a few seconds runs while the event loop serves timers; the actions after it
// start only once it has ended, and its failure ends the run with the same text as before.
TEST(BuildStepRun, ShellActionRunsWhileTheEventLoopGoesOn)
{
    struct Case {
        const char* name;
        int failure;
        const char* order;
        const char* message;
    };
    // The failing case writes no B or C and expects the stderr text 'trouble' after a newline in
    // the message.
    const Case cases[] = {
        {"succeeds", 0, "Slow-start\nSlow-end\nB\nC\n", ""},
        {"fails", 5, "Slow-start\nSlow-end\n", "The shell script \"Slow\" failed with exit status 5.\ntrouble"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepRun run({Targets::macOSUniversal});
        run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
        const QString order = run.world.path("order.txt");
        run.step->PrebuildSteps << slowShellAction(QStringLiteral("Slow"), order, c.failure)
                                << shellAction(QStringLiteral("B"), QStringLiteral("echo B >> '%1'").arg(order));
        run.step->PostbuildSteps << shellAction(QStringLiteral("C"), QStringLiteral("echo C >> '%1'").arg(order));

        // Ticks seen while the slow script has started and not ended, and the status shown then.
        int ticksDuring = 0;
        QStringList statusesDuring;
        // A 20 ms timer over a two-second sleep could tick up to about 100 times; at least 20
        // ticks show the loop kept running.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const QByteArray written = readTextFile(order);
            if (written.contains("Slow-start") && !written.contains("Slow-end")) {
                ++ticksDuring;
                statusesDuring << run.step->CurrentStatus();
            }
        });
        timer.start(20);

        // A timeout of 20000 ms leaves room for the two-second sleep and the build.
        ASSERT_TRUE(run.runToEnd(20000));
        EXPECT_GE(ticksDuring, 20) << "the event loop stood still while the script ran";
        // Many ticks give the same status; after removing duplicates exactly one status should
        // remain.
        statusesDuring.removeDuplicates();
        EXPECT_EQ(statusesDuring, QStringList({QStringLiteral("Running Prebuild Actions: Slow")}));
        EXPECT_EQ(readTextFile(order), QByteArray(c.order));
        if (*c.message) {
            EXPECT_EQ(run.record.completed, 0);
            ASSERT_EQ(run.record.errors.size(), 1);
            EXPECT_EQ(run.record.errors[0].Message(), QString::fromUtf8(c.message));
            // The error number equals the script's exit status, 5 here.
            EXPECT_EQ(run.record.errors[0].ErrorNumber(), c.failure);
            EXPECT_TRUE(run.world.buildCodes.isEmpty()) << "a target was built after the failure";
        } else {
            EXPECT_EQ(run.record.completed, 1);
            EXPECT_TRUE(run.record.errors.isEmpty());
            EXPECT_EQ(run.world.buildCodes, QList<int>({9}));
            EXPECT_DOUBLE_EQ(run.step->CurrentProgress(), 100.0);
        }
    }
}

// A polite cancel while a shell script runs lets the script finish, then ends the run: nothing
// after the script runs and no target is built.
TEST(BuildStepRun, PoliteCancelLetsTheRunningScriptFinish)
{
    StepRun run({Targets::macOSUniversal});
    run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    const QString order = run.world.path("order.txt");
    const QString later = run.world.path("later");
    run.step->PrebuildSteps << slowShellAction(QStringLiteral("Slow"), order)
                            << shellAction(QStringLiteral("Later"), QStringLiteral("touch '%1'").arg(later));
    run.step->Begin();
    // Cancels only once the slow script has surely started.
    ASSERT_TRUE(waitUntil([&] { return readTextFile(order).contains("Slow-start"); }));
    run.step->Cancel(false);
    run.world.socket->CancelBuild(); // as the processor does; the IDE's answer must not end the run early
    // This wait is expected to time out: 300 ms after the cancel, the two-second script is still
    // running, so the run must not have ended.
    EXPECT_FALSE(waitUntil([&] { return run.record.ended(); }, 300)) << "the run ended before the script";
    ASSERT_TRUE(waitUntil([&] { return run.record.ended(); }));
    EXPECT_EQ(readTextFile(order), QByteArray("Slow-start\nSlow-end\n"));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(run.record.completed, 1);
    EXPECT_TRUE(run.record.errors.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(later)) << "an action after the cancel ran";
    EXPECT_TRUE(run.world.buildCodes.isEmpty());
}

// A forced cancel, or the step going away, while a shell script runs ends the script and the
// processes it started at once; the step reports nothing more.
TEST(BuildStepRun, ForcedCancelEndsTheRunningScriptsProcessGroup)
{
    // The same checks apply to a forced cancel and to destroying the step while the script runs.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "step destroyed" : "cancelled with force");
        StepRun run({Targets::macOSUniversal});
        run.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
        const QString pidFile = run.world.path("pids");
        const QString later = run.world.path("later");
        // The Long action writes two process ids to pidFile, the shell's and its child's, as the
        // failure message below names them.
        run.step->PrebuildSteps << shellAction(QStringLiteral("Long"), scriptWithLongChild(pidFile))
                                << shellAction(QStringLiteral("Later"), QStringLiteral("touch '%1'").arg(later));
        QElapsedTimer clock;
        clock.start();
        run.step->Begin();
        const QList<qint64> pids = waitForProcessIds(pidFile, 2);
        ASSERT_EQ(pids.size(), 2);
        // Getting both ids within 15 s shows Begin did not block until the long script ended.
        EXPECT_LT(clock.elapsed(), 15000) << "the script was waited for";
        ASSERT_TRUE(processAlive(pids[0]) && processAlive(pids[1]));
        const QStringList before = run.record.events;

        // Resetting the pointer destroys the step while its script is still running.
        if (destroy)
            run.step.reset();
        else
            run.step->Cancel(true);
        EXPECT_TRUE(waitUntil([&] { return !processAlive(pids[0]) && !processAlive(pids[1]); }))
            << "the shell or its child still runs";
        waitUntil([] { return false; }, 300);
        // The recorded events are unchanged, so neither variant reported anything after the cancel
        // or destruction.
        EXPECT_EQ(run.record.events, before);
        EXPECT_FALSE(QFileInfo::exists(later));
        EXPECT_TRUE(run.world.buildCodes.isEmpty());
    }
}
