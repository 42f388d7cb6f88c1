// Two-process tests with the real program: each test gets its own data, cache, runtime and home
// folders, so its lock and socket never meet another test's or the user's own instance.

#include "app/SingleInstance.h"

#include "TestSupport.h"
#include "../reporting/RecordingServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace {
class ProgramTest : public testing::Test {
protected:
    struct Running {
        std::unique_ptr<QProcess> process;
        QByteArray errors;
        QElapsedTimer sinceStart;

        // Everything the process wrote to standard error so far.
        const QByteArray& stderrText()
        {
            errors += process->readAllStandardError();
            return errors;
        }
    };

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
                running->process->waitForFinished(3000);
            }
        }
    }

    QString dataFolder() const { return mHome.filePath(QStringLiteral("data/com.vovura.quillstack")); }
    // Where the program keeps the crash reports it could not send.
    QString crashReportFolder() const { return mHome.filePath(QStringLiteral("cache/quillstack/sentry")); }

    // Starts the program; the fixture keeps it and kills it at the end of the test if still running.
    // Crash reporting is off unless crashReportDSN names a service.
    Running& start(const QStringList& arguments, const QString& crashReportDSN = QString())
    {
        QProcessEnvironment environment = isolatedProgramEnvironment(mHome);
        environment.insert(QStringLiteral("QUILLSTACK_SENTRY_DSN"), crashReportDSN);
        auto running = std::make_unique<Running>();
        running->process = std::make_unique<QProcess>();
        running->process->setProcessEnvironment(environment);
        running->process->setWorkingDirectory(mHome.filePath(QStringLiteral("work")));
        running->sinceStart.start();
        running->process->start(binDir() + QStringLiteral("/quillstack"), arguments);
        EXPECT_TRUE(running->process->waitForStarted(3000));
        mStarted.push_back(std::move(running));
        return *mStarted.back();
    }

    // Starts a first instance and waits until it listens (generously: a loaded machine starts slowly).
    Running& startFirst()
    {
        Running& first = start({});
        EXPECT_TRUE(waitUntil([&] { return first.stderrText().contains("Listening at"); }, 10000))
            << first.stderrText().toStdString();
        return first;
    }

    // Waits for a later instance to end; returns its exit code, or -1 when it did not end in time.
    int runLater(Running& later, qint64* elapsedMs = nullptr)
    {
        if (!later.process->waitForFinished(8000))
            return -1;
        if (elapsedMs)
            *elapsedMs = later.sinceStart.elapsed();
        return later.process->exitStatus() == QProcess::NormalExit ? later.process->exitCode() : -1;
    }

    static bool received(Running& first, const QString& request)
    {
        return waitUntil([&] { return first.stderrText().contains(("Request " + request).toUtf8()); }, 2000);
    }

    QTemporaryDir mHome;
    std::vector<std::unique_ptr<Running>> mStarted;
};

TEST_F(ProgramTest, LaterInstanceForwardsBuildWithAbsolutePathAndExitsZero)
{
    Running& first = startFirst();
    Running& later = start({QStringLiteral("-B"), QStringLiteral("sub/lib.quillstack")});
    // The later instance quits a second after it handed the request over. How soon it goes is timed
    // from the moment the first instance has the request, not from the later one's start, which a
    // busy machine can stretch to seconds.
    const QByteArray request = "Request build=" + mHome.filePath(QStringLiteral("work/sub/lib.quillstack")).toUtf8();
    ASSERT_TRUE(waitUntil([&] { return first.stderrText().contains(request); }, 8000)) << first.stderrText().toStdString();
    QElapsedTimer sinceHandedOver;
    sinceHandedOver.start();
    qint64 elapsed = 0;
    EXPECT_EQ(runLater(later, &elapsed), 0) << later.stderrText().toStdString();
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(sinceHandedOver.elapsed(), 3500);
    EXPECT_EQ(first.process->state(), QProcess::Running);
}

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
    ASSERT_TRUE(crashed.process->waitForFinished(3000));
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
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }, 15000)) << first.stderrText().toStdString();
    EXPECT_EQ(server.requests().first().path, "/api/42/store/");
    EXPECT_EQ(server.requests().first().body, "{\"event_id\":\"0123456789abcdef0123456789abcdef\"}");
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(crashReportFolder() + QLatin1Char('/') + id); }, 10000));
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
