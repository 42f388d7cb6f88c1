// End to end: the real program started with -b on a project whose IDE is the stand-in builds the
// library; a second -b while the build runs is handed to the first instance and starts nothing.

#include "TestSupport.h"
#include "core/ZipArchive.h"
#include "platform/Json.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ProgramBuildTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mHome.isValid());
        for (const char* folder : {"data", "cache", "config", "run", "tmp", "work", "out"})
            ASSERT_TRUE(QDir().mkpath(mHome.filePath(QString::fromLatin1(folder))));
        QFile::setPermissions(mHome.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void TearDown() override
    {
        for (const auto& process : mStarted) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }

    QProcess& start(const QStringList& arguments, const QString& loggingRules = QString())
    {
        QProcessEnvironment environment = isolatedProgramEnvironment(mHome);
        if (!loggingRules.isEmpty())
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
        environment.insert(QStringLiteral("ZAZO_SIM_CONFIG"), mHome.filePath(QStringLiteral("sim.json")));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(mHome.filePath(QStringLiteral("work")));
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(binDir() + QStringLiteral("/quillstack"), arguments);
        EXPECT_TRUE(process->waitForStarted(3000));
        mStarted.push_back(std::move(process));
        return *mStarted.back();
    }

    // The tags of the packets the stand-in received, readiness probes and window polls left out.
    QStringList requests() const
    {
        QStringList tags;
        for (const SimulatorRequest& request : readSimulatorTranscript(transcript())) {
            const QString& tag = request.tag;
            if (tag != QLatin1String("isRunning") && tag != QLatin1String("selectWindow"))
                tags << tag;
        }
        return tags;
    }

    QString transcript() const { return mHome.filePath(QStringLiteral("transcript.jsonl")); }

    // The stand-in's settings: settings holds what a test needs beyond a transcript and a lifetime.
    void writeSimulatorConfig(Json settings = Json::object()) const
    {
        settings["transcript"] = transcript().toStdString();
        settings["maxLifetimeMs"] = 60000;
        writeTextFile(mHome.filePath(QStringLiteral("sim.json")), QByteArray::fromStdString(toIndentedJson(settings, 2)));
    }

    QString destination() const { return mHome.filePath(QStringLiteral("out/Widgets.zazo_library")); }

    // Writes the project "Widgets.quillstack" and returns its path: one step "Widgets" building
    // Widgets.zazo_project for targets into destination(), with the stand-in as its IDE and the
    // members of extra (metadata, showResult, ...) at its root.
    QString writeWidgetsProject(const Json& targets, const Json& extra = Json::object()) const
    {
        const QString zazoProject = mHome.filePath(QStringLiteral("Widgets.zazo_project"));
        writeTextFile(zazoProject, "Type=Desktop\n");
        const QString project = mHome.filePath(QStringLiteral("Widgets.quillstack"));
        Json root = Json::object();
        root["destination"] = destination().toStdString();
        root["zazopath"] = (binDir() + QStringLiteral("/zazo-ide-sim")).toStdString();
        root.update(extra);
        Json step = Json::object();
        step["name"] = "Widgets";
        step["project"] = zazoProject.toStdString();
        step["targets"] = targets;
        root["steps"] = Json::array({step});
        writeTextFile(project, QByteArray::fromStdString(toIndentedJson(root, 2)));
        return project;
    }

    // The lines that follow a build's course; written only when their categories are turned on.
    static QList<QByteArray> debugLines()
    {
        return {"Evaluating...", "Running Step: Widgets", "BuildStep.readProjectType", "Building: "};
    }

    QTemporaryDir mHome;
    std::vector<std::unique_ptr<QProcess>> mStarted;
};

TEST_F(ProgramBuildTest, CommandLineBuildMakesTheLibraryAndASecondBuildIsRefused)
{
    // Every build reply waits a while, so that the second request arrives during the build.
    Json settings = Json::object();
    settings["buildDelayMs"] = 1500;
    writeSimulatorConfig(settings);

    Json row = Json::object();
    row["set"] = true;
    row["name"] = "Version";
    row["type"] = "String";
    row["value"] = "3.1";
    Json edition = Json::object();
    edition["set"] = true;
    edition["name"] = "Edition";
    edition["type"] = "Integer";
    edition["value"] = "7";
    Json extra = Json::object();
    extra["showResult"] = false;
    extra["metadata"] = Json::array({row, edition});
    const QString project = writeWidgetsProject(Json::array({6, 7}), extra);
    const QString destination = this->destination();

    QElapsedTimer clock;
    clock.start();
    QProcess& first = start({QStringLiteral("-b"), project, QStringLiteral("--quit-after-build")});
    ASSERT_TRUE(waitUntil([&] { return requests().contains(QStringLiteral("build")); }, 20000))
        << first.readAllStandardError().toStdString();

    // The second -b is handed over and finds the same window, whose build is running.
    QProcess& second = start({QStringLiteral("-b"), project});
    ASSERT_TRUE(second.waitForFinished(8000));
    EXPECT_EQ(second.exitCode(), 0);

    // The first instance ends once its build has ended, with the library in place.
    ASSERT_TRUE(first.waitForFinished(30000));
    const QByteArray log = first.readAllStandardError();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains("Request build=" + project.toUtf8())) << log.toStdString();
    for (const QByteArray& line : debugLines())
        EXPECT_FALSE(log.contains(line)) << line.toStdString() << " in\n" << log.toStdString();
    EXPECT_FALSE(log.contains("Unknown packet")) << log.toStdString();
    ASSERT_TRUE(QFileInfo::exists(destination)) << log.toStdString();
    std::printf("[ measured ] a -b build of two targets took %lld ms\n", static_cast<long long>(clock.elapsed()));

    QTemporaryDir out;
    ZipArchive::unzip(destination, out.path());
    const Json info = parseJson(readTextFile(out.filePath(QStringLiteral("Widgets/LibraryInfo.json"))));
    EXPECT_EQ(info["Version"], "3.1");
    EXPECT_EQ(info["Edition"], 7);
    EXPECT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("Widgets/Desktop/Widgets Linux Intel 64-Bit.bin"))));
    EXPECT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("Widgets/Desktop/Widgets Linux ARM 64-Bit.bin"))));

    // One build of two targets, no second build; the IDE was asked to quit when the window closed.
    const QStringList tags = requests();
    EXPECT_EQ(tags.count(QStringLiteral("build")), 2) << tags.join(' ').toStdString();
    EXPECT_EQ(tags.count(QStringLiteral("openFile")), 2) << tags.join(' ').toStdString(); // on readiness, by the step
    EXPECT_EQ(tags.last(), QStringLiteral("quit"));
}

TEST_F(ProgramBuildTest, DebugLinesShowWithTheirCategoryTurnedOn)
{
    writeSimulatorConfig();
    const QString project = writeWidgetsProject(Json::array({6}));

    // The way the README gives to turn them on.
    QProcess& first = start({QStringLiteral("-b"), project, QStringLiteral("--quit-after-build")},
                            QStringLiteral("quillstack.*.debug=true"));
    ASSERT_TRUE(first.waitForFinished(30000));
    const QByteArray log = first.readAllStandardError();
    EXPECT_EQ(first.exitCode(), 0) << log.toStdString();
    for (const QByteArray& line : debugLines())
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << " missing in\n" << log.toStdString();
    EXPECT_FALSE(log.contains("Unknown packet")) << log.toStdString();
}

} // namespace
