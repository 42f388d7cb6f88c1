#include "FakeIDEServer.h"
#include "TestSupport.h"
#include "core/SocketFactory.h"
#include "platform/Clock.h"
#include "platform/Launcher.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

void pump(int ms)
{
    waitUntil([] { return false; }, ms);
}

// Notes the factory's view of the entry at the moment the launch runs.
class ObservingLauncher : public Launcher {
public:
    qint64 launch(const LaunchRequest& request) override
    {
        requests.append(request);
        if (observe)
            observe();
        return 4242;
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
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 3000));
    EXPECT_EQ(events, QStringList{"ready"});
    EXPECT_EQ(eventSockets.front(), socket);
    EXPECT_EQ(factory->status("Zazo4711"), SocketFactory::Status::Ready);
    const int probes = ide.count("isRunning");
    EXPECT_EQ(probes, 3);
    pump(80);
    EXPECT_EQ(ide.count("isRunning"), probes); // probing has stopped

    // Every further positive answer reports readiness again; the IDE going away is reported once.
    ide.send(ipc::replyPacket("isRunning", QStringLiteral("TRUE")));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }, 3000));
    ide.server.close();
    ide.last->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 3; }, 3000));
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
    ASSERT_TRUE(waitUntil([&] { return ide.count("isRunning") >= 3; }, 3000));

    clock->advanceMs(30000LL * 1000); // exactly the allowance: still probing
    const int before = ide.count("isRunning");
    ASSERT_TRUE(waitUntil([&] { return ide.count("isRunning") > before + 1; }, 3000));
    EXPECT_TRUE(events.isEmpty());

    clock->advanceMs(1000);
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 3000));
    const int probes = ide.count("isRunning");
    pump(80);
    EXPECT_EQ(events, QStringList{"timeout"});
    EXPECT_EQ(eventSockets.front(), socket);
    EXPECT_EQ(factory->status("Zazo4711"), SocketFactory::Status::TimedOut);
    EXPECT_EQ(ide.count("isRunning"), probes);

    // The IDE goes away after the time-out: now that is reported.
    ide.last->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }, 3000));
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
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 3000));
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
    ASSERT_TRUE(waitUntil([&] { return ide.count("quit") > 0; }, 3000));
    EXPECT_EQ(ide.connections, 1);
    const auto quit = std::find_if(ide.requests.begin(), ide.requests.end(),
                                   [](const FakeIDEServer::Request& r) { return r.tag == "quit"; });
    EXPECT_EQ(quit->script, "QuitIDE(False)");
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 3000));
    EXPECT_EQ(events, QStringList{"ready"});
    EXPECT_EQ(ide.count("quit"), 1);

    // On a connection a quit leaves at once.
    socket->Quit(true);
    ASSERT_TRUE(waitUntil([&] { return ide.count("quit") == 2; }, 3000));
    EXPECT_EQ(ide.requests.back().script, "QuitIDE(True)");
}

TEST_F(SocketFactoryTest, AHeldQuitEndsWithTheProbingAtTheTimeout)
{
    auto factory = makeFactory();
    IDESocket* socket = factory->RequestSocket(app(), "Zazo4711");
    socket->Quit(false);
    pump(40);
    clock->advanceMs(30001LL * 1000);
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 3000));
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
        ASSERT_TRUE(waitUntil([&] { return factory->status("Zazo4711") == SocketFactory::Status::Ready; }, 3000));
    } else if (c.start == SocketFactory::Status::TimedOut) {
        clock->advanceMs(30001LL * 1000);
        ASSERT_TRUE(waitUntil([&] { return factory->status("Zazo4711") == SocketFactory::Status::TimedOut; }, 3000));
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
