// A whole build against the IDE stand-in: three steps, actions, merge, metadata and clean-up.

#include "TestSupport.h"
#include "core/BuildActionCopyFiles.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildProcessor.h"
#include "core/IDESocket.h"
#include "core/LibraryProject.h"
#include "core/ZipArchive.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Targets = BuildStep::BuildTargets;

BookmarkedFolderItemPtr item(const QString& path)
{
    return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
}

QStringList tree(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

class WholeBuild : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString simulator = binDir() + QStringLiteral("/zazo-ide-sim");
        ASSERT_TRUE(QFileInfo(simulator).isExecutable());
        transcript = dir.filePath("transcript.jsonl");
        Json config = Json::object();
        config["transcript"] = transcript.toStdString();
        config["maxLifetimeMs"] = 30000;
        writeTextFile(dir.filePath("sim.json"), QByteArray::fromStdString(toIndentedJson(config, 2)));

        static int counter = 0;
        name = QStringLiteral("ZazoWholeBuild%1x%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZAZO_IPCPATH", name);
        environment.insert("ZAZO_SIM_CONFIG", dir.filePath("sim.json"));
        simulatorProcess.setProcessEnvironment(environment);
        simulatorProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        simulatorProcess.start(simulator, {});
        ASSERT_TRUE(simulatorProcess.waitForStarted(3000));
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(ipc::socketPathFor(name)); }, 3000));

        IDESocket::Options options;
        options.selectionIntervalMs = 20;
        options.selectionMaxAttempts = 100;
        socket = std::make_unique<IDESocket>(FolderItem(simulator, FolderItem::PathMode::Native), name, options);
    }

    void TearDown() override
    {
        if (simulatorProcess.state() != QProcess::NotRunning) {
            simulatorProcess.kill();
            simulatorProcess.waitForFinished(2000);
        }
    }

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
    QObject::connect(&processor, &BuildProcessor::Completed, [&](BuildProcessor*) { events << "completed"; });
    QObject::connect(&processor, &BuildProcessor::Cancelled, [&](BuildProcessor*) { events << "cancelled"; });
    QObject::connect(&processor, &BuildProcessor::Error,
                     [&](BuildProcessor*, const RuntimeException& e) { events << "error " + e.Message(); });

    ASSERT_TRUE(processor.Begin());
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 8000)) << requests().join(" | ").toStdString();
    ASSERT_EQ(events, QStringList({"completed"}));

    // The simulator saw the steps in order: open, pre-build script, build; then the next steps.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(requests(),
              QStringList({"openFile:MyLib.zazo_project", "selectWindow",
                           QStringLiteral("script:Print(\"built %1\")\nPrint(\"Stamp\")").arg(today), "build:9",
                           "openFile:MyLib.zazo_project", "selectWindow", "build:19", "openFile:Mobile.zazo_project",
                           "selectWindow", "build:14"}));

    // The result: one top folder holding the first library whole, the later type folders merged, and
    // the file the iOS step copied into its own library root after its build.
    const FolderItem result = processor.Result;
    ASSERT_TRUE(result.Exists());
    EXPECT_EQ(result.Name(), QStringLiteral("MyLib.zazo_library"));
    for (const QString& entry : ZipArchive::entryNames(result.NativePath()))
        EXPECT_TRUE(entry.startsWith(QStringLiteral("MyLib/"))) << entry.toStdString();
    QTemporaryDir out;
    ZipArchive::unzip(result.NativePath(), out.path());
    EXPECT_EQ(tree(out.path()),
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
    EXPECT_EQ(info["Copyright"], QStringLiteral("Copyright %1 Vovura").arg(QDate::currentDate().year()).toStdString());
    EXPECT_EQ(info["Description"], "");
    EXPECT_EQ(info["Name"], "MyLib");
    EXPECT_EQ(info["Type"], "Desktop");
    EXPECT_TRUE(infoText.contains("\n    \"Name\": \"MyLib\""));

    // Clean-up: the build folder holds only the result; once the owner takes it, the folder is empty.
    const QString buildFolder = processor.LibraryTargetPath().NativePath();
    EXPECT_EQ(QFileInfo(buildFolder).dir().absolutePath(), QDir(processor.TemporaryFolder).absolutePath());
    EXPECT_EQ(tree(buildFolder), QStringList({"MyLib.zazo_library"}));
    result.Remove();
    EXPECT_TRUE(tree(buildFolder).isEmpty());
    EXPECT_EQ(QDir(processor.TemporaryFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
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
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 8000));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(events, QStringList({"error The IDE did not build target 'Unknown'."})) << events.join(" | ").toStdString();
    EXPECT_EQ(processor.CurrentStage(), BuildProcessor::Stages::Idle);
    EXPECT_TRUE(processor.Result.IsNull());
}
