/*
 * Checks how exception reports reach the service and the offline store kept in the store folder.
 * The first test checks the exact request and body posted to the store endpoint. The others cover
 * a report that was not delivered being saved and sent again at the next start, the oldest-first
 * order of stored reports and which answers remove them, and that only one stored report is in
 * flight at a time. They also cover which file names the store acts on, its bounds on age, size
 * and count, and leaving the store alone when there is no network. The recording server answers
 * from a queue of statuses, and storedNames lists what is in the store folder.
 */
#include "ReportingTestSupport.h"

#include "platform/SystemInfo.h"

#include <QFile>
#include <QRegularExpression>

namespace {
using SentryDeliveryTest = ReportingFixture;

// Reads an expected body from the fixture folder named at build time.
QByteArray fixture(const QString& name)
{
    return readTextFile(QStringLiteral(QS_REPORTING_FIXTURES "/") + name);
}

// The one number that follows "name": in a compact JSON text.
QByteArray numberAfter(const QByteArray& body, const QByteArray& name)
{
    // Only a run of digits directly after the quoted name and colon matches, so the body must be
    // compact JSON.
    const QRegularExpression number(QStringLiteral("\"%1\":([0-9]+)").arg(QString::fromLatin1(name)));
    // With no match, captured returns an empty string, so the result is empty.
    return number.match(QString::fromUtf8(body)).captured(1).toUtf8();
}

// The file is opened read-write because setFileTime acts on an open file. The ASSERTs return only
// from this helper, not from the test.
void setAge(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

TEST_F(SentryDeliveryTest, OneSubmittedExceptionIsPostedToTheStoreEndpointWithTheExactHeaderAndBody)
{
    // The clock moves 250 ms, yet the header below still shows the whole second.
    clock->setNow(clock->now().addMSecs(250));
    auto controller = makeController();
    controller->Options->app_name = QStringLiteral("Vovura_Zavuver");
    controller->SubmitException(fixedError(), {}, {}, errorLevel::error);
    ASSERT_TRUE(waitForRequests(1));
    const RecordingServer::Request& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/42/store/");
    EXPECT_EQ(request.header("User-Agent"), "SentryReporting/0.9");
    EXPECT_EQ(request.header("X-Sentry-Auth"), "Sentry sentry_version=7,sentry_client=SentryReporting/0.9,"
                                               "sentry_timestamp=1773480413,sentry_key=0123456789abcdef0123456789abcdef");
    EXPECT_EQ(request.header("Content-Type"), "application/json");

    // Memory and object counts change from run to run, so they are read from the body and written
    // into the expected text.
    const QByteArray memory = numberAfter(request.body, "app_memory");
    const QByteArray objects = numberAfter(request.body, "object_count");
    EXPECT_GT(memory.toULongLong(), 0u);
    EXPECT_GT(objects.toLongLong(), 0);
    const OperatingSystem system = operatingSystem();
    // Placeholders in the fixture stand for values that depend on the machine, the run or the
    // build.
    QByteArray expected = fixture(QStringLiteral("store_event.json"));
    expected.replace("@EVENT_ID@", controller->lastUUID().toUtf8())
        .replace("@OS_NAME@", system.name.toUtf8())
        .replace("@OS_VERSION@", system.version.toUtf8())
        .replace("@ARCH@", system.machine.toUtf8())
        .replace("@APP_MEMORY@", memory)
        .replace("@OBJECT_COUNT@", objects)
        .replace("@QT_VERSION@", qVersion())
        .replace("@TIMEZONE@", QTimeZone::systemTimeZone().abbreviation(clock->now()).toUtf8());
#ifdef NDEBUG
    // The environment follows the NDEBUG build setting.
    expected.replace("@ENVIRONMENT@", "release");
#else
    expected.replace("@ENVIRONMENT@", "debug");
#endif
    EXPECT_EQ(request.body, expected);
    // The expected body assumes a Linux machine.
    EXPECT_EQ(system.name, QStringLiteral("Linux"));
    EXPECT_FALSE(system.version.isEmpty());
    EXPECT_FALSE(system.machine.isEmpty());

    // Delivered: nothing was stored, nothing stays.
    EXPECT_TRUE(waitUntil([&] { return storedNames().isEmpty(); }));
}

class SurvivesRestartTest : public SentryDeliveryTest, public testing::WithParamInterface<bool> {};

// An event the service does not take (503) is on disk, marked offline, whether it was written
// before sending or after the failure; the next start sends exactly those bytes once, and the
// file goes when the service takes it.
TEST_P(SurvivesRestartTest, ReportNotDeliveredIsSentAgainAtTheNextStart)
{
    // true saves the report before sending it; false saves it only after the failed answer.
    const bool saveBeforeSending = GetParam();
    QByteArray firstBody;
    QString eventId;
    {
        auto controller = makeController();
        controller->Options->save_before_sending = saveBeforeSending;
        server.answer(503);
        controller->SubmitException(fixedError(), {}, {}, errorLevel::error);
        eventId = controller->lastUUID();
        // With saving first, the file already exists when SubmitException returns; without it,
        // nothing is stored yet.
        EXPECT_EQ(storedNames(), saveBeforeSending ? QStringList{eventId} : QStringList{});
        ASSERT_TRUE(waitForRequests(1));
        firstBody = server.requests().first().body;
        // Either way, the 503 answer leaves exactly this report in the store.
        ASSERT_TRUE(waitUntil([&] { return storedNames() == QStringList{eventId}; })) << storedNames().join(' ').toStdString();
    }
    // Read after the first controller is gone at the end of the block, so the file outlives it.
    const QByteArray stored = readTextFile(QDir(storeFolder()).filePath(eventId));
    EXPECT_TRUE(firstBody.contains("\"tags\":{\"offline\":false,"));
    // The stored bytes differ from the sent ones only in the offline tag, which changes from false
    // to true.
    EXPECT_EQ(stored, QByteArray(firstBody).replace("\"tags\":{\"offline\":false,", "\"tags\":{\"offline\":true,"));

    server.clear();
    auto restarted = makeController();
    restarted->SendOfflineExceptions();
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(server.requests().first().path, "/api/42/store/");
    EXPECT_EQ(server.requests().first().body, stored);
    EXPECT_TRUE(waitUntil([&] { return storedNames().isEmpty(); }));
    // Waits 300 ms more to show the stored report is not sent a second time.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(server.requests().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(SaveBeforeSending, SurvivesRestartTest, testing::Bool());

struct AnswerCase {
    const char* name;
    int status;
    bool firstStays;
};

[[maybe_unused]] void PrintTo(const AnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoredAnswerTest : public SentryDeliveryTest, public testing::WithParamInterface<AnswerCase> {};

// Two stored reports go out oldest first, one after the other, whatever the first answer was; a
// report refused for good (4xx but 429) is removed, one that may be taken later stays.
TEST_P(StoredAnswerTest, StoredReportsAreSentOneAfterTheOther)
{
    const AnswerCase& c = GetParam();
    // Both names are 32 hexadecimal digits; the upper-case one is still the store's. By name,
    // "BBB…" would sort before "aaa…", so the order seen below comes from file times.
    const QString older = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    const QString newer = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
    ASSERT_TRUE(QDir().mkpath(storeFolder()));
    writeTextFile(QDir(storeFolder()).filePath(newer), "{\"event_id\":\"newer\"}");
    writeTextFile(QDir(storeFolder()).filePath(older), "{\"event_id\":\"older\"}");
    // The older file is written second but dated 60 s back, so it must go first.
    setAge(QDir(storeFolder()).filePath(older), QDateTime::currentDateTime().addSecs(-60));
    // The first request gets the row's status and the second gets 200.
    server.answer(c.status);
    server.answer(200);
    auto controller = makeController();
    controller->SendOfflineExceptions();
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(server.requests().at(0).body, "{\"event_id\":\"older\"}");
    EXPECT_EQ(server.requests().at(1).body, "{\"event_id\":\"newer\"}");
    // The newer report is answered 200, so its file goes; the older one's fate depends on the row.
    ASSERT_TRUE(waitUntil([&] { return !storedNames().contains(newer); }));
    EXPECT_EQ(storedNames(), c.firstStays ? QStringList{older} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Table, StoredAnswerTest,
                         testing::Values(AnswerCase{"Delivered", 200, false}, AnswerCase{"AnyTwoHundredIsDelivered", 202, false},
                                         AnswerCase{"BadRequestIsRemoved", 400, false},
                                         AnswerCase{"TooManyRequestsStays", 429, true},
                                         AnswerCase{"ServerErrorStays", 500, true}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(SentryDeliveryTest, OnlyOneStoredReportIsInFlightAtATime)
{
    ASSERT_TRUE(QDir().mkpath(storeFolder()));
    writeTextFile(QDir(storeFolder()).filePath(QStringLiteral("11111111111111111111111111111111")), "{}");
    writeTextFile(QDir(storeFolder()).filePath(QStringLiteral("22222222222222222222222222222222")), "{}");
    // The server takes requests but never answers them.
    server.stayAliveSilently();
    auto controller = makeController();
    controller->SendOfflineExceptions();
    ASSERT_TRUE(waitForRequests(1));
    // A new report's answer schedules the queue too; the unanswered one still holds it back.
    controller->SubmitException(fixedError(), {}, {}, errorLevel::error);
    ASSERT_TRUE(waitForRequests(2));
    // Waits 400 ms to show that no third request follows.
    waitUntil([] { return false; }, 400);
    EXPECT_EQ(server.requests().size(), 2);
    // The second stored report is still waiting in the queue.
    EXPECT_EQ(controller->queue.size(), 1);
}

// Only names of 32 hexadecimal digits are the store's: nothing else is read, sent or removed.
// Reports past their age or size bound are removed unsent.
TEST_F(SentryDeliveryTest, StoreActsOnlyOnItsOwnNamesAndDropsWhatIsBeyondItsBounds)
{
    ASSERT_TRUE(QDir().mkpath(storeFolder()));
    const QDir store(storeFolder());
    // None of these names is 32 hexadecimal digits, so all of them must be left in place.
    const QStringList foreign = {QStringLiteral("notes.txt"), QStringLiteral("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"),
                                 QStringLiteral("0123abcd-0123-4567-89ab-0123456789ab"), QStringLiteral(".hidden")};
    for (const QString& name : foreign)
        writeTextFile(store.filePath(name), "{\"foreign\":true}");
    const QString expired = QStringLiteral("cccccccccccccccccccccccccccccccc");
    const QString oversized = QStringLiteral("dddddddddddddddddddddddddddddddd");
    const QString current = QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
    writeTextFile(store.filePath(expired), "{\"expired\":true}");
    // One day past the age bound.
    setAge(store.filePath(expired), clock->now().addDays(-SentryController::kMaxStoredReportAgeDays - 1));
    // One byte past the size bound.
    writeTextFile(store.filePath(oversized), QByteArray(SentryController::kMaxStoredReportBytes + 1, ' '));
    writeTextFile(store.filePath(current), "{\"current\":true}");
    auto controller = makeController();
    controller->SendOfflineExceptions();
    ASSERT_TRUE(waitForRequests(1));
    waitUntil([] { return false; }, 400);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().body, "{\"current\":true}");
    QStringList expected = foreign;
    expected.sort();
    // The expired and oversized reports are removed unsent, the current one goes once delivered,
    // and only the foreign files stay.
    EXPECT_EQ(storedNames(), expected);
}

TEST_F(SentryDeliveryTest, StoringKeepsTheNewestReportsAndNeverOverwritesOne)
{
    auto controller = makeController();
    const QString folder = controller->GetSentryFolder();
    ASSERT_EQ(folder, storeFolder());
    QStringList names;
    for (int i = 0; i < SentryController::kMaxStoredReports; ++i) {
        // Decimal digits padded to 32 are also hexadecimal, so these count as the store's own
        // names.
        const QString name = QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0'));
        writeTextFile(QDir(folder).filePath(name), "{}");
        // Each file is one second newer than the one before, so names.first() is the oldest.
        setAge(QDir(folder).filePath(name), clock->now().addSecs(-1000 + i));
        names.append(name);
    }
    const QString id = controller->GenerateUUID();
    const Json event = {{"event_id", "first"}, {"tags", {{"offline", false}, {"language", "en"}}}};
    // One save over the count bound removes the oldest stored report.
    controller->SaveOfflineException(id, event);
    // The same id again must not replace the first file.
    controller->SaveOfflineException(id, Json{{"event_id", "second"}});
    // The caller's event keeps its own tags; only the file says offline.
    EXPECT_EQ(event["tags"]["offline"], false);
    EXPECT_EQ(readTextFile(QDir(folder).filePath(id)), "{\"event_id\":\"first\",\"tags\":{\"offline\":true,\"language\":\"en\"}}");
    const QStringList stored = storedNames();
    EXPECT_EQ(stored.size(), SentryController::kMaxStoredReports);
    EXPECT_FALSE(stored.contains(names.first()));
    EXPECT_TRUE(stored.contains(names.last()));
    EXPECT_TRUE(stored.contains(id));
    // An id from outside that is not 32 hexadecimal digits names no file.
    controller->SaveOfflineException(QStringLiteral("../escape"), event);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("../escape"))));
    EXPECT_EQ(storedNames().size(), SentryController::kMaxStoredReports);
}

TEST_F(SentryDeliveryTest, NoNetworkAtStartLeavesTheStoreAlone)
{
    ASSERT_TRUE(QDir().mkpath(storeFolder()));
    writeTextFile(QDir(storeFolder()).filePath(QStringLiteral("ffffffffffffffffffffffffffffffff")), "{}");
    auto controller = makeController();
    // Set after construction and before SendOfflineExceptions, so the store is neither read into
    // the queue nor sent.
    controller->networkConnected = false;
    controller->SendOfflineExceptions();
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(controller->queue.isEmpty());
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("ffffffffffffffffffffffffffffffff")});
}
} // namespace
