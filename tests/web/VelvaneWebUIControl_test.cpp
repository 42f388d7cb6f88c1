// The web-hosted control on a page-host double: page build, script queue, packets, navigation,
// focus and synchronous evaluation.

#include "WebTestControl.h"

#include "TestSupport.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "web/WebPageText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The permission bits of the file or folder at path.
int posixMode(const QString& path)
{
    struct stat info {};
    // The mask 07777 keeps the permission bits with setuid, setgid and sticky and drops the
    // file-type bits, so a folder made with mode 0700 compares equal to 0700 rather than to its
    // full st_mode; a failed stat gives -1, which matches no mode a test expects.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

using Level = VelvaneWebUIControl::MessageLevels;

// Each test gets a fake clock and fake desktop services, installed through ServicesOverride for as
// long as the fixture lives, so repeat windows and address openings can be checked without real
// time or a real desktop.
class WebUIControlTest : public testing::Test {
protected:
    // clock and desktop are declared before services, so they are already built when this
    // initializer hands them to ServicesOverride; declaring services first would hand over members
    // not yet constructed.
    WebUIControlTest() : services(nullptr, clock, desktop) {}

    // Moves the fake clock to the start of the given tick (sixtieths of a second) from now.
    void advanceTicks(qint64 ticks)
    {
        // Converts the fake monotonic time to whole ticks, truncating: at 20000 µs, 20000 * 60 /
        // 1000000 = 1, so the clock is in tick 1.
        const qint64 nowTick = clock->monotonicMicroseconds() * 60 / 1'000'000;
        // Ceiling division gives the first microsecond inside tick nowTick + ticks: for tick 19,
        // (19000000 + 59) / 60 = 316667, and 316667 * 60 / 1000000 = 19 while 316666 falls in tick
        // 18. Counting from the start of the current tick means a step can be shorter than ticks
        // sixtieths when the clock is mid-tick.
        const qint64 target = ((nowTick + ticks) * 1'000'000 + 59) / 60;
        // The fake clock moves by a difference, so the absolute target is turned back into an
        // amount to advance.
        clock->advanceMicroseconds(target - clock->monotonicMicroseconds());
    }

    // Opens control, lets its page load and report ready; returns with the event list empty.
    static void makeReady(WebTestControl& control)
    {
        control.Open();
        control.fake.finishLoading();
        control.fake.callHost(QStringLiteral("ready"), {QStringLiteral("true")});
        // Page calls are handled from the event loop (the script-queue test checks this), so the
        // ready call takes effect only once events are processed.
        QCoreApplication::processEvents();
        ASSERT_TRUE(control.isReady());
        // The opening, loading and readiness events and the scripts sent on the way are discarded
        // so each test sees only what its own steps cause.
        control.takeEvents();
        control.fake.scripts.clear();
    }

    // A packet travels as the single argument of the page's "event" host call; as with readiness,
    // it is handled only when the event loop runs.
    static void sendPacket(WebTestControl& control, const QString& packet)
    {
        control.fake.callHost(QStringLiteral("event"), {packet});
        QCoreApplication::processEvents();
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeDesktopServices> desktop = std::make_shared<FakeDesktopServices>();
    ServicesOverride services;
};

TEST_F(WebUIControlTest, OpeningBuildsThePageIntoAPrivateFileAndLoadsIt)
{
    WebTestControl control;
    // The object name becomes the id of the div that wraps the body text in the built page.
    control.setObjectName(QStringLiteral("editorMain"));
    control.header = QStringLiteral("<meta name='x' content='head'>");
    control.html = QStringLiteral("<p>body</p>");
    control.Open();

    // The page path is chosen during Open, so it can be read only afterwards.
    const QString path = control.pageFilePath();
    // One Open emits "Opening" twice, first and again after "Raising Open."; the number after
    // DebugMessage is the message level as an int, 0 here as for console.log packets below.
    const QStringList expected = {
        "Opening",
        "SetupHeader",
        "SetupHTML",
        "DebugMessage 0 Setting up temporary file",
        "DebugMessage 0 Loading from: " + path,
        "DebugMessage 0 Creating temporary file.",
        "DebugMessage 0 Waiting for temporary file.",
        "DebugMessage 0 Loading content.",
        "DebugMessage 0 Raising Open.",
        "Opening",
    };
    EXPECT_EQ(control.takeEvents(), expected);
    EXPECT_EQ(control.fake.userAgent, QStringLiteral("VelvaneWebUIControl/64"));
    EXPECT_FALSE(control.fake.developerExtras);
    EXPECT_EQ(control.fake.loadedFile, path);

    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("VelvaneWebUIControl")));
    // The name is the fixed prefix followed by 25 and then 5 more characters, so the check pins
    // the total length rather than the exact name.
    EXPECT_EQ(file.fileName().size(), QStringLiteral("VelvaneWebUIControl").size() + 25 + 5);
    // Both sides go through QFileInfo's absolute form so that differing spellings of the same
    // temporary folder still compare equal.
    EXPECT_EQ(folder.absolutePath(), QFileInfo(AppPaths::temporary()).absoluteFilePath());
    // Folder and page file are open to their owner alone: 0700 for the folder, 0600 for the file.
    EXPECT_EQ(posixMode(folder.absoluteFilePath()), 0700);
    EXPECT_EQ(posixMode(path), 0600);
    // NoDotAndDotDot leaves out . and .., so exactly one entry means the folder holds the page and
    // nothing else.
    EXPECT_EQ(QDir(folder.absoluteFilePath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);

    const QString page = QString::fromUtf8(readTextFile(path));
    // The head is the control's header followed by the bridge script, console hook, resize hook
    // and loader style, in that order; the large-head test relies on the header being directly
    // followed by the bridge script.
    const QString head = control.header + WebPageText::bridgeScript + WebPageText::consoleHook
                         + WebPageText::resizeHook + WebPageText::loaderStyle;
    // The body text is wrapped in a full-size, absolutely placed div whose id is the control's
    // object name, with the loader markup after it.
    const QString content = "<div id='editorMain' style='z-index:1;position:absolute;top:0;left:0;width:100%;"
                            "height:100%;overflow:hidden;'><p>body</p></div>"
                            + WebPageText::loaderMarkup;
    EXPECT_EQ(page, WebPageText::assemblePage(head, content));
    // The assembled page puts the head after two tabs and before a newline, a tab and the closing
    // head tag, and the content after "<body>", a newline and two tabs.
    EXPECT_TRUE(page.contains("\t\t" + head + "\n\t</head>"));
    EXPECT_TRUE(page.contains("<body>\n\t\t" + content + "\n"));

    // A second opening of the same control does nothing.
    control.Open();
    // The repeated Open emits neither Opening nor any debug message.
    EXPECT_TRUE(control.takeEvents().isEmpty());
}

TEST_F(WebUIControlTest, PageFolderIsPerControlAndGoesWithTheControl)
{
    QString firstFolder;
    {
        WebTestControl first;
        WebTestControl second;
        first.Open();
        second.Open();
        // Kept outside the block so it can be checked after both controls are destroyed at the
        // closing brace.
        firstFolder = QFileInfo(first.pageFilePath()).absolutePath();
        EXPECT_NE(firstFolder, QFileInfo(second.pageFilePath()).absolutePath());
        EXPECT_TRUE(QFileInfo::exists(first.pageFilePath()));
    }
    // Destroying the control removes its whole page folder, not just the page file.
    EXPECT_FALSE(QFileInfo::exists(firstFolder));
}

TEST_F(WebUIControlTest, ShowingTheControlOpensItOnce)
{
    WebTestControl control;
    control.show();
    control.hide();
    control.show();
    EXPECT_TRUE(control.isOpened());
    // Two "Opening" events are what a single Open emits, so hiding and showing again did not open
    // the control a second time.
    EXPECT_EQ(control.takeEvents().count("Opening"), 2);
    EXPECT_EQ(control.fake.loadedFile, control.pageFilePath());
}

TEST_F(WebUIControlTest, NoPageFolderEndsTheOpeningWithoutLoading)
{
    // A temporary "folder" that is a plain file: no folder can be made inside it.
    QTemporaryDir scratch;
    const QString notAFolder = scratch.filePath("file");
    writeTextFile(notAFolder, "x");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    WebTestControl control;
    // The failure surfaces as a NilObjectException thrown from Open, after the events checked
    // below were emitted.
    EXPECT_THROW(control.Open(), NilObjectException);
    // qputenv with an empty value leaves TMPDIR set to an empty string, so when the saved value is
    // empty the variable is removed instead; a TMPDIR that was set but empty ends up unset too.
    qputenv("TMPDIR", savedTemp);
    if (savedTemp.isEmpty())
        qunsetenv("TMPDIR");

    const QStringList events = control.takeEvents();
    // Only the first "Opening" is emitted; the second, which follows "Raising Open." when opening
    // succeeds, never comes.
    EXPECT_EQ(events.count("Opening"), 1);
    EXPECT_EQ(events.last(), "DebugMessage 0 Temporary file is Nil.");
    EXPECT_TRUE(control.fake.loadedFile.isEmpty());
    // No page path is kept after the failure, matching the fact that nothing was loaded.
    EXPECT_TRUE(control.pageFilePath().isEmpty());
}

TEST_F(WebUIControlTest, PlaceholdersAreReplacedFirstOccurrenceOnly)
{
    WebTestControl control;
    // The header carries the content placeholder inside an HTML comment, so the page text holds
    // the placeholder twice: once from the header and once in the body template.
    control.header = QStringLiteral("<!-- #CONTENT# -->");
    control.Open();
    const QString page = QString::fromUtf8(readTextFile(control.pageFilePath()));
    // The first occurrence, the header's, receives the content div; with no object name set the
    // div's id is "VelvaneWebUIControl".
    EXPECT_TRUE(page.contains("<!-- <div id='VelvaneWebUIControl'"));
    // The body's own placeholder stays as literal text because only the first occurrence is
    // replaced.
    EXPECT_TRUE(page.contains("<body>\n\t\t#CONTENT#\n"));
}

TEST_F(WebUIControlTest, ALargeHeadKeptFromAnEarlierOpeningNeverStandsForAnotherText)
{
    // Heads this large keep their UTF-8 form between openings; each page still holds its own.
    const QString large = QStringLiteral("<!-- ") + QString(VelvaneWebUIControl::kHeaderCacheMinimum, QLatin1Char('a'))
                          + QStringLiteral(" -->");
    QString changedInPlace = large;
    // Index 6 is the second 'a' (index 5 is the first after "<!-- "); writing through operator[]
    // detaches this copy from large's shared data, giving a different text of the same length.
    changedInPlace[6] = QChar(0x00e9); // detaches from the text the first opening kept
    QString sameSizeOther = large;
    // Same length as large with every 'a' turned to 'b', so a kept form matched by size alone
    // would give the wrong head.
    sameSizeOther.replace(QLatin1Char('a'), QLatin1Char('b'));
    // Primes the kept UTF-8 form with large before any control opens.
    VelvaneWebUIControl::PrepareHeader(large);

    // large appears twice so a reuse is checked against the same text, and "<meta>" is shorter
    // than the minimum.
    const QString heads[] = {large, large, changedInPlace, sameSizeOther, QStringLiteral("<meta>")};
    for (const QString& head : heads) {
        WebTestControl control;
        control.header = head;
        control.Open();
        const QString page = QString::fromUtf8(readTextFile(control.pageFilePath()));
        // On failure the first eight characters of the head tell which case went wrong.
        EXPECT_TRUE(page.contains("\t\t" + head + WebPageText::bridgeScript)) << head.left(8).toStdString();
    }
}

TEST_F(WebUIControlTest, ScriptsQueueUntilReadyAndRunAsOneWrappedScriptAfterTheFramework)
{
    WebTestControl control;
    control.framework = QStringLiteral("setup();");
    // Opening is emitted twice during one Open, so this handler queues fromOpening() twice, which
    // is why it appears twice in the batch below.
    QObject::connect(&control, &VelvaneWebUIControl::Opening, &control,
            [&control] { control.ExecuteJS(QStringLiteral("fromOpening();"), false); });
    control.Open();
    // The list form queues each script separately, in list order.
    control.ExecuteJS(QStringList{QStringLiteral("a();"), QStringLiteral("b();")});
    // Before readiness LoaderShow is queued like any other script; its script ends the batch.
    control.LoaderShow();
    // Passing true sends the script at once, wrapped, although the page is not ready.
    control.ExecuteJS(QStringLiteral("forced();"), true);
    EXPECT_EQ(control.fake.scripts, QStringList{WebPageText::wrapScript(QStringLiteral("forced();"))});
    control.fake.scripts.clear();
    control.takeEvents();

    // The end of loading emits Resized and sends documentReadyScript but releases nothing from the
    // queue.
    control.fake.finishLoading();
    EXPECT_EQ(control.takeEvents(), QStringList{"Resized"});
    EXPECT_EQ(control.fake.scripts, QStringList{WebPageText::documentReadyScript});
    control.fake.scripts.clear();

    control.fake.callHost(QStringLiteral("ready"), {QStringLiteral("true")});
    EXPECT_TRUE(control.fake.scripts.isEmpty()) << "page calls are handled from the event loop";
    QCoreApplication::processEvents();

    // After ready, three scripts go out: the body focus hooks and the framework, each wrapped and
    // joined into one script; the whole queue, in the order it was added, as one wrapped script;
    // and the loader-hide script unwrapped.
    const QStringList expectedScripts = {
        WebPageText::wrapScript(WebPageText::bodyFocusHooks) + WebPageText::wrapScript(QStringLiteral("setup();")),
        WebPageText::wrapScript("fromOpening();fromOpening();a();b();" + WebPageText::loaderShowScript),
        WebPageText::loaderHideScript,
    };
    EXPECT_EQ(control.fake.scripts, expectedScripts);
    // SetupJavascriptFramework is called before UIReady and ControlReady are emitted.
    EXPECT_EQ(control.takeEvents(), (QStringList{"SetupJavascriptFramework", "UIReady", "ControlReady"}));
    EXPECT_TRUE(control.isReady());

    // From now on scripts go at once, and a later "ready" (after a reload, say) changes nothing.
    control.fake.scripts.clear();
    control.ExecuteJS(QStringLiteral("now();"), false);
    EXPECT_EQ(control.fake.scripts, QStringList{WebPageText::wrapScript(QStringLiteral("now();"))});
    control.fake.scripts.clear();
    control.fake.finishLoading();
    // Host call names match without regard to case; a second ready and the ui call raise no
    // further ready events and resend nothing, while a finished load still gives Resized and
    // documentReadyScript.
    control.fake.callHost(QStringLiteral("READY"), {QStringLiteral("true")});
    control.fake.callHost(QStringLiteral("ui"));
    QCoreApplication::processEvents();
    EXPECT_EQ(control.takeEvents(), QStringList{"Resized"});
    EXPECT_EQ(control.fake.scripts, QStringList{WebPageText::documentReadyScript});
}

TEST_F(WebUIControlTest, ScriptWrapperReportsExceptionsAsPackets)
{
    // Each caught exception becomes an 'exception' page event whose array starts with a kind,
    // 'type', 'range', 'eval' or 'unknown'; such packets then arrive as level 2 debug messages, as
    // the exception packet case shows.
    EXPECT_EQ(WebPageText::wrapScript(QStringLiteral("x();")),
              "try {\n"
              "    x();\n"
              "} catch (e) {\n"
              "    if (e instanceof TypeError) {\n"
              "        triggerServerEvent('exception',['type',e.linenumber,e.message,e.stack]);\n"
              "    } else if (e instanceof RangeError) {\n"
              "        triggerServerEvent('exception',['range',e.linenumber,e.message, e.stack]);\n"
              "    } else if (e instanceof EvalError) {\n"
              "        triggerServerEvent('exception',['eval',e.linenumber,e.message, e.stack]);\n"
              "    } else {\n"
              "        triggerServerEvent('exception',['unknown',e.linenumber,e.message, e.stack]);\n"
              "    }\n"
              "}");
}

TEST_F(WebUIControlTest, UiCallMakesReadyWithoutSendingTheQueue)
{
    WebTestControl control;
    control.Open();
    control.ExecuteJS(QStringLiteral("queued();"), false);
    control.takeEvents();
    // The ui call, in any letter case, makes the control ready and emits UIReady and ControlReady,
    // but neither calls SetupJavascriptFramework nor sends the queued script; only the loader is
    // hidden.
    control.fake.callHost(QStringLiteral("Ui"));
    QCoreApplication::processEvents();
    EXPECT_EQ(control.takeEvents(), (QStringList{"UIReady", "ControlReady"}));
    EXPECT_EQ(control.fake.scripts, QStringList{WebPageText::loaderHideScript});
}

TEST_F(WebUIControlTest, SupportCallRepeatsTheReadyScriptOnlyBeforeReadinessAndWithArguments)
{
    WebTestControl control;
    control.Open();
    // support without arguments sends nothing and with an argument resends documentReadyScript; an
    // "event" call with no packet and an unknown call name send no script either.
    control.fake.callHost(QStringLiteral("support"));
    control.fake.callHost(QStringLiteral("support"), {QStringLiteral("1")});
    control.fake.callHost(QStringLiteral("event"));
    control.fake.callHost(QStringLiteral("whatever"), {QStringLiteral("{\"name\":\"a\",\"content\":[]}")});
    QCoreApplication::processEvents();
    EXPECT_EQ(control.fake.scripts, QStringList{WebPageText::documentReadyScript});
    control.takeEvents();
    control.fake.callHost(QStringLiteral("ready"));
    control.fake.callHost(QStringLiteral("support"), {QStringLiteral("1")});
    QCoreApplication::processEvents();
    // After the ready call, support with an argument sends no further documentReadyScript, so the
    // count stays at one.
    EXPECT_EQ(control.fake.scripts.count(WebPageText::documentReadyScript), 1);
}

TEST_F(WebUIControlTest, PageCallsAreAcceptedOnlyFromTheControlsOwnPage)
{
    WebTestControl control;
    // Before Open there is no page, so a call from any origin is refused.
    control.fake.callHostFrom(QUrl(QStringLiteral("file:///tmp/x.html")), QStringLiteral("ready"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(control.isReady()) << "no page is loaded yet";

    control.Open();
    // Another file, a web address and about:blank are refused for both ready and event calls.
    const QStringList foreign = {"file:///tmp/other.html", "https://example.com/", "about:blank"};
    for (const QString& origin : foreign) {
        control.fake.callHostFrom(QUrl(origin), QStringLiteral("ready"));
        control.fake.callHostFrom(QUrl(origin), QStringLiteral("event"),
                                  {QStringLiteral("{\"name\" : \"x\",\"content\" : []}")});
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(control.isReady());
    EXPECT_FALSE(control.takeEvents().join('|').contains("ExecuteEvent"));

    // The page's own address with a fragment added is accepted, so the origin comparison ignores
    // the fragment.
    QUrl withFragment = control.fake.loadedUrl();
    withFragment.setFragment(QStringLiteral("top"));
    control.fake.callHostFrom(withFragment, QStringLiteral("ready"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(control.isReady());
}

// One packet case: a name for the test's title, the raw packet text, and the events expected after
// it reaches a ready control.
struct PacketCase {
    const char* name;
    const char* packet;
    QStringList events;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const PacketCase& c, std::ostream* os)
{
    *os << c.name;
}

class HandleEventTest : public WebUIControlTest, public testing::WithParamInterface<PacketCase> {};

TEST_P(HandleEventTest, RoutesPackets)
{
    WebTestControl control;
    makeReady(control);
    sendPacket(control, QString::fromUtf8(GetParam().packet));
    EXPECT_EQ(control.takeEvents(), GetParam().events);
}

// From the table: an empty packet or {} emits nothing; text that does not parse, and null, give
// level 4 "not a valid JSON string"; an object lacking name or content, or an array, gives level 4
// "Invalid JSON packet"; console names match in any case and map log, warn and error to levels 0,
// 1 and 3, exception to 2, with null content dropped; resize emits Resized whatever its content;
// any other name becomes ExecuteEvent with compact JSON content, null included.
INSTANTIATE_TEST_SUITE_P(
    Packets, HandleEventTest,
    testing::Values(
        PacketCase{"empty", "", {}},
        PacketCase{"empty_object", "{}", {}},
        PacketCase{"malformed", "{\"name\" : \"change\"", {"DebugMessage 4 eventContent is not a valid JSON string: {\"name\" : \"change\""}},
        PacketCase{"null", "null", {"DebugMessage 4 eventContent is not a valid JSON string: null"}},
        PacketCase{"missing_content", "{\"name\" : \"change\"}", {"DebugMessage 4 Invalid JSON packet received: {\"name\" : \"change\"}"}},
        PacketCase{"missing_name", "{\"content\" : [1]}", {"DebugMessage 4 Invalid JSON packet received: {\"content\" : [1]}"}},
        PacketCase{"array", "[1,2]", {"DebugMessage 4 Invalid JSON packet received: [1,2]"}},
        PacketCase{"console_log", "{\"name\" : \"consolelog\",\"content\" : {\"0\":\"x\",\"1\":2}}", {"DebugMessage 0 {\"0\":\"x\",\"1\":2}"}},
        PacketCase{"console_warn_any_case", "{\"name\" : \"ConsoleWarn\",\"content\" : {\"0\":\"w\"}}", {"DebugMessage 1 {\"0\":\"w\"}"}},
        PacketCase{"console_error", "{\"name\" : \"consoleerror\",\"content\" : {\"0\":\"e\"}}", {"DebugMessage 3 {\"0\":\"e\"}"}},
        PacketCase{"exception", "{\"name\" : \"exception\",\"content\" : [\"type\",null,\"m\",\"s\"]}",
                   {"DebugMessage 2 [\"type\",null,\"m\",\"s\"]"}},
        PacketCase{"console_null_content", "{\"name\" : \"consolelog\",\"content\" : null}", {}},
        PacketCase{"resize", "{\"name\" : \"resize\",\"content\" : [12.5]}", {"Resized"}},
        PacketCase{"resize_null_content", "{\"name\" : \"RESIZE\",\"content\" : null}", {"Resized"}},
        PacketCase{"other_event", "{\"name\" : \"change\",\"content\" : {\"text\":\"aGk=\"}}", {"ExecuteEvent change {\"text\":\"aGk=\"}"}},
        PacketCase{"other_event_null_content", "{\"name\" : \"isDirty\",\"content\" : null}", {"ExecuteEvent isDirty null"}}),
    [](const testing::TestParamInfo<PacketCase>& info) { return std::string(info.param.name); });

TEST_F(WebUIControlTest, RepeatsWithinTwentyTicksAreDropped)
{
    WebTestControl control;
    makeReady(control);
    const QString a = QStringLiteral("{\"name\" : \"a\",\"content\" : []}");
    const QString b = QStringLiteral("{\"name\" : \"b\",\"content\" : []}");
    // Takes the events and counts the handled "a" packets, so each call also clears the list for
    // the next step.
    const auto countA = [&control] { return control.takeEvents().count(QStringLiteral("ExecuteEvent a []")); };

    sendPacket(control, a);
    // From the start of one tick to the start of the tick 19 later.
    advanceTicks(19);
    sendPacket(control, a);
    EXPECT_EQ(countA(), 1) << "19 ticks apart is a repeat";

    // One more tick makes 20 since the accepted "a".
    advanceTicks(1);
    sendPacket(control, a);
    EXPECT_EQ(countA(), 1) << "20 ticks after the accepted one is new";

    sendPacket(control, b);
    sendPacket(control, a);
    EXPECT_EQ(countA(), 1) << "another packet in between makes it new";

    // A dropped repeat does not move the window: every 10 ticks, every second one is handled.
    int handled = 0;
    for (int i = 0; i < 6; ++i) {
        advanceTicks(10);
        sendPacket(control, a);
        handled += countA();
    }
    EXPECT_EQ(handled, 3);
}

TEST_F(WebUIControlTest, RepeatComparisonIsExact)
{
    WebTestControl control;
    makeReady(control);
    sendPacket(control, QStringLiteral("{\"name\" : \"change\",\"content\" : [\"abc\"]}"));
    // Packets that differ only in letter case are both handled.
    sendPacket(control, QStringLiteral("{\"name\" : \"change\",\"content\" : [\"ABC\"]}"));
    EXPECT_EQ(control.takeEvents(), (QStringList{"ExecuteEvent change [\"abc\"]", "ExecuteEvent change [\"ABC\"]"}));

    sendPacket(control, QStringLiteral("not json"));
    // The repeat check works on the raw text, so a repeated unparsable packet is dropped before
    // parsing and logged once.
    sendPacket(control, QStringLiteral("not json"));
    EXPECT_EQ(control.takeEvents(), QStringList{"DebugMessage 4 eventContent is not a valid JSON string: not json"});
}

TEST_F(WebUIControlTest, DeeplyNestedPacketIsRefusedWithoutHarm)
{
    WebTestControl control;
    makeReady(control);
    // Builds depth opening brackets followed by as many closing ones.
    const auto nested = [](int depth) { return QString(depth, '[') + QString(depth, ']'); };

    // 100000 levels of nesting are reported as not valid JSON, with the whole packet quoted,
    // rather than parsed.
    const QString deep = "{\"name\" : \"consolelog\",\"content\" : " + nested(100000) + "}";
    sendPacket(control, deep);
    EXPECT_EQ(control.takeEvents(), QStringList{"DebugMessage 4 eventContent is not a valid JSON string: " + deep});

    // Ordinary nesting, and brackets inside strings, are no reason to refuse a packet.
    sendPacket(control, "{\"name\" : \"consolelog\",\"content\" : " + nested(100) + "}");
    // 100 levels pass and reach the console log as compact JSON.
    EXPECT_EQ(control.takeEvents(), QStringList{"DebugMessage 0 " + nested(100)});
    // A JSON string holding 1000 '[' characters, an escaped quote and a '{'; none of these count
    // as nesting because they sit inside a string.
    const QString bracketText = "\"" + QString(1000, '[') + "\\\"{\"";
    sendPacket(control, "{\"name\" : \"text\",\"content\" : [" + bracketText + "]}");
    EXPECT_EQ(control.takeEvents(), QStringList{"ExecuteEvent text [" + bracketText + "]"});
    // Nothing was recorded as an unhandled error while these packets were handled.
    EXPECT_TRUE(takeUnhandledErrors().empty());
}

// One navigation case: whether the control is made ready first, whether a new window is requested,
// the address, whether the load is in the main frame, whether it may go ahead, and the expected
// FileDropped argument and address handed to desktop services, each null when none.
struct NavigationCase {
    const char* name;
    bool ready;
    bool newWindow;
    const char* url;
    bool mainFrame;
    bool allowed;
    const char* dropped; // FileDropped argument, or null
    const char* opened;  // address handed to the system, or null
};

void PrintTo(const NavigationCase& c, std::ostream* os)
{
    *os << c.name;
}

class NavigationTest : public WebUIControlTest, public testing::WithParamInterface<NavigationCase> {};

TEST_P(NavigationTest, FollowsTheRules)
{
    const NavigationCase& c = GetParam();
    WebTestControl control;
    // Ready cases go through readiness; the others stop at a page that is opened but not ready.
    if (c.ready)
        makeReady(control);
    else
        control.Open();
    control.takeEvents();
    // The new-window request comes first so the navigation that follows is taken as the new
    // window's.
    if (c.newWindow)
        control.fake.requestNewWindow();

    const QUrl url(QString::fromUtf8(c.url));
    EXPECT_EQ(control.fake.navigate(url, c.mainFrame), c.allowed);
    // Each navigation is logged as a level 0 CancelLoad message with the fully encoded address,
    // whether it is allowed or not.
    QStringList expected{"DebugMessage 0 CancelLoad on '" + url.toString(QUrl::FullyEncoded) + "'"};
    if (c.dropped)
        expected << QStringLiteral("FileDropped ") + QString::fromUtf8(c.dropped);
    EXPECT_EQ(control.takeEvents(), expected);
    if (c.opened) {
        ASSERT_EQ(desktop->requests.size(), 1);
        EXPECT_EQ(desktop->requests.front().kind, FakeDesktopServices::Kind::Url);
        EXPECT_EQ(desktop->requests.front().target, QString::fromUtf8(c.opened));
    } else {
        EXPECT_TRUE(desktop->requests.isEmpty());
    }
}

// From the table: before readiness every load goes ahead; once ready a main-frame load elsewhere
// is refused, file and filesystem addresses being raised as FileDropped; subframes still load;
// after a new-window request http and https addresses alone go to desktop services and a file
// address is not dropped; a new window before readiness simply loads.
INSTANTIATE_TEST_SUITE_P(
    Rules, NavigationTest,
    testing::Values(
        // Before readiness everything loads.
        NavigationCase{"loading_file", false, false, "file:///tmp/a.txt", true, true, nullptr, nullptr},
        NavigationCase{"loading_about", false, false, "about:blank", true, true, nullptr, nullptr},
        NavigationCase{"loading_web", false, false, "https://example.com/", true, true, nullptr, nullptr},
        // Once ready the page stays.
        NavigationCase{"ready_about", true, false, "about:blank", true, false, nullptr, nullptr},
        NavigationCase{"ready_about_capitals", true, false, "ABOUT:BLANK", true, false, nullptr, nullptr},
        NavigationCase{"ready_file", true, false, "file:///tmp/a.txt", true, false, "file:///tmp/a.txt", nullptr},
        NavigationCase{"ready_filesystem", true, false, "filesystem:https://example.com/x", true, false, "filesystem:https://example.com/x", nullptr},
        NavigationCase{"ready_web", true, false, "https://example.com/", true, false, nullptr, nullptr},
        NavigationCase{"ready_data", true, false, "data:text/html,hi", true, false, nullptr, nullptr},
        NavigationCase{"ready_web_subframe", true, false, "https://example.com/frame", false, true, nullptr, nullptr},
        // After a new-window request only web addresses go to the system's opener.
        NavigationCase{"newwindow_https", true, true, "https://example.com/doc", true, false, nullptr, "https://example.com/doc"},
        NavigationCase{"newwindow_http", true, true, "http://example.com/", true, false, nullptr, "http://example.com/"},
        NavigationCase{"newwindow_file", true, true, "file:///tmp/a.txt", true, false, nullptr, nullptr},
        NavigationCase{"newwindow_about", true, true, "about:blank", true, false, nullptr, nullptr},
        NavigationCase{"newwindow_mailto", true, true, "mailto:someone@example.com", true, false, nullptr, nullptr},
        NavigationCase{"newwindow_custom_scheme", true, true, "zazo-ide://run?script=x", true, false, nullptr, nullptr},
        NavigationCase{"newwindow_before_ready", false, true, "https://example.com/early", true, true, nullptr, nullptr}),
    [](const testing::TestParamInfo<NavigationCase>& info) { return std::string(info.param.name); });

TEST_F(WebUIControlTest, ReadyPageMayReloadItself)
{
    WebTestControl control;
    makeReady(control);
    QUrl own = control.fake.loadedUrl();
    // Once ready, the page's own address, with or without a fragment, may load again without being
    // reported as a dropped file.
    EXPECT_TRUE(control.fake.navigate(own));
    own.setFragment(QStringLiteral("section"));
    EXPECT_TRUE(control.fake.navigate(own));
    EXPECT_FALSE(control.takeEvents().join('|').contains("FileDropped"));
}

TEST_F(WebUIControlTest, FocusReportsFromViewAndPageMakeOnePair)
{
    WebTestControl control;
    makeReady(control);
    // The view gaining focus and the page's bodyFocus call together give a single FocusReceived.
    control.fake.changeFocus(true);
    control.fake.callHost(QStringLiteral("bodyFocus"));
    QCoreApplication::processEvents();
    EXPECT_EQ(control.takeEvents(), QStringList{"FocusReceived"});

    // bodyBlur followed by the view losing focus gives a single FocusLost.
    control.fake.callHost(QStringLiteral("bodyBlur"));
    QCoreApplication::processEvents();
    control.fake.changeFocus(false);
    EXPECT_EQ(control.takeEvents(), QStringList{"FocusLost"});

    // A second loss while focus is already gone adds nothing.
    control.fake.changeFocus(false);
    EXPECT_TRUE(control.takeEvents().isEmpty());
}

TEST_F(WebUIControlTest, SynchronousEvaluationReturnsTheAnswer)
{
    WebTestControl control;
    makeReady(control);
    // The double's evaluator answers at once: 2 for "1+1", an invalid QVariant for anything else,
    // which EvaluateJavaScript returns as it is.
    control.fake.evaluator = [](const QString& script) { return script == "1+1" ? QVariant(2) : QVariant(); };
    EXPECT_EQ(control.EvaluateJavaScript(QStringLiteral("1+1")), QVariant(2));
    EXPECT_FALSE(control.EvaluateJavaScript(QStringLiteral("nothing")).isValid());

    // An answer that comes later through the event loop.
    control.fake.evaluator = nullptr;
    QTimer::singleShot(20, &control, [&control] { control.fake.answerEvaluation(QStringLiteral("later")); });
    EXPECT_EQ(control.EvaluateJavaScript(QStringLiteral("x")), QVariant(QStringLiteral("later")));
}

TEST_F(WebUIControlTest, SynchronousEvaluationGivesUpAfterTwoSeconds)
{
    WebTestControl control;
    makeReady(control);
    QElapsedTimer elapsed;
    elapsed.start();
    // Nothing answers, so the call returns an invalid QVariant after its two-second wait; the
    // bounds allow 10 ms below and a second above for a slow machine.
    EXPECT_FALSE(control.EvaluateJavaScript(QStringLiteral("never()")).isValid());
    EXPECT_GE(elapsed.elapsed(), 1990);
    EXPECT_LT(elapsed.elapsed(), 3000);
    // The answer that arrives after giving up goes nowhere.
    EXPECT_TRUE(control.fake.answerEvaluation(QStringLiteral("late")));
}

// A control told to wait longer for its page (as a test on a loaded machine tells it) takes an
// answer that comes after its own two seconds in the evaluations that name no wait of their own.
TEST_F(WebUIControlTest, EvaluationWaitsAsLongAsTheControlIsTold)
{
    WebTestControl control;
    makeReady(control);
    // The control starts with the class's default wait.
    EXPECT_EQ(control.evaluationTimeoutMs, VelvaneWebUIControl::kEvaluationTimeoutMs);
    // This field lengthens the wait of each evaluation that names none of its own.
    control.evaluationTimeoutMs = 60000;
    // 500 ms past the default wait, so the answer is taken only because of the longer setting.
    const int late = VelvaneWebUIControl::kEvaluationTimeoutMs + 500;
    QTimer::singleShot(late, &control, [&control] { control.fake.answerEvaluation(QStringLiteral("late")); });
    EXPECT_EQ(control.EvaluateJavaScript(QStringLiteral("x")), QVariant(QStringLiteral("late")));
}

TEST_F(WebUIControlTest, HandlerOfAPageEventMayEvaluateSynchronously)
{
    WebTestControl control;
    makeReady(control);
    // The double answers from the event loop, as the engine does.
    control.fake.evaluator = nullptr;
    QVariant seen;
    // The evaluation runs inside a handler that is itself called while a page call is handled, so
    // EvaluateJavaScript's waiting loop is nested in the one that delivered the packet.
    QObject::connect(&control, &VelvaneWebUIControl::ExecuteEvent, &control, [&](const QString& name, const Json&) {
        if (name != "ask")
            return;
        // A zero-delay timer answers from within that nested loop.
        QTimer::singleShot(0, &control, [&control] { control.fake.answerEvaluation(42); });
        seen = control.EvaluateJavaScript(QStringLiteral("answer()"));
    });
    QElapsedTimer elapsed;
    elapsed.start();
    sendPacket(control, QStringLiteral("{\"name\" : \"ask\",\"content\" : []}"));
    EXPECT_EQ(seen, QVariant(42));
    // Well under the two-second wait: the answer was taken rather than the timeout waited out.
    EXPECT_LT(elapsed.elapsed(), 1000);
}

} // namespace
