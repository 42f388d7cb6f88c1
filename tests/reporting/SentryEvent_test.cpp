/*
 * Tests how the Sentry controller turns an error into an event document: the stack frames and
 * closing frame, the members and their order, tag limits, which scope goes with one submission and
 * which stays, sampling, and the self-test. Each test gets a controller from the fixture's
 * makeController and sets its now or its queued draws directly. It then either reads GenerateJSON
 * and GenerateTags in memory, or submits and parses the bodies the recording server received.
 * Those bodies are awaited with waitForRequests because submission is asynchronous.
 */
#include "ReportingTestSupport.h"

#include "platform/DesktopServices.h"

// The frames are recorded when the error is made: the function that made it comes first, and the
// constructors that recorded it are not there. Exported, so that it has a name in the stack.
[[gnu::noinline]] void failingStepOfTheTest();
// ErrorRecordsTheStackWhereItWasMade expects this name on the first recorded frame, so the body
// must stay nothing but the throw.
void failingStepOfTheTest()
{
    // The test catches this IOException as a RuntimeException; the message and the number 3 play
    // no part in what it checks.
    throw IOException(QStringLiteral("recorded"), 3);
}

namespace {
using SentryEventTest = ReportingFixture;

// One row of the frame table: a stack handed to the error with setStackFrames, the function passed
// to GenerateJSON, whether addresses are put out, the frames array expected in the first
// exception, and whether that exception carries a mechanism member.
struct FramesCase {
    const char* name;
    QList<StackFrame> stack; // innermost first
    QString function;
    bool withAddress;
    Json expectedFrames;
    // Across the rows, mechanism is missing only where the plain function name Window.Save is
    // given; it stays with no function and with app.unhandledexception.
    bool mechanism;
};

// Lets gtest print a row by its name instead of dumping its members.
[[maybe_unused]] void PrintTo(const FramesCase& c, std::ostream* out)
{
    *out << c.name;
}

class FramesTest : public SentryEventTest, public testing::WithParamInterface<FramesCase> {};

TEST_P(FramesTest, FramesRunOutermostFirstAndEndWithTheClosingFrame)
{
    const FramesCase& c = GetParam();
    auto controller = makeController();
    // Decides whether each frame gets its address as decimal text under filename plus a module of
    // dash; without it, the stack frames carry only function.
    controller->Options->include_StackFrame_address = c.withAddress;
    IOException error(QStringLiteral("x"), 1);
    error.setStackFrames(c.stack);
    // GenerateJSON throws NilObjectException when now is invalid, as the last check of the
    // member-rules test shows, so now is set before each call.
    controller->now = clock->now();
    const Json event = controller->GenerateJSON(error, c.function, {}, errorLevel::error, Json());
    // The dump in the failure message shows the whole stacktrace when the arrays differ.
    const Json& thrown = event["exception"][0];
    EXPECT_EQ(thrown["stacktrace"]["frames"], c.expectedFrames) << thrown["stacktrace"].dump();
    EXPECT_EQ(thrown.contains("mechanism"), c.mechanism);
}

// Innermost first, as StackFrame lists are, so the expected arrays show these three reversed.
const QList<StackFrame> kThreeFrames = {{QStringLiteral("RaiseError"), 0x1000},
                                        {QStringLiteral("Main.Work"), 0x2000},
                                        {QStringLiteral("Main.Run"), 0x3000}};

// The rows, traced: the first reverses the three frames and closes with Main.Work, the innermost
// frame other than RaiseError, with module dash. The second puts out 0x3000, 0x2000 and 0x1000 as
// 12288, 8192 and 4096 and closes with the given function at filename 0. With no frames and no
// function the array is empty. A given function alone becomes the single closing frame. With only
// raiseIt and RUNTIMEcall no closing frame is added.
INSTANTIATE_TEST_SUITE_P(
    Table, FramesTest,
    testing::Values(
        FramesCase{"CulpritIsTheInnermostOwnFrame", kThreeFrames, QString(), false,
                   Json::parse(R"([{"function":"Main.Run"},{"function":"Main.Work"},{"function":"RaiseError"},)"
                               R"({"function":"Main.Work","module":"-"}])"),
                   true},
        FramesCase{"AddressesAsDecimalText", kThreeFrames, QStringLiteral("app.unhandledexception"), true,
                   Json::parse(R"([{"function":"Main.Run","filename":"12288","module":"-"},)"
                               R"({"function":"Main.Work","filename":"8192","module":"-"},)"
                               R"({"function":"RaiseError","filename":"4096","module":"-"},)"
                               R"({"function":"app.unhandledexception","filename":"0","module":"-"}])"),
                   true},
        FramesCase{"NoFramesNoFunction", {}, QString(), false, Json::array(), true},
        FramesCase{"NoFramesWithFunction", {}, QStringLiteral("Window.Save"), false,
                   Json::parse(R"([{"function":"Window.Save","module":"-"}])"), false},
        FramesCase{"OnlyRaiseAndRuntimeFramesHaveNoClosingFrame",
                   {{QStringLiteral("raiseIt"), 1}, {QStringLiteral("RUNTIMEcall"), 2}},
                   QString(), false, Json::parse(R"([{"function":"RUNTIMEcall"},{"function":"raiseIt"}])"), true}),
    [](const testing::TestParamInfo<FramesCase>& info) { return std::string(info.param.name); });

TEST_F(SentryEventTest, ErrorRecordsTheStackWhereItWasMade)
{
    try {
        failingStepOfTheTest();
        // Reached only if the call returns normally, which means nothing was thrown.
        FAIL() << "no error";
    } catch (const RuntimeException& error) {
        const QList<StackFrame> frames = error.StackFrames();
        ASSERT_FALSE(frames.isEmpty());
        // Matched with contains, not equality, so only the bare function name has to appear in the
        // recorded name.
        EXPECT_TRUE(frames.first().name.contains(QStringLiteral("failingStepOfTheTest"))) << frames.first().name.toStdString();
        EXPECT_NE(frames.first().address, 0u);
        // Checked over every frame, not just the first, so a constructor frame anywhere in the
        // list fails the test.
        for (const StackFrame& frame : frames)
            EXPECT_FALSE(frame.name.contains(QStringLiteral("Exception::"))) << frame.name.toStdString();
    }
}

TEST_F(SentryEventTest, ValueLevelMessageExtraRequestAndUserFollowTheirRules)
{
    auto controller = makeController();
    controller->now = clock->now();
    controller->AddExtraKeyValue(QStringLiteral("text"), "a");
    controller->AddExtraKeyValue(QStringLiteral("number"), 7);
    // These raw bytes come back as the text ERROR PARSING VALUE instead of making the event fail.
    controller->AddExtraKeyValue(QStringLiteral("broken"), std::string("\xff\xfe"));
    // The URL is split at its first question mark only, so query_string keeps both pairs with the
    // second question mark inside. The empty data and the empty header object leave those members
    // out of request.
    controller->DefineRequest(QStringLiteral("GET"), QStringLiteral("https://x.example/p?a=1?b=2"), {}, Json::object());
    auto user = std::make_shared<SentryUser>();
    user->user_id = QStringLiteral("u1");
    // With no locale the user's lang is put out as an empty string, and ip_address is the fixed
    // {{auto}} text.
    user->locale.reset();
    controller->user = user;

    // Level 5 is no named errorLevel, so level is left out. The two-space message is kept
    // untrimmed. An empty error message with number -4 gives the value ErrorNumber: -4 alone,
    // where the self-test shows a message joined in front with a dash.
    const Json event = controller->GenerateJSON(IOException(QString(), -4), {}, QStringLiteral("  "),
                                                static_cast<errorLevel>(5), Json());
    EXPECT_FALSE(event.contains("level"));
    EXPECT_EQ(event["message"], "  ");
    EXPECT_EQ(event["exception"][0]["value"], "ErrorNumber: -4");
    EXPECT_EQ(event["extra"], Json::parse(R"({"text":"a","number":7,"broken":"ERROR PARSING VALUE"})"));
    EXPECT_EQ(event["request"], Json::parse(R"({"method":"GET","url":"https://x.example/p","query_string":"a=1?b=2"})"));
    EXPECT_EQ(event["user"], Json::parse(R"({"id":"u1","lang":"","ip_address":"{{auto}}"})"));
    EXPECT_FALSE(event.contains("breadcrumbs"));
    // The member order of the document.
    QStringList keys;
    for (const auto& [key, value] : event.items())
        keys.append(toQt(key));
    EXPECT_EQ(keys, QStringList({"event_id", "timestamp", "platform", "environment", "message", "release", "exception",
                                 "request", "tags", "extra", "contexts", "user"}));
    // The release falls back on the executable's name.
    EXPECT_EQ(event["release"], "quillstack@1.0.0+55");

    // An invalid now is refused with NilObjectException rather than stamping the event.
    controller->now = QDateTime();
    EXPECT_THROW(controller->GenerateJSON(IOException(), {}, {}, errorLevel::error, Json()), NilObjectException);
}

// A tag row: the key and value given to AddTag, and whether GenerateTags keeps them.
struct TagCase {
    const char* name;
    QString key;
    Json value;
    bool stored;
};

[[maybe_unused]] void PrintTo(const TagCase& c, std::ostream* out)
{
    *out << c.name;
}

class TagLimitTest : public SentryEventTest, public testing::WithParamInterface<TagCase> {};

TEST_P(TagLimitTest, TagsWithinTheLimitsAreKeptAsTheirValue)
{
    const TagCase& c = GetParam();
    auto controller = makeController();
    controller->AddTag(c.key, c.value);
    // Read right after AddTag, with no submission between, so the per-event tag is still held.
    const Json tags = controller->GenerateTags({});
    EXPECT_EQ(tags.contains(toStd(c.key)), c.stored);
    if (c.stored) {
        EXPECT_EQ(tags[toStd(c.key)], c.value);
    }
}

// The rows mark the edges: a key of 32 characters is kept and 33 dropped, and a value of 200
// characters is kept and 201 dropped. Null and 12.5 stay as they are, and an object, which has no
// text form, is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, TagLimitTest,
    testing::Values(TagCase{"KeyOf32", QString(32, 'k'), "v", true}, TagCase{"KeyOf33", QString(33, 'k'), "v", false},
                    TagCase{"ValueOf200", QStringLiteral("k"), std::string(200, 'v'), true},
                    TagCase{"ValueOf201", QStringLiteral("k"), std::string(201, 'v'), false},
                    TagCase{"NullIsKept", QStringLiteral("k"), Json(), true},
                    TagCase{"NumberStaysANumber", QStringLiteral("k"), 12.5, true},
                    TagCase{"ObjectHasNoText", QStringLiteral("k"), Json::object({{"a", 1}}), false}),
    [](const testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

TEST_F(SentryEventTest, PerEventScopeGoesWithTheSubmissionAndGlobalTagsStay)
{
    auto controller = makeController();
    // Global tags stay for every submission; AddTag, AddExtraKeyValue and DefineRequest hold only
    // for the next one.
    controller->AddGlobalTag(QStringLiteral("build"), "global");
    // culprit is otherwise filled from the function passed on submission, as the self-test shows;
    // this global value replaces it in both events.
    controller->AddGlobalTag(QStringLiteral("culprit"), "replaced");
    // Same key as a global tag: the per-event value wins in the first event, and the global one
    // returns in the second.
    controller->AddTag(QStringLiteral("build"), "event");
    controller->AddExtraKeyValue(QStringLiteral("e"), 1);
    controller->DefineRequest(QStringLiteral("POST"), QStringLiteral("u"), QStringLiteral("d"), Json());
    // The language tag takes only the language of the default locale, pt here, not the country.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    controller->SubmitException(fixedError(), QStringLiteral("Main.Work"), {}, errorLevel::warning);
    controller->SubmitException(fixedError(), QStringLiteral("Main.Work"), {}, errorLevel::warning);
    ASSERT_TRUE(waitForRequests(2));
    const Json first = Json::parse(server.requests().at(0).body.toStdString());
    const Json second = Json::parse(server.requests().at(1).body.toStdString());
    EXPECT_EQ(first["tags"], Json::parse(R"({"offline":false,"culprit":"replaced","language":"pt","build":"event"})"));
    EXPECT_EQ(first["extra"], Json::parse(R"({"e":1})"));
    EXPECT_EQ(first["request"], Json::parse(R"({"method":"POST","url":"u","data":"d"})"));
    // Main.Work is a plain function name, so there is no mechanism, as in the Window.Save row of
    // the frame table.
    EXPECT_FALSE(first["exception"][0].contains("mechanism"));
    EXPECT_EQ(second["tags"], Json::parse(R"({"offline":false,"culprit":"replaced","language":"pt","build":"global"})"));
    EXPECT_FALSE(second.contains("extra"));
    EXPECT_FALSE(second.contains("request"));
    EXPECT_EQ(controller->errorCount, 0) << "warnings are not errors of the session";
}

// draws holds the values the controller takes in turn instead of random ones; drawCount is how
// many of them it must have taken.
struct SampleCase {
    const char* name;
    double rate;
    std::deque<int> draws;
    bool sent;
    int drawCount;
};

[[maybe_unused]] void PrintTo(const SampleCase& c, std::ostream* out)
{
    *out << c.name;
}

class SamplingTest : public SentryEventTest, public testing::WithParamInterface<SampleCase> {};

TEST_P(SamplingTest, ErrorsCountEvenWhenSamplingDropsThem)
{
    const SampleCase& c = GetParam();
    auto controller = makeController();
    controller->Options->sample_rate = c.rate;
    controller->draws = c.draws;
    controller->AddTag(QStringLiteral("t"), 1);
    controller->AddExtraKeyValue(QStringLiteral("e"), 1);
    // Fatal, so it counts toward errorCount even when sampling drops the event.
    controller->SubmitException(fixedError(), {}, {}, errorLevel::fatal);
    EXPECT_EQ(controller->errorCount, 1);
    EXPECT_EQ(controller->drawCount, c.drawCount);
    EXPECT_EQ(controller->lastUUID().isEmpty(), !c.sent);
    // Per-event tags and extras are cleared whether the event is sent or dropped.
    EXPECT_EQ(controller->GenerateTags({}).contains("t"), false);
    EXPECT_TRUE(controller->tempExtra.empty());
    // A dropped event is awaited only 300 ms, long enough to see that nothing arrives.
    EXPECT_EQ(waitForRequests(1, c.sent ? 5000 : 300), c.sent);
}

// The rows fit keeping a draw that is at most the rate times 100: 25 passes 0.25 and 26 does not.
// Rate 0 still keeps a draw of 0, and rate 1 takes no draw at all.
INSTANTIATE_TEST_SUITE_P(Table, SamplingTest,
                         testing::Values(SampleCase{"RateOneNeverDraws", 1.0, {100}, true, 0},
                                         SampleCase{"DrawAtTheRateIsKept", 0.25, {25}, true, 1},
                                         SampleCase{"DrawAboveTheRateIsDropped", 0.25, {26}, false, 1},
                                         SampleCase{"RateZeroKeepsDrawZero", 0.0, {0}, true, 1}),
                         [](const testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

TEST_F(SentryEventTest, SelfTestSubmitsADebugEventAndOpensTheIssuesPage)
{
    auto desktop = std::make_shared<FakeDesktopServices>();
    // Replaces only the desktop services, with a fake that records the page the self-test asks to
    // open instead of opening it.
    ServicesOverride desktopOverride(nullptr, nullptr, desktop);
    auto controller = makeController();
    controller->SendTestException();
    ASSERT_TRUE(waitForRequests(1));
    const Json event = Json::parse(server.requests().first().body.toStdString());
    EXPECT_EQ(event["level"], "debug");
    EXPECT_EQ(event["message"], "Only a test");
    // The test message, a dash, then ErrorNumber: 0.
    EXPECT_EQ(event["exception"][0]["value"], "Test exception from SentryReporting - ErrorNumber: 0");
    // The culprit is the dotted path of the sending function.
    EXPECT_EQ(event["tags"]["culprit"], "SentryReporting.SentryController.SendTestException");
    EXPECT_EQ(controller->errorCount, 0);
    ASSERT_EQ(desktop->requests.size(), 1);
    // The issues page of project 42, the same project as in the recording server's request path.
    EXPECT_EQ(desktop->requests.first().target, QStringLiteral("https://sentry.io/issues/?project=42&statsPeriod=30d&utc=true"));
}
} // namespace
