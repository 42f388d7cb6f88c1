/*
 * Tests transactions and spans. A finished trace goes out as one envelope, matched byte for byte
 * against a fixture file. A trace released unfinished is sampled by traces_sample_rate and sent at
 * level info. The answer to a transaction removes the stored report it names and moves the queue
 * on. Span status values map to fixed texts, and finishing a span twice files two copies that
 * share data. Time comes from the fixture's clock, so timestamps in the envelope are exact.
 */
#include "ReportingTestSupport.h"

#include "platform/SystemInfo.h"
#include "reporting/SentrySpan.h"
#include "reporting/SentryTrace.h"

namespace {
using SentryTracingTest = ReportingFixture;

TEST_F(SentryTracingTest, TransactionWithTwoSpansIsOneEnvelopeByteForByte)
{
    auto controller = makeController();
    // Rate 1.0 so the transaction is kept.
    controller->Options->traces_sample_rate = 1.0;
    SentryTracePtr trace = controller->StartTracing(QStringLiteral("task"), QStringLiteral("Build library"), errorLevel::info);
    trace->AddTag(QStringLiteral("dropped"), "tags of the trace itself never go out");
    clock->advanceMs(250);
    SentrySpanPtr read = trace->StartChild(QStringLiteral("io"), QStringLiteral("read"));
    ASSERT_NE(read, nullptr);
    clock->advanceMs(500);
    (*read->data)["bytes"] = 12;
    read->Finish(SentrySpan::ok);
    // With no parent given, this span still ends up in the trace's envelope beside the read span.
    SentrySpanPtr zip = controller->StartSpan(nullptr, QStringLiteral("zip"), QString(), QString());
    ASSERT_NE(zip, nullptr);
    clock->advanceMs(250);
    zip->AddTag(QStringLiteral("k"), "v");
    // invalid_argument is filed as failed_precondition, per the status table tested below.
    zip->Finish(SentrySpan::invalid_argument);
    // By the clock, read runs from 250 to 750 ms, zip from 750 to 1000 ms, and the trace ends at
    // 2000 ms.
    clock->advanceMs(1000);
    trace->Finish(QStringLiteral("done"), Json(), errorLevel::warning);
    ASSERT_TRUE(waitForRequests(1));

    const OperatingSystem system = operatingSystem();
    // Generated ids and this machine's system name and version change from run to run, so they are
    // put into the fixture at its marked spots.
    QByteArray expected = readTextFile(QStringLiteral(QS_REPORTING_FIXTURES "/transaction_envelope.txt"));
    expected.replace("@EVENT_ID@", trace->event_id.toUtf8())
        .replace("@TRACE_ID@", trace->trace_id.toUtf8())
        .replace("@TRACE_SPAN@", trace->span_id.toUtf8())
        .replace("@SPAN1@", read->span_id.toUtf8())
        .replace("@SPAN2@", zip->span_id.toUtf8())
        .replace("@OS_NAME@", system.name.toUtf8())
        .replace("@OS_VERSION@", system.version.toUtf8());
    const RecordingServer::Request& request = server.requests().first();
    EXPECT_EQ(request.path, "/api/42/envelope/");
    EXPECT_EQ(request.header("Content-Type"), "application/x-sentry-envelope");
    EXPECT_EQ(request.body, expected);
    EXPECT_EQ(trace->span_id.size(), 16);
    EXPECT_EQ(read->span_id.size(), 16);
    // Finishing the trace detaches it from the controller and clears the ids of its open spans.
    EXPECT_EQ(controller->currentTrace, nullptr);
    EXPECT_TRUE(controller->currentSpansIDs.isEmpty());
    // A finished trace takes no more spans.
    EXPECT_EQ(trace->StartChild(QStringLiteral("late"), QString()), nullptr);
    EXPECT_EQ(controller->StartSpan(nullptr, QStringLiteral("late"), QString(), QString()), nullptr);
}

// A row with a single queued draw; the draw is kept when it is at most the rate times 100, so 10
// passes 0.1, 11 does not, and 0 passes rate 0.
struct TraceSampleCase {
    const char* name;
    double rate;
    int draw;
    bool sent;
};

[[maybe_unused]] void PrintTo(const TraceSampleCase& c, std::ostream* out)
{
    *out << c.name;
}

class TraceSamplingTest : public SentryTracingTest, public testing::WithParamInterface<TraceSampleCase> {};

// A trace released unfinished is sent at level info, subject to the traces' own rate; its
// unfinished span is filed with status ok.
TEST_P(TraceSamplingTest, ReleasedTraceIsSentWhenTheDrawIsWithinTheRate)
{
    const TraceSampleCase& c = GetParam();
    auto controller = makeController();
    controller->Options->traces_sample_rate = c.rate;
    controller->draws = {c.draw};
    {
        SentryTracePtr trace = controller->StartTracing(QStringLiteral("op"), QString(), errorLevel::error);
        SentrySpanPtr open = trace->StartChild(QStringLiteral("open"), QString());
        open.reset();
        controller->currentTrace.reset();
    }
    EXPECT_EQ(waitForRequests(1, c.sent ? 5000 : 300), c.sent);
    if (!c.sent)
        return;
    const QByteArray body = server.requests().first().body;
    // The transaction document is the third line, after the envelope and item headers.
    const Json document = Json::parse(body.split('\n').at(2).toStdString());
    // Released unfinished, it goes out at info even though it was started at error, and without a
    // message.
    EXPECT_EQ(document["level"], "info");
    EXPECT_FALSE(document.contains("message"));
    ASSERT_EQ(document["spans"].size(), 1u);
    EXPECT_EQ(document["spans"][0]["status"], "ok");
    EXPECT_TRUE(body.endsWith("}\n"));
}

INSTANTIATE_TEST_SUITE_P(Table, TraceSamplingTest,
                         testing::Values(TraceSampleCase{"TenthKeepsDrawTen", 0.1, 10, true},
                                         TraceSampleCase{"TenthDropsDrawEleven", 0.1, 11, false},
                                         TraceSampleCase{"ZeroKeepsDrawZero", 0.0, 0, true}),
                         [](const testing::TestParamInfo<TraceSampleCase>& info) { return std::string(info.param.name); });

// The answer to a transaction names a stored report by its id: a 2xx removes it, then the queue
// goes on.
TEST_F(SentryTracingTest, AnswerToATransactionRemovesTheReportItNamesAndMovesTheQueue)
{
    ASSERT_TRUE(QDir().mkpath(storeFolder()));
    const QString named = QStringLiteral("abcdefabcdefabcdefabcdefabcdefab");
    // A stored report whose file is named by a 32-character id.
    writeTextFile(QDir(storeFolder()).filePath(named), "{\"named\":true}");
    auto controller = makeController();
    controller->Options->traces_sample_rate = 1.0;
    // A queued report that should go out after the transaction.
    controller->queue.append({QStringLiteral("00000000000000000000000000000001"), "{\"queued\":true}"});
    // The answer to the first request names the stored report by its id.
    server.answer(200, "{\"id\":\"" + named.toUtf8() + "\"}");
    controller->StartTracing(QStringLiteral("op"), QString(), errorLevel::info)->Finish(QString(), Json(), errorLevel::info);
    ASSERT_TRUE(waitForRequests(2));
    // The second request is the queued body, sent once the first answer is handled.
    EXPECT_EQ(server.requests().at(1).body, "{\"queued\":true}");
    EXPECT_FALSE(QFile::exists(QDir(storeFolder()).filePath(named)));
}
TEST_F(SentryTracingTest, SpanStatusTextDependsOnTheValueAlone)
{
    const QList<QPair<qint64, QString>> table = {
        {SentrySpan::invalid_argument, QStringLiteral("failed_precondition")},
        {SentrySpan::internal_error, QStringLiteral("data_loss")},
        {SentrySpan::unknown, QStringLiteral("data_loss")},
        {SentrySpan::already_exists, QStringLiteral("aborted")},
        {SentrySpan::resource_exhausted, QStringLiteral("resource_exhausted")},
        {SentrySpan::unset, QString()},
    };
    SentrySpan span;
    for (const auto& [value, text] : table) {
        span.status = QStringLiteral("before");
        // The status is overwritten before each row to show that SetStatus sets the text from the
        // value alone.
        span.SetStatus(value);
        EXPECT_EQ(span.status, text) << value;
    }
    // After unset the status is empty, and GenerateJS leaves it out.
    EXPECT_FALSE(span.GenerateJS().contains("status"));
    span.status = QStringLiteral("before");
    span.SetStatus(418); // in no row: unchanged
    EXPECT_EQ(span.status, QStringLiteral("before"));
    span.stopped = true; // no controller to file it with
}

// Finishing twice files two copies; a copy shares its span's data, so later data shows in both.
TEST_F(SentryTracingTest, FinishedSpanCopiesShareTheirData)
{
    auto controller = makeController();
    SentryTracePtr trace = controller->StartTracing(QStringLiteral("op"), QString(), errorLevel::info);
    SentrySpanPtr span = trace->StartChild(QStringLiteral("child"), QString());
    span->Finish(SentrySpan::ok);
    clock->advanceMs(1000);
    // The second finish files a second copy instead of updating the first.
    span->Finish(SentrySpan::unavailable);
    ASSERT_EQ(trace->spans.size(), 2);
    (*span->data)["late"] = true;
    EXPECT_EQ(trace->spans.at(0)->GenerateJS()["data"], Json::parse(R"({"late":true})"));
    EXPECT_EQ(trace->spans.at(1)->GenerateJS()["status"], "unavailable");
    // Each copy's timestamp is its finish time, one second apart; elapsed runs from the start to
    // the last finish.
    EXPECT_DOUBLE_EQ(trace->spans.at(1)->timestamp - trace->spans.at(0)->timestamp, 1.0);
    EXPECT_DOUBLE_EQ(span->elapsed(), 1.0);
    trace->stopped = true; // released without sending
    controller->currentTrace.reset();
}
} // namespace
