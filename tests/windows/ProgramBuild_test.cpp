// End to end: the real program started with -b on a project whose IDE is the stand-in builds the
// library; a second -b while the build runs is handed to the first instance and starts nothing.

#include "TestSupport.h"
#include "core/SocketFactory.h"
#include "core/ZipArchive.h"
#include "platform/Json.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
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
                waitForEnd(*process, 3000);
            }
        }
    }

    QProcess& start(const QStringList& arguments, const QString& loggingRules = QString())
    {
        QProcessEnvironment environment = programEnvironment();
        if (!loggingRules.isEmpty())
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
        return start(arguments, environment);
    }

    // The program's private environment, with the stand-in's settings.
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = isolatedProgramEnvironment(mHome);
        environment.insert(QStringLiteral("ZAZO_SIM_CONFIG"), mHome.filePath(QStringLiteral("sim.json")));
        return environment;
    }

    QProcess& start(const QStringList& arguments, const QProcessEnvironment& environment)
    {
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

    // Where the IDE written by writeStandInWrapper notes its process id.
    QString idePidFile() const { return mHome.filePath(QStringLiteral("ide.pid")); }

    // Writes an IDE that notes its process id in idePidFile() and becomes the stand-in in that
    // process; returns its path. With ownLog its output goes to a file: the program's output pipe
    // closes when the program ends, and a stand-in writing there afterwards would die of that, not
    // of anything the program did. With ignoresSigterm the IDE runs on after a SIGTERM, as one stuck
    // deep enough does: only SIGKILL ends it.
    QString writeStandInWrapper(bool ownLog = true, bool ignoresSigterm = false) const
    {
        QFile::remove(idePidFile());
        const QString wrapper = mHome.filePath(QStringLiteral("ide.sh"));
        const QString redirect = ownLog ? QStringLiteral(" >>'%1' 2>&1").arg(mHome.filePath(QStringLiteral("ide.log")))
                                        : QString();
        // An ignored signal stays ignored across exec.
        const QString trap = ignoresSigterm ? QStringLiteral("trap '' TERM\n") : QString();
        writeTextFile(wrapper, QStringLiteral("#!/bin/sh\n%4echo $$ > '%1'\nexec '%2' \"$@\"%3\n")
                                   .arg(idePidFile(), binDir() + QStringLiteral("/zazo-ide-sim"), redirect, trap)
                                   .toUtf8());
        QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return wrapper;
    }

    QString destination() const { return mHome.filePath(QStringLiteral("out/Widgets.zazo_library")); }

    // Writes a project whose IDE is wrapper, with the stand-in set never to answer; returns its path.
    QString writeProjectWithSilentIDE(const QString& wrapper)
    {
        Json settings = Json::object();
        settings["replyDelayMs"] = 600000;
        writeSimulatorConfig(settings);
        Json extra = Json::object();
        extra["zazopath"] = wrapper.toStdString();
        return writeWidgetsProject(Json::array({6}), extra);
    }

    // Runs the program as "quillstack ARGUMENTS 2>&1 | cat" in a script: the returned process is the
    // pipeline, whose output is what reached the pipe (from the program or from an IDE that holds
    // the pipe too) and which ends once every writer has let go of the pipe. The program's process
    // id goes to programPidFile(), its exit code to exitCodeFile() once it has ended.
    QProcess& startPiped(const QStringList& arguments, QProcessEnvironment environment)
    {
        QFile::remove(programPidFile());
        QFile::remove(exitCodeFile());
        environment.insert(QStringLiteral("PID_FILE"), programPidFile());
        environment.insert(QStringLiteral("CODE_FILE"), exitCodeFile());
        auto piped = std::make_unique<QProcess>();
        piped->setProcessEnvironment(environment);
        piped->setWorkingDirectory(mHome.filePath(QStringLiteral("work")));
        piped->start(QStringLiteral("/bin/sh"),
                     QStringList{QStringLiteral("-c"),
                                 QStringLiteral("{ \"$0\" \"$@\" & echo $! > \"$PID_FILE\"; wait $!; echo $? > \"$CODE_FILE\"; } "
                                                "2>&1 | cat"),
                                 binDir() + QStringLiteral("/quillstack")}
                         + arguments);
        EXPECT_TRUE(piped->waitForStarted(3000));
        mStarted.push_back(std::move(piped));
        return *mStarted.back();
    }

    QString programPidFile() const { return mHome.filePath(QStringLiteral("program.pid")); }
    QString exitCodeFile() const { return mHome.filePath(QStringLiteral("exit-code")); }

    // Whether the stand-in has received a request with tag (readiness probes and polls included).
    bool hasReceived(const QString& tag) const
    {
        const QList<SimulatorRequest> requests = readSimulatorTranscript(transcript());
        return std::any_of(requests.begin(), requests.end(), [&tag](const SimulatorRequest& r) { return r.tag == tag; });
    }

    // Writes the project "Widgets.quillstack" and returns its path: one step "Widgets" building
    // Widgets.zazo_project for targets into destination(), with the stand-in as its IDE and the
    // members of extra (metadata, showResult, ...) at its root.
    QString writeWidgetsProject(const Json& targets, const Json& extra = Json::object(),
                                const Json& stepExtra = Json::object()) const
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
        step.update(stepExtra);
        root["steps"] = Json::array({step});
        writeTextFile(project, QByteArray::fromStdString(toIndentedJson(root, 2)));
        return project;
    }

    // The web engine's helper processes that the program started, by their process ids.
    static QList<qint64> webEngineChildren(qint64 parent)
    {
        QList<qint64> children;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric)
                continue;
            // "pid (comm) state ppid ...": the name is cut to 15 characters.
            const QByteArray stat = readTextFile(QStringLiteral("/proc/%1/stat").arg(pid));
            const qsizetype open = stat.indexOf('(');
            const qsizetype close = stat.lastIndexOf(')');
            if (open < 0 || close < open)
                continue;
            const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == parent
                && stat.mid(open + 1, close - open - 1).startsWith("QtWebEngine"))
                children.append(pid);
        }
        return children;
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
    ASSERT_TRUE(waitForEnd(second, 8000));
    EXPECT_EQ(second.exitCode(), 0);

    // The first instance ends once its build has ended, with the library in place.
    ASSERT_TRUE(waitForEnd(first, 30000));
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
    ASSERT_TRUE(waitForEnd(first, 30000));
    const QByteArray log = first.readAllStandardError();
    EXPECT_EQ(first.exitCode(), 0) << log.toStdString();
    for (const QByteArray& line : debugLines())
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << " missing in\n" << log.toStdString();
    EXPECT_FALSE(log.contains("Unknown packet")) << log.toStdString();
}

// "-b PROJECT --quit-after-build" as scripts run it, on the offscreen platform: a build that cannot
// be done ends the program within the IDE's wait bound, with its message on standard error and
// exit code 1, and never waits for a click.
class UnattendedProgramBuildTest;

struct UnattendedCase {
    const char* name;
    // Writes what the case needs and returns the project argument of -b.
    std::function<QString(UnattendedProgramBuildTest&)> prepare;
    // On standard error; "%" stands for the project argument, "<home>" for the test's folder.
    QStringList expected;
};

[[maybe_unused]] void PrintTo(const UnattendedCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnattendedProgramBuildTest : public ProgramBuildTest, public testing::WithParamInterface<UnattendedCase> {
public:
    QString home(const QString& name) const { return mHome.filePath(name); }
    QString homeFolder() const { return mHome.path(); }
    using ProgramBuildTest::writeWidgetsProject;
};

// Below the 60 s that a build asked for on the command line waits for its IDE to answer.
constexpr int kUnattendedBoundMs = 45000;

TEST_P(UnattendedProgramBuildTest, ABuildThatCannotBeDoneEndsWithItsMessage)
{
    writeSimulatorConfig();
    const QString project = GetParam().prepare(*this);
    QElapsedTimer clock;
    clock.start();
    QProcess& run = start({QStringLiteral("-b"), project, QStringLiteral("--quit-after-build")});
    ASSERT_TRUE(waitForEnd(run, kUnattendedBoundMs)) << "still waiting after " << clock.elapsed() << " ms:\n"
                                                         << run.readAllStandardError().toStdString();
    const QString errors = QString::fromUtf8(run.readAllStandardError());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1) << errors.toStdString();
    for (QString expected : GetParam().expected) {
        expected.replace(QLatin1Char('%'), project).replace(QStringLiteral("<home>"), homeFolder());
        EXPECT_TRUE(errors.contains(expected)) << expected.toStdString() << " missing in\n" << errors.toStdString();
    }
    EXPECT_FALSE(errors.contains(QStringLiteral("Oopsie"))) << errors.toStdString();
    // Nobody can answer a question here or look at a window; whoever reads the message learns
    // which project it is about, in sentences that end once.
    const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString own = lines.filter(QRegularExpression(QStringLiteral("^(?!zazo-ide-sim: )"))).join(QLatin1Char('\n'));
    EXPECT_TRUE(own.contains(project)) << errors.toStdString();
    EXPECT_FALSE(own.contains(QLatin1Char('?'))) << errors.toStdString();
    EXPECT_FALSE(own.contains(QStringLiteral("window"), Qt::CaseInsensitive)) << errors.toStdString();
    EXPECT_FALSE(own.contains(QRegularExpression(QStringLiteral("\\.\\)?\\.")))) << errors.toStdString();
    std::printf("[ measured ] %s ended after %lld ms\n", GetParam().name, static_cast<long long>(clock.elapsed()));
}

// A project file whose metadata lists one row more than a project may hold.
QString writeProjectWithTooManyRows(UnattendedProgramBuildTest& t)
{
    Json rows = Json::array();
    for (qint64 i = 0; i <= 10000; ++i) {
        Json row = Json::object();
        row["name"] = "Row" + std::to_string(i);
        rows.push_back(std::move(row));
    }
    Json extra = Json::object();
    extra["metadata"] = std::move(rows);
    return t.writeWidgetsProject(Json::array({6}), extra);
}

Json failingShellAction()
{
    Json action = Json::object();
    action["name"] = "Fail";
    action["type"] = "ShellScript";
    action["content"] = "echo broken on purpose\nexit 3";
    Json step = Json::object();
    step["prebuild"] = Json::array({action});
    return step;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnattendedProgramBuildTest,
    testing::Values(
        UnattendedCase{"MissingProjectFile",
                       [](UnattendedProgramBuildTest& t) {
                           return t.home(QStringLiteral("Missing.quillstack"));
                       },
                       {QStringLiteral("Project File Missing: The project file '%' does not exist")}},
        UnattendedCase{"NotAProject",
                       [](UnattendedProgramBuildTest& t) {
                           const QString notes = t.home(QStringLiteral("notes.txt"));
                           writeTextFile(notes, "Shopping: milk, bread\n");
                           return notes;
                       },
                       {QStringLiteral("Project Not Read: The project file '%' could not be read")}},
        UnattendedCase{"TooManyMetadataRows", writeProjectWithTooManyRows,
                       {QStringLiteral("Project Not Read: The project file '%' could not be read. The project file "
                                       "lists more than 10000 metadata rows.")}},
        UnattendedCase{"IDEApplicationMissing",
                       [](UnattendedProgramBuildTest& t) {
                           Json extra = Json::object();
                           extra["zazopath"] = "/nonexistent/zazo-ide";
                           return t.writeWidgetsProject(Json::array({6}), extra);
                       },
                       {QStringLiteral("Zazo Not Found: "), QStringLiteral("'/nonexistent/zazo-ide'")}},
        UnattendedCase{"IDEApplicationNotSet",
                       [](UnattendedProgramBuildTest& t) {
                           Json extra = Json::object();
                           extra["zazopath"] = "";
                           return t.writeWidgetsProject(Json::array({6}), extra);
                       },
                       {QStringLiteral("Zazo Not Found: The project file '%' names no Zazo IDE application.")}},
        UnattendedCase{"DestinationFolderMissing",
                       [](UnattendedProgramBuildTest& t) {
                           Json extra = Json::object();
                           extra["destination"] = t.home(QStringLiteral("gone/Widgets.zazo_library")).toStdString();
                           return t.writeWidgetsProject(Json::array({6}), extra);
                       },
                       {QStringLiteral("Destination Not Found: "), QStringLiteral("'<home>/gone'")}},
        UnattendedCase{"StepProjectFileMissing",
                       [](UnattendedProgramBuildTest& t) {
                           Json step = Json::object();
                           step["project"] = t.home(QStringLiteral("gone/Widgets.zazo_project")).toStdString();
                           return t.writeWidgetsProject(Json::array({6}), Json::object(), step);
                       },
                       {QStringLiteral("Project File Missing: "), QStringLiteral("'<home>/gone/Widgets.zazo_project'")}},
        UnattendedCase{"FailingShellAction",
                       [](UnattendedProgramBuildTest& t) {
                           return t.writeWidgetsProject(
                               Json::array({6}), Json::object(), failingShellAction());
                       },
                       {QStringLiteral("\"Fail\""), QStringLiteral("broken on purpose")}},
        UnattendedCase{"StepWithoutTargets",
                       [](UnattendedProgramBuildTest& t) {
                           return t.writeWidgetsProject(Json::array());
                       },
                       {QStringLiteral("No target platforms specified.")}}),
    [](const testing::TestParamInfo<UnattendedCase>& info) { return std::string(info.param.name); });

TEST_F(ProgramBuildTest, ASuccessfulUnattendedBuildIsSilentAndStartsNoWebEngine)
{
    // Long enough for a web engine that starts with the first window to show itself.
    Json settings = Json::object();
    settings["buildDelayMs"] = 2500;
    writeSimulatorConfig(settings);
    const QString project = writeWidgetsProject(Json::array({6}));
    QProcessEnvironment environment = programEnvironment();
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    // The engine could start here (as root it needs its sandbox off): only the program keeps it off.
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess& run = start({QStringLiteral("-b"), project, QStringLiteral("--quit-after-build")}, environment);

    QList<qint64> engine;
    QElapsedTimer clock;
    clock.start();
    while (run.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        engine += webEngineChildren(run.processId());
        waitForEnd(run, 50);
    }
    ASSERT_EQ(run.state(), QProcess::NotRunning);
    const QString errors = QString::fromUtf8(run.readAllStandardError());
    EXPECT_EQ(run.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(destination()));
    EXPECT_TRUE(engine.isEmpty()) << "web engine processes: " << engine.size();
    // The stand-in IDE shares the terminal; nothing else may be there.
    const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList foreign = lines.filter(QRegularExpression(QStringLiteral("^(?!zazo-ide-sim: )")));
    EXPECT_TRUE(foreign.isEmpty()) << errors.toStdString();
}

// An unattended build that fails at once ends the program before its IDE has answered: the quit
// request the window's closing held for the IDE never goes out, and the IDE must not run on by
// itself. An IDE that answers in time takes its quit as before.
TEST_F(ProgramBuildTest, AnUnattendedRunLeavesNoIDEBehind)
{
    struct Case {
        const char* name;
        int listenDelayMs;
        bool quitTaken;
    };
    // The first run fails at once, at the check of its destination's folder, while its IDE does not
    // listen yet (it would only after its lifetime, so a busy machine's slow start of the program
    // cannot let it answer first); the second fails only once its build has begun (a step without
    // targets), and that waits for the IDE to answer, however slowly it starts on a busy machine.
    const Case cases[] = {{"never answers", 60000, false}, {"answers at once", 0, true}};
    for (const Case& c : cases) {
        QFile::remove(transcript());
        const QString wrapper = writeStandInWrapper();
        const QString pidFile = idePidFile();
        Json settings = Json::object();
        settings["listenDelayMs"] = c.listenDelayMs;
        writeSimulatorConfig(settings);
        Json extra = Json::object();
        extra["zazopath"] = wrapper.toStdString();
        if (!c.quitTaken)
            extra["destination"] = mHome.filePath(QStringLiteral("gone/Widgets.zazo_library")).toStdString();
        const QString project = writeWidgetsProject(c.quitTaken ? Json::array() : Json::array({6}), extra);

        QProcess& run = start({QStringLiteral("-b"), project, QStringLiteral("--quit-after-build")});
        // The window of the second waits for its IDE before it builds; the build's failure then
        // closes it.
        ASSERT_TRUE(waitForEnd(run, kUnattendedBoundMs)) << c.name;
        EXPECT_EQ(run.exitCode(), 1) << c.name;
        const QList<qint64> pids = waitForProcessIds(pidFile, 1, 10000);
        ASSERT_EQ(pids.size(), 1) << c.name << ": the IDE was never started";
        // The quit the IDE took ends it by itself; the one it never took ends it by signal.
        EXPECT_TRUE(waitUntil([&] { return !processAlive(pids[0]); })) << c.name;
        if (processAlive(pids[0]))
            ::kill(static_cast<pid_t>(pids[0]), SIGKILL);
        const QList<SimulatorRequest> received = readSimulatorTranscript(transcript());
        const bool quitTaken = std::any_of(received.begin(), received.end(),
                                           [](const SimulatorRequest& r) { return r.tag == QLatin1String("quit"); });
        EXPECT_EQ(quitTaken, c.quitTaken) << c.name;
    }
}

// "-b PROJECT --quit-after-build" whose IDE application cannot be started, or quits at once: the run
// ends within a few seconds, not after the 60 s a build waits for its IDE, with the message that
// names the application, and exit code 1.
struct UnstartableIDECase {
    const char* name;
    QByteArray body; // of the IDE script
    bool executable;
    QString ending;  // of the message, after "The Zazo IDE '<path>' "
};

[[maybe_unused]] void PrintTo(const UnstartableIDECase& c, std::ostream* out)
{
    *out << c.name;
}

class UnattendedUnstartableIDETest : public ProgramBuildTest, public testing::WithParamInterface<UnstartableIDECase> {};

TEST_P(UnattendedUnstartableIDETest, EndsAtOnceNamingTheIDE)
{
    const UnstartableIDECase& c = GetParam();
    writeSimulatorConfig();
    const QString ide = mHome.filePath(QStringLiteral("zazo-ide"));
    writeTextFile(ide, "#!/bin/sh\n" + c.body);
    QFile::setPermissions(ide, c.executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Json extra = Json::object();
    extra["zazopath"] = ide.toStdString();
    const QString project = writeWidgetsProject(Json::array({6}), extra);

    QElapsedTimer clock;
    clock.start();
    QProcess& run = start({QStringLiteral("-b"), project, QStringLiteral("--quit-after-build")});
    ASSERT_TRUE(waitForEnd(run, 20000)) << run.readAllStandardError().toStdString();
    const QString errors = QString::fromUtf8(run.readAllStandardError());
    std::printf("[ measured ] %s: the run ended after %lld ms\n", c.name, static_cast<long long>(clock.elapsed()));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1) << errors.toStdString();
    const QString message = QStringLiteral("The Zazo IDE '%1' %2").arg(ide, c.ending);
    EXPECT_TRUE(errors.contains(message)) << message.toStdString() << " missing in\n" << errors.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("The Zazo IDE")), 1) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnattendedUnstartableIDETest,
    testing::Values(UnstartableIDECase{"NotExecutable", "exit 0\n", false, QStringLiteral("could not be started.")},
                    UnstartableIDECase{"ExitsAtOnce", "exit 3\n", true, QStringLiteral("quit before it answered.")}),
    [](const testing::TestParamInfo<UnstartableIDECase>& info) { return std::string(info.param.name); });

// An IDE that accepts its connection and never answers (hung, or stopped on a dialog of its own)
// does not outlive an unattended run: ended with the run, it no longer holds the run's standard
// error, so "quillstack -b FILE --quit-after-build 2>&1 | cat" ends with the program.
TEST_F(ProgramBuildTest, AnIDEThatNeverAnswersEndsWithTheUnattendedRunAndSoDoesItsPipe)
{
    // The stand-in writes into the run's output.
    const QString wrapper = writeStandInWrapper(false);
    const QString pidFile = idePidFile();
    const QString project = writeProjectWithSilentIDE(wrapper);

    // The run's output goes through a pipe to cat; the program's own exit code goes to a file.
    QProcess& pipeline = startPiped({QStringLiteral("-b"), project, QStringLiteral("--quit-after-build")},
                                    programEnvironment());

    // The IDE takes the connection and the probes, and answers nothing.
    const QList<qint64> pids = waitForProcessIds(pidFile, 1, 20000);
    ASSERT_EQ(pids.size(), 1) << "the IDE was never started";
    const qint64 pid = pids[0];
    ASSERT_TRUE(waitUntil([&] {
        const QList<SimulatorRequest> received = readSimulatorTranscript(transcript());
        return std::any_of(received.begin(), received.end(),
                           [](const SimulatorRequest& r) { return r.tag == QLatin1String("isRunning"); });
    }, 20000));

    // The run then fails for another reason, well before the IDE's 60 s: a second start hands it a
    // project that is gone, and its message ends the unattended run.
    QElapsedTimer clock;
    clock.start();
    QProcess& second = start({QStringLiteral("-b"), mHome.filePath(QStringLiteral("Gone.quillstack"))});
    ASSERT_TRUE(waitForEnd(second, 10000));
    const bool ended = waitForEnd(pipeline, SocketFactory::kQuitWaitMs + SocketFactory::kEndGraceMs + 10000);
    std::printf("[ measured ] the pipe ended %lld ms after the run was asked to fail\n", static_cast<long long>(clock.elapsed()));
    const bool ideAlive = processAlive(pid);
    if (ideAlive)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(ended) << "the pipe was still open";
    EXPECT_FALSE(ideAlive);
    EXPECT_EQ(readTextFile(exitCodeFile()).trimmed(), QByteArray("1"));
    const QString output = QString::fromUtf8(pipeline.readAllStandardOutput());
    EXPECT_TRUE(output.contains(QStringLiteral("Gone.quillstack"))) << output.toStdString();
    // It took its quit into the connection and did nothing with it.
    const QList<SimulatorRequest> received = readSimulatorTranscript(transcript());
    EXPECT_TRUE(std::any_of(received.begin(), received.end(),
                            [](const SimulatorRequest& r) { return r.tag == QLatin1String("quit"); }));
}

// Ctrl+C in the terminal of an unattended run (or a kill, or the terminal closing) ends it the way
// File > Quit does: the run fails with its message, the build is cancelled and the IDE is asked to
// quit, which it does by itself; nothing is left running and the output pipe closes with the run.
TEST_F(ProgramBuildTest, ASignalEndsAnUnattendedRunTheWayQuitDoes)
{
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        QFile::remove(transcript());
        const QString wrapper = writeStandInWrapper();
        const QString pidFile = idePidFile();
        Json settings = Json::object();
        settings["buildDelayMs"] = 30000;
        writeSimulatorConfig(settings);
        Json extra = Json::object();
        extra["zazopath"] = wrapper.toStdString();
        const QString project = writeWidgetsProject(Json::array({6}), extra);

        QProcess& run = start({QStringLiteral("-b"), project, QStringLiteral("--quit-after-build")});
        const auto buildBegun = [this] {
            const QList<SimulatorRequest> received = readSimulatorTranscript(transcript());
            return std::any_of(received.begin(), received.end(),
                               [](const SimulatorRequest& r) { return r.tag == QLatin1String("build"); });
        };
        ASSERT_TRUE(waitUntil(buildBegun, 30000)) << signalNumber << ": the build never began";
        const QList<qint64> pids = waitForProcessIds(pidFile, 1, 1000);
        ASSERT_EQ(pids.size(), 1);

        ASSERT_EQ(::kill(static_cast<pid_t>(run.processId()), signalNumber), 0);
        ASSERT_TRUE(waitForEnd(run, 10000)) << signalNumber << ": the run did not end";
        const QString errors = QString::fromUtf8(run.readAllStandardError());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << signalNumber << ": ended by the signal itself";
        EXPECT_EQ(run.exitCode(), 1) << signalNumber;
        EXPECT_TRUE(errors.contains(QStringLiteral("The program was quit before the build ended.")))
            << errors.toStdString();
        // The IDE took its quit and ends by itself.
        EXPECT_TRUE(waitUntil([&] { return !processAlive(pids[0]); })) << signalNumber;
        if (processAlive(pids[0]))
            ::kill(static_cast<pid_t>(pids[0]), SIGKILL);
        QStringList tags;
        for (const SimulatorRequest& request : readSimulatorTranscript(transcript()))
            tags << request.tag;
        EXPECT_TRUE(tags.contains(QStringLiteral("cancel"))) << tags.join(' ').toStdString();
        EXPECT_EQ(tags.isEmpty() ? QString() : tags.last(), QStringLiteral("quit")) << tags.join(' ').toStdString();
    }
}

// An unattended run ended by SIGTERM while it builds leaves nothing in the temporary folder: the
// library it had already unpacked there is removed before the program ends.
TEST_F(ProgramBuildTest, AnUnattendedRunEndedBySigtermLeavesNothingInTheTemporaryFolder)
{
    Json settings = Json::object();
    settings["libraryFiles"] = 2000;
    settings["buildWaitsForCancel"] = Json::array({26}); // Linux ARM 64-Bit: the second target
    writeSimulatorConfig(settings);
    const QString project = writeWidgetsProject(Json::array({6, 7}));
    const QString temporary = mHome.filePath(QStringLiteral("tmp"));
    writeTextFile(temporary + QStringLiteral("/earlier/keep.txt"), "not the build's");
    const auto contents = [&temporary] { return folderTree(temporary); };
    const QStringList before = contents();

    QProcess& run = start({QStringLiteral("-b"), project, QStringLiteral("--quit-after-build")});
    // The first target's library is unpacked in the build's folder while the second one builds.
    ASSERT_TRUE(waitUntil(
        [&] {
            return requests().count(QStringLiteral("build")) == 2
                && !contents().filter(QStringLiteral("/Desktop - 6/Widgets/LibraryInfo.json")).isEmpty();
        },
        60000))
        << run.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(run.processId()), SIGTERM), 0);
    ASSERT_TRUE(waitForEnd(run, 60000)) << "the run did not end";
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_EQ(contents(), before) << "left after the program ended: " << contents().mid(0, 8).join(", ").toStdString();
}

// A second signal while the first is carried out ends the program at once, in every phase: its
// IDE that never answered (here one that a SIGTERM does not stop) is killed with it, so
// "quillstack … 2>&1 | cat" ends. An unattended run ("-b FILE --quit-after-build") ends with its own
// exit code, 1; otherwise the program ends by the second signal, also once its windows have closed
// and the wait for that IDE, cut short by the kill, is over before the bound of an end at once.
TEST_F(ProgramBuildTest, TwoSignalsEndTheProgramAtOnceAndLeaveNoIDE)
{
    struct Case {
        const char* name;
        bool unattended;
        // The second signal comes once the program blocks at its end, ending the IDEs that never
        // answered (the first had it quit); otherwise right behind the first.
        bool secondDuringTheEnd;
        int firstSignal;
        int secondSignal;
        QByteArray exitCode;
    };
    const Case cases[] = {
        {"unattended, right behind the first", true, false, SIGINT, SIGTERM, "1"},
        {"unattended, during the blocking end", true, true, SIGTERM, SIGTERM, "1"},
        {"attended, during the blocking end", false, true, SIGTERM, SIGINT, QByteArray::number(128 + SIGINT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(transcript());
        const QString project = writeProjectWithSilentIDE(writeStandInWrapper(false, true));
        QProcessEnvironment environment = programEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillstack.ide.debug=true"));
        const QStringList arguments = c.unattended
            ? QStringList{QStringLiteral("-b"), project, QStringLiteral("--quit-after-build")}
            : QStringList{project};
        QProcess& pipeline = startPiped(arguments, environment);

        const QList<qint64> ides = waitForProcessIds(idePidFile(), 1, 20000);
        ASSERT_EQ(ides.size(), 1) << "the IDE was never started";
        ASSERT_TRUE(waitUntil([&] { return hasReceived(QStringLiteral("isRunning")); }, 20000));
        const QList<qint64> programs = waitForProcessIds(programPidFile(), 1, 1000);
        ASSERT_EQ(programs.size(), 1);
        const auto program = static_cast<pid_t>(programs[0]);

        QString output;
        const auto outputContains = [&](const QString& text) {
            output += QString::fromUtf8(pipeline.readAllStandardOutput());
            return output.contains(text);
        };
        ASSERT_EQ(::kill(program, c.firstSignal), 0);
        if (c.secondDuringTheEnd) {
            ASSERT_TRUE(waitUntil([&] { return outputContains(QStringLiteral("IDE instance(s) that never answered")); },
                                  20000))
                << output.toStdString();
        } else {
            // Two different signals: the second cannot merge into the first while it is pending.
            ASSERT_NE(c.firstSignal, c.secondSignal);
        }
        // Timed from before the signal: the program may be gone before the kill returns.
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(::kill(program, c.secondSignal), 0);
        const bool ended = waitForEnd(pipeline, 20000);
        std::printf("[ measured ] %s: the pipe ended %lld ms after the second signal\n", c.name,
                    static_cast<long long>(clock.elapsed()));
        const bool ideAlive = processAlive(ides[0]);
        if (ideAlive)
            ::kill(static_cast<pid_t>(ides[0]), SIGKILL);
        outputContains(QString());
        EXPECT_TRUE(ended) << "the pipe was still open\n" << output.toStdString();
        EXPECT_FALSE(ideAlive) << "the IDE runs on";
        EXPECT_FALSE(processAlive(program));
        EXPECT_EQ(readTextFile(exitCodeFile()).trimmed(), c.exitCode) << output.toStdString();
        if (c.unattended && c.secondDuringTheEnd) {
            EXPECT_TRUE(output.contains(QStringLiteral("The program was quit before the build ended.")))
                << output.toStdString();
        }
    }
}

// A program that a second signal ends while a question is open (here a message box that nobody
// answers) asks its IDE, which answered, to quit before it goes: the IDE does not run on.
TEST_F(ProgramBuildTest, AnEndAtOnceAsksTheIDEThatAnsweredToQuit)
{
    writeSimulatorConfig();
    const QString wrapper = writeStandInWrapper();
    Json extra = Json::object();
    extra["zazopath"] = wrapper.toStdString();
    const QString project = writeWidgetsProject(Json::array({6}), extra);

    QProcess& program = start({project});
    // The window sends the project to its IDE once the IDE has answered.
    ASSERT_TRUE(waitUntil([&] { return hasReceived(QStringLiteral("openFile")); }, 30000))
        << program.readAllStandardError().toStdString();
    const QList<qint64> ides = waitForProcessIds(idePidFile(), 1, 1000);
    ASSERT_EQ(ides.size(), 1);

    // A second start hands over a file that is no project: the program tells so in a message box,
    // which stays open.
    const QString notes = mHome.filePath(QStringLiteral("notes.txt"));
    writeTextFile(notes, "Shopping: milk, bread\n");
    QProcess& second = start({notes});
    ASSERT_TRUE(waitForEnd(second, 10000));
    QString errors;
    ASSERT_TRUE(waitUntil([&] {
        errors += QString::fromUtf8(program.readAllStandardError());
        return errors.contains(QStringLiteral("Request focus=")) && errors.contains(QStringLiteral("notes.txt"));
    }, 10000)) << errors.toStdString();

    // The first request waits for the message box; the second ends the program at once.
    const auto pid = static_cast<pid_t>(program.processId());
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForEnd(program, 20000)) << "the program runs on";
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << "not ended by the signal itself";
    const bool ideGone = waitUntil([&] { return !processAlive(ides[0]); }, 10000);
    if (!ideGone)
        ::kill(static_cast<pid_t>(ides[0]), SIGKILL);
    EXPECT_TRUE(hasReceived(QStringLiteral("quit"))) << "the IDE was not asked to quit";
    EXPECT_TRUE(ideGone) << "the IDE runs on";
}

// The web engine's informational lines stay off unless the user's logging rules turn them on.
struct EngineLogCase {
    const char* name;
    QString rules;
    bool shown;
};

[[maybe_unused]] void PrintTo(const EngineLogCase& c, std::ostream* out)
{
    *out << c.name;
}

class EngineLogTest : public ProgramBuildTest, public testing::WithParamInterface<EngineLogCase> {};

TEST_P(EngineLogTest, InformationalLinesFollowTheUsersRules)
{
    QProcessEnvironment environment = programEnvironment();
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!GetParam().rules.isEmpty())
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), GetParam().rules);
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess& program = start({}, environment);

    // The engine starts once the recent-projects window is on screen.
    QString errors;
    const bool started = waitUntil(
        [&] {
            errors += QString::fromUtf8(program.readAllStandardError());
            return !webEngineChildren(program.processId()).isEmpty();
        },
        30000);
    ASSERT_TRUE(started) << errors.toStdString();
    waitUntil([&] { return errors.contains(QStringLiteral("Init Parameters")); }, GetParam().shown ? 10000 : 1000);
    errors += QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(errors.contains(QStringLiteral("GL Type:")), GetParam().shown) << errors.toStdString();
    EXPECT_EQ(errors.contains(QStringLiteral("Sandboxing disabled by user.")), GetParam().shown) << errors.toStdString();
    if (!GetParam().shown) {
        EXPECT_TRUE(errors.trimmed().isEmpty()) << errors.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineLogTest,
                         testing::Values(EngineLogCase{"ByDefault", QString(), false},
                                         EngineLogCase{"TurnedOn",
                                                       QStringLiteral("qt.webenginecontext.info=true;default.info=true"),
                                                       true}),
                         [](const testing::TestParamInfo<EngineLogCase>& info) { return std::string(info.param.name); });

} // namespace
