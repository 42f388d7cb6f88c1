#include "ClosedPort.h"
#include "ReportingTestSupport.h"

#include "reporting/SentrySocket.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSet>

namespace {
using SentryControllerTest = ReportingFixture;

struct DSNCase {
    const char* name;
    QString dsnTail;         // after "http://<key>@127.0.0.1:<port>" unless absolute
    bool absolute;           // the whole DSN is dsnTail
    QString expectedProject; // empty: refused
    QString expectedPath;
};

[[maybe_unused]] void PrintTo(const DSNCase& c, std::ostream* out)
{
    *out << c.name;
}

class DSNTableTest : public SentryControllerTest, public testing::WithParamInterface<DSNCase> {};

// Valid forms reach the test server at the project's store path with the key; the others are
// refused with a nil-object error before any request.
TEST_P(DSNTableTest, ParsesOrRefuses)
{
    const DSNCase& c = GetParam();
    const QString given = c.absolute ? c.dsnTail
                                     : QStringLiteral("HTTP://%1@127.0.0.1:%2").arg(QLatin1String(kKey)).arg(server.port()) + c.dsnTail;
    if (c.expectedProject.isEmpty()) {
        EXPECT_THROW(TestController{given}, NilObjectException);
        // The refusal is logged at start-up, so its message never holds the key.
        try {
            TestController refused{given};
        } catch (const NilObjectException& e) {
            const qsizetype at = given.indexOf(QLatin1Char('@'));
            const QString key = given.left(at).section(QStringLiteral("//"), -1);
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Not a DSN"))) << e.what();
            if (at >= 0 && !key.isEmpty()) {
                EXPECT_FALSE(QString::fromUtf8(e.what()).contains(key)) << e.what();
            }
        }
        return;
    }
    auto controller = makeController(given);
    EXPECT_EQ(controller->ProjectID(), c.expectedProject);
    EXPECT_EQ(controller->URI, QStringLiteral("HTTP://127.0.0.1:%1").arg(server.port()));
    EXPECT_EQ(controller->PublicKey, QLatin1String(kKey));
    controller->SubmitException(fixedError(), {}, {}, errorLevel::error);
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(server.requests().first().path, c.expectedPath.toUtf8());
    EXPECT_TRUE(server.requests().first().header("X-Sentry-Auth").endsWith(QByteArray(",sentry_key=") + kKey));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DSNTableTest,
    testing::Values(
        DSNCase{"Plain", QStringLiteral("/42"), false, QStringLiteral("42"), QStringLiteral("/api/42/store/")},
        DSNCase{"FinalLineBreakIsNotPartOfTheProject", QStringLiteral("/42\n"), false, QStringLiteral("42"),
                QStringLiteral("/api/42/store/")},
        DSNCase{"PathSegmentsBelongToTheProject", QStringLiteral("/sub/7"), false, QStringLiteral("sub/7"),
                QStringLiteral("/api/sub/7/store/")},
        DSNCase{"NoDotInTheHost", QStringLiteral("https://0123@localhost/42"), true, {}, {}},
        DSNCase{"NoScheme", QStringLiteral("0123@o1.ingest.example.com/42"), true, {}, {}},
        DSNCase{"NoKey", QStringLiteral("https://o1.ingest.example.com/42"), true, {}, {}},
        DSNCase{"EmptyKey", QStringLiteral("https://@o1.ingest.example.com/42"), true, {}, {}},
        DSNCase{"NoProject", QStringLiteral("https://0123@o1.ingest.example.com"), true, {}, {}},
        DSNCase{"EmptyProject", QStringLiteral("https://0123@o1.ingest.example.com/"), true, {}, {}},
        DSNCase{"Empty", QString(), true, {}, {}}),
    [](const testing::TestParamInfo<DSNCase>& info) { return std::string(info.param.name); });

TEST_F(SentryControllerTest, HostWithSeveralLabelsKeepsTheWholeHostInTheURI)
{
    auto controller = makeController(QStringLiteral("https://abc@o11.ingest.us.example.io/4507"));
    EXPECT_EQ(controller->URI, QStringLiteral("https://o11.ingest.us.example.io"));
    EXPECT_EQ(controller->PublicKey, QStringLiteral("abc"));
    EXPECT_EQ(controller->ProjectID(), QStringLiteral("4507"));
}

// The only test of the process-wide instance: a refused DSN makes none, the first valid one
// makes it, and later DSNs are ignored.
TEST_F(SentryControllerTest, GetInstanceMakesTheOneControllerFromTheFirstValidDSN)
{
    EXPECT_THROW(SentryController::GetInstance(QStringLiteral("<<YOUR DSN>>")), NilObjectException);
    const SentryControllerPtr first = SentryController::GetInstance(QStringLiteral("https://k1@a.example.com/1"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->Options, nullptr);
    EXPECT_EQ(first->Options->sample_rate, 1.0);
    EXPECT_EQ(first->Options->max_breadcrumbs, 100);
    EXPECT_EQ(first->Options->persistant_breadcrumbs, 10);
    EXPECT_EQ(first->Options->traces_sample_rate, 0.1);
    EXPECT_FALSE(first->Options->save_before_sending);
    EXPECT_FALSE(first->Options->include_StackFrame_address);
    const SentryControllerPtr second = SentryController::GetInstance(QStringLiteral("https://k2@b.example.com/2"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->ProjectID(), QStringLiteral("1"));
    EXPECT_EQ(SentryController::GetInstance(QString()), first);
}

TEST_F(SentryControllerTest, IdsAreVersionFourUUIDsInLowercaseHexAndBecomeTheLastId)
{
    auto controller = makeController();
    static const QRegularExpression form(QStringLiteral("\\A[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}\\z"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = controller->GenerateUUID();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        EXPECT_EQ(controller->lastUUID(), id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST_F(SentryControllerTest, AuthenticationHeaderHasTheWholeSecondsAndTheKey)
{
    clock->setNow(clock->now().addMSecs(999));
    auto controller = makeController();
    EXPECT_EQ(controller->GetEnvelopeHeader(),
              QStringLiteral("Sentry sentry_version=7,sentry_client=SentryReporting/0.9,sentry_timestamp=1773480413,"
                             "sentry_key=0123456789abcdef0123456789abcdef"));
}

// The outcome rule of the transport: any 2xx answer is delivered; a transport failure reaches
// the callback with status 0, an empty URL and the failure.
TEST_F(SentryControllerTest, SocketCallbackSeesTheAnswerOrTheTransportFailure)
{
    QNetworkAccessManager network;
    struct Seen {
        qint64 status = -1;
        QString url;
        bool failed = false;
        QByteArray content;
    };
    const auto sendTo = [&](const QString& url) {
        auto seen = std::make_shared<Seen>();
        auto* socket = new SentrySocket(&network, &network);
        socket->callBack = [seen](const QByteArray& content, std::exception_ptr failure, const SentryResponse& response) {
            seen->status = response.HTTPStatus();
            seen->url = response.URL();
            seen->failed = bool(failure);
            seen->content = content;
            throw IOException(QStringLiteral("a callback that fails is contained"), 1);
        };
        socket->Send("POST", url, 5);
        EXPECT_TRUE(waitUntil([&] { return seen->status >= 0; }));
        return *seen;
    };
    server.answer(202, "{\"id\":\"x\"}");
    const Seen answered = sendTo(server.origin() + QStringLiteral("/api/1/store/"));
    EXPECT_EQ(answered.status, 202);
    EXPECT_FALSE(answered.failed);
    EXPECT_EQ(answered.content, "{\"id\":\"x\"}");
    EXPECT_TRUE(answered.url.endsWith(QStringLiteral("/api/1/store/")));
    EXPECT_TRUE(isDelivered(answered.status));
    EXPECT_TRUE(isDelivered(200));
    EXPECT_TRUE(isDelivered(299));
    EXPECT_FALSE(isDelivered(300));
    EXPECT_FALSE(isDelivered(0));

    // A port nobody listens on: connection refused.
    const ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    const Seen refused = sendTo(QStringLiteral("http://127.0.0.1:%1/api/1/store/").arg(closed.port()));
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(refused.failed);
    EXPECT_TRUE(refused.url.isEmpty());
    EXPECT_TRUE(refused.content.isEmpty());

    // An answer larger than any the service gives is not read into memory: a transport failure.
    // The header's length and the bytes received are both checked, so a table of both.
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced);
        RawAnswerServer huge(QByteArray(SentrySocket::kMaxAnswerBytes + 4096, 'x'), announced);
        const Seen tooLarge = sendTo(huge.origin() + QStringLiteral("/api/1/store/"));
        EXPECT_EQ(tooLarge.status, 0);
        EXPECT_TRUE(tooLarge.failed);
        EXPECT_TRUE(tooLarge.content.isEmpty());
    }
    // A redirection is an answer that is not delivered; it is not followed, so neither the key nor
    // the report reaches the other address.
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        RecordingServer elsewhere;
        server.redirect(status, elsewhere.origin() + QStringLiteral("/api/1/store/"));
        const Seen moved = sendTo(server.origin() + QStringLiteral("/api/1/store/"));
        EXPECT_EQ(moved.status, status);
        EXPECT_FALSE(isDelivered(moved.status));
        waitUntil([] { return false; }, 200);
        EXPECT_TRUE(elsewhere.requests().isEmpty());
    }
    // One at the bound is still an answer.
    RawAnswerServer atBound(QByteArray(SentrySocket::kMaxAnswerBytes, 'y'), true);
    const Seen fits = sendTo(atBound.origin() + QStringLiteral("/api/1/store/"));
    EXPECT_EQ(fits.status, 200);
    EXPECT_EQ(fits.content.size(), SentrySocket::kMaxAnswerBytes);
}
} // namespace
