/*
 * Tests BuildProcessor, which runs a list of build steps against the fake IDE of a BuildWorld and
 * gathers each target's compiled library. It unpacks those libraries into a build folder under
 * TemporaryFolder and, in a final phase, merges them into one library that Completed hands over.
 * Recorder logs every signal in order and notes any that arrive off the main thread, and
 * ProcessorWorld wires a processor, a world and a recorder together. The tests cover stage labels,
 * conversion of typed metadata, normal builds, and failures of a step, an unpacked archive or the
 * final phase. They also cover polite and forced cancels at each stage and the removal of build
 * folders afterwards.
 */
#include "BuildTestSupport.h"
#include "core/BuildActionCopyFiles.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildActionShellScript.h"
#include "core/BuildProcessor.h"
#include "core/LibraryProject.h"
#include "core/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Targets = BuildStep::BuildTargets;
using Stages = BuildProcessor::Stages;

struct Recorder {
    QStringList events; // "status Building 0", "error <message>", "completed", "cancelled"
    int completed = 0;
    int cancelled = 0;
    QList<RuntimeException> errors;
    QStringList errorTypes;
    // Set once any handler runs on a thread other than the application's, so a single stray signal
    // is enough to show up.
    bool offThread = false;
    // The built library as Completed handed it over (a copy: the build's folder goes once the
    // handlers have returned), and what the build's folder held then.
    std::shared_ptr<QTemporaryDir> kept = std::make_shared<QTemporaryDir>();
    QString result;
    QString resultPath;
    QStringList buildFolderAtCompletion;

    void attach(BuildProcessor& processor)
    {
        // Every handler below calls this first.
        auto onThread = [this] { offThread |= QThread::currentThread() != QCoreApplication::instance()->thread(); };
        QObject::connect(&processor, &BuildProcessor::StatusUpdated, [this, onThread](BuildProcessor* p) {
            onThread();
            // Records the stage label and progress as they are when the signal fires, for example
            // "status Building 50".
            events << QStringLiteral("status %1 %2").arg(p->StageToString()).arg(p->CurrentProgress());
        });
        QObject::connect(&processor, &BuildProcessor::Completed, [this, onThread](BuildProcessor* p) {
            onThread();
            events << QStringLiteral("completed");
            ++completed;
            resultPath = p->Result.NativePath();
            // The listing is taken inside the handler, because the build folder is removed once
            // Completed's handlers return.
            buildFolderAtCompletion =
                QDir(p->LibraryTargetPath().NativePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            // The copy's name starts with the completion count, so a second completion in the same
            // test does not overwrite the first copy.
            result = kept->filePath(QStringLiteral("%1-%2").arg(completed).arg(p->Result.Name()));
            // A failed copy leaves result empty, which tests read as no library having been handed
            // over.
            if (!QFile::copy(resultPath, result))
                result.clear();
        });
        QObject::connect(&processor, &BuildProcessor::Cancelled, [this, onThread](BuildProcessor*) {
            onThread();
            events << QStringLiteral("cancelled");
            ++cancelled;
        });
        QObject::connect(&processor, &BuildProcessor::Error, [this, onThread](BuildProcessor*, const RuntimeException& e) {
            onThread();
            events << QStringLiteral("error ") + e.Message();
            errors << e;
            errorTypes << QString::fromUtf8(e.TypeName());
        });
    }
    // True once any of the three ending signals has arrived.
    bool ended() const { return completed + cancelled + int(errors.size()) > 0; }
    // The status lines only, in order.
    QStringList statuses() const { return events.filter(QStringLiteral("status ")); }
};

struct ProcessorWorld {
    BuildWorld world;
    BuildProcessor processor;
    Recorder record;
    QString temporary;

    // Each world gets its own tmp folder, set as the processor's TemporaryFolder so that build
    // folders can be listed and checked for removal. The processor talks to the world's IDE
    // socket.
    ProcessorWorld()
    {
        temporary = world.path(QStringLiteral("tmp"));
        QDir().mkpath(temporary);
        processor.TemporaryFolder = temporary;
        processor.socket = world.socket.get();
        record.attach(processor);
    }

    BuildStepPtr addStep(const QString& project, QList<Targets> targets, const QString& type = QStringLiteral("Desktop"))
    {
        // The step points at a project the world makes for this name and type. It is appended to
        // the processor's steps, so steps run in the order they are added.
        auto step = std::make_shared<BuildStep>(
            std::make_shared<BookmarkedFolderItem>(world.project(project, type), FolderItem::PathMode::Native));
        step->Name = project;
        step->TargetPlatforms = targets;
        processor.steps << step;
        return step;
    }

    // The UUID-named build folders made in the temporary folder.
    QStringList buildFolders() const { return QDir(temporary).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    // Everything in the temporary folder, as paths relative to it.
    QStringList temporaryContents() const { return folderTree(temporary); }
    // True once the temporary folder holds exactly what it held before the build: builds remove
    // their folders in the background.
    bool temporaryEndsAs(const QStringList& before) const
    {
        // Polls until the contents match or time runs out, since removal happens in the
        // background.
        return waitUntil([&] { return temporaryContents() == before; });
    }
    bool waitForWorker()
    {
        // Waits until the final phase is no longer running, then lets events run for another 50
        // ms. The second wait never succeeds, so its false result is negated.
        return waitUntil([&] { return !processor.IsFinalPhaseRunning(); }) && !waitUntil([] { return false; }, 50);
    }
};

} // namespace

TEST(BuildProcessor, StageLabels)
{
    // Stages 2, 6 and -1 have no label of their own and give "Unknown".
    const std::pair<int, const char*> cases[] = {{0, "Idle"},        {1, "Building"},  {2, "Unknown"}, {3, "Compiling"},
                                                 {4, "Cleaning up"}, {5, "Cancelled"}, {6, "Unknown"}, {-1, "Unknown"}};
    for (const auto& [stage, label] : cases)
        EXPECT_EQ(BuildProcessor::stageToString(stage), QString::fromUtf8(label)) << stage;
    BuildProcessor processor;
    // A new processor starts Idle.
    EXPECT_EQ(processor.StageToString(), QStringLiteral("Idle"));
}

TEST(BuildProcessor, TypedMetadataConvertsAppliedRowsOnly)
{
    MetadataRows rows;
    auto row = [](bool set, const char* type, const char* value) { return MetadataRow{set, type, value}; };
    rows.insert(QStringLiteral("Version"), row(true, "Double", "1.5"));
    rows.insert(QStringLiteral("Build"), row(true, "integer", "42"));
    rows.insert(QStringLiteral("Beta"), row(true, "Boolean", "True"));
    rows.insert(QStringLiteral("One"), row(true, "Boolean", "1"));
    rows.insert(QStringLiteral("No"), row(true, "Boolean", "yes"));
    rows.insert(QStringLiteral("Text"), row(true, "String", ""));
    rows.insert(QStringLiteral("Odd"), row(true, "Colour", "red"));
    rows.insert(QStringLiteral("Bad"), row(true, "Integer", "many"));
    rows.insert(QStringLiteral("Off"), row(false, "String", "hidden"));
    // Only rows marked as applied are written, and type names match regardless of case. A Boolean
    // is true only for "True" or "1", so "yes" is false. An unknown type gives null, and an
    // integer that does not parse gives 0.
    const Json typed = BuildProcessor::typedMetadata(rows);
    EXPECT_EQ(typed, parseJson(std::string(
                         R"({"Version":1.5,"Build":42,"Beta":true,"One":true,"No":false,"Text":"","Odd":null,"Bad":0})")));
    // Integer rows come out as JSON integers and Double rows as floats, not both as one number
    // kind.
    EXPECT_TRUE(typed["Build"].is_number_integer());
    EXPECT_TRUE(typed["Version"].is_number_float());
}

TEST(BuildProcessor, TypedMetadataReadsNumbersAndBooleansWithoutTheirBlanks)
{
    struct Case {
        const char* type;
        const char* value;
        Json expected;
    };
    // Blanks around a value are trimmed before parsing, but " 1 0" is still not "1". Not-a-number,
    // infinity and out-of-range doubles become 0, and String values keep their blanks.
    const Case cases[] = {
        {"Boolean", " true", true},   {"Boolean", "True\n", true},   {"Boolean", "\t1 ", true},
        {"Boolean", " TRUE \r\n", true}, {"Boolean", " 1 0", false},  {"Boolean", " yes ", false},
        {"Boolean", "  ", false},      {"Double", " 2.5\t", 2.5},     {"Integer", "\n-7 ", -7},
        {"Double", "nan", 0.0},        {"Double", " -inf", 0.0},      {"Double", "1e400", 0.0},
        {"String", " as is ", " as is "},
    };
    for (const Case& c : cases) {
        MetadataRows rows;
        rows.insert(QStringLiteral("Row"), MetadataRow{true, c.type, c.value});
        const Json typed = BuildProcessor::typedMetadata(rows);
        EXPECT_EQ(typed, Json({{"Row", c.expected}})) << c.type << " \"" << c.value << '"';
    }
}

TEST(BuildProcessor, TypedMetadataKeepsTheRowOrderAndOneMemberPerName)
{
    MetadataRows rows;
    // Names count down while values count up, so output sorted by name would fail the
    // member-by-member check below.
    for (int i = 0; i < 3000; ++i)
        rows.insert(QStringLiteral("Row %1").arg(2999 - i), MetadataRow{true, "Integer", std::to_string(i)});
    // Two names that differ only in unpaired surrogates are one name in UTF-8: the later row counts.
    rows.insert(QString(QChar(0xD800)), MetadataRow{true, "String", "first"});
    rows.insert(QString(QChar(0xDC00)), MetadataRow{true, "String", "second"});
    const Json typed = BuildProcessor::typedMetadata(rows);
    // 3000 rows plus one member for the two names that become one.
    ASSERT_EQ(typed.size(), 3001u);
    auto member = typed.begin();
    for (int i = 0; i < 3000; ++i, ++member) {
        EXPECT_EQ(member.key(), QStringLiteral("Row %1").arg(2999 - i).toStdString());
        EXPECT_EQ(member.value(), i);
    }
    // After the counted rows, the last member is the shared name, holding the later row's value.
    EXPECT_EQ(member.value(), "second");
    // Writing the object compactly and parsing it again gives the same object.
    EXPECT_EQ(parseJson(toCompactJson(typed)), typed);
}

TEST(BuildProcessor, WithoutStepsReportsErrorAndMakesNothing)
{
    ProcessorWorld w;
    // Begin returns false and emits only Error; the stage stays Idle and no build folder is made.
    EXPECT_FALSE(w.processor.Begin());
    EXPECT_EQ(w.record.events, QStringList({"error No build steps registered."}));
    EXPECT_EQ(w.processor.CurrentStage(), Stages::Idle);
    EXPECT_TRUE(w.buildFolders().isEmpty());
}

TEST(BuildProcessor, OneStepBuildsMergesAndCompletesOnTheEventLoop)
{
    ProcessorWorld w;
    w.addStep(QStringLiteral("MyLib"), {Targets::macOSUniversal});
    w.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    // This metadata must reach the merged library's LibraryInfo.json, which is checked at the end.
    w.processor.Metadata = Json{{"Version", "2.0"}};

    ASSERT_TRUE(w.processor.Begin());
    // A second build while this one runs is refused and changes nothing.
    EXPECT_FALSE(w.processor.Begin());
    ASSERT_TRUE(waitUntil([&] { return w.record.ended(); }));
    ASSERT_EQ(w.record.completed, 1) << w.record.events.join("; ").toStdString();
    EXPECT_TRUE(w.record.errors.isEmpty());
    // Every signal of this build arrived on the main thread.
    EXPECT_FALSE(w.record.offThread);

    const QStringList statuses = w.record.statuses();
    ASSERT_GE(statuses.size(), 4);
    EXPECT_EQ(statuses.first(), QStringLiteral("status Building 0"));
    // The final phase reports Compiling at 0, then Cleaning up at 50, and finally Idle at 100 just
    // before Completed.
    EXPECT_EQ(statuses.mid(statuses.size() - 3),
              QStringList({"status Compiling 0", "status Cleaning up 50", "status Idle 100"}));
    EXPECT_EQ(w.record.events.last(), QStringLiteral("completed"));
    // A successful build leaves no current step.
    EXPECT_EQ(w.processor.CurrentStep(), nullptr);

    // When Completed came, the build folder held only the result, named like the delivered library;
    // once the handlers have returned, the build folder goes with it.
    EXPECT_EQ(w.record.resultPath, w.processor.LibraryTargetPath().NativePath() + QStringLiteral("/MyLib.zazo_library"));
    EXPECT_EQ(w.record.buildFolderAtCompletion, QStringList({"MyLib.zazo_library"}));
    // Nothing is left in CleanupPaths after completion.
    EXPECT_TRUE(w.processor.CleanupPaths().isEmpty());
    EXPECT_TRUE(w.temporaryEndsAs({})) << w.temporaryContents().join(", ").toStdString();
    ASSERT_FALSE(w.record.result.isEmpty());
    QTemporaryDir out;
    ZipArchive::unzip(w.record.result, out.path());
    // The merged archive holds a MyLib folder whose LibraryInfo.json carries the version set in
    // Metadata.
    EXPECT_EQ(parseJson(readTextFile(out.path() + QStringLiteral("/MyLib/LibraryInfo.json")))["Version"], "2.0");
}

TEST(BuildProcessor, ThreeStepsReportProgressAsTheyStart)
{
    ProcessorWorld w;
    w.addStep(QStringLiteral("MyLib"), {Targets::macOSUniversal});
    w.addStep(QStringLiteral("MyLib"), {Targets::WindowsIntel64});
    w.addStep(QStringLiteral("Mobile"), {Targets::iOSDevice}, QStringLiteral("iOS"));
    w.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    w.world.built(19, QStringLiteral("Windows Intel 64-Bit"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    w.world.built(14, QStringLiteral("iOS Device"), QStringLiteral("Mobile"), QStringLiteral("iOS"));

    ASSERT_TRUE(w.processor.Begin());
    ASSERT_TRUE(waitUntil([&] { return w.record.ended(); }));
    ASSERT_EQ(w.record.completed, 1) << w.record.events.join("; ").toStdString();
    QStringList building = w.record.statuses().filter(QStringLiteral("Building"));
    building.removeDuplicates();
    // A step may report Building more than once, so duplicates are dropped. The starts of the
    // three steps are reported at 0, 50 and 100.
    EXPECT_EQ(building, QStringList({"status Building 0", "status Building 50", "status Building 100"}));
    EXPECT_EQ(w.processor.compiledLibraries.size(), 3);
    // The IDE was asked for the builds in the order the steps were added.
    EXPECT_EQ(w.world.buildCodes, QList<int>({9, 19, 14}));
}

TEST(BuildProcessor, StepErrorEndsTheBuildWithTheStepsFailure)
{
    ProcessorWorld w;
    auto first = w.addStep(QStringLiteral("MyLib"), {Targets::macOSARM64});
    w.addStep(QStringLiteral("Mobile"), {Targets::iOSDevice}, QStringLiteral("iOS"));
    w.world.built(24, QStringLiteral("macOS ARM"), QStringLiteral("MyLib"), QStringLiteral("Desktop"), false);

    ASSERT_TRUE(w.processor.Begin());
    ASSERT_TRUE(waitUntil([&] { return w.record.ended(); }));
    waitUntil([] { return false; }, 100);
    // The step's target has no compiled library, so the build ends with Error naming that target.
    // The failing step stays current, and the second step never builds.
    EXPECT_EQ(w.record.events.last(), QStringLiteral("error Unable to locate compiled library for target 'macOS ARM 64-Bit'."));
    EXPECT_EQ(w.record.completed, 0);
    EXPECT_EQ(w.processor.CurrentStage(), Stages::Idle);
    EXPECT_EQ(w.processor.CurrentStep(), first.get());
    EXPECT_EQ(w.world.buildCodes, QList<int>({24}));
}

// A library from outside that would unpack outside its folder is an error of the build.
TEST(BuildProcessor, UnsafeLibraryEndsTheBuildWithError)
{
    ProcessorWorld w;
    w.addStep(QStringLiteral("MyLib"), {Targets::macOSUniversal});
    w.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"), false);
    // The library is replaced by an archive with an entry whose path climbs out of the folder it
    // unpacks into.
    BuildWorld::writeRawArchive(w.world.path("Builds/macOS Universal/MyLib.zazo_library"),
                                {QStringLiteral("MyLib/LibraryInfo.json"), QStringLiteral("../../../escaped.txt")});

    ASSERT_TRUE(w.processor.Begin());
    ASSERT_TRUE(waitUntil([&] { return w.record.ended(); }));
    ASSERT_EQ(w.record.errors.size(), 1);
    EXPECT_TRUE(w.record.errors[0].Message().contains(QStringLiteral("unsafe entry"))) << w.record.errors[0].Message().toStdString();
    EXPECT_EQ(w.record.completed, 0);
    // The escaping file appears neither in the world folder nor in the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(w.world.path("escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(w.temporary + QStringLiteral("/escaped.txt")));
}

// Whatever fails in the final phase, the build ends with Error and without Completed, and no
// library is left to be handed on.
TEST(BuildProcessor, FinalPhaseFailureEndsWithErrorAndNoLibrary)
{
    ProcessorWorld w;
    w.addStep(QStringLiteral("MyLib"), {Targets::macOSUniversal});
    const QString app = w.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"), false);
    // The library is rewritten with cut-off JSON text, so the final phase fails when it reads the
    // library.
    BuildWorld::writeLibrary(w.world.path("Builds/macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"),
                             QStringLiteral("x"), "{ \"Name\": ");

    ASSERT_TRUE(w.processor.Begin());
    ASSERT_TRUE(waitUntil([&] { return w.record.ended(); }));
    ASSERT_TRUE(w.waitForWorker());
    EXPECT_EQ(w.record.completed, 0) << w.record.events.join("; ").toStdString();
    ASSERT_EQ(w.record.errors.size(), 1);
    // The error keeps its own type, InvalidJSONException, when it passes through the Error signal.
    EXPECT_EQ(w.record.errorTypes, QStringList({"InvalidJSONException"}));
    EXPECT_TRUE(w.record.events.last().startsWith(QStringLiteral("error ")));
    EXPECT_EQ(w.processor.CurrentStage(), Stages::Idle);
    EXPECT_TRUE(w.temporaryEndsAs({})) << w.temporaryContents().join(", ").toStdString();
    // Result is null after a failed final phase, so there is no library to hand on.
    EXPECT_TRUE(w.processor.Result.IsNull());
}

TEST(BuildProcessor, CancelWhileAStepRuns)
{
    for (const bool force : {false, true}) {
        ProcessorWorld w;
        w.addStep(QStringLiteral("MyLib"), {Targets::macOSUniversal});
        w.addStep(QStringLiteral("Mobile"), {Targets::iOSDevice}, QStringLiteral("iOS"));
        w.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
        // The build for this code is held, so the cancel lands while the step waits on it. Waiting
        // for held shows that the step has got there.
        w.world.heldBuilds << 9;
        ASSERT_TRUE(w.processor.Begin());
        ASSERT_TRUE(waitUntil([&] { return w.world.held; }));
        w.record.events.clear();

        w.processor.Cancel(force);
        if (force) {
            // With force, Cancelled status is reported twice and Cancelled is emitted before
            // Cancel returns, leaving the stage Idle.
            EXPECT_EQ(w.record.events, QStringList({"status Cancelled -1", "status Cancelled -1", "cancelled"}));
            EXPECT_EQ(w.processor.CurrentStage(), Stages::Idle);
        } else {
            // A polite cancel only sets the stage to Cancelled and reports it once. The rest comes
            // later from the event loop, and Begin is refused in the meantime.
            EXPECT_EQ(w.record.events, QStringList({"status Cancelled -1"}));
            EXPECT_EQ(w.processor.CurrentStage(), Stages::Cancelled);
            EXPECT_FALSE(w.processor.Begin());
            ASSERT_TRUE(waitUntil([&] { return w.record.cancelled > 0; }));
            EXPECT_EQ(w.record.events, QStringList({"status Cancelled -1", "status Cancelled -1", "cancelled"}));
        }
        waitUntil([] { return false; }, 150);
        EXPECT_EQ(w.record.cancelled, 1) << force;
        EXPECT_EQ(w.record.completed, 0) << force;
        EXPECT_TRUE(w.record.errors.isEmpty()) << force;
        EXPECT_EQ(w.processor.CurrentStage(), Stages::Idle) << force;
        // After a cancel, progress reads -1.
        EXPECT_EQ(w.processor.CurrentProgress(), -1) << force;
        EXPECT_EQ(w.world.buildCodes, QList<int>({9})) << force << ": no later step runs";
        // Either way, the IDE receives exactly one cancel request.
        EXPECT_EQ(w.world.ide->count(QStringLiteral("cancel")), 1) << force;
    }
}

TEST(BuildProcessor, CancelDuringTheFinalPhase)
{
    for (const bool force : {false, true}) {
        ProcessorWorld w;
        w.addStep(QStringLiteral("MyLib"), {Targets::macOSUniversal});
        w.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
        ASSERT_TRUE(w.processor.Begin());
        // The cancel lands once the final phase has begun.
        ASSERT_TRUE(waitUntil([&] { return w.processor.CurrentStage() == Stages::Compiling; }));
        w.processor.Cancel(force);
        ASSERT_TRUE(waitUntil([&] { return w.record.ended(); }));
        ASSERT_TRUE(w.waitForWorker());
        // Force abandons the final phase: Cancelled comes instead of Completed, and the processor
        // takes and completes a new build at once.
        if (force) {
            EXPECT_EQ(w.record.cancelled, 1);
            EXPECT_EQ(w.record.completed, 0);
            EXPECT_EQ(w.processor.CurrentStage(), Stages::Idle);
            EXPECT_TRUE(w.temporaryEndsAs({})) << w.temporaryContents().join(", ").toStdString();
            // The processor is free for the next build at once.
            w.record.events.clear();
            ASSERT_TRUE(w.processor.Begin());
            ASSERT_TRUE(waitUntil([&] { return w.record.completed > 0; }));
        } else {
            // A polite cancel does not stop a final phase that has begun. The build completes with
            // a library, and Cancelled is never emitted.
            ASSERT_TRUE(waitUntil([&] { return w.record.completed > 0; }));
            EXPECT_EQ(w.record.cancelled, 0);
            EXPECT_FALSE(w.record.result.isEmpty()) << "no library when Completed came";
        }
        EXPECT_TRUE(w.record.errors.isEmpty()) << force;
        EXPECT_EQ(w.record.completed, 1) << force;
        EXPECT_TRUE(w.temporaryEndsAs({})) << force << ": " << w.temporaryContents().join(", ").toStdString();
    }
}

TEST(BuildProcessor, NewBuildAfterForcedCancelHandlesEachStepEventOnce)
{
    ProcessorWorld w;
    w.addStep(QStringLiteral("MyLib"), {Targets::macOSUniversal});
    w.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    w.world.heldBuilds << 9;
    ASSERT_TRUE(w.processor.Begin());
    ASSERT_TRUE(waitUntil([&] { return w.world.held; }));
    w.processor.Cancel(true);
    // The first build's held target is released after its forced cancel. The new build must still
    // handle each of its own step events once, which the counts below check.
    ASSERT_TRUE(waitUntil([&] { return !w.world.held; }));

    w.world.heldBuilds.clear();
    w.record.events.clear();
    w.record.cancelled = 0;
    ASSERT_TRUE(w.processor.Begin());
    ASSERT_TRUE(waitUntil([&] { return w.record.completed > 0; }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(w.record.completed, 1);
    // One library per delivery: the handler ran once.
    EXPECT_EQ(w.processor.compiledLibraries.size(), 1);
    // A step event handled twice would show here as a second library or a second Compiling status.
    EXPECT_EQ(w.record.statuses().filter(QStringLiteral("Compiling")).size(), 1);
}

TEST(BuildProcessor, CancelWhenIdleDoesNothing)
{
    ProcessorWorld w;
    // On an idle processor, Cancel with either flag emits nothing and sends no cancel to the IDE.
    w.processor.Cancel(true);
    w.processor.Cancel(false);
    EXPECT_TRUE(w.record.events.isEmpty());
    EXPECT_EQ(w.processor.CurrentStage(), Stages::Idle);
    EXPECT_EQ(w.world.ide->count(QStringLiteral("cancel")), 0);
}

// Cancelling at every stage of a running step: politely, the step ends at its next turn and the
// build with Cancelled; with force, at once. Either way no later target or step runs, and neither
// Completed nor Error follows.
TEST(BuildProcessor, CancelAtEachStageOfAStep)
{
    // Each case names a stage, prepares the world so that a step reaches it, says how to tell it
    // has been reached, and gives how many target builds should have been requested by then.
    struct Case {
        const char* stage;
        std::function<void(ProcessorWorld&)> arrange;
        std::function<bool(ProcessorWorld&)> reached;
        qsizetype builds; // targets requested by the time of the cancel
    };
    const Case cases[] = {
        {"loading the project", [](ProcessorWorld& w) { w.world.selectAnswer = QStringLiteral("false"); },
         [](ProcessorWorld& w) { return w.world.ide->count(QStringLiteral("selectWindow")) >= 2; }, 0},
        {"running pre-build actions", [](ProcessorWorld&) {},
         [](ProcessorWorld& w) {
             return w.processor.CurrentStep() && w.processor.CurrentStep()->CurrentStage() == BuildStep::Stages::RunningPrebuild;
         },
         0},
        {"building a target", [](ProcessorWorld& w) { w.world.heldBuilds << 9; }, [](ProcessorWorld& w) { return w.world.held; }, 1},
        {"running post-build actions",
         [](ProcessorWorld& w) {
             // The post-build script is listed as silent and added to the first step. Reaching it
             // means both targets of that step have been requested.
             w.world.silentScripts << QStringLiteral("Slow");
             w.processor.steps[0]->PostbuildSteps << std::make_shared<BuildActionIDEScript>(QStringLiteral("Slow"), QStringLiteral("x = 1"));
         },
         [](ProcessorWorld& w) { return w.world.scripts.contains(QStringLiteral("Slow")); }, 2},
    };
    for (const Case& c : cases) {
        for (const bool force : {false, true}) {
            const std::string name = std::string(c.stage) + (force ? " (force)" : " (polite)");
            ProcessorWorld w;
            w.addStep(QStringLiteral("MyLib"), {Targets::macOSUniversal, Targets::WindowsIntel64});
            w.addStep(QStringLiteral("Mobile"), {Targets::iOSDevice}, QStringLiteral("iOS"));
            w.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
            w.world.built(19, QStringLiteral("Windows Intel 64-Bit"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
            // Two pre-build actions give that stage more than one action, so a cancel can fall
            // between them.
            w.processor.steps[0]->PrebuildSteps << std::make_shared<BuildActionShellScript>(QStringLiteral("a"), QStringLiteral("true"))
                                                << std::make_shared<BuildActionShellScript>(QStringLiteral("b"), QStringLiteral("true"));
            c.arrange(w);
            bool cancelled = false;
            // The pre-build list runs within one event, so its stage is caught from inside it.
            QObject::connect(&w.processor, &BuildProcessor::StatusUpdated, [&](BuildProcessor*) {
                // The cancel is issued at most once, on the first status signal at which the stage
                // has been reached.
                if (!cancelled && c.reached(w)) {
                    cancelled = true;
                    w.processor.Cancel(force);
                }
            });
            ASSERT_TRUE(w.processor.Begin()) << name;
            ASSERT_TRUE(waitUntil([&] {
                // The same check in the poll catches a stage reached between status signals.
                if (!cancelled && c.reached(w)) {
                    cancelled = true;
                    w.processor.Cancel(force);
                }
                return w.record.ended();
            })) << name;
            waitUntil([] { return false; }, 150);
            EXPECT_EQ(w.record.cancelled, 1) << name;
            EXPECT_EQ(w.record.completed, 0) << name;
            EXPECT_TRUE(w.record.errors.isEmpty()) << name;
            EXPECT_EQ(w.processor.CurrentStage(), Stages::Idle) << name;
            // A cancel before building requests no target, one while a target is held requests
            // one, and one during post-build requests both.
            EXPECT_EQ(w.world.buildCodes.size(), c.builds) << name << ": no later target";
            // The second step's target is never requested.
            EXPECT_FALSE(w.world.buildCodes.contains(14)) << name << ": no later step";
            // Nothing is left running: the next build is accepted.
            EXPECT_TRUE(w.processor.Begin()) << name;
            // Cancels the build just started so the world is torn down with nothing running.
            w.processor.Cancel(true);
        }
    }
}

// A library whose unpacking fails while the IDE already builds the next target ends the build with
// that failure, once: the IDE is asked to stop, nothing further is built or reported, and the
// unpacked remains are removed.
TEST(BuildProcessor, FailedUnpackingWhileTheNextTargetBuildsEndsTheBuild)
{
    ProcessorWorld w;
    auto step = w.addStep(QStringLiteral("MyLib"), {Targets::macOSUniversal, Targets::WindowsIntel64});
    w.addStep(QStringLiteral("Mobile"), {Targets::iOSDevice}, QStringLiteral("iOS"));
    w.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"), false);
    BuildWorld::writeRawArchive(w.world.path("Builds/macOS Universal/MyLib.zazo_library"),
                                {QStringLiteral("MyLib/LibraryInfo.json"), QStringLiteral("../../../escaped.txt")});
    w.world.built(19, QStringLiteral("Windows Intel 64-Bit"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    w.world.built(14, QStringLiteral("iOS Device"), QStringLiteral("Mobile"), QStringLiteral("iOS"));
    // Holding the second target means the first library's unpacking fails while the IDE is still
    // busy with the next target.
    w.world.heldBuilds << 19;

    ASSERT_TRUE(w.processor.Begin());
    ASSERT_TRUE(waitUntil([&] { return w.record.ended(); }));
    waitUntil([] { return false; }, 150);
    ASSERT_EQ(w.record.errors.size(), 1) << w.record.events.join("; ").toStdString();
    EXPECT_TRUE(w.record.errors[0].Message().contains(QStringLiteral("unsafe entry")));
    EXPECT_EQ(w.record.completed + w.record.cancelled, 0);
    EXPECT_EQ(w.record.events.last(), QStringLiteral("error ") + w.record.errors[0].Message());
    EXPECT_EQ(w.processor.CurrentStage(), Stages::Idle);
    EXPECT_EQ(w.processor.CurrentStep(), step.get());
    // Both targets of the first step were requested, and the second step never was.
    EXPECT_EQ(w.world.buildCodes, QList<int>({9, 19}));
    // The failure sends the IDE a single cancel for the held build.
    EXPECT_EQ(w.world.ide->count(QStringLiteral("cancel")), 1);
    EXPECT_FALSE(w.processor.IsUnpacking());
    EXPECT_TRUE(w.temporaryEndsAs({})) << w.temporaryContents().join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(w.temporary + QStringLiteral("/escaped.txt")));

    // The processor takes the next build.
    w.world.heldBuilds.clear();
    // The first target gets a normal library again, so the following build can complete.
    w.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    w.record.errors.clear();
    ASSERT_TRUE(w.processor.Begin());
    ASSERT_TRUE(waitUntil([&] { return w.record.completed > 0 || !w.record.errors.isEmpty(); }));
    EXPECT_EQ(w.record.completed, 1) << w.record.events.join("; ").toStdString();
}

// The removal of a cancelled build's folder removes the links it finds there, never what they
// point to.
TEST(BuildProcessor, RemovingTheBuildFolderNeverFollowsALinkOutOfIt)
{
    ProcessorWorld w;
    w.addStep(QStringLiteral("MyLib"), {Targets::macOSUniversal, Targets::WindowsIntel64});
    w.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    w.world.built(19, QStringLiteral("Windows Intel 64-Bit"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
    w.world.heldBuilds << 19;
    const QString outside = w.world.path(QStringLiteral("outside"));
    QDir().mkpath(outside + QStringLiteral("/deep"));
    writeTextFile(outside + QStringLiteral("/deep/keep.txt"), "kept");

    ASSERT_TRUE(w.processor.Begin());
    // Waits until the first library is unpacked and the second target is held, so the build folder
    // has content to plant links in.
    ASSERT_TRUE(waitUntil([&] { return w.world.held && !w.processor.IsUnpacking(); }));
    const QString build = w.processor.LibraryTargetPath().NativePath();
    ASSERT_TRUE(QFileInfo(build + QStringLiteral("/Desktop - 5/MyLib")).isDir());
    // Links are planted at the top of the build folder, deep in the unpacked tree and beside the
    // unpacked library. Two point at the outside folder and one at a file in it.
    ASSERT_TRUE(QFile::link(outside, build + QStringLiteral("/folder link")));
    ASSERT_TRUE(QFile::link(outside, build + QStringLiteral("/Desktop - 5/MyLib/Desktop/folder link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/deep/keep.txt"), build + QStringLiteral("/Desktop - 5/file link")));
    w.processor.Cancel(true);

    EXPECT_TRUE(w.temporaryEndsAs({})) << w.temporaryContents().join(", ").toStdString();
    // The file the links point at survives the removal of the build folder.
    EXPECT_EQ(readTextFile(outside + QStringLiteral("/deep/keep.txt")), QByteArray("kept"));
}

// Unpacking in the background changes when the work is done, not what the owner hears: the same
// build reports the same events in the same order either way, and builds the same library.
TEST(BuildProcessor, BackgroundUnpackingReportsWhatInlineUnpackingReports)
{
    QList<QStringList> runs;
    QList<QStringList> results;
    for (const bool background : {false, true}) {
        ProcessorWorld w;
        // The two runs differ only in this flag.
        w.processor.UnpackInBackground = background;
        auto first = w.addStep(QStringLiteral("MyLib"), {Targets::macOSUniversal, Targets::WindowsIntel64});
        w.addStep(QStringLiteral("Mobile"), {Targets::iOSDevice}, QStringLiteral("iOS"));
        w.world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
        w.world.built(19, QStringLiteral("Windows Intel 64-Bit"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
        w.world.built(14, QStringLiteral("iOS Device"), QStringLiteral("Mobile"), QStringLiteral("iOS"));
        const QString notice = w.world.path(QStringLiteral("NOTICE.txt"));
        writeTextFile(notice, "notice");
        first->PostbuildSteps << std::make_shared<BuildActionCopyFiles>(
            QStringLiteral("Notice"),
            QList<BookmarkedFolderItemPtr>{std::make_shared<BookmarkedFolderItem>(notice, FolderItem::PathMode::Native)},
            BuildActionCopyFiles::DestinationTypes::LibraryRoot);
        QStringList events;
        QObject::connect(&w.processor, &BuildProcessor::StatusUpdated, [&](BuildProcessor* p) {
            BuildStep* step = p->CurrentStep();
            // Each event records the processor's stage and progress together with the current
            // step's status and progress, so differences inside a step also show.
            events << QStringLiteral("%1 %2 %3").arg(p->StageToString()).arg(p->CurrentProgress())
                          .arg(step ? step->CurrentStatus() + QLatin1Char(' ') + QString::number(step->CurrentProgress()) : QString());
        });
        ASSERT_TRUE(w.processor.Begin());
        ASSERT_TRUE(waitUntil([&] { return w.record.ended(); }));
        ASSERT_EQ(w.record.completed, 1) << w.record.events.join("; ").toStdString();
        // The last recorded event closes each run's list, so the ending signal is compared too.
        runs << events + QStringList{w.record.events.last()};
        QTemporaryDir out;
        ZipArchive::unzip(w.record.result, out.path());
        QStringList names;
        for (QDirIterator it(out.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
            names << QDir(out.path()).relativeFilePath(it.next());
        names.sort();
        results << names;
    }
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(results[1], results[0]);
    // The copy action with LibraryRoot placed the notice inside the MyLib folder of the merged
    // library.
    EXPECT_TRUE(results[1].contains(QStringLiteral("MyLib/NOTICE.txt"))) << results[1].join(",").toStdString();
}

// Cancelling while a pre-build shell script runs: Cancel lets the script finish and then ends the
// build as cancelled, with nothing after the script run; Cancel with force ends the build at once
// and the script with the child it started; a processor that goes away (the steps are the
// project's and stay) ends them too.
TEST(BuildProcessor, CancelAndDestructionDuringAShellScript)
{
    enum class Way { Polite, Force, Destroy };
    for (const Way way : {Way::Polite, Way::Force, Way::Destroy}) {
        SCOPED_TRACE(int(way));
        auto w = std::make_unique<ProcessorWorld>();
        w->addStep(QStringLiteral("MyLib"), {Targets::macOSUniversal});
        w->world.built(9, QStringLiteral("macOS Universal"), QStringLiteral("MyLib"), QStringLiteral("Desktop"));
        const QString pidFile = w->world.path("pids");
        const QString done = w->world.path("done");
        const QString later = w->world.path("later");
        // The polite script starts a two-second background sleep, records its own id and the
        // child's, waits for the child, then writes done. The other ways use the long child from
        // scriptWithLongChild.
        const QString script = way == Way::Polite
            ? QStringLiteral("echo $$ > '%1'\nsleep 2 &\necho $! >> '%1'\nwait\necho yes > '%2'").arg(pidFile, done)
            : scriptWithLongChild(pidFile);
        // The steps are copied before the processor can go away, as a project holding them would,
        // so the actions outlive a destroyed processor.
        const QList<BuildStepPtr> steps = w->processor.steps; // as the project holds them
        steps[0]->PrebuildSteps << std::make_shared<BuildActionShellScript>(QStringLiteral("Script"), script)
                                << std::make_shared<BuildActionShellScript>(QStringLiteral("Later"),
                                                                            QStringLiteral("touch '%1'").arg(later));
        ASSERT_TRUE(w->processor.Begin());
        const QList<qint64> pids = waitForProcessIds(pidFile, 2);
        ASSERT_EQ(pids.size(), 2);
        ASSERT_TRUE(processAlive(pids[0]) && processAlive(pids[1]));
        // No target build has started while the pre-build script runs.
        EXPECT_TRUE(w->world.buildCodes.isEmpty());

        switch (way) {
        case Way::Polite:
            w->processor.Cancel(false);
            EXPECT_EQ(w->record.events.last(), QStringLiteral("status Cancelled -1"));
            // The build must not end within 300 ms, because a polite cancel lets the script finish
            // its sleep.
            EXPECT_FALSE(waitUntil([&] { return w->record.ended(); }, 300)) << "the build ended before the script";
            ASSERT_TRUE(waitUntil([&] { return w->record.ended(); }));
            // done shows that the script ran to its end after the polite cancel.
            EXPECT_TRUE(QFileInfo::exists(done)) << "the script did not run to its end";
            EXPECT_EQ(w->record.cancelled, 1);
            break;
        case Way::Force:
            w->processor.Cancel(true);
            EXPECT_EQ(w->record.cancelled, 1);
            EXPECT_EQ(w->processor.CurrentStage(), Stages::Idle);
            break;
        case Way::Destroy:
            // Destroying the world, processor included, must still end the shell and its child.
            w.reset();
            break;
        }
        EXPECT_TRUE(waitUntil([&] { return !processAlive(pids[0]) && !processAlive(pids[1]); }))
            << "the shell or its child still runs";
        waitUntil([] { return false; }, 300);
        // In none of the three ways did the action after the cancelled script run.
        EXPECT_FALSE(QFileInfo::exists(later)) << "an action after the cancel ran";
        if (w) {
            EXPECT_EQ(w->record.completed, 0);
            EXPECT_TRUE(w->record.errors.isEmpty());
            EXPECT_TRUE(w->world.buildCodes.isEmpty());
        }
    }
}
