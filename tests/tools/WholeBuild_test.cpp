// A whole build against the IDE stand-in: three steps, actions, merge, metadata and clean-up.

#include "StandInSocket.h"
#include "TestSupport.h"
#include "core/BuildActionCopyFiles.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildProcessor.h"
#include "core/IDESocket.h"
#include "core/LibraryProject.h"
#include "core/ZipArchive.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <memory>

namespace {

using Targets = BuildStep::BuildTargets;

BookmarkedFolderItemPtr item(const QString& path)
{
    return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
}

class WholeBuild : public testing::Test {
protected:
    // How long a test waits for the stand-in to start, and for a build of small libraries to end.
    static constexpr int kWaitMs = 20000;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString simulator = binDir() + QStringLiteral("/zazo-ide-sim");
        ASSERT_TRUE(QFileInfo(simulator).isExecutable());
        transcript = dir.filePath("transcript.jsonl");
        Json config = Json::object();
        config["transcript"] = transcript.toStdString();
        config["maxLifetimeMs"] = 60000;
        configure(config);
        writeTextFile(dir.filePath("sim.json"), QByteArray::fromStdString(toIndentedJson(config, 2)));

        static int counter = 0;
        name = QStringLiteral("ZazoWholeBuild%1x%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        removeStaleSocket(name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZAZO_IPCPATH", name);
        environment.insert("ZAZO_SIM_CONFIG", dir.filePath("sim.json"));
        simulatorProcess.setProcessEnvironment(environment);
        simulatorProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        simulatorProcess.start(simulator, {});
        // Each wait ends as soon as its condition holds; a busy machine may take seconds to start
        // the stand-in.
        ASSERT_TRUE(simulatorProcess.waitForStarted(kWaitMs));
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(ipc::socketPathFor(name)); }, kWaitMs));

        // The selection gives up after a number of turns: as many as the test's own wait takes.
        IDESocket::Options options;
        options.selectionIntervalMs = 20;
        options.selectionMaxAttempts = kWaitMs / options.selectionIntervalMs;
        socket = std::make_unique<IDESocket>(FolderItem(simulator, FolderItem::PathMode::Native), name, options);
    }

    void TearDown() override
    {
        if (simulatorProcess.state() != QProcess::NotRunning) {
            simulatorProcess.kill();
            waitForEnd(simulatorProcess, 2000);
        }
        if (!name.isEmpty())
            removeStaleSocket(name);
    }

    // Further members of the stand-in's configuration.
    virtual void configure(Json&) {}

    // The requests the stand-in received, in order, as "tag" or "tag:detail".
    QStringList requests() const
    {
        QStringList seen;
        for (const auto& [tag, script] : readSimulatorTranscript(transcript)) {
            QString detail;
            if (tag == QLatin1String("build"))
                detail = QRegularExpression(QStringLiteral("BuildApp\\((\\d+)")).match(script).captured(1);
            else if (tag == QLatin1String("openFile"))
                detail = QFileInfo(QRegularExpression(QStringLiteral("OpenFile\\(\"([^\"]*)\"")).match(script).captured(1)).fileName();
            else if (tag == QLatin1String("script"))
                detail = script;
            const QString word = detail.isEmpty() ? tag : tag + QLatin1Char(':') + detail;
            // The window selection is polled: one line per run of polls.
            if (tag == QLatin1String("selectWindow") && !seen.isEmpty() && seen.last() == word)
                continue;
            seen << word;
        }
        return seen;
    }

    // A step of the Desktop project MyLib for the targets.
    BuildStepPtr desktopStep(QList<Targets> targets)
    {
        const QString project = dir.filePath("MyLib.zazo_project");
        if (!QFileInfo::exists(project))
            writeTextFile(project, "Type=Desktop\n");
        auto step = std::make_shared<BuildStep>(item(project));
        step->Name = QStringLiteral("Desktop");
        step->TargetPlatforms = targets;
        return step;
    }

    // A processor for the step over the stand-in, its builds in the given temporary folder.
    std::unique_ptr<BuildProcessor> processorFor(const BuildStepPtr& step, const QString& temporary, bool background)
    {
        auto processor = std::make_unique<BuildProcessor>(QList<BuildStepPtr>{step});
        processor->TemporaryFolder = dir.filePath(temporary);
        QDir().mkpath(processor->TemporaryFolder);
        processor->socket = socket.get();
        processor->UnpackInBackground = background;
        return processor;
    }

    // A post-build action copying a NOTICE.txt into the library root.
    BuildActionPtr noticeIntoLibraryRoot()
    {
        writeTextFile(dir.filePath("extras/NOTICE.txt"), "notice\n");
        return std::make_shared<BuildActionCopyFiles>(
            QStringLiteral("Notice"), QList<BookmarkedFolderItemPtr>{item(dir.filePath("extras/NOTICE.txt"))},
            BuildActionCopyFiles::DestinationTypes::LibraryRoot);
    }

    QTemporaryDir dir;
    QString transcript;
    QString name;
    QProcess simulatorProcess;
    std::unique_ptr<IDESocket> socket;
};

} // namespace

TEST_F(WholeBuild, ThreeStepsMergeStampAndCleanUp)
{
    const QString desktopProject = dir.filePath("MyLib.zazo_project");
    const QString iosProject = dir.filePath("Mobile.zazo_project");
    writeTextFile(desktopProject, "Type=Desktop\n");
    writeTextFile(iosProject, "Type=iOS\n");
    writeTextFile(dir.filePath("extras/NOTICE.txt"), "notice\n");
    writeTextFile(dir.filePath("extras/MOBILE-NOTICE.txt"), "mobile\n");

    auto first = std::make_shared<BuildStep>(item(desktopProject));
    first->Name = QStringLiteral("Desktop macOS");
    first->TargetPlatforms = {Targets::macOSUniversal};
    first->PrebuildSteps << std::make_shared<BuildActionIDEScript>(QStringLiteral("Stamp"),
                                                                   QStringLiteral("Print(\"built {CURRENTDATE}\")"));
    first->PostbuildSteps << std::make_shared<BuildActionCopyFiles>(
        QStringLiteral("Notice"), QList<BookmarkedFolderItemPtr>{item(dir.filePath("extras/NOTICE.txt"))},
        BuildActionCopyFiles::DestinationTypes::LibraryRoot);
    auto second = std::make_shared<BuildStep>(item(desktopProject));
    second->Name = QStringLiteral("Desktop Windows");
    second->TargetPlatforms = {Targets::WindowsIntel64};
    auto third = std::make_shared<BuildStep>(item(iosProject));
    third->Name = QStringLiteral("iOS");
    third->TargetPlatforms = {Targets::iOSDevice};
    third->PostbuildSteps << std::make_shared<BuildActionCopyFiles>(
        QStringLiteral("Mobile notice"), QList<BookmarkedFolderItemPtr>{item(dir.filePath("extras/MOBILE-NOTICE.txt"))},
        BuildActionCopyFiles::DestinationTypes::LibraryRoot);

    LibraryProject project;
    project.UpdateMetadata(QStringLiteral("Version"), true, QStringLiteral("Double"), QStringLiteral("1.5"));
    project.UpdateMetadata(QStringLiteral("Copyright"), true, QStringLiteral("String"), QStringLiteral("Copyright {YEAR} Vovura"));
    project.UpdateMetadata(QStringLiteral("Build"), true, QStringLiteral("Integer"), QStringLiteral("42"));
    project.UpdateMetadata(QStringLiteral("Beta"), true, QStringLiteral("Boolean"), QStringLiteral("True"));
    // "Description" stays unapplied.

    BuildProcessor processor({first, second, third});
    processor.TemporaryFolder = dir.filePath("tmp");
    QDir().mkpath(processor.TemporaryFolder);
    processor.Metadata = BuildProcessor::typedMetadata(project.Metadata);
    processor.socket = socket.get();
    QStringList events;
    // The library is there for the Completed handlers to take; the build's folder goes after them.
    const QString kept = dir.filePath("kept.zazo_library");
    QString resultName;
    QStringList buildFolderAtCompletion;
    QObject::connect(&processor, &BuildProcessor::Completed, [&](BuildProcessor* p) {
        events << "completed";
        resultName = p->Result.Name();
        buildFolderAtCompletion = folderTree(p->LibraryTargetPath().NativePath());
        QFile::copy(p->Result.NativePath(), kept);
    });
    QObject::connect(&processor, &BuildProcessor::Cancelled, [&](BuildProcessor*) { events << "cancelled"; });
    QObject::connect(&processor, &BuildProcessor::Error,
                     [&](BuildProcessor*, const RuntimeException& e) { events << "error " + e.Message(); });

    // The build stamps the date it runs on: one of these two, should it run across midnight.
    const QDate firstDay = QDate::currentDate();
    ASSERT_TRUE(processor.Begin());
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, kWaitMs)) << requests().join(" | ").toStdString();
    ASSERT_EQ(events, QStringList({"completed"}));
    const QDate lastDay = QDate::currentDate();

    // The simulator saw the steps in order: open, pre-build script, build; then the next steps.
    const auto expectedRequests = [](const QDate& day) {
        return QStringList({"openFile:MyLib.zazo_project", "selectWindow",
                            QStringLiteral("script:Print(\"built %1\")\nPrint(\"Stamp\")").arg(day.toString(QStringLiteral("yyyy-MM-dd"))),
                            "build:9", "openFile:MyLib.zazo_project", "selectWindow", "build:19",
                            "openFile:Mobile.zazo_project", "selectWindow", "build:14"});
    };
    const QStringList seen = requests();
    EXPECT_TRUE(seen == expectedRequests(firstDay) || seen == expectedRequests(lastDay)) << seen.join(" | ").toStdString();

    // The result: one top folder holding the first library whole, the later type folders merged, and
    // the file the iOS step copied into its own library root after its build.
    ASSERT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(resultName, QStringLiteral("MyLib.zazo_library"));
    for (const QString& entry : ZipArchive::entryNames(kept))
        EXPECT_TRUE(entry.startsWith(QStringLiteral("MyLib/"))) << entry.toStdString();
    QTemporaryDir out;
    ZipArchive::unzip(kept, out.path());
    EXPECT_EQ(folderTree(out.path()),
              QStringList({"MyLib", "MyLib/Desktop", "MyLib/Desktop/API", "MyLib/Desktop/API/MyLib.api",
                           "MyLib/Desktop/MyLib Windows Intel 64-Bit.bin", "MyLib/Desktop/MyLib macOS Universal.bin",
                           "MyLib/Desktop/Resources", "MyLib/Desktop/Resources/readme.txt", "MyLib/LibraryInfo.json",
                           "MyLib/MOBILE-NOTICE.txt", "MyLib/NOTICE.txt", "MyLib/iOS", "MyLib/iOS/API", "MyLib/iOS/API/Mobile.api",
                           "MyLib/iOS/Mobile iOS Device.bin", "MyLib/iOS/Resources", "MyLib/iOS/Resources/readme.txt"}));
    EXPECT_EQ(readTextFile(out.filePath("MyLib/Desktop/Resources/readme.txt")), QByteArray("Resources of MyLib\n"));

    // Typed metadata, the year stamped, the unapplied row and the other members untouched.
    const QByteArray infoText = readTextFile(out.filePath("MyLib/LibraryInfo.json"));
    const Json info = parseJson(infoText);
    EXPECT_TRUE(info["Version"].is_number_float());
    EXPECT_DOUBLE_EQ(info["Version"].get<double>(), 1.5);
    EXPECT_TRUE(info["Build"].is_number_integer());
    EXPECT_EQ(info["Build"], 42);
    EXPECT_EQ(info["Beta"], true);
    const auto copyright = [](const QDate& day) { return QStringLiteral("Copyright %1 Vovura").arg(day.year()).toStdString(); };
    EXPECT_TRUE(info["Copyright"] == copyright(firstDay) || info["Copyright"] == copyright(lastDay)) << info["Copyright"];
    EXPECT_EQ(info["Description"], "");
    EXPECT_EQ(info["Name"], "MyLib");
    EXPECT_EQ(info["Type"], "Desktop");
    EXPECT_TRUE(infoText.contains("\n    \"Name\": \"MyLib\""));

    // Clean-up: when Completed came the build folder held only the result; once the handlers have
    // returned, nothing of the build is left in the temporary folder.
    const QString buildFolder = processor.LibraryTargetPath().NativePath();
    EXPECT_EQ(QFileInfo(buildFolder).dir().absolutePath(), QDir(processor.TemporaryFolder).absolutePath());
    EXPECT_EQ(buildFolderAtCompletion, QStringList({"MyLib.zazo_library"}));
    EXPECT_TRUE(waitUntil([&] { return folderTree(processor.TemporaryFolder).isEmpty(); }))
        << folderTree(processor.TemporaryFolder).join(", ").toStdString();
}

// A build the IDE cannot finish ends with the step's error and leaves no library behind.
TEST_F(WholeBuild, FailedTargetBuildEndsWithError)
{
    const QString desktopProject = dir.filePath("MyLib.zazo_project");
    writeTextFile(desktopProject, "Type=Desktop\n");
    auto step = std::make_shared<BuildStep>(item(desktopProject));
    BuildProcessor processor({step});
    processor.TemporaryFolder = dir.filePath("tmp");
    QDir().mkpath(processor.TemporaryFolder);
    processor.socket = socket.get();
    QStringList events;
    QObject::connect(&processor, &BuildProcessor::Completed, [&](BuildProcessor*) { events << "completed"; });
    QObject::connect(&processor, &BuildProcessor::Error,
                     [&](BuildProcessor*, const RuntimeException& e) { events << "error " + e.Message(); });
    // The stand-in answers an unknown build code with an empty path.
    step->TargetPlatforms = {Targets::macOSUniversal, Targets(12)};

    ASSERT_TRUE(processor.Begin());
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, kWaitMs));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(events, QStringList({"error The IDE did not build target 'Unknown'."})) << events.join(" | ").toStdString();
    EXPECT_EQ(processor.CurrentStage(), BuildProcessor::Stages::Idle);
    EXPECT_TRUE(processor.Result.IsNull());
}

namespace {

// A build of one processor, recorded: its events, the longest pause of the event loop while it ran,
// and whether a library was still being unpacked when the IDE was asked for the second target.
struct RecordedBuild {
    QStringList events; // status lines (stage, progress, step status) and end events, in order
    QStringList ends;
    int longestPauseMs = 0;
    bool unpackingWhileNextTargetBuilds = false;
    // A copy of the built library, taken in the Completed handler (the build's folder goes after it).
    std::shared_ptr<QTemporaryDir> keep = std::make_shared<QTemporaryDir>();
    QString result;

    void attach(BuildProcessor& processor, const std::function<void(BuildProcessor&)>& onSecondTarget = {})
    {
        QObject::connect(&processor, &BuildProcessor::StatusUpdated, [this, onSecondTarget](BuildProcessor* p) {
            BuildStep* step = p->CurrentStep();
            const QString status = step ? step->CurrentStatus() : QString();
            events << QStringLiteral("%1 %2 %3").arg(p->StageToString()).arg(p->CurrentProgress()).arg(status);
            if (status == QLatin1String("Build for Windows Intel 64-Bit") && p->CurrentProgress() >= 0) {
                unpackingWhileNextTargetBuilds = p->IsUnpacking();
                if (onSecondTarget)
                    onSecondTarget(*p);
            }
        });
        QObject::connect(&processor, &BuildProcessor::Completed, [this](BuildProcessor* p) {
            ends << "completed";
            const QString copy = keep->filePath(p->Result.Name());
            if (QFile::copy(p->Result.NativePath(), copy))
                result = copy;
        });
        QObject::connect(&processor, &BuildProcessor::Cancelled, [this](BuildProcessor*) { ends << "cancelled"; });
        QObject::connect(&processor, &BuildProcessor::Error,
                         [this](BuildProcessor*, const RuntimeException& e) { ends << "error " + e.Message(); });
    }

    // Runs the build until it ends, a timer on the event loop measuring its pauses.
    bool run(BuildProcessor& processor, int timeoutMs)
    {
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestPauseMs = std::max(longestPauseMs, int(sinceTick.restart()));
        });
        ticker.start(5);
        if (!processor.Begin())
            return false;
        return waitUntil([&] { return !ends.isEmpty(); }, timeoutMs);
    }
};

// Builds whose libraries hold 4,000 files of 25 KB and whose IDE takes 300 ms per target.
class WholeBuildLargeLibraries : public WholeBuild {
protected:
    // The stand-in writes each library of 100 MB itself: a second or two on a quiet machine, more
    // than a minute on one running many times more work than it has cores.
    static constexpr int kBuildBoundMs = 120000;

    void configure(Json& config) override
    {
        config["libraryFiles"] = 4000;
        config["buildDelayMs"] = 300;
        // A test runs two such builds with one stand-in, which must outlive both.
        config["maxLifetimeMs"] = 3 * kBuildBoundMs;
    }
};

// As above, but the IDE answers the second target's build only when asked to cancel it, so that a
// cancel ends the build while the first library is still being unpacked.
class WholeBuildCancelWhileUnpacking : public WholeBuildLargeLibraries {
protected:
    void configure(Json& config) override
    {
        WholeBuildLargeLibraries::configure(config);
        config["buildWaitsForCancel"] = Json::array({19});
    }
};

// The first target's library fails to unpack; the IDE takes 300 ms for each target.
class WholeBuildBrokenLibrary : public WholeBuild {
protected:
    void configure(Json& config) override
    {
        config["buildFailures"] = Json{{"9", "brokenArchive"}};
        config["buildDelayMs"] = 300;
    }
};

} // namespace

// A large library unpacks on a worker while the IDE builds the next target: the event loop keeps
// running (a 5 ms timer on it never pauses long), the build reports exactly what it reported when
// each library was unpacked on the event loop, and the post-build copy into the library root waits
// for its library.
TEST_F(WholeBuildLargeLibraries, EventLoopRunsOnWhileLibrariesUnpack)
{
    RecordedBuild inlineBuild;
    RecordedBuild backgroundBuild;
    for (RecordedBuild* build : {&inlineBuild, &backgroundBuild}) {
        const bool background = build == &backgroundBuild;
        auto step = desktopStep({Targets::macOSUniversal, Targets::WindowsIntel64});
        step->PostbuildSteps << noticeIntoLibraryRoot();
        auto processor = processorFor(step, background ? "tmp-background" : "tmp-inline", background);
        build->attach(*processor);
        ASSERT_TRUE(build->run(*processor, kBuildBoundMs)) << background;
        ASSERT_EQ(build->ends, QStringList({"completed"})) << background;
        QTemporaryDir out;
        ZipArchive::unzip(build->result, out.path());
        EXPECT_EQ(QDir(out.filePath("MyLib/Desktop/Data")).entryList(QDir::Files).size(), 4000) << background;
        EXPECT_EQ(readTextFile(out.filePath("MyLib/NOTICE.txt")), QByteArray("notice\n")) << background;
        std::printf("[          ] %s unpacking: longest event-loop pause %d ms\n", background ? "background" : "inline",
                    build->longestPauseMs);
    }
    EXPECT_EQ(backgroundBuild.events, inlineBuild.events);
    EXPECT_TRUE(backgroundBuild.unpackingWhileNextTargetBuilds);
    EXPECT_FALSE(inlineBuild.unpackingWhileNextTargetBuilds);
    EXPECT_LT(backgroundBuild.longestPauseMs, 250);
    EXPECT_LT(backgroundBuild.longestPauseMs, inlineBuild.longestPauseMs);
}

// A cancel, polite or forced, while a library is still being unpacked ends the build with Cancelled
// alone; the unpacking stops on its worker and the build's folder is removed with it: nothing of the
// build is left in the temporary folder.
TEST_F(WholeBuildCancelWhileUnpacking, CancelWhileALibraryUnpacks)
{
    for (const bool force : {false, true}) {
        auto step = desktopStep({Targets::macOSUniversal, Targets::WindowsIntel64});
        auto processor = processorFor(step, force ? "tmp-force" : "tmp-polite", true);
        RecordedBuild build;
        build.attach(*processor, [force](BuildProcessor& p) { p.Cancel(force); });
        ASSERT_TRUE(build.run(*processor, kBuildBoundMs)) << force;
        EXPECT_TRUE(build.unpackingWhileNextTargetBuilds) << force;
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(build.ends, QStringList({"cancelled"})) << force;
        EXPECT_EQ(processor->CurrentStage(), BuildProcessor::Stages::Idle) << force;
        EXPECT_TRUE(waitUntil([&] { return folderTree(processor->TemporaryFolder).isEmpty(); }, kBuildBoundMs))
            << force << " " << folderTree(processor->TemporaryFolder).mid(0, 5).join(", ").toStdString();
    }
}

// A library that cannot be unpacked ends the build with the error an unpacking on the event loop
// gives, once, without Completed; in the background the IDE, already building the next target, is
// asked to stop, and what the unpacking made is removed.
TEST_F(WholeBuildBrokenLibrary, FailedUnpackingEndsTheBuildWithItsError)
{
    QStringList messages;
    for (const bool background : {false, true}) {
        auto processor = processorFor(desktopStep({Targets::macOSUniversal, Targets::WindowsIntel64}),
                                      background ? "tmp-background" : "tmp-inline", background);
        RecordedBuild build;
        build.attach(*processor);
        ASSERT_TRUE(build.run(*processor, kWaitMs)) << background;
        waitUntil([] { return false; }, 400);
        ASSERT_EQ(build.ends.size(), 1) << build.ends.join(" | ").toStdString();
        ASSERT_TRUE(build.ends[0].startsWith("error ")) << build.ends[0].toStdString();
        messages << build.ends[0].replace(processor->LibraryTargetPath().NativePath(), QStringLiteral("BUILD"));
        EXPECT_EQ(processor->CurrentStage(), BuildProcessor::Stages::Idle);
        if (background) {
            EXPECT_TRUE(requests().contains("cancel")) << requests().join(" | ").toStdString();
            EXPECT_TRUE(waitUntil([&] { return folderTree(processor->TemporaryFolder).isEmpty(); }));
        }
    }
    EXPECT_EQ(messages[1].toStdString(), messages[0].toStdString());
}

// Fault mended: a post-build copy into the library root of a step with two targets lands in the
// last target's library, which the merge used to take only the type folder of; the file now reaches
// the built library.
TEST_F(WholeBuild, PostBuildCopyIntoTheRootOfATwoTargetStepReachesTheLibrary)
{
    auto step = desktopStep({Targets::macOSUniversal, Targets::WindowsIntel64});
    step->PostbuildSteps << noticeIntoLibraryRoot();
    auto processor = processorFor(step, QStringLiteral("tmp"), true);
    RecordedBuild build;
    build.attach(*processor);
    ASSERT_TRUE(build.run(*processor, kWaitMs));
    ASSERT_EQ(build.ends, QStringList({"completed"}));
    QTemporaryDir out;
    ZipArchive::unzip(build.result, out.path());
    EXPECT_EQ(readTextFile(out.filePath("MyLib/NOTICE.txt")), QByteArray("notice\n"));
    EXPECT_TRUE(QFileInfo::exists(out.filePath("MyLib/Desktop/MyLib Windows Intel 64-Bit.bin")));
    EXPECT_TRUE(QFileInfo::exists(out.filePath("MyLib/Desktop/MyLib macOS Universal.bin")));
}

namespace {

// Holds every thread of Qt's global pool until it goes: a task queued there meanwhile does not start.
// (Qt paints large fills with that pool and waits for them, so nothing may paint while it holds.)
class GlobalPoolHold {
public:
    GlobalPoolHold() : mThreads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < mThreads; ++i) {
            QThreadPool::globalInstance()->start([this] {
                ++mHolding;
                mGate.acquire();
                --mHolding;
            });
        }
        EXPECT_TRUE(waitUntil([&] { return mHolding.load() == mThreads; }));
    }
    ~GlobalPoolHold()
    {
        mGate.release(mThreads);
        while (mHolding.load() > 0)
            QThread::msleep(1);
    }

private:
    const int mThreads;
    QSemaphore mGate;
    std::atomic<int> mHolding{0};
};

} // namespace

// Fault mended: the build's file work ran on Qt's global pool, whose threads Qt's own painting waits
// for; on one or two cores a window froze for seconds while a large library was put together. With
// every thread of that pool held, a whole build (unpacking, final phase, clean-up) now completes,
// and a forced cancel during the final phase ends the build at once and removes its files.
TEST_F(WholeBuildLargeLibraries, BuildsWhileEveryThreadOfQtsGlobalPoolIsHeld)
{
    auto processor = processorFor(desktopStep({Targets::macOSUniversal, Targets::WindowsIntel64}), "tmp", true);
    const GlobalPoolHold hold; // let go before the processor goes

    RecordedBuild whole;
    whole.attach(*processor);
    ASSERT_TRUE(whole.run(*processor, kBuildBoundMs)) << "the build did not end";
    ASSERT_EQ(whole.ends, QStringList({"completed"}));
    QTemporaryDir out;
    ZipArchive::unzip(whole.result, out.path());
    EXPECT_EQ(QDir(out.filePath("MyLib/Desktop/Data")).entryList(QDir::Files).size(), 4000);
    EXPECT_TRUE(waitUntil([&] { return folderTree(processor->TemporaryFolder).isEmpty(); }, kBuildBoundMs))
        << folderTree(processor->TemporaryFolder).mid(0, 5).join(", ").toStdString();

    QObject::disconnect(processor.get(), nullptr, nullptr, nullptr);
    RecordedBuild cancelled;
    cancelled.attach(*processor);
    bool asked = false;
    QStringList endsAtCancel;
    BuildProcessor::Stages stageAfterCancel = BuildProcessor::Stages::Building;
    QObject::connect(processor.get(), &BuildProcessor::StatusUpdated, [&](BuildProcessor* p) {
        if (asked || p->CurrentStage() != BuildProcessor::Stages::Compiling)
            return;
        asked = true;
        p->Cancel(true);
        endsAtCancel = cancelled.ends;
        stageAfterCancel = p->CurrentStage();
    });
    ASSERT_TRUE(cancelled.run(*processor, kBuildBoundMs)) << "the build did not end";
    ASSERT_TRUE(asked);
    EXPECT_EQ(endsAtCancel, QStringList({"cancelled"})) << "Cancel Now did not end the build at once";
    EXPECT_EQ(stageAfterCancel, BuildProcessor::Stages::Idle);
    EXPECT_TRUE(waitUntil([&] { return !processor->IsFinalPhaseRunning(); }, kBuildBoundMs));
    EXPECT_TRUE(waitUntil([&] { return folderTree(processor->TemporaryFolder).isEmpty(); }, kBuildBoundMs))
        << folderTree(processor->TemporaryFolder).mid(0, 5).join(", ").toStdString();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(cancelled.ends, QStringList({"cancelled"}));
}

namespace {

// How a build of two large libraries ends, for the temporary folder table below.
enum class BuildEnd {
    Completed,
    StepError,              // the IDE cannot build the second target
    CancelDuringAStep,      // Cancel while the second target builds
    CancelNowWhileUnpacking, // Cancel Now while the first library is still being unpacked
    CancelNowInTheFinalPhase,
    DestroyedWhileUnpacking,
    DestroyedInTheFinalPhase,
};

struct TemporaryFolderCase {
    const char* name;
    BuildEnd end;
    const char* endEvent; // what the owner hears last; empty when the processor goes first
};

// The case's name, for the test's name and messages.
void PrintTo(const TemporaryFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class WholeBuildTemporaryFolder : public WholeBuildLargeLibraries,
                                  public testing::WithParamInterface<TemporaryFolderCase> {
protected:
    void configure(Json& config) override
    {
        WholeBuildLargeLibraries::configure(config);
        const BuildEnd end = GetParam().end;
        // The second target's build answers only to a cancel, so that the first library is still
        // being unpacked when the build ends, however fast the machine.
        if (end == BuildEnd::CancelDuringAStep || end == BuildEnd::CancelNowWhileUnpacking
            || end == BuildEnd::DestroyedWhileUnpacking)
            config["buildWaitsForCancel"] = Json::array({19});
    }
};

} // namespace

// However a build ends, the temporary folder afterwards holds what it held before the build: the
// build's own folder, with every library unpacked into it, is removed once nothing writes there.
TEST_P(WholeBuildTemporaryFolder, HoldsWhatItHeldBeforeTheBuild)
{
    const TemporaryFolderCase& c = GetParam();
    auto step = desktopStep({Targets::macOSUniversal,
                             c.end == BuildEnd::StepError ? Targets(12) : Targets::WindowsIntel64});
    std::unique_ptr<BuildProcessor> processor = processorFor(step, "tmp", true);
    const QString temporary = processor->TemporaryFolder;
    writeTextFile(temporary + QStringLiteral("/earlier/keep.txt"), "not the build's");
    const QStringList before = folderTree(temporary);

    RecordedBuild build;
    bool acted = false;
    bool unpackingWhenActed = false;
    bool finalPhaseWhenActed = false;
    const bool whileUnpacking = c.end == BuildEnd::CancelDuringAStep || c.end == BuildEnd::CancelNowWhileUnpacking
                             || c.end == BuildEnd::DestroyedWhileUnpacking;
    const bool inFinalPhase = c.end == BuildEnd::CancelNowInTheFinalPhase || c.end == BuildEnd::DestroyedInTheFinalPhase;
    build.attach(*processor, [&](BuildProcessor& p) {
        if (!whileUnpacking || std::exchange(acted, true))
            return;
        unpackingWhenActed = p.IsUnpacking();
        if (c.end == BuildEnd::DestroyedWhileUnpacking)
            QTimer::singleShot(0, [&] { processor.reset(); });
        else
            p.Cancel(c.end == BuildEnd::CancelNowWhileUnpacking);
    });
    QObject::connect(processor.get(), &BuildProcessor::StatusUpdated, [&](BuildProcessor* p) {
        if (!inFinalPhase || p->CurrentStage() != BuildProcessor::Stages::Compiling || std::exchange(acted, true))
            return;
        if (c.end == BuildEnd::CancelNowInTheFinalPhase) {
            finalPhaseWhenActed = p->IsFinalPhaseRunning();
            p->Cancel(true);
        } else {
            QTimer::singleShot(0, [&] {
                finalPhaseWhenActed = processor->IsFinalPhaseRunning()
                                   && processor->CurrentStage() == BuildProcessor::Stages::Compiling;
                processor.reset();
            });
        }
    });
    ASSERT_TRUE(processor->Begin());
    ASSERT_TRUE(waitUntil([&] { return !build.ends.isEmpty() || !processor; }, kBuildBoundMs)) << c.name;
    waitUntil([] { return false; }, 100);
    if (c.end != BuildEnd::Completed && c.end != BuildEnd::StepError) {
        EXPECT_TRUE(acted) << c.name;
        if (whileUnpacking) {
            EXPECT_TRUE(unpackingWhenActed) << c.name << ": the library was unpacked already";
        }
        if (inFinalPhase) {
            EXPECT_TRUE(finalPhaseWhenActed) << c.name << ": the final phase had ended already";
        }
    }
    EXPECT_EQ(build.ends.isEmpty() ? QString() : build.ends.last().section(QLatin1Char(' '), 0, 0),
              QString::fromUtf8(c.endEvent))
        << c.name << ": " << build.ends.join(" | ").toStdString();
    if (c.end == BuildEnd::Completed) {
        EXPECT_TRUE(QFileInfo::exists(build.result)) << "no library when Completed came";
    }

    EXPECT_TRUE(waitUntil([&] { return folderTree(temporary) == before; }, kBuildBoundMs))
        << c.name << ": " << folderTree(temporary).mid(0, 8).join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WholeBuildTemporaryFolder,
    testing::Values(TemporaryFolderCase{"Completed", BuildEnd::Completed, "completed"},
                    TemporaryFolderCase{"StepError", BuildEnd::StepError, "error"},
                    TemporaryFolderCase{"CancelDuringAStep", BuildEnd::CancelDuringAStep, "cancelled"},
                    TemporaryFolderCase{"CancelNowWhileUnpacking", BuildEnd::CancelNowWhileUnpacking, "cancelled"},
                    TemporaryFolderCase{"CancelNowInTheFinalPhase", BuildEnd::CancelNowInTheFinalPhase, "cancelled"},
                    TemporaryFolderCase{"DestroyedWhileUnpacking", BuildEnd::DestroyedWhileUnpacking, ""},
                    TemporaryFolderCase{"DestroyedInTheFinalPhase", BuildEnd::DestroyedInTheFinalPhase, ""}),
    [](const testing::TestParamInfo<TemporaryFolderCase>& info) { return std::string(info.param.name); });
