/*
 * Drives IDESocket against a FakeIDEServer in a temporary folder and checks both the bytes on the
 * wire and the signals the socket raises. Before each test the fixture starts the fake listening.
 * makeSocket records each signal as a short word in events and each error number in errors.
 * connectedSocket sends a first request so the connection and its protocol greeting are in place.
 * Tests then either send requests and compare the fake's recorded tags and scripts, or push
 * replies from the fake and compare events, with pump and waitUntil running the event loop so
 * bytes are delivered. LogCapture collects Qt log messages for the replies that are only logged.
 */
#include "FakeIDEServer.h"
#include "TestSupport.h"
#include "core/IDESocket.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Collects the log while alive; with debugLines the IDE link's debug lines are turned on, as
// QT_LOGGING_RULES="quillstack.ide.debug=true" does, and off again afterwards.
class LogCapture {
public:
    explicit LogCapture(bool debugLines = true)
        : mDebugLines(debugLines)
    {
        if (mDebugLines)
            QLoggingCategory::setFilterRules(QStringLiteral("quillstack.ide.debug=true"));
        // Static because qInstallMessageHandler takes a plain function pointer, so the captureless
        // lambda reaches the list only through it; only one capture may be alive at a time.
        sLines = &lines;
        mPrevious = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (sLines)
                sLines->append(text);
        });
    }
    ~LogCapture()
    {
        // The previous handler is put back before the pointer is cleared, so later messages go to
        // the normal output again.
        qInstallMessageHandler(mPrevious);
        sLines = nullptr;
        // Empty rules drop the debug rule set here and return logging to its defaults.
        if (mDebugLines)
            QLoggingCategory::setFilterRules(QString());
    }
    bool contains(const QString& text) const
    {
        for (const QString& line : lines)
            if (line.contains(text))
                return true;
        return false;
    }
    QStringList lines;

private:
    static inline QStringList* sLines = nullptr;
    bool mDebugLines;
    QtMessageHandler mPrevious;
};

void pump(int ms)
{
    // The condition is never true, so this just runs the event loop for ms milliseconds.
    waitUntil([] { return false; }, ms);
}

class IDESocketTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ide = std::make_unique<FakeIDEServer>(dir.path());
        ASSERT_TRUE(ide->listen());
        options.socketFolders = {dir.path()};
        // The selection's bound is a number of turns, so wall-clock time: as long as a test's own
        // wait, since a busy machine may take seconds over what takes milliseconds on a quiet one.
        options.selectionIntervalMs = 20;
        // 1000 attempts at 20 ms each allow about 20 seconds of selection before it gives up.
        options.selectionMaxAttempts = 1000;
    }

    std::unique_ptr<IDESocket> makeSocket()
    {
        // The IDE path is only stored; the first test reads it back unchanged.
        auto socket = std::make_unique<IDESocket>(FolderItem("/opt/Zazo IDE", FolderItem::PathMode::Native),
                                                  "ZazoTest", options);
        QObject::connect(socket.get(), &IDESocket::IDEAvailable, [this] { events << "available"; });
        QObject::connect(socket.get(), &IDESocket::ProjectLoaded,
                         [this](const FolderItem& file) { events << "loaded:" + file.NativePath(); });
        QObject::connect(socket.get(), &IDESocket::ScriptCompleted,
                         [this](const QString& response) { events << "script:" + response; });
        QObject::connect(socket.get(), &IDESocket::BuildCompleted,
                         [this](const FolderItem& file) { events << "build:" + file.NativePath(); });
        QObject::connect(socket.get(), &IDESocket::BuildFailed, [this] { events << "buildFailed"; });
        QObject::connect(socket.get(), &IDESocket::ScriptError, [this](const QString& name, const Json& error) {
            events << "scriptError:" + name + ":" + QString::fromStdString(toCompactJson(error));
        });
        QObject::connect(socket.get(), &IDESocket::Error,
                         [this](const RuntimeException& error) { errors.push_back(error.ErrorNumber()); });
        return socket;
    }

    // Connects, greets and waits until the fake holds the connection.
    std::unique_ptr<IDESocket> connectedSocket()
    {
        auto socket = makeSocket();
        // The socket connects on its first request; the fake has no responder here, so the request
        // stays unanswered and only its arrival is awaited.
        socket->SendCommands("hello", "Print(\"hello\")");
        EXPECT_TRUE(waitUntil([&] { return ide->requests.size() == 1; }));
        return socket;
    }

    QTemporaryDir dir;
    std::unique_ptr<FakeIDEServer> ide;
    IDESocket::Options options;
    QStringList events;
    std::vector<int> errors;
};

} // namespace

TEST_F(IDESocketTest, FindsTheSocketFileInTheFirstUsableFolder)
{
    // The missing folder is skipped and the socket path is taken from the next folder.
    options.socketFolders = {dir.filePath("missing"), dir.path()};
    auto socket = makeSocket();
    EXPECT_EQ(socket->socketPath(), dir.path() + "/ZazoTest");
    EXPECT_EQ(socket->IDEName, "ZazoTest");
    EXPECT_EQ(socket->IDEPath.NativePath(), "/opt/Zazo IDE");
}

TEST_F(IDESocketTest, GreetsOnConnectionThenSendsTheRequest)
{
    auto socket = makeSocket();
    socket->SendCommands("isRunning", "Print( \"true\" )");
    // raw holds the tagless greeting first and then the request, with the script's quotes escaped
    // as JSON.
    ASSERT_TRUE(waitUntil([&] { return ide->raw.size() == 2; }));
    EXPECT_EQ(ide->raw[0], "{\"protocol\":2}");
    EXPECT_EQ(ide->raw[1], "{\"tag\":\"isRunning\",\"script\":\"Print( \\\"true\\\" )\"}");
}

TEST_F(IDESocketTest, RequestsCarryTheirTagsAndScripts)
{
    struct Case {
        std::function<void(IDESocket&)> send;
        QString tag;
        QString script;
    };
    // OpenProjectFile also prints the path, BuildApp wraps the call in an appPath variable,
    // RunScript appends Print of its name, and Quit spells the flag as False or True.
    const std::vector<Case> cases{
        {[](IDESocket& s) { s.OpenProjectFile(FolderItem("/p/My Lib.zazo_project", FolderItem::PathMode::Native)); },
         "openFile", "OpenFile(\"/p/My Lib.zazo_project\")\nPrint(\"/p/My Lib.zazo_project\")"},
        {[](IDESocket& s) { s.BuildApp(9); }, "build",
         "var appPath as String\nappPath = BuildApp(9, false)\nPrint(appPath)"},
        {[](IDESocket& s) { s.BuildApp(-1); }, "build",
         "var appPath as String\nappPath = BuildApp(-1, false)\nPrint(appPath)"},
        {[](IDESocket& s) { s.RunScript("prebuild", "x = 1"); }, "script", "x = 1\nPrint(\"prebuild\")"},
        {[](IDESocket& s) { s.CancelBuild(); }, "cancel", "CancelBuild()"},
        {[](IDESocket& s) { s.Quit(false); }, "quit", "QuitIDE(False)"},
        {[](IDESocket& s) { s.Quit(true); }, "quit", "QuitIDE(True)"},
        {[](IDESocket& s) { s.SaveFile(); }, "saveFile", "DoCommand(\"SaveFile\")"},
        {[](IDESocket& s) { s.CloseWindow(); }, "closeWindow", "DoCommand(\"CloseWindow\")"},
    };
    auto socket = connectedSocket();
    for (const Case& c : cases) {
        // Counting from before matches each case to exactly one new request.
        const size_t before = ide->requests.size();
        c.send(*socket);
        ASSERT_TRUE(waitUntil([&] { return ide->requests.size() == before + 1; })) << c.tag.toStdString();
        EXPECT_EQ(ide->requests.back().tag, c.tag);
        EXPECT_EQ(ide->requests.back().script, c.script);
    }
    EXPECT_TRUE(errors.empty());
}

TEST(IDESocketScripts, StringLiteralsDoubleQuotesAndRefuseLineBreaks)
{
    EXPECT_EQ(IDESocket::stringLiteral("plain"), "\"plain\"");
    EXPECT_EQ(IDESocket::stringLiteral("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(IDESocket::stringLiteral(""), "\"\"");
    // Any CR or LF, including one that would start a new script line, throws ErrorRefusedRequest.
    for (const QString& bad : {QString("a\nb"), QString("a\rb"), QString("\")\nQuitIDE(True)\n(\"")}) {
        try {
            IDESocket::stringLiteral(bad);
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.ErrorNumber(), IDESocket::ErrorRefusedRequest);
        }
    }
    // Only the last extension is dropped: a.b.zazo_project gives the title a.b.
    EXPECT_EQ(IDESocket::windowTitleFor(FolderItem("/p/MyLib.zazo_project", FolderItem::PathMode::Native)), "MyLib");
    EXPECT_EQ(IDESocket::windowTitleFor(FolderItem("/p/a.b.zazo_project", FolderItem::PathMode::Native)), "a.b");
}

TEST_F(IDESocketTest, QuotesInPathsAndNamesCannotEndTheLiteral)
{
    auto socket = connectedSocket();
    // Every quote in the path is doubled, so the whole path, QuitIDE text included, stays inside
    // one literal in both the OpenFile and the Print lines.
    socket->OpenProjectFile(FolderItem(R"(/p/x"); QuitIDE(True); Print(".zazo_project)", FolderItem::PathMode::Native));
    socket->RunScript(R"(a"b)", "x = 1");
    ASSERT_TRUE(waitUntil([&] { return ide->requests.size() == 3; }));
    EXPECT_EQ(ide->requests[1].script,
              "OpenFile(\"/p/x\"\"); QuitIDE(True); Print(\"\".zazo_project\")\n"
              "Print(\"/p/x\"\"); QuitIDE(True); Print(\"\".zazo_project\")");
    EXPECT_EQ(ide->requests[2].script, "x = 1\nPrint(\"a\"\"b\")");
}

TEST_F(IDESocketTest, LineBreaksInPathsAndNamesAreRefusedAndNothingIsSent)
{
    auto socket = connectedSocket();
    socket->OpenProjectFile(FolderItem("/p/x\nQuitIDE(True)\n.zazo_project", FolderItem::PathMode::Native));
    socket->RunScript("name\nQuitIDE(True)", "x = 1");
    // A plain pump, since nothing is expected to arrive; requests stays at the greeting request,
    // and each refused call adds one error.
    pump(60);
    EXPECT_EQ(ide->requests.size(), 1u);
    EXPECT_EQ(errors, (std::vector<int>{IDESocket::ErrorRefusedRequest, IDESocket::ErrorRefusedRequest}));
}

struct ReplyCase {
    const char* name;
    std::vector<QByteArray> writes;
    QStringList events;   // after the last write
    QString logged;       // a debug log text expected, if any
    // 0 checks that a first write holding only part of a packet raises nothing yet.
    int eventsAfterFirstWrite = -1; // checked when not -1
    QString notLogged;    // a debug log text that must not appear, if any
};

class IDESocketReplies : public IDESocketTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(IDESocketReplies, TurnRepliesIntoEvents)
{
    const ReplyCase& c = GetParam();
    auto socket = connectedSocket();
    // The script name "prebuild" is what ScriptError reports, whatever tag the error reply
    // carries.
    socket->RunScript("prebuild", "x = 1");
    ASSERT_TRUE(waitUntil([&] { return ide->requests.size() == 2; }));
    // The capture starts after connecting, so only the reply handling is logged into it.
    LogCapture log;
    for (size_t i = 0; i < c.writes.size(); ++i) {
        ide->send(c.writes[i]);
        pump(40);
        if (i == 0 && c.eventsAfterFirstWrite >= 0) {
            EXPECT_EQ(events.size(), c.eventsAfterFirstWrite) << c.name;
        }
    }
    // A reply that is only logged raises no event: its log line says that it has been read.
    waitUntil([&] { return events.size() >= c.events.size() && (c.logged.isEmpty() || log.contains(c.logged)); }, 3000);
    // The extra pump gives surplus events a chance to arrive, so a reply raising too many fails
    // the comparison.
    pump(20);
    EXPECT_EQ(events, c.events) << c.name;
    if (!c.logged.isEmpty()) {
        EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.lines.join(" / ").toStdString();
    }
    if (!c.notLogged.isEmpty()) {
        EXPECT_FALSE(log.contains(c.notLogged)) << c.name << ": " << log.lines.join(" / ").toStdString();
    }
}

namespace {
QByteArray reply(const char* tag, const char* response)
{
    return ipc::replyPacket(tag, QString::fromUtf8(response));
}
QByteArray raw(const char* json)
{
    // A packet is its JSON followed by a NUL byte; empty pieces between NULs are skipped, as the
    // empty_pieces case shows.
    return QByteArray(json) + '\0';
}
} // namespace

// Tags and isRunning's "true" are compared without regard to letter case. cancel yields a build
// with an empty path, while an empty build answer yields buildFailed. A scriptError object under
// response raises ScriptError for the last script whatever the tag, a scriptError that is not an
// object is dropped, and a malformed piece is logged while the next packet in the same read is
// still handled. Each test is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, IDESocketReplies,
    testing::Values(
        ReplyCase{"probe_true", {reply("isRunning", "true")}, {"available"}},
        ReplyCase{"probe_letter_case", {reply("ISRUNNING", "TRUE")}, {"available"}},
        ReplyCase{"probe_false", {reply("isRunning", "false")}, {}},
        ReplyCase{"probe_other_text", {reply("isRunning", "yes")}, {}},
        ReplyCase{"script", {reply("script", "abc")}, {"script:abc"}},
        ReplyCase{"build_path", {reply("Build", "/b/App.app")}, {"build:/b/App.app"}},
        ReplyCase{"build_empty", {reply("build", "")}, {"buildFailed"}},
        ReplyCase{"cancel", {reply("cancel", "")}, {"build:"}},
        ReplyCase{"unknown_tag", {reply("mystery", "abc")}, {}, "Unknown packet: abc"},
        // The IDE's empty answer to QuitIDE (and to SaveFile, CloseWindow): the request was taken.
        ReplyCase{"quit_answered", {reply("quit", "")}, {}, "Request done: quit", -1, "Unknown packet"},
        ReplyCase{"save_and_close_answered", {reply("saveFile", "") + reply("CloseWindow", "")}, {}, "Request done:", -1,
                  "Unknown packet"},
        ReplyCase{"object_without_scriptError", {raw(R"({"tag":"script","response":{"x":1}})")}, {},
                  "Unknown packet: {\"x\":1}"},
        ReplyCase{"scriptError",
                  {raw(R"({"tag":"whatever","response":{"scriptError":{"line":3}}})")},
                  {"scriptError:prebuild:{\"line\":3}"}},
        ReplyCase{"scriptError_not_object_then_next", {raw(R"({"tag":"script","response":{"scriptError":5}})") + reply("script", "n")},
                  {"script:n"}},
        ReplyCase{"no_response", {raw(R"({"tag":"script"})")}, {}},
        ReplyCase{"malformed_then_valid_same_read", {raw("{\"tag\": \"script\", ") + reply("script", "after")},
                  {"script:after"}, "malformed"},
        ReplyCase{"merged_in_order", {reply("script", "one") + reply("script", "two")}, {"script:one", "script:two"}},
        ReplyCase{"empty_pieces", {QByteArray(2, '\0') + reply("script", "one") + QByteArray(1, '\0')}, {"script:one"}},
        ReplyCase{"split_across_reads",
                  {reply("script", "split").left(10), reply("script", "split").mid(10)}, {"script:split"}, {}, 0},
        ReplyCase{"complete_then_partial_wait_together",
                  {reply("script", "one") + reply("script", "two").left(8), reply("script", "two").mid(8)},
                  {"script:one", "script:two"}, {}, 0}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(IDESocketTest, SelectsTheWindowAfterFalseAnswers)
{
    // Two "false" answers and then the path make exactly three selectWindow requests before
    // ProjectLoaded.
    int falses = 2;
    ide->responder = [&](const FakeIDEServer::Request& r) -> std::optional<Json> {
        if (r.tag == "openFile")
            return Json("/p/MyLib.zazo_project");
        if (r.tag == "selectWindow")
            return Json(falses-- > 0 ? "false" : "/p/MyLib.zazo_project");
        return std::nullopt;
    };
    auto socket = connectedSocket();
    socket->OpenProjectFile(FolderItem("/p/MyLib.zazo_project", FolderItem::PathMode::Native));
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    pump(100);
    EXPECT_EQ(events, QStringList{"loaded:/p/MyLib.zazo_project"});
    EXPECT_EQ(ide->count("selectWindow"), 3);
    // The selection script starts from the window title that windowTitleFor derives and prints
    // "false" when no window matched.
    EXPECT_TRUE(ide->requests.back().script.startsWith("var findWindowTitle as String = \"MyLib\"\n"));
    EXPECT_TRUE(ide->requests.back().script.endsWith("next\nPrint(\"false\")"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(IDESocketTest, SelectionGivesUpAfterItsBound)
{
    // With 50 attempts at 20 ms, giving up takes about one second, well inside waitUntil's wait.
    options.selectionMaxAttempts = 50;
    ide->responder = [&](const FakeIDEServer::Request& r) -> std::optional<Json> {
        if (r.tag == "openFile")
            return Json("/p/MyLib.zazo_project");
        if (r.tag == "selectWindow")
            return Json("FALSE");
        return std::nullopt;
    };
    auto socket = connectedSocket();
    socket->OpenProjectFile(FolderItem("/p/MyLib.zazo_project", FolderItem::PathMode::Native));
    ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }));
    // The count is taken once late requests have landed, and the second pump shows that no more
    // are sent after the error.
    pump(150); // requests already on their way arrive
    const int sent = ide->count("selectWindow");
    pump(150);
    EXPECT_EQ(errors, std::vector<int>{IDESocket::ErrorSelectionGaveUp});
    EXPECT_LE(sent, options.selectionMaxAttempts);
    EXPECT_GE(sent, 2); // it did poll more than once (a slow machine may skip a turn)
    EXPECT_EQ(ide->count("selectWindow"), sent);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(IDESocketTest, SelectionKeepsOneRequestOutstandingAcrossRepeatedOpens)
{
    ide->responder = [&](const FakeIDEServer::Request& r) -> std::optional<Json> {
        if (r.tag == "openFile")
            return Json("/p/MyLib.zazo_project");
        return std::nullopt; // a slow IDE: selection requests stay unanswered
    };
    auto socket = connectedSocket();
    socket->OpenProjectFile(FolderItem("/p/MyLib.zazo_project", FolderItem::PathMode::Native));
    socket->OpenProjectFile(FolderItem("/p/MyLib.zazo_project", FolderItem::PathMode::Native));
    ASSERT_TRUE(waitUntil([&] { return ide->count("openFile") == 2; }));
    pump(200); // ten turns of the loop
    // While one selection request is unanswered, neither the loop nor the second open sends
    // another.
    EXPECT_EQ(ide->count("selectWindow"), 1);

    // The late answer is taken once, and the loop ends.
    ide->send(reply("selectWindow", "/p/MyLib.zazo_project"));
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    pump(100);
    EXPECT_EQ(events, QStringList{"loaded:/p/MyLib.zazo_project"});
    EXPECT_EQ(ide->count("selectWindow"), 1);
}

TEST_F(IDESocketTest, AReplyAfterSelectionRaisesNothing)
{
    ide->responder = [&](const FakeIDEServer::Request& r) -> std::optional<Json> {
        if (r.tag == "openFile" || r.tag == "selectWindow")
            return Json("/p/MyLib.zazo_project");
        return std::nullopt;
    };
    auto socket = connectedSocket();
    socket->OpenProjectFile(FolderItem("/p/MyLib.zazo_project", FolderItem::PathMode::Native));
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    // Once the project has loaded, a stray selectWindow reply, even with another path, raises no
    // second event.
    ide->send(reply("selectWindow", "/p/Other.zazo_project"));
    pump(60);
    EXPECT_EQ(events, QStringList{"loaded:/p/MyLib.zazo_project"});
}

TEST_F(IDESocketTest, LostConnectionIsReportedAndTheNextRequestReconnects)
{
    auto socket = connectedSocket();
    // Closing the fake's end makes the socket report ErrorLostConnection and drop to not
    // connected.
    ide->last->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors.front(), IDESocket::ErrorLostConnection);
    EXPECT_FALSE(socket->IsConnected());

    socket->SendCommands("isRunning", "Print( \"true\" )");
    ASSERT_TRUE(waitUntil([&] { return ide->requests.size() == 2; }));
    EXPECT_EQ(ide->connections, 2);
    // Four packets: greeting and hello on the first connection, then greeting and isRunning on the
    // second.
    EXPECT_EQ(ide->raw.size(), 4u);
    EXPECT_EQ(ide->raw[2], "{\"protocol\":2}");
    EXPECT_EQ(ide->requests.back().tag, "isRunning");
}

// Nobody listening at the socket path means "not started yet" until the IDE has answered on this
// socket, and "gone" afterwards: the connection the IDE dropped and every later attempt say so.
TEST_F(IDESocketTest, NobodyListeningAfterTheIDEAnsweredIsALostConnection)
{
    struct Case {
        const char* name;
        bool answered;
        std::vector<int> expected; // when the IDE goes, then at the next request
    };
    const Case cases[] = {
        {"silent IDE", false, {IDESocket::ErrorLostConnection, IDESocket::ErrorCannotConnect}},
        {"IDE that answered", true, {IDESocket::ErrorLostConnection, IDESocket::ErrorLostConnection}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        events.clear();
        // A previous case closed the server, so it must listen again before the next socket
        // connects.
        if (!ide->server.isListening()) {
            ASSERT_TRUE(ide->listen());
        }
        ide->responder = [&](const FakeIDEServer::Request&) -> std::optional<Json> {
            // Answering "true" makes the isRunning request raise available, which marks the IDE as
            // having answered.
            return c.answered ? std::optional<Json>(Json("true")) : std::nullopt;
        };
        auto socket = makeSocket();
        socket->SendCommands("isRunning", "Print( \"true\" )");
        // The silent case raises no event, so waiting for the connected state is how both cases
        // know the link is up.
        ASSERT_TRUE(waitUntil([&] { return ide->last && ide->last->state() == QLocalSocket::ConnectedState; }));
        if (c.answered) {
            ASSERT_TRUE(waitUntil([&] { return events.contains("available"); }));
        }

        // The IDE goes: it stops listening and its end of the connection closes.
        ide->server.close();
        // Closing the server alone leaves the accepted connection open; abort closes the fake's
        // end of it too.
        ide->last->abort();
        ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }));
        socket->SendCommands("isRunning", "Print( \"true\" )");
        ASSERT_TRUE(waitUntil([&] { return errors.size() >= 2; }));
        // Only the first two errors are compared: the one when the IDE goes and the one at the
        // next request.
        EXPECT_EQ(std::vector<int>(errors.begin(), errors.begin() + 2), c.expected);
    }
}

TEST_F(IDESocketTest, RefusesASocketFileThatIsNotASocket)
{
    ide->server.close();
    QFile::remove(ide->path);
    // A regular file planted at the socket path must make the socket refuse it without connecting
    // and leave the file's content as it was.
    writeTextFile(ide->path, "planted");
    auto socket = makeSocket();
    socket->SendCommands("isRunning", "Print( \"true\" )");
    pump(40);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), IDESocket::ErrorUntrustedPeer);
    EXPECT_FALSE(socket->IsConnected());
    EXPECT_EQ(readTextFile(ide->path), "planted");
}

TEST_F(IDESocketTest, NoServerYetGivesACannotConnectError)
{
    // No listener before the IDE has ever answered counts as not started yet, which is
    // ErrorCannotConnect.
    ide->server.close();
    auto socket = makeSocket();
    socket->SendCommands("isRunning", "Print( \"true\" )");
    ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors.back(), IDESocket::ErrorCannotConnect);

    // Once the IDE listens, the next request gets through, greeting first.
    ASSERT_TRUE(ide->listen());
    socket->SendCommands("isRunning", "Print( \"true\" )");
    ASSERT_TRUE(waitUntil([&] { return ide->requests.size() == 1; }));
    // The greeting leads raw, so the new connection greeted before the request went out.
    EXPECT_EQ(ide->raw.front(), "{\"protocol\":2}");
}

TEST_F(IDESocketTest, DebugLinesAreOffUnlessTheirCategoryIsOn)
{
    auto socket = connectedSocket();
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "quillstack.ide.debug=true" : "default rules");
        events.clear();
        LogCapture log(on);
        // The script reply raises one event and the mystery reply only logs, so the single event
        // shows both have been read.
        ide->send(reply("script", "done") + reply("mystery", "abc"));
        ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
        pump(20);
        EXPECT_EQ(log.contains(QStringLiteral("Evaluating...")), on) << log.lines.join(" / ").toStdString();
        EXPECT_EQ(log.contains(QStringLiteral("Unknown packet: abc")), on) << log.lines.join(" / ").toStdString();
        if (!on) {
            // With the default rules, neither of these replies writes any log line at all.
            EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(" / ").toStdString();
        }
    }
}
