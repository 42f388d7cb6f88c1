// The update check and the download against servers that misbehave on 127.0.0.1: an endless body
// sent as fast as it is taken, a body longer than it announced, a size announced far beyond any
// update and a body that trickles in one byte a second; and a download into a disk that fills up.
// Each ends within its bound and tells the user, the process's memory stays flat, no partial file
// remains and the next check starts afresh.

#include "UpdaterTestSupport.h"

#include "platform/ChildPath.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdio>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#endif

namespace {
// Growth of the process's resident memory allowed while one misbehaving server is handled: room
// for the bounded read buffers, Qt's network thread and the test server's own queue, far below
// what a second of unbounded buffering takes (an endless feed grew about 180 MB a second).
constexpr qint64 kMaxMemoryGrowthBytes = 24LL * 1024 * 1024;

// Resident memory says something only without the address sanitizer, whose quarantine holds on to
// freed blocks by design.
#if defined(Q_OS_LINUX) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = true;
#else
constexpr bool kMemoryMeasured = false;
#endif

// The download size bound the tests use in place of the product's several gigabytes, so an
// endless body reaches it in a fraction of a second; still far above the memory bound, so memory
// that followed the body would show.
constexpr qint64 kTestMaxDownloadBytes = 96LL * 1024 * 1024;

// The resident memory of this process from the moment of construction (Linux: /proc/self/status).
class MemoryWatch {
public:
    MemoryWatch()
    {
#if defined(Q_OS_LINUX)
        // "5" sets the peak (VmHWM) back to the current resident size, so the peak read later is
        // this test's own.
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        mPeakReset = refs.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && refs.write("5") == 1;
#endif
        mBase = field("VmRSS:");
    }
    // Whether the peak can be measured here.
    bool available() const { return mPeakReset && mBase > 0; }
    qint64 growth() const { return field("VmRSS:") - mBase; }
    qint64 peakGrowth() const { return field("VmHWM:") - mBase; }

private:
    // A "kB" line of /proc/self/status in bytes, or -1.
    static qint64 field(const char* name)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(name))
                return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return -1;
    }

    qint64 mBase = -1;
    bool mPeakReset = false;
};

QByteArray md5(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

using Answer = LocalHttpServer::Answer;
using Stream = LocalHttpServer::Answer::Stream;

Answer endless(const QByteArray& chunk, bool announce)
{
    Answer answer{200, chunk, "application/octet-stream", announce};
    answer.stream = Stream::EndlessChunked;
    return answer;
}

Answer trickle(const QByteArray& body)
{
    Answer answer{200, body};
    answer.stream = Stream::Trickle;
    return answer;
}

// Headers that announce size bytes, then silence.
Answer announcing(qint64 size)
{
    Answer answer{200, {}, "application/octet-stream", false, 0, true};
    answer.headers = {{"Content-Length", QByteArray::number(size)}};
    return answer;
}

class UpdaterServerLimitsTest : public UpdaterTest {
protected:
    // Runs the loop until the check has ended, or memory has grown far past the bound (so a
    // regression fails the test instead of filling the machine). Returns the time since clock
    // started, in ms.
    static qint64 waitForTheEnd(const QElapsedTimer& clock, const MemoryWatch& memory, int timeoutMs)
    {
        waitUntil([&] { return !VelvaneUpdater::isChecking() || (kMemoryMeasured && memory.growth() > 3 * kMaxMemoryGrowthBytes); },
                  timeoutMs);
        return clock.elapsed();
    }

    static void expectFlatMemory(const MemoryWatch& memory)
    {
        if (!kMemoryMeasured)
            return;
        ASSERT_TRUE(memory.available());
        EXPECT_LT(memory.peakGrowth(), kMaxMemoryGrowthBytes) << memory.peakGrowth() / 1024 << " KB";
        std::printf("peak memory growth: %lld KB\n", memory.peakGrowth() / 1024);
    }

    // A new check offers a served update and is cancelled: nothing of the failed one lingers.
    void expectANewCheckWorks()
    {
        server.restart();
        prompter->clear();
        offer("bytes");
        check();
        ASSERT_NE(settle(), nullptr);
        EXPECT_TRUE(messages().isEmpty());
        cancelWindow();
    }
};
} // namespace

TEST_F(UpdaterServerLimitsTest, FeedThatNeverEndsOrCrawlsEndsTheCheckWithinItsBound)
{
    const QByteArray validFeed = feedBody(Json{{"buildNumber", 56}, {"platforms", Json{{"linux", Json{{"url", "/dl/S"}}}}}});
    struct Case {
        const char* name;
        Answer answer;
        int deadlineMs;   // the feed's deadline for this case
        int expectedMaxMs; // the check must have ended by then
        int expectedMinMs;
    };
    const std::vector<Case> cases = {
        {"endless and fast, no length", endless(QByteArray(64 * 1024, ' '), false), 20000, 5000, 0},
        {"endless and fast, 64 KB announced", endless(QByteArray(64 * 1024, ' '), true), 20000, 5000, 0},
        {"10 GB announced", announcing(10LL * 1024 * 1024 * 1024), 20000, 5000, 0},
        {"one byte a second", trickle(validFeed), 1500, 6000, 1400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.restart();
        prompter->clear();
        VelvaneUpdater::Host host = VelvaneUpdater::host();
        host.feedDeadlineMs = c.deadlineMs;
        VelvaneUpdater::setHost(host);
        server.answer(QStringLiteral("/feed.json"), c.answer);

        const MemoryWatch memory;
        QElapsedTimer clock;
        clock.start();
        check();
        if (std::string_view(c.name) == "one byte a second") {
            // While the feed crawls in, another Check does nothing.
            ASSERT_TRUE(waitUntil([&] { return server.count("GET", "/feed.json") == 1; }));
            ASSERT_TRUE(VelvaneUpdater::isChecking());
            check();
            QTest::qWait(300);
            EXPECT_EQ(server.count("GET", "/feed.json"), 1);
            EXPECT_EQ(server.count("HEAD", "/feed.json"), 1);
        }
        const qint64 took = waitForTheEnd(clock, memory, 20000);
        EXPECT_FALSE(VelvaneUpdater::isChecking());
        EXPECT_LE(took, c.expectedMaxMs);
        EXPECT_GE(took, c.expectedMinMs);
        EXPECT_EQ(messages(), QStringList{VelvaneUpdater::TextServerUnavailable});
        EXPECT_EQ(shownWindow(), nullptr);
        expectFlatMemory(memory);
        expectANewCheckWorks();
    }
    // Restored for the fixture's other checks.
    VelvaneUpdater::Host host = VelvaneUpdater::host();
    host.feedDeadlineMs = 20000;
    VelvaneUpdater::setHost(host);
}

TEST_F(UpdaterServerLimitsTest, DownloadThatNeverEndsOrCrawlsIsRefusedAndRemoved)
{
    const QByteArray body(1000, 'u');
    const QString failed = QStringLiteral("The update could not be downloaded (%1). Please try again later.");
    struct Case {
        const char* name;
        Answer answer;
        QString reason;
        int expectedMaxMs;
        int expectedMinMs;
    };
    const std::vector<Case> cases = {
        {"endless and fast, no length", endless(QByteArray(64 * 1024, 'u'), false),
         QStringLiteral("the file is larger than the %1 bytes an update may have").arg(kTestMaxDownloadBytes), 15000, 0},
        {"endless and fast, 1000 bytes announced", endless(body, true),
         QStringLiteral("the server sent more than the 1000 bytes it announced"), 5000, 0},
        {"10 GB announced", announcing(10LL * 1024 * 1024 * 1024),
         QStringLiteral("the server announced 10737418240 bytes, more than the %1 an update may have").arg(kTestMaxDownloadBytes),
         5000, 0},
        {"one byte a second", trickle(body), QStringLiteral("the download stalled: fewer than 16384 bytes arrived in 1.5 seconds"),
         6000, 1400},
    };
    VelvaneUpdater::Host host = VelvaneUpdater::host();
    host.downloadLimits.maxBytes = kTestMaxDownloadBytes;
    host.downloadLimits.stallWindowMs = 1500;
    VelvaneUpdater::setHost(host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.restart();
        prompter->clear();
        offer({}, QString::fromLatin1(md5(body)));
        server.answer(QStringLiteral("/dl/Setup-2.0.tar.gz"), c.answer);
        check();
        VelvaneUpdater* window = settle();
        ASSERT_NE(window, nullptr);

        const MemoryWatch memory;
        QElapsedTimer clock;
        clock.start();
        control<QPushButton>(window, "buttonDownload")->click();
        const qint64 took = waitForTheEnd(clock, memory, 30000);
        EXPECT_FALSE(VelvaneUpdater::isChecking());
        EXPECT_LE(took, c.expectedMaxMs);
        EXPECT_GE(took, c.expectedMinMs);
        EXPECT_EQ(messages(), QStringList{failed.arg(c.reason)});
        expectFlatMemory(memory);
        EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(", ").toStdString();
        EXPECT_TRUE(desktop->requests.isEmpty());
        EXPECT_TRUE(exitCodes.isEmpty());
        expectANewCheckWorks();
    }
}

TEST_F(UpdaterServerLimitsTest, BodyAtTheSizeBoundStillArrives)
{
    // The bound refuses what is larger, not what reaches it.
    const QByteArray body(200'000, 'b');
    VelvaneUpdater::Host host = VelvaneUpdater::host();
    host.downloadLimits.maxBytes = body.size();
    VelvaneUpdater::setHost(host);
    offer(body, QString::fromLatin1(md5(body)));
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "buttonDownload")->click();
    ASSERT_TRUE(waitUntil([&] { return !VelvaneUpdater::isChecking(); }));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
    ASSERT_EQ(desktop->requests.size(), 1);
    EXPECT_EQ(readTextFile(desktop->requests[0].target), body);
}

TEST_F(UpdaterServerLimitsTest, FileNameBeginningWithAColonIsSavedUnderThatName)
{
    const QByteArray body(5000, 'c');
    offer(body, QString::fromLatin1(md5(body)), QStringLiteral("/dl/:Setup.dmg"));
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "buttonDownload")->click();
    ASSERT_TRUE(waitUntil([&] { return !VelvaneUpdater::isChecking(); }));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
    ASSERT_EQ(desktop->requests.size(), 1);
    EXPECT_EQ(desktop->requests[0].target, childPath(downloads.path(), QStringLiteral(":Setup.dmg")));
    EXPECT_EQ(downloadedFiles(), QStringList{QStringLiteral(":Setup.dmg")});
    EXPECT_EQ(readTextFile(desktop->requests[0].target), body);
    EXPECT_EQ(exitCodes, QList<int>{0});
}

// Run by the test below in a process of its own, whose downloads folder QS_FULL_DISK names: the
// folder becomes a 256 KB file system when the process may mount one (a real full disk), else the
// process may write no file past 256 KB (the same refusal from the system, as "File too large").
// Writes the messages shown to the file QS_FULL_DISK_REPORT names.
TEST_F(UpdaterServerLimitsTest, DISABLED_DownloadIntoAFullDisk)
{
    const QString folder = qEnvironmentVariable("QS_FULL_DISK");
    const QString report = qEnvironmentVariable("QS_FULL_DISK_REPORT");
    if (folder.isEmpty() || report.isEmpty())
        GTEST_SKIP() << "started by FullDiskEndsTheDownloadAndRemovesThePartialFile only";
#if defined(Q_OS_LINUX)
    constexpr qint64 kRoom = 256 * 1024;
    // The mount is seen by this thread only, which is the one that writes the file.
    const bool mounted = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k") == 0;
    if (!mounted) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(kRoom), rlim_t(kRoom)};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    VelvaneUpdater::Host host = VelvaneUpdater::host();
    host.downloadsFolder = folder;
    VelvaneUpdater::setHost(host);
    const QByteArray body(4 * kRoom, 'd');
    offer(body, QString::fromLatin1(md5(body)));
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "buttonDownload")->click();
    ASSERT_TRUE(waitUntil([&] { return !VelvaneUpdater::isChecking(); }));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    writeTextFile(report, (mounted ? "mounted\n" : "limited\n") + messages().join(QLatin1Char('\n')).toUtf8());
#endif
}

TEST(UpdaterFullDisk, FullDiskEndsTheDownloadAndRemovesThePartialFile)
{
#if !defined(Q_OS_LINUX)
    GTEST_SKIP() << "the full disk is made with Linux mounts or file size limits";
#else
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("downloads"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString report = dir.filePath(QStringLiteral("report.txt"));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QS_FULL_DISK"), folder);
    environment.insert(QStringLiteral("QS_FULL_DISK_REPORT"), report);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=UpdaterServerLimitsTest.DISABLED_DownloadIntoAFullDisk"),
               QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(waitForEnd(run, 60000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(readTextFile(report)).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
    const QString refusal = lines[0] == QLatin1String("mounted") ? QStringLiteral("No space left on device")
                                                                 : QStringLiteral("File too large");
    EXPECT_EQ(lines[1], QStringLiteral("The update could not be downloaded (the file could not be written: %1). Please try again later.")
                            .arg(refusal));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
#endif
}

TEST_F(UpdaterServerLimitsTest, RedirectBodiesAreNotPartOfTheFeedOrTheFile)
{
    // Both the feed and the file are read as they arrive: the text of a redirect on the way must
    // not end up in front of them.
    const QByteArray body(3000, 'r');
    offer(body, QString::fromLatin1(md5(body)));
    const auto movedTo = [this](const QString& path) {
        Answer answer{302, "<html>Moved elsewhere</html>", "text/html"};
        answer.headers = {{"Location", server.url(path).toUtf8()}};
        return answer;
    };
    server.answer(QStringLiteral("/old-feed.json"), movedTo(QStringLiteral("/feed.json")));
    Json feed = parseJson(std::string(feedBody(Json{{"buildNumber", 56},
                                                    {"platforms", Json{{"linux", Json{{"url", toStd(server.url("/old/Setup-2.0.tar.gz"))},
                                                                                      {"digest", md5(body).toStdString()}}}}}})));
    server.answer(QStringLiteral("/feed.json"), {200, QByteArray::fromStdString(toCompactJson(feed)), "application/json"});
    server.answer(QStringLiteral("/old/Setup-2.0.tar.gz"), movedTo(QStringLiteral("/dl/Setup-2.0.tar.gz")));
    VelvaneUpdater::Check(kTestBundle, server.url(QStringLiteral("/old-feed.json")), false, logo);
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr) << messages().join(" | ").toStdString();
    control<QPushButton>(window, "buttonDownload")->click();
    ASSERT_TRUE(waitUntil([&] { return !VelvaneUpdater::isChecking(); }));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
    ASSERT_EQ(desktop->requests.size(), 1);
    EXPECT_EQ(readTextFile(desktop->requests[0].target), body);
    // Each went through its redirect.
    EXPECT_EQ(server.count("GET", "/old-feed.json"), 1);
    EXPECT_EQ(server.count("GET", "/feed.json"), 1);
    EXPECT_EQ(server.count("GET", "/old/Setup-2.0.tar.gz"), 1);
    EXPECT_EQ(server.count("GET", "/dl/Setup-2.0.tar.gz"), 1);
}

TEST_F(UpdaterServerLimitsTest, CompressedFeedIsReadWholeAndItsLimitCountsTheUnpackedBytes)
{
    // A feed larger once unpacked than its announced (compressed) length is read whole ...
    const QByteArray feed = feedBody(Json{{"buildNumber", 56},
                                          {"notes", std::string(100'000, ' ') + "x"},
                                          {"platforms", Json{{"linux", Json{{"url", "/dl/Setup-2.0.tar.gz"}}}}}});
    // "deflate" is the zlib stream that qCompress writes after its 4-byte length.
    Answer packed{200, qCompress(feed).mid(4), "application/json"};
    packed.headers = {{"Content-Encoding", "deflate"}};
    ASSERT_LT(packed.body.size(), feed.size() / 10);
    server.answer(QStringLiteral("/feed.json"), packed);
    check();
    ASSERT_NE(settle(), nullptr) << messages().join(" | ").toStdString();
    cancelWindow();

    // ... and one that unpacks past the feed's limit is refused.
    server.restart();
    prompter->clear();
    Answer bomb{200, qCompress(QByteArray(8 * 1024 * 1024, ' ')).mid(4), "application/json"};
    bomb.headers = {{"Content-Encoding", "deflate"}};
    server.answer(QStringLiteral("/feed.json"), bomb);
    const MemoryWatch memory;
    check();
    ASSERT_TRUE(waitUntil([] { return !VelvaneUpdater::isChecking(); }));
    EXPECT_EQ(messages(), QStringList{VelvaneUpdater::TextServerUnavailable});
    expectFlatMemory(memory);
}
