#pragma once
// A fixture for project-window tests: a first-instance application object in a private folder
// whose project windows are real windows, the scripted prompter and the recording desktop
// services, the recent list, and helpers to write projects and to run the IDE stand-in.

#include "app/App.h"
#include "app/RecentList.h"
#include "core/FileTypes.h"
#include "core/IPCFraming.h"
#include "core/SocketFactory.h"
#include "platform/DesktopServices.h"
#include "platform/Json.h"
#include "platform/Launcher.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "windows/windowProject.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <csignal>
#include <sys/types.h>

// Starts programs for real and remembers every process it started, so that a test can end those
// still running: a stand-in left behind keeps the test's output open, and the test runner then
// waits for it until the stand-in's lifetime bound runs out.
class TrackingLauncher : public Launcher {
public:
    qint64 launch(const LaunchRequest& request) override
    {
        const qint64 pid = mReal.launch(request);
        if (pid != 0) {
            started.append(pid);
            pidOfInstance.insert(request.environment.value(QStringLiteral("ZAZO_IPCPATH")), pid);
        }
        return pid;
    }

    // Kills every started process still running; returns how many were.
    int killSurvivors()
    {
        int killed = 0;
        for (const qint64 pid : std::as_const(started)) {
            // Only a process still running the program that was started (its id is not reused yet).
            const QByteArray executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().toUtf8();
            if (executable.isEmpty() || !executable.endsWith("zazo-ide-sim"))
                continue;
            if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0)
                ++killed;
        }
        started.clear();
        return killed;
    }

    QList<qint64> started;
    // The process started for each IDE instance name.
    QMap<QString, qint64> pidOfInstance;

private:
    ProcessLauncher mReal;
};

class ProjectWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InitFileTypes();
        installTestErrorHandler();
        prompter = std::make_shared<ScriptedPrompter>();
        desktop = std::make_shared<FakeDesktopServices>();
        launcher = std::make_shared<TrackingLauncher>();
        services = std::make_unique<ServicesOverride>(prompter, nullptr, desktop, launcher);

        // The stand-in IDE is started by the application's factory; it reads this configuration.
        transcript = dir.filePath(QStringLiteral("transcript.jsonl"));
        writeSimConfig(Json::object());
        qputenv("ZAZO_SIM_CONFIG", dir.filePath(QStringLiteral("sim.json")).toUtf8());

        App::Options options;
        options.dataFolder = dir.filePath(QStringLiteral("data/com.vovura.quillstack"));
        options.quit = [this](int code) { exitCodes.append(code); };
        options.reportFailure = [](const QString&) {};
        app = std::make_unique<App>(options);
        app->setProjectWindowFactory([this](const BookmarkedFolderItemPtr& file) -> ProjectWindowContract* {
            auto* window = new windowProject(file);
            created.append(window);
            return window;
        });
        app->Event_Opening();
        ASSERT_NE(app->settings(), nullptr);
        recents = std::make_unique<RecentList>(*app->settings());
        RecentList::setShared(recents.get());
    }

    void TearDown() override
    {
        // Closing asks each IDE instance to quit; an unchanged window asks nothing.
        for (const QPointer<windowProject>& window : std::as_const(created)) {
            if (window) {
                window->setWindowModified(false);
                window->close();
            }
        }
        waitUntil([] { return false; }, 50);
        for (const QPointer<windowProject>& window : std::as_const(created))
            delete window.data();
        quitIDEInstances();
        // An instance that never listened (the test ended before its held quit could be sent) heard
        // no request to quit; none may outlive the test.
        launcher->killSurvivors();
        RecentList::setShared(nullptr);
        recents.reset();
        app.reset();
        qunsetenv("ZAZO_SIM_CONFIG");
        EXPECT_TRUE(takeUnhandledErrors().empty());
    }

    // Every IDE instance the factory started is asked to quit until it has gone (a window's request
    // waits for the instance to listen, and the test may end before), so that none outlives the
    // test.
    void quitIDEInstances()
    {
        SocketFactory* factory = app ? app->factory() : nullptr;
        if (!factory)
            return;
        const QStringList names = factory->instanceNames();
        auto running = [&] {
            return std::any_of(names.begin(), names.end(),
                               [](const QString& name) { return QFileInfo::exists(ipc::socketPathFor(name)); });
        };
        // An instance launched a moment ago may not listen yet.
        waitUntil([&] {
            return std::all_of(names.begin(), names.end(),
                               [](const QString& name) { return QFileInfo::exists(ipc::socketPathFor(name)); });
        }, 2000);
        for (int turn = 0; turn < 25 && running(); ++turn) {
            for (const QString& name : names) {
                if (QFileInfo::exists(ipc::socketPathFor(name)))
                    factory->RequestSocket(FolderItem(), name)->Quit(false);
            }
            waitUntil([&] { return !running(); }, 200);
        }
    }

    // Extra members of the stand-in's configuration (a transcript and a lifetime bound are added).
    void writeSimConfig(Json config)
    {
        config["transcript"] = transcript.toStdString();
        if (!config.contains("maxLifetimeMs"))
            config["maxLifetimeMs"] = 60000;
        writeTextFile(dir.filePath(QStringLiteral("sim.json")), QByteArray::fromStdString(toIndentedJson(config, 2)));
    }

    QString simulator() const { return binDir() + QStringLiteral("/zazo-ide-sim"); }
    QString path(const QString& name) const { return dir.filePath(name); }

    static BookmarkedFolderItemPtr item(const QString& path)
    {
        return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
    }

    // A Zazo project of the given type in the test folder; returns its path.
    QString zazoProject(const QString& name, const QByteArray& type = "Desktop")
    {
        const QString file = path(name + QStringLiteral(".zazo_project"));
        writeTextFile(file, "Type=" + type + "\n");
        return file;
    }

    // A project file: destination, IDE, show-result flag, metadata rows and steps (given as JSON).
    QString writeProject(const QString& name, const QString& destination, const QString& ide, Json steps,
                         Json metadata = Json::array(), bool showResult = false)
    {
        Json root = Json::object();
        root["destination"] = destination.toStdString();
        root["zazopath"] = ide.toStdString();
        root["showResult"] = showResult;
        root["metadata"] = std::move(metadata);
        root["steps"] = std::move(steps);
        const QString file = path(name);
        writeTextFile(file, QByteArray::fromStdString(toIndentedJson(root, 2)));
        return file;
    }

    static Json step(const QString& name, const QString& project, std::initializer_list<int> targets)
    {
        Json object = Json::object();
        object["name"] = name.toStdString();
        object["project"] = project.toStdString();
        object["prebuild"] = Json::array();
        object["postbuild"] = Json::array();
        object["targets"] = Json::array();
        for (int target : targets)
            object["targets"].push_back(target);
        return object;
    }

    static Json metadataRow(const QString& name, bool set, const QString& type, const QString& value)
    {
        Json row = Json::object();
        row["set"] = set;
        row["name"] = name.toStdString();
        row["type"] = type.toStdString();
        row["value"] = value.toStdString();
        return row;
    }

    windowProject* open(const QString& file)
    {
        return dynamic_cast<windowProject*>(app->launchProject(file.isEmpty() ? nullptr : item(file)));
    }

    // A shown window of a project with one step "Core", that step's page open; null when it did
    // not open.
    windowProject* openShownAtItsStep()
    {
        const QString file = writeProject(QStringLiteral("Lib.quillstack"), path(QStringLiteral("Lib.zazo_library")),
                                          QString(), Json::array({step(QStringLiteral("Core"), zazoProject(QStringLiteral("Core")), {1})}));
        windowProject* window = open(file);
        if (!window)
            return nullptr;
        window->show();
        window->navList()->selectRow(3);
        return window;
    }

    // The scripts the stand-in received, in order, as "tag" or "tag:detail" (window selection polls
    // and readiness probes left out).
    QStringList requests() const
    {
        QStringList seen;
        for (const auto& [tag, script] : readSimulatorTranscript(transcript)) {
            if (tag == QLatin1String("selectWindow") || tag == QLatin1String("isRunning"))
                continue;
            if (tag == QLatin1String("openFile")) {
                const qsizetype start = script.indexOf(QLatin1Char('"')) + 1;
                seen << tag + QLatin1Char(':') + QFileInfo(script.mid(start, script.indexOf(QLatin1Char('"'), start) - start)).fileName();
            } else if (tag == QLatin1String("quit")) {
                seen << tag + QLatin1Char(':') + script;
            } else {
                seen << tag;
            }
        }
        return seen;
    }

    // The prompts shown so far, as "title|message" lines; clears them.
    QStringList takePrompts()
    {
        QStringList lines;
        for (const ScriptedPrompter::Prompt& prompt : prompter->prompts())
            lines << prompt.title + QLatin1Char('|') + prompt.message;
        prompter->clear();
        return lines;
    }

    static QString screenshotPath(const QString& name)
    {
        const QString folder = QDir(binDir()).absoluteFilePath(QStringLiteral("../screenshots"));
        QDir().mkpath(folder);
        return QDir(folder).absoluteFilePath(name);
    }

    QTemporaryDir dir;
    QString transcript;
    std::shared_ptr<ScriptedPrompter> prompter;
    std::shared_ptr<FakeDesktopServices> desktop;
    std::shared_ptr<TrackingLauncher> launcher;
    std::unique_ptr<ServicesOverride> services;
    std::unique_ptr<App> app;
    std::unique_ptr<RecentList> recents;
    QList<QPointer<windowProject>> created;
    // The exit codes the application quit with (the test process itself goes on).
    QList<int> exitCodes;
};
