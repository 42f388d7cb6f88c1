// Two-process tests with the real program: each test gets its own data, cache, runtime and home
// folders, so its lock and socket never meet another test's or the user's own instance.

#include "app/SingleInstance.h"

#include "TestSupport.h"
#include "../reporting/RecordingServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {
class ProgramTest : public testing::Test {
protected:
    struct Running {
        // Set once the test has seen the process end, wherever the event loop turned then: never
        // before the end itself. The moment on the monotonic clock, in milliseconds.
        qint64 endedAtMs = -1;
        QByteArray errors;
        // Last, so that it goes first: it reports its end into the members above.
        std::unique_ptr<QProcess> process;

        // Everything the process wrote to standard error so far.
        const QByteArray& stderrText()
        {
            errors += process->readAllStandardError();
            return errors;
        }

        // The milliseconds from the moment the process logged a line that contains text (it must run
        // with timestampedLog()) to its end; -1 when it has not ended or logged no such line.
        qint64 msFromLogLineToEnd(const QByteArray& text)
        {
            if (endedAtMs < 0)
                return -1;
            for (const QByteArray& line : stderrText().split('\n')) {
                if (!line.contains(text))
                    continue;
                bool ok = false;
                const double loggedSeconds = line.trimmed().split(' ').value(0).toDouble(&ok);
                if (!ok)
                    return -1;
                // The log prints the clock's milliseconds cut to 32 bits; so does the difference.
                const auto logged = static_cast<quint32>(std::llround(loggedSeconds * 1000));
                return static_cast<qint32>(static_cast<quint32>(endedAtMs) - logged);
            }
            return -1;
        }
    };

    // Log lines that begin with the moment they were written, on the clock endedAtMs reads.
    static QProcessEnvironment timestampedLog()
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time boot} %{message}"));
        return environment;
    }

    void SetUp() override
    {
        ASSERT_TRUE(mHome.isValid());
        for (const char* folder : {"data", "cache", "config", "run", "tmp", "work"})
            ASSERT_TRUE(QDir().mkpath(mHome.filePath(QString::fromLatin1(folder))));
        QFile::setPermissions(mHome.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void TearDown() override
    {
        for (const auto& running : mStarted) {
            if (running->process->state() != QProcess::NotRunning) {
                running->process->kill();
                waitForEnd(*running->process, 3000);
            }
        }
    }

    QString dataFolder() const { return mHome.filePath(QStringLiteral("data/com.vovura.quillstack")); }
    // Where the program keeps the crash reports it could not send.
    QString crashReportFolder() const { return mHome.filePath(QStringLiteral("cache/quillstack/sentry")); }

    // Starts the program; the fixture keeps it and kills it at the end of the test if still running.
    // Crash reporting is off unless crashReportDSN names a service.
    Running& start(const QStringList& arguments, const QString& crashReportDSN = QString(),
                   const QProcessEnvironment& extra = QProcessEnvironment())
    {
        QProcessEnvironment environment = isolatedProgramEnvironment(mHome);
        environment.insert(QStringLiteral("QUILLSTACK_SENTRY_DSN"), crashReportDSN);
        environment.insert(extra);
        auto running = std::make_unique<Running>();
        running->process = std::make_unique<QProcess>();
        Running* const self = running.get();
        QObject::connect(running->process.get(), &QProcess::finished,
                         [self] { self->endedAtMs = QDeadlineTimer::current().deadline(); });
        running->process->setProcessEnvironment(environment);
        running->process->setWorkingDirectory(mHome.filePath(QStringLiteral("work")));
        running->process->start(binDir() + QStringLiteral("/quillstack"), arguments);
        EXPECT_TRUE(running->process->waitForStarted(3000));
        mStarted.push_back(std::move(running));
        return *mStarted.back();
    }

    // Starts a first instance and waits until it listens (generously: a loaded machine starts slowly).
    Running& startFirst()
    {
        Running& first = start({});
        EXPECT_TRUE(waitUntil([&] { return first.stderrText().contains("Listening at"); }))
            << first.stderrText().toStdString();
        return first;
    }

    // Waits for a later instance to end, also one that has ended already; returns its exit code, or
    // -1 when it did not end in time or crashed.
    int runLater(Running& later)
    {
        if (!waitForEnd(*later.process, 8000))
            return -1;
        return later.process->exitStatus() == QProcess::NormalExit ? later.process->exitCode() : -1;
    }

    static bool received(Running& first, const QString& request)
    {
        return waitUntil([&] { return first.stderrText().contains(("Request " + request).toUtf8()); }, 8000);
    }

    QTemporaryDir mHome;
    std::vector<std::unique_ptr<Running>> mStarted;
};

// A later instance hands its request over and quits a second later, whether or not the first
// instance has read the request by then: it waits in the connection. Held back (stopped), the first
// reads it only after the later one has gone, which the test saw while its event loop turned.
class LaterInstanceHandOverTest : public ProgramTest, public testing::WithParamInterface<bool> {};

TEST_P(LaterInstanceHandOverTest, ForwardsBuildWithAbsolutePathAndExitsZeroASecondAfterHandingOver)
{
    const bool firstHeldBack = GetParam();
    Running& first = startFirst();
    const auto firstPid = static_cast<pid_t>(first.process->processId());
    if (firstHeldBack) {
        ASSERT_EQ(::kill(firstPid, SIGSTOP), 0);
    }
    Running& later = start({QStringLiteral("-B"), QStringLiteral("sub/lib.quillstack")}, QString(), timestampedLog());
    if (firstHeldBack) {
        const bool ended = waitUntil([&] { return later.process->state() == QProcess::NotRunning; }, 8000);
        ASSERT_EQ(::kill(firstPid, SIGCONT), 0);
        ASSERT_TRUE(ended) << later.stderrText().toStdString();
    }
    const QByteArray request = "Request build=" + mHome.filePath(QStringLiteral("work/sub/lib.quillstack")).toUtf8();
    ASSERT_TRUE(waitUntil([&] { return first.stderrText().contains(request); })) << first.stderrText().toStdString();
    EXPECT_EQ(runLater(later), 0) << later.stderrText().toStdString();
    // Timed from the later instance's own record of the handover, which comes before its end
    // however busy the machine, to the end as the test saw it, which never comes before the end.
    const qint64 lingeredMs = later.msFromLogLineToEnd("Handed over");
    std::printf("[ measured ] the later instance ended %lld ms after handing over\n", static_cast<long long>(lingeredMs));
    EXPECT_GE(lingeredMs, 900) << later.stderrText().toStdString();
    EXPECT_LT(lingeredMs, 3500) << later.stderrText().toStdString();
    EXPECT_EQ(first.process->state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Table, LaterInstanceHandOverTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FirstHeldBackUntilTheLaterHasEnded" : "FirstReadsAtOnce");
                         });

TEST_F(ProgramTest, LaterInstanceWithoutArgumentsSendsFocusNilDespiteUnreadableSettings)
{
    // A settings file that cannot be read must not keep the first instance from listening.
    ASSERT_TRUE(QDir().mkpath(dataFolder() + QStringLiteral("/settings.json")));
    Running& first = startFirst();
    Running& later = start({});
    EXPECT_EQ(runLater(later), 0) << later.stderrText().toStdString();
    EXPECT_TRUE(received(first, QStringLiteral("focus=Nil"))) << first.stderrText().toStdString();
    EXPECT_FALSE(later.stderrText().contains("Listening at"));
}

TEST_F(ProgramTest, ProcessStartedAfterTheFirstWasKilledBecomesTheFirstInstance)
{
    Running& crashed = startFirst();
    crashed.process->kill(); // SIGKILL: no chance to leave the lock or remove the socket
    ASSERT_TRUE(waitForEnd(*crashed.process, 3000));
    ASSERT_TRUE(QFile::exists(dataFolder() + QStringLiteral("/mutex")));

    Running& next = startFirst();
    EXPECT_EQ(next.process->state(), QProcess::Running);
    Running& later = start({QStringLiteral("-b"), QStringLiteral("/abs/lib.quillstack")});
    EXPECT_EQ(runLater(later), 0) << later.stderrText().toStdString();
    EXPECT_TRUE(received(next, QStringLiteral("build=/abs/lib.quillstack"))) << next.stderrText().toStdString();
}

TEST_F(ProgramTest, LaterInstanceThatCannotDeliverSaysSoAndExitsNonZero)
{
    // The lock is held, but nobody listens on the socket.
    SingleInstance::preparePrivateFolder(dataFolder());
    SingleInstanceLock lock(dataFolder(), QStringLiteral("com.vovura.quillstack"));
    ASSERT_TRUE(lock.tryEnter());
    Running& later = start({QStringLiteral("-b"), QStringLiteral("/abs/lib.quillstack")});
    const int exitCode = runLater(later);
    EXPECT_NE(exitCode, 0);
    EXPECT_NE(exitCode, -1);
    EXPECT_TRUE(later.stderrText().contains("could not hand the request")) << later.stderrText().toStdString();
}

// Crash reporting in the real program: a report stored by an earlier run goes out at the start, to
// the service the environment names, and leaves the store once taken.
TEST_F(ProgramTest, StoredCrashReportIsSentAtStartToTheConfiguredService)
{
    RecordingServer server;
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(QDir().mkpath(crashReportFolder()));
    writeTextFile(crashReportFolder() + QLatin1Char('/') + id, "{\"event_id\":\"0123456789abcdef0123456789abcdef\"}");
    Running& first = start({}, QStringLiteral("http://0123456789abcdef0123456789abcdef@127.0.0.1:%1/42").arg(server.port()));
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); })) << first.stderrText().toStdString();
    EXPECT_EQ(server.requests().first().path, "/api/42/store/");
    EXPECT_EQ(server.requests().first().body, "{\"event_id\":\"0123456789abcdef0123456789abcdef\"}");
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(crashReportFolder() + QLatin1Char('/') + id); }));
    EXPECT_EQ(first.process->state(), QProcess::Running);
}

// Without a DSN the program runs as usual and sends nothing; a placeholder DSN, in any letter
// case, ends the start with exit code 1.
TEST_F(ProgramTest, EmptyCrashReportDSNRunsWithoutReportingAndThePlaceholderEndsTheStart)
{
    ASSERT_TRUE(QDir().mkpath(crashReportFolder()));
    writeTextFile(crashReportFolder() + QStringLiteral("/0123456789abcdef0123456789abcdef"), "{}");
    Running& first = startFirst();
    EXPECT_EQ(first.process->state(), QProcess::Running);
    EXPECT_TRUE(QFile::exists(crashReportFolder() + QStringLiteral("/0123456789abcdef0123456789abcdef")));

    for (const QString& placeholder : {QStringLiteral("<<YOUR DSN>>"), QStringLiteral("<<your dsn>>")}) {
        Running& refused = start({}, placeholder);
        EXPECT_EQ(runLater(refused), 1) << refused.stderrText().toStdString();
        EXPECT_FALSE(refused.stderrText().contains("Listening at"));
    }
}
} // namespace
