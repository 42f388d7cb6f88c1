/*
 * These tests start the zazo-ide-sim executable as a child process and drive it the way an IDE is
 * driven, through IDESocket directly or through SocketFactory. Each simulator reads a JSON
 * configuration, passed by file path, that switches on failures, delays and wire quirks, and
 * writes every packet it receives to a JSONL transcript. The fixture's SetUp writes a project
 * file, startSimulator launches the simulator and waits for its socket file, and makeSocket must
 * come after it because it connects to the instance name that startSimulator picks. Signals from
 * the socket are recorded as prefixed strings in events and error numbers in errors, so assertions
 * compare ordered lists, files built on disk, zip entries and transcript lines.
 */
#include "StandInSocket.h"
#include "TestSupport.h"
#include "core/IDESocket.h"
#include "core/SocketFactory.h"
#include "platform/Launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <zip.h>

namespace {

// A name no running process uses: the test process's id and a count, with no file left at its
// socket path by an earlier process of the same id.
QString uniqueInstanceName()
{
    static int counter = 0;
    // The counter is static, so repeated calls in one process differ: with pid 4242 the second
    // call yields "ZazoSimTest4242x2", which the looping root test relies on for a fresh name each
    // pass.
    const QString name = QStringLiteral("ZazoSimTest%1x%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    removeStaleSocket(name);
    return name;
}

QString simulatorPath()
{
    // The simulator executable is expected to sit beside the test binaries in binDir.
    return binDir() + QStringLiteral("/zazo-ide-sim");
}

// The names of the entries of a zip archive, and the text of one of them.
QStringList zipEntries(const QString& path)
{
    QStringList names;
    // A null error pointer is passed, so an archive that cannot be opened yields an empty list;
    // callers then fail on a missing entry rather than crashing.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!archive)
        return names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names << QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    // zip_discard closes the archive without writing anything back, which fits the read-only open.
    zip_discard(archive);
    return names;
}

QByteArray zipEntryText(const QString& path, const QString& entry)
{
    // Returns empty text when either the archive or the entry cannot be opened.
    QByteArray text;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!archive)
        return text;
    if (zip_file_t* file = zip_fopen(archive, entry.toUtf8().constData(), 0)) {
        char chunk[4096];
        zip_int64_t n = 0;
        // Reads in 4096-byte chunks until zip_fread returns 0 at the end or a negative error; on
        // an error the text gathered so far is returned.
        while ((n = zip_fread(file, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<qsizetype>(n));
        zip_fclose(file);
    }
    zip_discard(archive);
    return text;
}

// Starts the real launcher and remembers the process ids it got.
class RecordingLauncher : public Launcher {
public:
    qint64 launch(const LaunchRequest& request) override
    {
        // Every pid the real launcher returns is appended, even a failed one, so a test can check
        // both how many launches happened and that the pid is positive.
        const qint64 pid = mReal.launch(request);
        pids.append(pid);
        return pid;
    }
    QList<qint64> pids;

private:
    ProcessLauncher mReal;
};

// How long a test waits for the stand-in to start or answer. Each wait ends as soon as its condition
// holds; a machine busy with other tests may take seconds to start a process, and one writing large
// files beside it (the whole-build tests do) may hold the stand-in's own writes for many more.
constexpr int kWaitMs = 60000;

// Shared state for one simulator run: a temporary directory holding the project, configuration and
// transcript, the child process, the socket options, and the recorded events and errors.
class ZazoIdeSimTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFileInfo(simulatorPath()).isExecutable()) << simulatorPath().toStdString();
        project = dir.filePath("MyLib.zazo_project");
        // The project declares Type=Desktop, which is why default builds are expected to put a
        // Desktop folder inside the library archive.
        writeTextFile(project, "Type=Desktop\nName=MyLib\n");
        transcript = dir.filePath("transcript.jsonl");
        // The selection gives up after a number of turns, so its bound is wall-clock time: as long as
        // the test's own wait, since a busy machine may hold the stand-in's answer back for seconds.
        options.selectionIntervalMs = 20;
        // With a 20 ms interval this gives 60000 / 20 = 3000 attempts, so the selection's overall
        // bound matches kWaitMs.
        options.selectionMaxAttempts = kWaitMs / options.selectionIntervalMs;
    }

    void TearDown() override
    {
        // process stays null in tests that start the simulator some other way, hence the null
        // check before killing.
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            waitForEnd(*process, 2000);
        }
        if (!name.isEmpty())
            removeStaleSocket(name);
    }

    // Writes the configuration, with a transcript and a lifetime as a safety net.
    QString writeConfig(Json config)
    {
        // The transcript key is always overwritten, so a caller cannot redirect it; maxLifetimeMs
        // is only filled in when absent, so a caller may set its own.
        config["transcript"] = transcript.toStdString();
        if (!config.contains("maxLifetimeMs"))
            config["maxLifetimeMs"] = 60000;
        // Every call writes the same sim.json, so a later call replaces the earlier configuration.
        const QString path = dir.filePath("sim.json");
        writeTextFile(path, QByteArray::fromStdString(toIndentedJson(config, 2)));
        return path;
    }

    // Runs the stand-in as a child and waits for its socket file.
    void startSimulator(Json config = Json::object())
    {
        // A fresh name per start keeps this run's socket path apart from any other.
        name = uniqueInstanceName();
        process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both variables are set only in the child's environment, on top of the test's own.
        environment.insert("ZAZO_IPCPATH", name);
        environment.insert("ZAZO_SIM_CONFIG", writeConfig(std::move(config)));
        process->setProcessEnvironment(environment);
        // The child's standard error is forwarded to the test's output so simulator diagnostics
        // appear in test logs.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(simulatorPath(), {});
        ASSERT_TRUE(process->waitForStarted(kWaitMs));
        // The socket file appearing at the path derived from name is taken as the sign that the
        // simulator is listening.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(ipc::socketPathFor(name)); }, kWaitMs));
    }

    std::unique_ptr<IDESocket> makeSocket()
    {
        // Uses name and options as they stand, so startSimulator and any option changes must come
        // first.
        auto socket = std::make_unique<IDESocket>(FolderItem(simulatorPath(), FolderItem::PathMode::Native), name, options);
        QObject::connect(socket.get(), &IDESocket::IDEAvailable, [this] { events << "available"; });
        QObject::connect(socket.get(), &IDESocket::ProjectLoaded,
                         [this](const FolderItem& f) { events << "loaded:" + f.NativePath(); });
        QObject::connect(socket.get(), &IDESocket::ScriptCompleted, [this](const QString& r) { events << "script:" + r; });
        QObject::connect(socket.get(), &IDESocket::BuildCompleted,
                         [this](const FolderItem& f) { events << "build:" + f.NativePath(); });
        QObject::connect(socket.get(), &IDESocket::BuildFailed, [this] { events << "buildFailed"; });
        QObject::connect(socket.get(), &IDESocket::ScriptError, [this](const QString& n, const Json& e) {
            // The error's "message" field is appended, or nothing when it is absent.
            events << "scriptError:" + n + ":" + QString::fromStdString(e.value("message", ""));
        });
        QObject::connect(socket.get(), &IDESocket::Error,
                         [this](const RuntimeException& e) { errors << e.ErrorNumber(); });
        return socket;
    }

    // Says what arrived instead when the events do not come.
    testing::AssertionResult waitForEvents(qsizetype count, int timeoutMs = kWaitMs)
    {
        // Succeeds once at least count events exist; extra events do not fail it, which is why
        // some tests compare the list afterwards.
        if (waitUntil([&] { return events.size() >= count; }, timeoutMs))
            return testing::AssertionSuccess();
        QStringList numbers;
        for (int number : errors)
            numbers << QString::number(number);
        return testing::AssertionFailure() << "events: [" << events.join(", ").toStdString() << "], errors: ["
                                           << numbers.join(", ").toStdString() << "]";
    }

    // The built application's path from the latest "build:" event.
    QString lastBuild() const
    {
        // Scans from the newest event so that, after several builds, the latest path is returned;
        // mid(6) strips "build:", and a build with an empty path yields an empty string, as does
        // having no build event.
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            if (it->startsWith("build:"))
                return it->mid(6);
        return {};
    }

    int transcriptCount(const QString& tag) const
    {
        int n = 0;
        // Blank lines, such as the trailing one after the final newline, are skipped, and lines
        // without a "packet" object are not counted.
        for (const QByteArray& line : readTextFile(transcript).split('\n')) {
            if (line.isEmpty())
                continue;
            const Json entry = parseJson(line);
            if (entry.contains("packet") && entry["packet"].value("tag", "") == tag.toStdString())
                ++n;
        }
        return n;
    }

    QTemporaryDir dir;
    QString project;
    QString transcript;
    QString name;
    std::unique_ptr<QProcess> process;
    IDESocket::Options options;
    QStringList events;
    QList<int> errors;
};

} // namespace

// Lets gtest print QString values, in quotes, inside assertion failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

TEST_F(ZazoIdeSimTest, FactoryLaunchesTheSimulatorAndDrivesABuildToQuit)
{
    name = uniqueInstanceName();
    // The factory launches the simulator itself, so the configuration reaches the child through
    // the test process's own environment; it is unset again straight after RequestSocket, since
    // the launch has already happened by then, as the pid count check below confirms.
    qputenv("ZAZO_SIM_CONFIG", writeConfig(Json::object()).toUtf8());
    auto launcher = std::make_shared<RecordingLauncher>();
    SocketFactory::Options factoryOptions;
    factoryOptions.probeIntervalMs = 50;
    factoryOptions.launcher = launcher;
    factoryOptions.socketOptions = options;
    SocketFactory factory(factoryOptions);
    IDESocket* ready = nullptr;
    QObject::connect(&factory, &SocketFactory::IDEReady, [&](IDESocket* s) { ready = s; });

    IDESocket* socket = factory.RequestSocket(FolderItem(simulatorPath(), FolderItem::PathMode::Native), name);
    qunsetenv("ZAZO_SIM_CONFIG");
    ASSERT_EQ(launcher->pids.size(), 1);
    const qint64 pid = launcher->pids.front();
    // If an ASSERT returns early, before Quit ends the simulator, this guard kills the child so it
    // does not outlive the test.
    auto killLeftover = qScopeGuard([pid] {
        if (processAlive(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitUntil([&] { return ready != nullptr; }, kWaitMs));
    EXPECT_EQ(ready, socket);
    EXPECT_EQ(factory.status(name), SocketFactory::Status::Ready);

    // The socket belongs to the factory rather than to makeSocket, so these connections are made
    // here, and only for the signals this test needs.
    QObject::connect(socket, &IDESocket::ProjectLoaded, [&](const FolderItem& f) { events << "loaded:" + f.NativePath(); });
    QObject::connect(socket, &IDESocket::BuildCompleted, [&](const FolderItem& f) { events << "build:" + f.NativePath(); });
    QObject::connect(socket, &IDESocket::ScriptCompleted, [&](const QString& r) { events << "script:" + r; });

    socket->OpenProjectFile(FolderItem(project, FolderItem::PathMode::Native));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events.back(), "loaded:" + project);

    // macOS Universal: the library sits two levels above the application.
    socket->BuildApp(9);
    ASSERT_TRUE(waitForEvents(2));
    const QFileInfo app(lastBuild());
    EXPECT_TRUE(app.exists()) << lastBuild().toStdString();
    EXPECT_EQ(app.fileName(), "MyLib.app");
    // app.dir() is the folder holding the application, so one more ".." reaches the second level
    // up.
    const QString library = app.dir().absolutePath() + "/../MyLib.zazo_library";
    ASSERT_TRUE(QFileInfo::exists(library));
    const QStringList entries = zipEntries(library);
    // Entries ending in "/" are directory entries, which the archive is expected to list
    // explicitly.
    for (const char* entry : {"MyLib/", "MyLib/LibraryInfo.json", "MyLib/Desktop/", "MyLib/Desktop/API/",
                              "MyLib/Desktop/Resources/", "MyLib/Desktop/MyLib macOS Universal.bin"})
        EXPECT_TRUE(entries.contains(entry)) << entry << " in " << entries.join(", ").toStdString();
    // Every entry must lie under a single top-level MyLib folder.
    for (const QString& entry : entries)
        EXPECT_TRUE(entry.startsWith("MyLib/")) << entry.toStdString();
    const Json info = parseJson(zipEntryText(library, "MyLib/LibraryInfo.json"));
    EXPECT_EQ(info.value("Name", ""), "MyLib");

    // Windows Intel: three levels.
    socket->BuildApp(19);
    ASSERT_TRUE(waitForEvents(3));
    const QFileInfo exe(lastBuild());
    EXPECT_EQ(exe.fileName(), "MyLib.exe");
    EXPECT_TRUE(QFileInfo::exists(exe.dir().absolutePath() + "/../../MyLib.zazo_library"));

    socket->RunScript("prebuild", "Print(\"hello\")\nx = 1");
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(events.back(), "script:prebuild");

    socket->Quit(false);
    EXPECT_TRUE(waitUntil([&] { return !processAlive(pid); }, kWaitMs));
    EXPECT_FALSE(QFileInfo::exists(socket->socketPath()));
}

TEST_F(ZazoIdeSimTest, ProjectTypeFolderComesFromTheLastTypeLine)
{
    // Each case pairs a project file's text with the folder name expected inside the library
    // archive.
    struct Case {
        QByteArray content;
        QString folder;
    };
    // As the cases expect: the last line reading exactly Type= (any letter case, no spaces) with a
    // known value wins, so "Type = Console" and "Type=Unknown" are ignored, "web2" maps to Web,
    // and with no such line the folder is Desktop.
    const std::vector<Case> cases{{"Type=iOS\n", "iOS"},
                                  {"type=web2\n", "Web"},
                                  {"Type=Desktop\nTYPE=Console\n", "Console"},
                                  {"Type=iOS\nType = Console\n", "iOS"},
                                  {"Type=Android\nType=Unknown\n", "Android"},
                                  {"Name=x\n", "Desktop"}};
    startSimulator();
    auto socket = makeSocket();
    for (const Case& c : cases) {
        writeTextFile(project, c.content);
        // Clearing first makes the counts 1 and 2 refer to this case's load and build.
        events.clear();
        socket->OpenProjectFile(FolderItem(project, FolderItem::PathMode::Native));
        ASSERT_TRUE(waitForEvents(1));
        socket->BuildApp(17);
        ASSERT_TRUE(waitForEvents(2));
        const QString library = QFileInfo(lastBuild()).dir().absolutePath() + "/../../MyLib.zazo_library";
        const QStringList entries = zipEntries(library);
        EXPECT_TRUE(entries.contains("MyLib/" + c.folder + "/API/")) << c.content.toStdString() << ": "
                                                                     << entries.join(", ").toStdString();
    }
}

TEST_F(ZazoIdeSimTest, BuildFailuresPerBuildCode)
{
    Json config = Json::object();
    // Maps build codes, as strings, to failure modes; any code not listed builds normally.
    config["buildFailures"] = {{"9", "emptyPath"}, {"16", "noLibrary"}, {"24", "brokenLibraryInfo"}};
    startSimulator(config);
    auto socket = makeSocket();
    socket->OpenProjectFile(FolderItem(project, FolderItem::PathMode::Native));
    ASSERT_TRUE(waitForEvents(1));

    // An empty path is a failed build, not a completed one.
    socket->BuildApp(9);
    // The script is queued right behind the failing build, so the expected list also checks that
    // buildFailed arrives before the script's answer.
    socket->RunScript("after", "x = 1");
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(events.mid(1), (QStringList{"buildFailed", "script:after"}));
    // Drops "script:after", leaving two events, so the next build is the third.
    events.removeLast();

    socket->BuildApp(16);
    ASSERT_TRUE(waitForEvents(3));
    const QFileInfo noLibraryApp(lastBuild());
    EXPECT_TRUE(noLibraryApp.exists());
    // With noLibrary the application is still built, but no .zazo_library appears beside its
    // folder.
    EXPECT_TRUE(QDir(noLibraryApp.dir().absolutePath() + "/..").entryList({"*.zazo_library"}).isEmpty());

    socket->BuildApp(24);
    ASSERT_TRUE(waitForEvents(4));
    const QString library = QFileInfo(lastBuild()).dir().absolutePath() + "/../MyLib.zazo_library";
    ASSERT_TRUE(QFileInfo::exists(library));
    // With brokenLibraryInfo the archive exists but its LibraryInfo.json does not parse.
    EXPECT_THROW(parseJson(zipEntryText(library, "MyLib/LibraryInfo.json")), InvalidJSONException);
}

TEST_F(ZazoIdeSimTest, SelectionAnswersFalseUntilTheWindowIsReady)
{
    Json config = Json::object();
    // Two false answers followed by a true one should mean three selectWindow requests in total.
    config["selectFalseCount"] = 2;
    startSimulator(config);
    auto socket = makeSocket();
    socket->OpenProjectFile(FolderItem(project, FolderItem::PathMode::Native));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events, QStringList{"loaded:" + project});
    EXPECT_EQ(transcriptCount("selectWindow"), 3);
}

TEST_F(ZazoIdeSimTest, OpeningAMissingProjectFailsAsAScript)
{
    startSimulator();
    auto socket = makeSocket();
    // The script is sent first, so the failure to open the missing project is reported as an error
    // of "opener", the latest script sent.
    socket->RunScript("opener", "x = 1");
    socket->OpenProjectFile(FolderItem(dir.filePath("Gone.zazo_project"), FolderItem::PathMode::Native));
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events[0], "script:opener");
    EXPECT_TRUE(events[1].startsWith("scriptError:opener:File not found")) << events[1].toStdString();
}

TEST_F(ZazoIdeSimTest, AWindowSelectedLaterThanTheSelectionTurnsStillLoadsTheProject)
{
    // Every answer comes 1.5 s late: the selection keeps its one request outstanding over many turns.
    Json config = Json::object();
    // With every answer delayed 1.5 s, the transcript must still show a single selectWindow
    // request, meaning none was resent.
    config["replyDelayMs"] = 1500;
    startSimulator(config);
    auto socket = makeSocket();
    socket->OpenProjectFile(FolderItem(project, FolderItem::PathMode::Native));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events, QStringList{"loaded:" + project});
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(transcriptCount("selectWindow"), 1);
}

TEST_F(ZazoIdeSimTest, ABuildWaitingForCancelEndsWithTheCancelAnswer)
{
    Json config = Json::object();
    config["buildWaitsForCancel"] = true;
    startSimulator(config);
    auto socket = makeSocket();
    socket->OpenProjectFile(FolderItem(project, FolderItem::PathMode::Native));
    ASSERT_TRUE(waitForEvents(1));
    // The simulator holds this build unanswered while it keeps answering other requests, so the
    // script reply arrives as the second event.
    socket->BuildApp(9);
    socket->RunScript("meanwhile", "x = 1");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events.back(), "script:meanwhile");

    socket->CancelBuild();
    // The cancel's answer completes the build; the held build then answers without a path.
    ASSERT_TRUE(waitForEvents(4));
    // An extra 100 ms lets any stray late events arrive, so the exact comparison below would also
    // catch a duplicate.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(events.mid(2), (QStringList{"build:", "buildFailed"}));
    EXPECT_EQ(transcriptCount("cancel"), 1);
}

TEST_F(ZazoIdeSimTest, ListedScriptsFailWithAScriptError)
{
    Json config = Json::object();
    // Scripts named in this list are answered with an error whose message is "Script <name>
    // failed".
    config["failScripts"] = {"broken"};
    startSimulator(config);
    auto socket = makeSocket();
    socket->RunScript("broken", "x = 1");
    ASSERT_TRUE(waitForEvents(1)); // a failure names the latest script sent
    socket->RunScript("fine", "x = 1");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events, (QStringList{"scriptError:broken:Script broken failed", "script:fine"}));
}

TEST_F(ZazoIdeSimTest, ReadinessProbeAnswersTrueAfterTheConfiguredProbes)
{
    Json config = Json::object();
    // The first two isRunning probes are answered false and the third true, which produces exactly
    // one "available" event before the script's answer.
    config["readyAfterProbes"] = 2;
    startSimulator(config);
    auto socket = makeSocket();
    for (int i = 0; i < 3; ++i)
        socket->SendCommands("isRunning", "Print( \"true\" )");
    socket->RunScript("done", "x = 1");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events, (QStringList{"available", "script:done"}));
}

// The parameter is a configuration key that is switched on for the simulator.
class ZazoIdeSimWire : public ZazoIdeSimTest, public testing::WithParamInterface<const char*> {};

TEST_P(ZazoIdeSimWire, EveryReplyArrivesOnceInOrder)
{
    Json config = Json::object();
    config[GetParam()] = true;
    startSimulator(config);
    auto socket = makeSocket();
    for (const char* scriptName : {"one", "two", "three"})
        socket->RunScript(scriptName, "x = 1");
    ASSERT_TRUE(waitForEvents(3));
    // Waits a little longer so that a duplicated reply would show up in the exact list comparison.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(events, (QStringList{"script:one", "script:two", "script:three"}));
    EXPECT_TRUE(errors.isEmpty());
}

// Replies split across reads, merged into one read, or preceded by a malformed packet must each
// still yield each answer once, in order, with no error.
INSTANTIATE_TEST_SUITE_P(Modes, ZazoIdeSimWire, testing::Values("splitReplies", "mergeReplies", "malformedPacket"));

TEST_F(ZazoIdeSimTest, TranscriptHoldsEveryPacketReceived)
{
    startSimulator();
    auto socket = makeSocket();
    socket->RunScript("one", "x = 1");
    ASSERT_TRUE(waitForEvents(1));
    const QList<QByteArray> lines = readTextFile(transcript).trimmed().split('\n');
    // The first line is the protocol handshake and the second the script request, whose text has
    // Print of the script's name appended.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(parseJson(lines[0])["packet"], parseJson(std::string(R"({"protocol":2})")));
    const Json request = parseJson(lines[1])["packet"];
    EXPECT_EQ(request["tag"], "script");
    EXPECT_EQ(request["script"], "x = 1\nPrint(\"one\")");
}

// Needs root to run the stand-in as another user; skipped otherwise.
TEST_F(ZazoIdeSimTest, RefusesAnIDEOfAnotherUser)
{
    // Switching to another user's ids needs root, so the test is skipped otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process as another user";
    constexpr uid_t kNobody = 65534;
    // In the first pass the socket file belongs to the other user; in the second it is handed over
    // to this user.
    for (const bool ownSocketFile : {false, true}) {
        name = uniqueInstanceName();
        // The socket is placed under /tmp, where the other user can create it, and
        // options.socketFolders is pointed at that folder.
        const QString socketPath = QStringLiteral("/tmp/") + name;
        const QString otherTranscript = socketPath + QStringLiteral(".jsonl");
        auto cleanup = qScopeGuard([&] {
            QFile::remove(socketPath);
            QFile::remove(otherTranscript);
        });
        Json config = Json::object();
        config["transcript"] = otherTranscript.toStdString();
        config["maxLifetimeMs"] = 20000;
        const QString configPath = dir.filePath("other.json");
        writeTextFile(configPath, QByteArray::fromStdString(toCompactJson(config)));
        // The configuration file must be readable, and the temporary directory traversable, by the
        // other user, or the dropped child could not load its configuration.
        QFile::setPermissions(configPath, QFile::ReadOwner | QFile::ReadOther);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);

        QProcess other;
        // Runs in the child before exec; if either id cannot be dropped, the child exits with 99
        // instead of running as root.
        other.setChildProcessModifier([] {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(99);
        });
        // Here the socket path and configuration are given as command-line arguments rather than
        // through the environment.
        other.start(simulatorPath(), {"--socket", socketPath, "--config", configPath});
        ASSERT_TRUE(other.waitForStarted(kWaitMs));
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socketPath); }, kWaitMs));
        // With the file handed to us, only the peer check can tell.
        if (ownSocketFile) {
            // Making the socket file owned by the test user means a file-ownership check alone
            // would pass.
            ASSERT_EQ(::chown(QFile::encodeName(socketPath).constData(), ::geteuid(), ::getegid()), 0);
        }

        options.socketFolders = {QStringLiteral("/tmp")};
        errors.clear();
        auto socket = makeSocket();
        socket->SendCommands("isRunning", "Print( \"true\" )");
        // The socket must report ErrorUntrustedPeer, stay disconnected, emit no events, and the
        // other user's transcript must stay empty, meaning it received no packet.
        ASSERT_TRUE(waitUntil([&] { return errors.contains(IDESocket::ErrorUntrustedPeer); }, kWaitMs)) << ownSocketFile;
        waitUntil([] { return false; }, 100);
        EXPECT_FALSE(socket->IsConnected());
        EXPECT_TRUE(events.isEmpty());
        EXPECT_TRUE(readTextFile(otherTranscript).trimmed().isEmpty()) << "the IDE of another user got data";
        other.kill();
        waitForEnd(other, 2000);
    }
}
