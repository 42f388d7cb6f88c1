#include "FakeIDEServer.h"
#include "StandInSocket.h"
#include "TestSupport.h"
#include "core/SocketFactory.h"
#include "platform/Clock.h"
#include "platform/Launcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

void pump(int ms)
{
    waitUntil([] { return false; }, ms);
}

// Notes the factory's view of the entry at the moment the launch runs. It starts nothing and names
// this test's own process, which was there before the launch, as a fake launcher does.
class ObservingLauncher : public Launcher {
public:
    qint64 launch(const LaunchRequest& request) override
    {
        requests.append(request);
        if (observe)
            observe();
        return QCoreApplication::applicationPid();
    }
    QList<LaunchRequest> requests;
    std::function<void()> observe;
};

class SocketFactoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        options.probeIntervalMs = 10;
        options.clock = clock;
        options.launcher = launcher;
        options.socketOptions.socketFolders = {dir.path()};
    }

    std::unique_ptr<SocketFactory> makeFactory()
    {
        auto factory = std::make_unique<SocketFactory>(options);
        QObject::connect(factory.get(), &SocketFactory::IDEReady, [this](IDESocket* s) { record("ready", s); });
        QObject::connect(factory.get(), &SocketFactory::IDEDisconnected,
                         [this](IDESocket* s) { record("disconnected", s); });
        QObject::connect(factory.get(), &SocketFactory::IDEError, [this](IDESocket* s, const RuntimeException& e) {
            record("error" + QString::number(e.ErrorNumber()), s);
        });
        QObject::connect(factory.get(), &SocketFactory::IDETimeout, [this](IDESocket* s) { record("timeout", s); });
        return factory;
    }

    void record(const QString& event, IDESocket* socket)
    {
        events << event;
        eventSockets.push_back(socket);
    }

    FolderItem app(const QString& path = "/opt/Zazo IDE/Zazo IDE") { return FolderItem(path, FolderItem::PathMode::Native); }

    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ObservingLauncher> launcher = std::make_shared<ObservingLauncher>();
    SocketFactory::Options options;
    QStringList events;
    std::vector<IDESocket*> eventSockets;
};

} // namespace

TEST_F(SocketFactoryTest, OneSocketAndOneLaunchPerName)
{
    auto factory = makeFactory();
    IDESocket* first = factory->RequestSocket(app(), "Zazo4711");
    IDESocket* again = factory->RequestSocket(app("/other/IDE"), "Zazo4711");
    EXPECT_EQ(first, again);
    EXPECT_EQ(launcher->requests.size(), 1);
    EXPECT_EQ(first->IDEPath.NativePath(), "/opt/Zazo IDE/Zazo IDE");
    EXPECT_EQ(first->IDEName, "Zazo4711");
    EXPECT_EQ(first->socketPath(), dir.path() + "/Zazo4711");

    IDESocket* other = factory->RequestSocket(app(), "Zazo4712");
    EXPECT_NE(other, first);
    EXPECT_EQ(launcher->requests.size(), 2);
    EXPECT_EQ(factory->instanceNames(), (QStringList{"Zazo4711", "Zazo4712"}));
}

TEST_F(SocketFactoryTest, NewEntryIsCreatedThenWaitingWithItsStartTime)
{
    auto factory = makeFactory();
    std::optional<SocketFactory::Status> duringLaunch;
    launcher->observe = [&] { duringLaunch = factory->status("Zazo4711"); };
    IDESocket* socket = factory->RequestSocket(app(), "Zazo4711");
    EXPECT_EQ(duringLaunch, SocketFactory::Status::Created);
    EXPECT_EQ(factory->status("Zazo4711"), SocketFactory::Status::Waiting);
    EXPECT_TRUE(factory->isWaiting(socket));
    EXPECT_DOUBLE_EQ(factory->startTime("Zazo4711"), clock->now().toMSecsSinceEpoch() / 1000.0);
    EXPECT_THROW(factory->status("Zazo1"), KeyNotFoundException);
}

TEST_F(SocketFactoryTest, LaunchIsTheProgramWithTheInstanceInItsEnvironment)
{
    auto factory = makeFactory();
    factory->RequestSocket(app(), "Zazo4711");
    ASSERT_EQ(launcher->requests.size(), 1);
    const LaunchRequest& request = launcher->requests.front();
#ifdef Q_OS_MACOS
    EXPECT_EQ(request.program, "/usr/bin/open");
    EXPECT_EQ(request.arguments, (QStringList{"-n", "/opt/Zazo IDE/Zazo IDE"}));
#else
    EXPECT_EQ(request.program, "/opt/Zazo IDE/Zazo IDE"); // the blank stays, no quoting needed
    EXPECT_TRUE(request.arguments.isEmpty());
#endif
    EXPECT_EQ(request.environment.size(), 2);
    EXPECT_EQ(request.environment.value("ZAZO_IPCPATH"), "Zazo4711");
    EXPECT_EQ(request.environment.value("ZAZO_AUTOMATION"), "TRUE");
}

TEST_F(SocketFactoryTest, AnIDEPathWithShellTextRunsNothingElse)
{
    const QString marker = dir.filePath("pwned");
    const QString hostile = dir.path() + "/x\"; touch " + marker + "; \"";
    const LaunchRequest request = SocketFactory::launchRequestFor(app(hostile), "Zazo4711");
#ifndef Q_OS_MACOS
    EXPECT_EQ(request.program, hostile);
#endif
    EXPECT_FALSE(request.arguments.contains("-c"));

    // Through the real launcher: the odd path is just a program that does not exist.
    options.launcher = std::make_shared<ProcessLauncher>();
    auto factory = makeFactory();
    factory->RequestSocket(app(hostile), "Zazo4713");
    pump(300);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(SocketFactoryTest, ReadyWhenTheIDEAnswersAProbe)
{
    FakeIDEServer ide(dir.path(), "Zazo4711");
    ASSERT_TRUE(ide.listen());
    int falses = 2;
    ide.responder = [&](const FakeIDEServer::Request& r) -> std::optional<Json> {
        EXPECT_EQ(r.tag, "isRunning");
        EXPECT_EQ(r.script, "Print( \"true\" )");
        return Json(falses-- > 0 ? "false" : "true");
    };
    auto factory = makeFactory();
    IDESocket* socket = factory->RequestSocket(app(), "Zazo4711");
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{"ready"});
    EXPECT_EQ(eventSockets.front(), socket);
    EXPECT_EQ(factory->status("Zazo4711"), SocketFactory::Status::Ready);
    const int probes = ide.count("isRunning");
    EXPECT_EQ(probes, 3);
    pump(80);
    EXPECT_EQ(ide.count("isRunning"), probes); // probing has stopped

    // Every further positive answer reports readiness again; the IDE going away is reported once.
    ide.send(ipc::replyPacket("isRunning", QStringLiteral("TRUE")));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    ide.server.close();
    ide.last->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 3; }));
    pump(60);
    EXPECT_EQ(events, (QStringList{"ready", "ready", "disconnected"}));
    EXPECT_EQ(eventSockets.back(), socket);
    EXPECT_EQ(factory->status("Zazo4711"), SocketFactory::Status::Disconnected);
    EXPECT_EQ(ide.count("isRunning"), probes); // a lost IDE is not probed again
}

TEST_F(SocketFactoryTest, ProbesUntilMoreThanTheTimeoutHasPassed)
{
    FakeIDEServer ide(dir.path(), "Zazo4711"); // accepts, never answers
    ASSERT_TRUE(ide.listen());
    auto factory = makeFactory();
    EXPECT_EQ(factory->SocketTimeout, 30000);
    IDESocket* socket = factory->RequestSocket(app(), "Zazo4711");
    ASSERT_TRUE(waitUntil([&] { return ide.count("isRunning") >= 3; }));

    clock->advanceMs(30000LL * 1000); // exactly the allowance: still probing
    const int before = ide.count("isRunning");
    ASSERT_TRUE(waitUntil([&] { return ide.count("isRunning") > before + 1; }));
    EXPECT_TRUE(events.isEmpty());

    clock->advanceMs(1000);
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    const int probes = ide.count("isRunning");
    pump(80);
    EXPECT_EQ(events, QStringList{"timeout"});
    EXPECT_EQ(eventSockets.front(), socket);
    EXPECT_EQ(factory->status("Zazo4711"), SocketFactory::Status::TimedOut);
    EXPECT_EQ(ide.count("isRunning"), probes);

    // The IDE goes away after the time-out: now that is reported.
    ide.last->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back(), "disconnected");
    EXPECT_EQ(factory->status("Zazo4711"), SocketFactory::Status::Disconnected);
}

TEST_F(SocketFactoryTest, ZeroTimeoutEndsAtTheFirstPoll)
{
    FakeIDEServer ide(dir.path(), "Zazo4711");
    ASSERT_TRUE(ide.listen());
    auto factory = makeFactory();
    factory->SocketTimeout = 0;
    launcher->observe = [&] { clock->advanceMs(1000); };
    factory->RequestSocket(app(), "Zazo4711");
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    pump(50);
    EXPECT_EQ(events, QStringList{"timeout"});
    EXPECT_EQ(ide.count("isRunning"), 0);
}

TEST_F(SocketFactoryTest, AQuitAskedBeforeTheIDEListensIsSentOnceItConnects)
{
    auto factory = makeFactory();
    IDESocket* socket = factory->RequestSocket(app(), "Zazo4711");
    // The window closes while its IDE is still starting: nothing listens yet.
    socket->Quit(false);
    pump(60);

    FakeIDEServer ide(dir.path(), "Zazo4711");
    ASSERT_TRUE(ide.listen());
    int falses = 2;
    ide.responder = [&](const FakeIDEServer::Request& r) -> std::optional<Json> {
        if (r.tag == "isRunning")
            return Json(falses-- > 0 ? "false" : "true");
        return std::nullopt;
    };
    // The next probe's connection carries it, with the probe.
    ASSERT_TRUE(waitUntil([&] { return ide.count("quit") > 0; }));
    EXPECT_EQ(ide.connections, 1);
    const auto quit = std::find_if(ide.requests.begin(), ide.requests.end(),
                                   [](const FakeIDEServer::Request& r) { return r.tag == "quit"; });
    EXPECT_EQ(quit->script, "QuitIDE(False)");
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{"ready"});
    EXPECT_EQ(ide.count("quit"), 1);

    // On a connection a quit leaves at once.
    socket->Quit(true);
    ASSERT_TRUE(waitUntil([&] { return ide.count("quit") == 2; }));
    EXPECT_EQ(ide.requests.back().script, "QuitIDE(True)");
}

TEST_F(SocketFactoryTest, AHeldQuitEndsWithTheProbingAtTheTimeout)
{
    auto factory = makeFactory();
    IDESocket* socket = factory->RequestSocket(app(), "Zazo4711");
    socket->Quit(false);
    pump(40);
    clock->advanceMs(30001LL * 1000);
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{"timeout"});

    // An IDE that starts to listen only now is neither probed nor asked to quit: nothing reconnects.
    FakeIDEServer ide(dir.path(), "Zazo4711");
    ASSERT_TRUE(ide.listen());
    pump(80);
    EXPECT_EQ(ide.connections, 0);
    EXPECT_TRUE(ide.requests.empty());
}

struct ErrorCase {
    const char* name;
    SocketFactory::Status start;
    std::vector<int> errors;
    QStringList events;
    SocketFactory::Status end;
    bool quitFirst = false; // the window asked its IDE to quit before the errors
};

class SocketFactoryErrors : public SocketFactoryTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(SocketFactoryErrors, FollowTheStatus)
{
    const ErrorCase& c = GetParam();
    FakeIDEServer ide(dir.path(), "Zazo4711");
    ASSERT_TRUE(ide.listen());
    ide.responder = [&](const FakeIDEServer::Request&) -> std::optional<Json> {
        if (c.start == SocketFactory::Status::Ready)
            return Json("true");
        return std::nullopt;
    };
    auto factory = makeFactory();
    IDESocket* socket = factory->RequestSocket(app(), "Zazo4711");
    if (c.start == SocketFactory::Status::Ready) {
        ASSERT_TRUE(waitUntil([&] { return factory->status("Zazo4711") == SocketFactory::Status::Ready; }));
    } else if (c.start == SocketFactory::Status::TimedOut) {
        clock->advanceMs(30001LL * 1000);
        ASSERT_TRUE(waitUntil([&] { return factory->status("Zazo4711") == SocketFactory::Status::TimedOut; }));
    }
    if (c.quitFirst)
        socket->Quit(false);
    events.clear();
    for (int number : c.errors)
        emit socket->Error(RuntimeException("socket trouble", number));
    EXPECT_EQ(events, c.events) << c.name;
    EXPECT_EQ(factory->status("Zazo4711"), c.end) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SocketFactoryErrors,
    testing::Values(
        ErrorCase{"waiting_ignores_errors", SocketFactory::Status::Waiting, {102, 100}, {}, SocketFactory::Status::Waiting},
        // Once the IDE has answered, only its going away counts; a refused request is the requester's.
        ErrorCase{"ready_ignores_other_errors", SocketFactory::Status::Ready, {100, 104, 105}, {},
                  SocketFactory::Status::Ready},
        ErrorCase{"ready_then_lost", SocketFactory::Status::Ready, {104, 102}, {"disconnected"},
                  SocketFactory::Status::Disconnected},
        ErrorCase{"ready_lost_then_lost_again", SocketFactory::Status::Ready, {102, 102},
                  {"disconnected", "disconnected"},
                  SocketFactory::Status::Disconnected},
        // An IDE asked to quit goes as asked: no loss to report, whatever its state.
        ErrorCase{"ready_quit_asked_then_lost", SocketFactory::Status::Ready, {102}, {}, SocketFactory::Status::Disconnected,
                  true},
        ErrorCase{"timed_out_quit_asked_then_lost", SocketFactory::Status::TimedOut, {102}, {},
                  SocketFactory::Status::Disconnected, true},
        ErrorCase{"timed_out_then_lost", SocketFactory::Status::TimedOut, {102}, {"disconnected"},
                  SocketFactory::Status::Disconnected},
        ErrorCase{"lost_then_other_then_lost", SocketFactory::Status::TimedOut, {102, 100, 102},
                  {"disconnected", "disconnected"}, SocketFactory::Status::Disconnected},
        ErrorCase{"timed_out_then_other", SocketFactory::Status::TimedOut, {100}, {"error100"},
                  SocketFactory::Status::Failed},
        ErrorCase{"failed_then_lost", SocketFactory::Status::TimedOut, {103, 102}, {"error103", "disconnected"},
                  SocketFactory::Status::Disconnected}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// With the real stand-in: an IDE the program launched does not outlive the program when it never
// took its quit request, and one that took it ends on its own.
namespace {

// Starts the stand-in for real with a configuration, and notes the process it started.
class SimulatorLauncher : public Launcher {
public:
    explicit SimulatorLauncher(QString configFile)
        : mConfigFile(std::move(configFile))
    {
    }
    qint64 launch(const LaunchRequest& request) override
    {
        LaunchRequest withConfig = request;
        withConfig.environment.insert(QStringLiteral("ZAZO_SIM_CONFIG"), mConfigFile);
        pid = mReal.launch(withConfig);
        return pid;
    }
    qint64 pid = 0;

private:
    QString mConfigFile;
    ProcessLauncher mReal;
};

class SocketFactorySimulatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        options.probeIntervalMs = 50;
        // The stand-in puts its socket in the first usable temporary folder, the default search.
        instanceName = QStringLiteral("ZazoOrphanTest%1").arg(QCoreApplication::applicationPid());
        removeStaleSocket(instanceName);
    }
    void TearDown() override
    {
        // A stand-in that a failed test left behind must not hold the test runner's output open.
        if (launcher && processAlive(launcher->pid)) {
            ::kill(static_cast<pid_t>(launcher->pid), SIGKILL);
            waitUntil([&] { return !processAlive(launcher->pid); });
        }
        removeStaleSocket(instanceName);
    }

    // A factory launching the stand-in with these configuration members (and a lifetime bound).
    std::unique_ptr<SocketFactory> makeFactory(Json config)
    {
        if (!config.contains("maxLifetimeMs"))
            config["maxLifetimeMs"] = 120000;
        config["transcript"] = transcript().toStdString();
        const QString configFile = dir.filePath(QStringLiteral("sim.json"));
        writeTextFile(configFile, QByteArray::fromStdString(config.dump()));
        launcher = std::make_shared<SimulatorLauncher>(configFile);
        options.launcher = launcher;
        auto factory = std::make_unique<SocketFactory>(options);
        QObject::connect(factory.get(), &SocketFactory::IDEReady, [this] { ready = true; });
        QObject::connect(factory.get(), &SocketFactory::IDETimeout, [this] { timedOut = true; });
        QObject::connect(factory.get(), &SocketFactory::IDEStartFailed, [this](IDESocket* s, const RuntimeException& e) {
            failures << QString::number(e.ErrorNumber()) + QStringLiteral(": ") + e.Message();
            failedSockets.push_back(s);
        });
        return factory;
    }
    FolderItem simulator() const { return FolderItem(binDir() + "/zazo-ide-sim", FolderItem::PathMode::Native); }
    // A shell script standing in for the IDE application; returns its path.
    QString script(const QString& name, const QByteArray& body, bool executable = true) const
    {
        const QString file = dir.filePath(name);
        writeTextFile(file, "#!/bin/sh\n" + body);
        QFile::setPermissions(file, executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return file;
    }
    static FolderItem item(const QString& path) { return FolderItem(path, FolderItem::PathMode::Native); }
    QString socketFile() const { return ipc::socketPathFor(instanceName); }
    int probesReceived() const
    {
        int probes = 0;
        for (const SimulatorRequest& request : readSimulatorTranscript(transcript()))
            probes += request.tag == QLatin1String("isRunning") ? 1 : 0;
        return probes;
    }
    QString transcript() const { return dir.filePath(QStringLiteral("transcript.jsonl")); }
    int quitsReceived() const
    {
        int quits = 0;
        for (const SimulatorRequest& request : readSimulatorTranscript(transcript()))
            quits += request.script.startsWith("QuitIDE(") ? 1 : 0;
        return quits;
    }

    QTemporaryDir dir;
    SocketFactory::Options options;
    QString instanceName;
    std::shared_ptr<SimulatorLauncher> launcher;
    bool ready = false;
    bool timedOut = false;
    QStringList failures; // "number: message" of every IDEStartFailed
    std::vector<IDESocket*> failedSockets;
};

enum class GiveUp { FactoryGoes, ProbingTimesOut };

struct UnreachedCase {
    const char* name;
    GiveUp giveUp;
};

[[maybe_unused]] void PrintTo(const UnreachedCase& c, std::ostream* out)
{
    *out << c.name;
}

class SocketFactoryUnreachedIDE : public SocketFactorySimulatorTest, public testing::WithParamInterface<UnreachedCase> {};

} // namespace

// The window closed (or the program quits) before the IDE listened: once nothing can carry the
// quit request any more, the launched IDE is ended.
TEST_P(SocketFactoryUnreachedIDE, IsEndedOnceNothingCanCarryItsQuit)
{
    const UnreachedCase& c = GetParam();
    // An IDE that never gets as far as listening.
    auto factory = makeFactory({{"listenDelayMs", 600000}});
    IDESocket* socket = factory->RequestSocket(simulator(), instanceName);
    ASSERT_NE(launcher->pid, 0);
    const qint64 pid = launcher->pid;
    ASSERT_TRUE(waitUntil([&] { return processAlive(pid); }));

    socket->Quit(false);
    EXPECT_TRUE(socket->quitHeld());
    if (c.giveUp == GiveUp::ProbingTimesOut)
        factory->SocketTimeout = 0; // the factory gives up at its next probe
    if (c.giveUp == GiveUp::FactoryGoes) {
        waitUntil([] { return false; }, 300);
        ASSERT_TRUE(processAlive(pid)); // still held, and still there while the program runs
        factory.reset();
        EXPECT_FALSE(processAlive(pid)); // gone by the time the factory is
    } else {
        EXPECT_TRUE(waitUntil([&] { return !processAlive(pid); }));
        if (c.giveUp == GiveUp::ProbingTimesOut) {
            EXPECT_TRUE(timedOut);
        }
    }
    EXPECT_EQ(quitsReceived(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SocketFactoryUnreachedIDE,
    testing::Values(UnreachedCase{"factory_goes_with_the_program", GiveUp::FactoryGoes},
                    UnreachedCase{"probing_times_out", GiveUp::ProbingTimesOut}),
    [](const testing::TestParamInfo<UnreachedCase>& info) { return std::string(info.param.name); });

// An IDE that answers late still gets the quit request, and ends by itself: it is not signalled,
// not even when the factory goes while the IDE is still busy answering it.
TEST_F(SocketFactorySimulatorTest, AnIDEThatTakesItsQuitIsNotSignalled)
{
    // It listens only after a while and takes a second over every reply, the quit's included.
    auto factory = makeFactory({{"listenDelayMs", 300}, {"replyDelayMs", 800}});
    IDESocket* socket = factory->RequestSocket(simulator(), instanceName);
    const qint64 pid = launcher->pid;
    ASSERT_NE(pid, 0);
    socket->Quit(false);
    ASSERT_TRUE(waitUntil([&] { return quitsReceived() == 1; }, 20000));
    EXPECT_FALSE(socket->quitHeld());
    ASSERT_TRUE(processAlive(pid)); // still writing its reply
    ASSERT_TRUE(QFileInfo::exists(socketFile()));

    // The factory's end gives it the time to go by itself, and it goes: having taken its quit, it
    // removed its socket file, which an IDE ended by a signal leaves behind.
    QElapsedTimer timer;
    timer.start();
    factory.reset();
    EXPECT_LT(timer.elapsed(), SocketFactory::kQuitWaitMs);
    EXPECT_TRUE(waitUntil([&] { return !processAlive(pid); }, 20000));
    EXPECT_FALSE(QFileInfo::exists(socketFile()));
    const QList<SimulatorRequest> requests = readSimulatorTranscript(transcript());
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const SimulatorRequest& r) { return r.tag == "quit" && r.script == "QuitIDE(False)"; }));
}

// An instance that will never answer is given up within a few probes instead of being probed until
// the time-out: the failure names the IDE application, comes from the event loop (never inside
// RequestSocket, whose caller does not hold the socket yet), once, and the probing stops.
namespace {

class SocketFactoryStartFailure;

struct StartFailureCase {
    const char* name;
    // The IDE application, made by the case; empty to launch the stand-in with the configuration.
    std::function<QString(SocketFactoryStartFailure&)> application;
    Json config;
    int number;
    const char* ending; // of the message, after "The Zazo IDE '<path>' "
};

[[maybe_unused]] void PrintTo(const StartFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class SocketFactoryStartFailure : public SocketFactorySimulatorTest,
                                  public testing::WithParamInterface<StartFailureCase> {
public:
    using SocketFactorySimulatorTest::script;
    QString inDir(const QString& name) const { return dir.filePath(name); }
};

} // namespace

TEST_P(SocketFactoryStartFailure, IsReportedWithinAFewProbes)
{
    const StartFailureCase& c = GetParam();
    options.probeIntervalMs = 100;
    auto factory = makeFactory(c.config);
    const QString application = c.application ? c.application(*this) : simulator().NativePath();
    QElapsedTimer timer;
    timer.start();
    IDESocket* socket = factory->RequestSocket(item(application), instanceName);
    EXPECT_TRUE(failures.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    std::printf("[ measured ] %s given up after %lld ms\n", c.name, static_cast<long long>(timer.elapsed()));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(failures, QStringList{QStringLiteral("%1: The Zazo IDE '%2' %3").arg(c.number).arg(application, c.ending)});
    EXPECT_EQ(failedSockets.front(), socket);
    EXPECT_EQ(factory->status(instanceName), SocketFactory::Status::Failed);
    EXPECT_FALSE(ready);
    EXPECT_FALSE(timedOut);

    // Nothing probes any more: an IDE that listens there now is not asked anything.
    FakeIDEServer late(QFileInfo(socketFile()).absolutePath(), instanceName);
    ASSERT_TRUE(late.listen());
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(late.connections, 0);
    EXPECT_EQ(failures.size(), 1);
    late.server.close();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SocketFactoryStartFailure,
    testing::Values(
        StartFailureCase{"not_executable",
                         [](SocketFactoryStartFailure& t) { return t.script("ide.sh", "exit 0\n", false); },
                         Json::object(), SocketFactory::ErrorNotStarted, "could not be started."},
        StartFailureCase{"missing",
                         [](SocketFactoryStartFailure& t) { return t.inDir("gone/Zazo"); }, Json::object(),
                         SocketFactory::ErrorNotStarted, "could not be started."},
        StartFailureCase{"exits_at_once", [](SocketFactoryStartFailure& t) { return t.script("ide.sh", "exit 3\n"); },
                         Json::object(), SocketFactory::ErrorEndedBeforeAnswer, "quit before it answered."},
        // It listens and answers "false" (still starting), then goes: a crash while it starts.
        StartFailureCase{"ends_after_it_listened", nullptr, Json{{"readyAfterMs", 600000}, {"maxLifetimeMs", 600}},
                         SocketFactory::ErrorEndedBeforeAnswer, "quit before it answered."}),
    [](const testing::TestParamInfo<StartFailureCase>& info) { return std::string(info.param.name); });

// A launched program that starts the IDE as a process of its own and then exits is not taken for an
// IDE that quit: the last probe finds the IDE listening, and it is waited for until it answers.
TEST_F(SocketFactorySimulatorTest, AStarterThatHandsOverToTheIDEIsNotGivenUp)
{
    options.probeIntervalMs = 100;
    // The IDE answers only after a while, long after the starter has gone.
    auto factory = makeFactory({{"readyAfterMs", 1000}});
    std::optional<bool> starterRanAtTheAnswer;
    QObject::connect(factory.get(), &SocketFactory::IDEReady, [&] { starterRanAtTheAnswer = processAlive(launcher->pid); });
    const QString starter = script(
        "starter.sh", QStringLiteral("'%1' >/dev/null 2>&1 &\nwhile [ ! -S '%2' ]; do sleep 0.05; done\nexit 0\n")
                          .arg(simulator().NativePath(), socketFile())
                          .toUtf8());
    IDESocket* socket = factory->RequestSocket(item(starter), instanceName);
    ASSERT_TRUE(waitUntil([&] { return ready || !failures.isEmpty(); }));
    EXPECT_TRUE(ready);
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    EXPECT_EQ(starterRanAtTheAnswer, false);
    socket->Quit(false);
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(socketFile()); }));
}

// An IDE that accepts the connection and never answers (hung, or stopped on a dialog of its own)
// takes its quit into the connection and does nothing with it. Asked to quit, it has its wait to go
// by itself; then it is ended, while the event loop runs on.
TEST_F(SocketFactorySimulatorTest, AnIDEThatNeverAnswersIsEndedAfterItsQuit)
{
    auto factory = makeFactory({{"replyDelayMs", 600000}});
    IDESocket* socket = factory->RequestSocket(simulator(), instanceName);
    const qint64 pid = launcher->pid;
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(waitUntil([&] { return probesReceived() > 0; }));
    QElapsedTimer timer;
    timer.start();
    socket->Quit(false);
    EXPECT_LT(timer.elapsed(), 200);
    ASSERT_TRUE(waitUntil([&] { return quitsReceived() == 1; }));
    EXPECT_FALSE(socket->quitHeld());
    EXPECT_TRUE(processAlive(pid));

    ASSERT_TRUE(waitUntil([&] { return !processAlive(pid); }, SocketFactory::kQuitWaitMs + 5000));
    EXPECT_GE(timer.elapsed(), SocketFactory::kQuitWaitMs - 100);
    std::printf("[ measured ] the hung IDE was gone %lld ms after its quit\n", static_cast<long long>(timer.elapsed()));
    EXPECT_FALSE(ready);
}

// The program ends (the factory goes) while an IDE that never answered runs: it is ended whether its
// quit went into its connection (it gets its wait first) or it was never asked to quit.
namespace {

struct HungAtTheEndCase {
    const char* name;
    bool quitFirst;
};

[[maybe_unused]] void PrintTo(const HungAtTheEndCase& c, std::ostream* out)
{
    *out << c.name;
}

class SocketFactoryHungIDE : public SocketFactorySimulatorTest, public testing::WithParamInterface<HungAtTheEndCase> {};

} // namespace

TEST_P(SocketFactoryHungIDE, IsEndedWhenTheFactoryGoes)
{
    auto factory = makeFactory({{"replyDelayMs", 600000}});
    IDESocket* socket = factory->RequestSocket(simulator(), instanceName);
    const qint64 pid = launcher->pid;
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(waitUntil([&] { return probesReceived() > 0; }));
    if (GetParam().quitFirst) {
        socket->Quit(false);
        ASSERT_TRUE(waitUntil([&] { return quitsReceived() == 1; }));
    }
    QElapsedTimer timer;
    timer.start();
    factory.reset();
    EXPECT_FALSE(processAlive(pid));
    EXPECT_LT(timer.elapsed(), SocketFactory::kQuitWaitMs + SocketFactory::kEndGraceMs + 2000);
    std::printf("[ measured ] the factory's end took %lld ms\n", static_cast<long long>(timer.elapsed()));
}

INSTANTIATE_TEST_SUITE_P(Table, SocketFactoryHungIDE,
                         testing::Values(HungAtTheEndCase{"its_quit_went_into_the_connection", true},
                                         HungAtTheEndCase{"never_asked_to_quit", false}),
                         [](const testing::TestParamInfo<HungAtTheEndCase>& info) { return std::string(info.param.name); });

// The factory gives up at its time-out: the instance is ended, though nobody asked it to quit.
TEST_F(SocketFactorySimulatorTest, AnInstanceGivenUpAtTheTimeOutIsEnded)
{
    auto factory = makeFactory({{"listenDelayMs", 600000}});
    factory->SocketTimeout = 0;
    IDESocket* socket = factory->RequestSocket(simulator(), instanceName);
    const qint64 pid = launcher->pid;
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(waitUntil([&] { return timedOut; }));
    EXPECT_TRUE(waitUntil([&] { return !processAlive(pid); }));
    EXPECT_FALSE(socket->quitRequested());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.front().startsWith(QString::number(SocketFactory::ErrorNoAnswerInTime))) << failures.front().toStdString();
    EXPECT_EQ(factory->status(instanceName), SocketFactory::Status::TimedOut);
}

// A launcher that names a process it did not start (a test's fake, or an id since taken by another
// process) never gets that process signalled.
TEST_F(SocketFactoryTest, AProcessTheLauncherDidNotStartIsNeverSignalled)
{
    QProcess bystander;
    bystander.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(bystander.waitForStarted());
    // The launch comes later than the bystander's start, by the clock that tells them apart.
    ASSERT_NE(markAfterStartOf(bystander.processId()), 0u);
    auto fake = std::make_shared<FakeLauncher>();
    fake->result = bystander.processId();
    options.launcher = fake;
    auto factory = makeFactory();
    IDESocket* socket = factory->RequestSocket(app(), "Zazo4711");
    socket->Quit(false);
    ASSERT_TRUE(socket->quitHeld());
    factory.reset();
    EXPECT_EQ(bystander.state(), QProcess::Running);
    EXPECT_TRUE(processAlive(bystander.processId()));
}

TEST(SocketFactoryNames, InstanceNamesAreZazoAndANumberInRange)
{
    static const QRegularExpression pattern("^Zazo(\\d+)$");
    for (int i = 0; i < 200; ++i) {
        const auto match = pattern.match(SocketFactory::newInstanceName());
        ASSERT_TRUE(match.hasMatch());
        const int number = match.captured(1).toInt();
        EXPECT_GE(number, 1000);
        EXPECT_LE(number, 100000);
    }
}
