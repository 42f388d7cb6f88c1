// The update check, the window and the download against a local server on 127.0.0.1.

#include "UpdaterTestSupport.h"

#include "ShownDialog.h"
#include "WindowSystemInput.h"
#include "platform/UpdaterContract.h"
#include "updater/UpdateDownload.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <ostream>

namespace {
// Returns the digest as lowercase hex, since QCryptographicHash::toHex writes lowercase; the
// full-download test upper-cases it to show that the updater compares digests without regard to
// case.
QByteArray md5(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// Builds a deterministic body so the digest computed here matches what the server sends. The i >>
// 9 term shifts the pattern every 512 bytes, so it does not simply repeat every 256 bytes. For
// example, byte 1 is 31, and byte 512 is 512*31 + 1 = 15873, whose low eight bits give 1.
QByteArray payload(qint64 size)
{
    // Qt::Uninitialized skips the zero fill, because the loop below writes every byte anyway.
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(i * 31 + (i >> 9));
    return data;
}

// Holds the Cancel question open the way a real dialog does: while it is shown, whileAsked runs
// (spinning the event loop as the dialog's own loop would), then the question is answered with
// cancelAnswer. Every other message is answered from the script.
class AnswersCancelLater : public ScriptedPrompter {
public:
    // Only the cancel question is held open; every other message goes to the scripted answers, so
    // prompts() records those messages and never this question. The reply is the index of
    // cancelAnswer among the request's buttons, which is -1 if no button has that text.
    int showMessage(const MessageRequest& request) override
    {
        if (request.message != VelvaneUpdater::kCancelQuestion)
            return ScriptedPrompter::showMessage(request);
        // Counts nested questions too, so a test that expects exactly one also shows that an
        // Escape pressed inside whileAsked raised no second question.
        ++cancelQuestions;
        // A question asked inside the open one is dismissed at once.
        if (asking)
            return request.cancelButton;
        // The flag stays set for the whole of whileAsked. Nested questions are dismissed because
        // of it, and a quit hook can record whether a question was open at the time it ran.
        asking = true;
        if (whileAsked)
            whileAsked();
        asking = false;
        // Only questions that ran whileAsked to the end are counted here; tests wait until this is
        // above zero before checking the outcome.
        ++answered;
        return int(request.buttons.indexOf(cancelAnswer));
    }

    // Runs inside the open question, in place of the dialog's own event loop; it is empty unless a
    // test sets it.
    std::function<void()> whileAsked;
    // The button text used to answer the held question; its index in request.buttons is returned,
    // so it must match one of the offered texts.
    QString cancelAnswer = VelvaneUpdater::TextYes;
    int cancelQuestions = 0;
    int answered = 0;
    bool asking = false;
};

// Escape pressed and released on window; the press may end the window, which then gets no release.
void pressEscape(const QPointer<QWidget>& window)
{
    // The QPointer turns null if the press deletes the window; the check below then skips the
    // release, which would otherwise go to a deleted widget.
    QTest::keyPress(window.data(), Qt::Key_Escape);
    if (window)
        QTest::keyRelease(window.data(), Qt::Key_Escape);
}

// A release-notes view that, like the web page on the desktop, takes the focus on a click and
// keeps every key it is given; it records the keys that reach it.
class KeyTakingNotesView : public ReleaseNotesView {
public:
    // The surface gets the given parent, so that parent also owns it. The destructor deletes
    // through the QPointer, which is already null if the parent went first, and deleting null does
    // nothing.
    explicit KeyTakingNotesView(QWidget* parent) : mWidget(new Surface(parent)) {}
    ~KeyTakingNotesView() override { delete mWidget.data(); }
    QWidget* widget() override { return mWidget; }
    void setUserAgent(const QString&) override {}
    void load(const QUrl&) override {}
    bool editCommand(const QString&) override { return true; }
    // Gives an empty list once the surface has been deleted, so tests may call it after the window
    // is gone.
    QList<int> keys() const { return mWidget ? mWidget->keys : QList<int>{}; }

private:
    struct Surface : QWidget {
        // StrongFocus lets a mouse click move the focus here, which the Escape test asserts right
        // after its click.
        explicit Surface(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
        bool event(QEvent* event) override
        {
            // Accepting ShortcutOverride asks Qt to deliver the key as an ordinary press instead
            // of firing a shortcut. The test still expects Escape to raise the cancel question and
            // to be missing from keys, so the updater has to catch Escape before this widget does.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            return QWidget::event(event);
        }
        // Records every key and accepts it, so nothing spreads to the parent window through normal
        // propagation.
        void keyPressEvent(QKeyEvent* event) override
        {
            keys.append(event->key());
            event->accept();
        }
        QList<int> keys;
    };
    QPointer<Surface> mWidget;
};
} // namespace

// Each case serves a different feed or server fault, runs one check and compares the message and
// any offered window. A second check against a fresh server must then always offer build 60, which
// shows that no case leaves a check or window behind.
TEST_F(UpdaterTest, FeedTableThenASecondCheckInTheSameRun)
{
    using Answer = LocalHttpServer::Answer;
    // The cases rely on this machine's platform key being "linux". The "no platform" case lists
    // only "mac" and "linux-arm-64" and expects no offer.
    const Json linuxOnly{{"linux", Json{{"url", "/dl/Setup-2.0.tar.gz"}}}};
    struct Case {
        const char* name;
        std::function<void()> serve;
        bool silent;
        QString message; // empty: none
        QString newVersion; // offered: the new-version label; empty: nothing offered
    };
    // Build 55 offers nothing while 56 offers, so the fixture's own build is 55. Going by the
    // cases that use them, Answer's trailing fields are: whether the size is sent, how many bytes
    // before a cut (-1 for none), whether to stall, whether the probe goes unanswered, and the
    // probe's HTTP status.
    const std::vector<Case> cases = {
        {"same build", [&] { serveFeed(Json{{"buildNumber", 55}, {"platforms", linuxOnly}}); }, false,
         VelvaneUpdater::TextUpdateUnavailable, {}},
        {"newer build with versionString", [&] { serveFeed(Json{{"buildNumber", 56}, {"versionString", "2.0"}, {"platforms", linuxOnly}}); },
         false, {}, QStringLiteral("New Version: 2.0")},
        {"newer build without versionString", [&] { serveFeed(Json{{"buildNumber", 56}, {"platforms", linuxOnly}}); }, false, {},
         QStringLiteral("New Version: 56")},
        {"HTML instead of JSON", [&] { server.answer("/feed.json", Answer{200, "<html><body>Maintenance</body></html>", "text/html"}); },
         false, VelvaneUpdater::TextServerUnavailable, {}},
        {"HEAD 404", [&] { server.answer("/feed.json", Answer{200, feedBody(Json{{"buildNumber", 56}, {"platforms", linuxOnly}}),
                                                             "application/json", true, -1, false, false, 404}); },
         false, VelvaneUpdater::TextServerUnavailable, {}},
        {"no entry for this application", [&] { server.answer("/feed.json", Answer{200, R"({"com.example.other":{"buildNumber":99}})"}); },
         false, VelvaneUpdater::TextUpdateUnavailable, {}},
        {"no platform for this machine",
         [&] { serveFeed(Json{{"buildNumber", 56}, {"platforms", Json{{"mac", Json{{"url", "/dl/S.dmg"}}}, {"linux-arm-64", Json{{"url", "/dl/S"}}}}}}); },
         false, VelvaneUpdater::TextUpdateUnavailable, {}},
        {"platforms is not an object", [&] { serveFeed(Json{{"buildNumber", 56}, {"platforms", "linux"}}); }, false,
         VelvaneUpdater::TextServerUnavailable, {}},
        {"feed answers 500 after the probe", [&] { server.answer("/feed.json", Answer{500, "oops", "text/plain", true, -1, false, false, 200}); },
         false, VelvaneUpdater::TextServerUnavailable, {}},
        {"feed cut short after the probe",
         [&] { server.answer("/feed.json", Answer{200, feedBody(Json{{"buildNumber", 56}, {"platforms", linuxOnly}}), "application/json", true, 20}); },
         false, VelvaneUpdater::TextServerUnavailable, {}},
        {"probe gets no answer", [&] { server.answer("/feed.json", Answer{200, {}, {}, true, -1, false, true}); }, false,
         VelvaneUpdater::TextServerUnavailable, {}},
        {"server stopped", [&] { server.stop(); }, false, VelvaneUpdater::TextServerUnavailable, {}},
        {"server stopped, silent", [&] { server.stop(); }, true, {}, {}},
        {"same build, silent", [&] { serveFeed(Json{{"buildNumber", 55}, {"platforms", linuxOnly}}); }, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the probe without an answer waits for the program's own probe bound.
        VelvaneUpdater::Host host = VelvaneUpdater::host();
        // Every other case gets a generous 20 s bound, so none of them ends by timeout. Only the
        // unanswered probe waits for the real bound, which keeps the test as short as the program
        // allows.
        host.probeTimeoutMs = std::string_view(c.name) == "probe gets no answer" ? VelvaneUpdater::kProbeTimeoutMs : 20000;
        VelvaneUpdater::setHost(host);
        // Each case has a server of its own, so a stopped one cannot leak into the next case.
        server.restart();
        // Clearing the scripted prompter before each case means messages() shows only what this
        // case produced.
        prompter->clear();
        c.serve();
        check(c.silent);
        // Returns the offered window, or null when the check ended without one.
        VelvaneUpdater* window = settle();
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        // A probe answered with anything but 200 ends the check before the feed is requested.
        if (std::string_view(c.name) == "HEAD 404") {
            EXPECT_EQ(server.count("GET", "/feed.json"), 0);
        }
        if (c.newVersion.isEmpty()) {
            EXPECT_EQ(window, nullptr);
            // A check that ends with no window must also have cleared its running state; otherwise
            // the follow-up check below would be refused.
            EXPECT_FALSE(VelvaneUpdater::isChecking());
        } else {
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(text(window, "labelNewVersion"), c.newVersion);
            EXPECT_EQ(text(window, "labelCurrentVersion"), QStringLiteral("Current Version: 1.0.0"));
            // The window has to close first, because a check made while it is open is ignored, as
            // the offered-window test shows.
            cancelWindow();
        }
        // A later check in the same run works again.
        host.probeTimeoutMs = 20000;
        VelvaneUpdater::setHost(host);
        server.restart();
        // A build and version different from every case, so the label proves that this second
        // check read the new feed.
        serveFeed(Json{{"buildNumber", 60}, {"versionString", "3.0"}, {"platforms", linuxOnly}});
        prompter->clear();
        check();
        window = settle();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(text(window, "labelNewVersion"), QStringLiteral("New Version: 3.0"));
        EXPECT_EQ(messages(), QStringList{});
        cancelWindow();
    }
}

// Status 204 is a success code, yet it counts as a failure too: the probe must answer exactly 200.
TEST_F(UpdaterTest, ProbeAnsweredWithAnyStatusBut200IsReportedUnlessSilent)
{
    using Answer = LocalHttpServer::Answer;
    const QByteArray offered = feedBody(Json{{"buildNumber", 56}, {"platforms", Json{{"linux", Json{{"url", "/dl/S"}}}}}});
    for (const int status : {404, 403, 500, 503, 204}) {
        for (const bool silent : {false, true}) {
            SCOPED_TRACE(testing::Message() << "HTTP " << status << (silent ? ", silent" : ""));
            server.restart();
            prompter->clear();
            // The feed itself would offer an update; only the probe's answer differs.
            server.answer(QStringLiteral("/feed.json"), Answer{200, offered, "application/json", true, -1, false, false, status});
            check(silent);
            EXPECT_EQ(settle(), nullptr);
            EXPECT_FALSE(VelvaneUpdater::isChecking());
            // Exactly one HEAD and no GET: the check stops at the probe and does not retry.
            EXPECT_EQ(server.count("HEAD", "/feed.json"), 1);
            EXPECT_EQ(server.count("GET", "/feed.json"), 0);
            EXPECT_EQ(messages(), silent ? QStringList{} : QStringList{VelvaneUpdater::TextServerUnavailable});
        }
    }
}

// The fixture starts with no installed updater. The test ends by installing null, so later tests
// also find none.
TEST_F(UpdaterTest, InstalledUpdaterAnswersTheShellsCheck)
{
    ASSERT_EQ(Updater::installed(), nullptr);
    VelvaneUpdater::install(VelvaneUpdater::host());
    UpdaterContract* updater = Updater::installed();
    ASSERT_NE(updater, nullptr);
    offer("bytes");
    // Going through the contract interface must reach the same check as calling
    // VelvaneUpdater::Check directly.
    updater->Check(kTestBundle, server.url(QStringLiteral("/feed.json")), false, logo);
    EXPECT_NE(settle(), nullptr);
    cancelWindow();
    Updater::install(nullptr);
}

// An address that is plain http on a non-loopback host, a file URL, or text that is not a URL is
// refused.
TEST_F(UpdaterTest, FeedAddressThatIsNeitherHttpsNorLoopbackIsNotAsked)
{
    // Refused before any request is made, so these addresses are never contacted.
    for (const char* address : {"http://updates.example.com/versions.json", "file:///etc/passwd", "not an address"}) {
        for (const bool silent : {false, true}) {
            SCOPED_TRACE(address);
            prompter->clear();
            VelvaneUpdater::Check(kTestBundle, QString::fromLatin1(address), silent, logo);
            EXPECT_FALSE(VelvaneUpdater::isChecking());
            // Even a refused address gives the server-unavailable text when not silent, so the
            // user cannot tell a refused address from a dead server.
            EXPECT_EQ(messages(), silent ? QStringList{} : QStringList{VelvaneUpdater::TextServerUnavailable});
        }
    }
}

TEST_F(UpdaterTest, OfferedWindowShowsVersionsNotesAndPlacement)
{
    struct Binding {
        QWidget* owner;
        QString item;
        std::function<bool()> handler;
    };
    QList<Binding> bindings;
    // The hook records each Edit menu binding instead of installing it, so the test can call the
    // handlers itself.
    VelvaneUpdater::Host host = VelvaneUpdater::host();
    host.bindEditCommand = [&](QWidget* owner, const QString& item, std::function<bool()> handler) {
        bindings.append({owner, item, std::move(handler)});
    };
    VelvaneUpdater::setHost(host);
    offer("update bytes");
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("A new version is available"));
    EXPECT_EQ(text(window, "labelUpdate"), QStringLiteral("A new version is available"));
    EXPECT_EQ(text(window, "labelCurrentVersion"), QStringLiteral("Current Version: 1.0.0"));
    EXPECT_EQ(text(window, "labelNewVersion"), QStringLiteral("New Version: 2.0"));
    // The geometry checks pin the layout. Download is 12 px right of Cancel, since 368 + 100 = 468
    // and 480 - 468 = 12.
    EXPECT_EQ(window->size(), QSize(600, 482));
    EXPECT_TRUE(window->isModal());
    EXPECT_FALSE(window->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
    EXPECT_EQ(control<QStackedWidget>(window, "pages")->currentIndex(), 0);
    EXPECT_TRUE(control<QPushButton>(window, "buttonDownload")->isDefault());
    EXPECT_EQ(control<QPushButton>(window, "buttonDownload")->geometry(), QRect(480, 442, 100, 20));
    EXPECT_EQ(control<QPushButton>(window, "buttonCancel")->geometry(), QRect(368, 442, 100, 20));
    // Centred on the one display's available area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Integer centring on the available area. For a 1920x1040 area at the origin, the window's top
    // left is ((1920-600)/2, (1040-482)/2) = (660, 279).
    EXPECT_EQ(window->geometry().topLeft(), QPoint(area.left() + (area.width() - 600) / 2, area.top() + (area.height() - 482) / 2));
    // The notes are loaded with the updater's user agent.
    ASSERT_EQ(notes->loads.size(), 1);
    EXPECT_EQ(notes->loads[0].first, QStringLiteral("VelvaneUpdater 64"));
    EXPECT_EQ(notes->loads[0].second, QUrl(server.url(QStringLiteral("/notes.html"))));
    // The Edit menu reaches the notes view.
    QStringList items;
    for (const Binding& binding : bindings) {
        EXPECT_EQ(binding.owner, control<QWidget>(window, "viewerChanges"));
        items << binding.item;
        // Each handler forwards to the notes view, whose editCommand records the item and returns
        // true; the next line compares those records.
        EXPECT_TRUE(binding.handler());
    }
    EXPECT_EQ(items, (QStringList{"EditClear", "EditCopy", "EditCut", "EditPaste", "EditSelectAll"}));
    EXPECT_EQ(notes->edits, items);

    // A second check while the window is open does nothing: no request, no message.
    const qsizetype requests = server.requests.size();
    check();
    EXPECT_EQ(server.requests.size(), requests);
    EXPECT_TRUE(messages().isEmpty());

    // Escape presses Cancel, which asks first; No keeps the window.
    prompter->answerButton(VelvaneUpdater::TextNo);
    // Escape goes through Cancel's path. The scripted No answers the question, and the window is
    // expected to stay shown.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_EQ(prompter->prompts().size(), 1);
    EXPECT_EQ(prompter->prompts()[0].message, QStringLiteral("Are you sure you wish to cancel the update process?"));
    // The question carries the window's current title, which changes to "Downloading..." once a
    // download starts, as a later test checks.
    EXPECT_EQ(prompter->prompts()[0].title, QStringLiteral("A new version is available"));
    EXPECT_EQ(prompter->prompts()[0].buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(shownWindow(), window);
    cancelWindow();
    // Cancelling from the offer page leaves no file and never calls quit.
    EXPECT_TRUE(downloadedFiles().isEmpty());
    EXPECT_TRUE(exitCodes.isEmpty());
}

TEST_F(UpdaterTest, EscapeWithTheFocusInTheReleaseNotesAsksToCancel)
{
    KeyTakingNotesView* view = nullptr;
    VelvaneUpdater::Host host = VelvaneUpdater::host();
    // The factory hands ownership to the window through the unique_ptr; the raw pointer kept here
    // stays valid only while the window exists.
    host.notesView = [&view](QWidget* parent) {
        auto made = std::make_unique<KeyTakingNotesView>(parent);
        view = made.get();
        return made;
    };
    VelvaneUpdater::setHost(host);
    offer("update bytes");
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(view, nullptr);
    // The window must be active, because key clicks sent to its QWindow go to the focus widget of
    // the active window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The user clicks into the notes: the keys go there from then on.
    const QPoint inNotes = view->widget()->mapTo(window, view->widget()->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inNotes);
    ASSERT_EQ(QApplication::focusWidget(), view->widget());
    // The notes keep their other keys.
    QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    EXPECT_EQ(view->keys(), QList<int>{Qt::Key_Down});
    EXPECT_TRUE(prompter->prompts().isEmpty());

    // Escape asks whether to cancel; No keeps the window and the focus where it was.
    prompter->answerButton(VelvaneUpdater::TextNo);
    // Escape is sent through the window handle, so it takes the normal path that begins with
    // ShortcutOverride at the notes view.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(messages(), QStringList{VelvaneUpdater::kCancelQuestion});
    EXPECT_EQ(shownWindow(), window);
    // After No, the focus must still be in the notes and Escape must not be in their key list.
    EXPECT_EQ(QApplication::focusWidget(), view->widget());
    EXPECT_EQ(view->keys(), QList<int>{Qt::Key_Down});
    // Yes closes it.
    prompter->answerButton(VelvaneUpdater::TextYes);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(messages(), (QStringList{VelvaneUpdater::kCancelQuestion, VelvaneUpdater::kCancelQuestion}));
    // Closing may finish after the key event returns, so the test polls instead of asserting at
    // once.
    EXPECT_TRUE(waitUntil([] { return !VelvaneUpdater::isChecking() && !shownWindow(); }));
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

TEST_F(UpdaterTest, ReplacedTextsNoLogoAndNoNotesAddress)
{
    // The texts are static and shared by all tests, so they are saved here and put back at the
    // end.
    const QString savedAvailable = VelvaneUpdater::TextUpdateAvailable;
    const QString savedYes = VelvaneUpdater::TextYes;
    const QString savedNo = VelvaneUpdater::TextNo;
    const QString savedNew = VelvaneUpdater::TextNewVersion;
    VelvaneUpdater::TextUpdateAvailable = QStringLiteral("Neue Version");
    VelvaneUpdater::TextYes = QStringLiteral("Ja");
    VelvaneUpdater::TextNo = QStringLiteral("Nein");
    // Both %1 markers take the same version, giving "2.0 (2.0)" below; this shows that every
    // marker is filled, not just the first.
    VelvaneUpdater::TextNewVersion = QStringLiteral("%1 (%1)");
    serveFeed(Json{{"buildNumber", 56}, {"versionString", "2.0"}, {"platforms", Json{{"linux", Json{{"url", "/dl/S"}}}}}});
    // Without a logo the window opens all the same, its logo area empty.
    VelvaneUpdater::Check(kTestBundle, server.url(QStringLiteral("/feed.json")), false, QPixmap());
    VelvaneUpdater* window = settle();
    EXPECT_TRUE(window);
    EXPECT_EQ(window ? window->windowTitle() : QString(), QStringLiteral("Neue Version"));
    EXPECT_EQ(text(window, "labelUpdate"), QStringLiteral("Neue Version"));
    EXPECT_EQ(text(window, "labelNewVersion"), QStringLiteral("2.0 (2.0)"));
    // With no notes address, the view loads nothing and gets no user agent.
    EXPECT_TRUE(notes->loads.isEmpty());
    EXPECT_TRUE(notes->userAgent.isEmpty());
    if (window) {
        QWidget* canvas = control<QWidget>(window, "canvasLogo");
        const QImage picture = canvas->grab().toImage();
        // The canvas centre has the plain window colour, so nothing was painted for the missing
        // logo.
        EXPECT_EQ(picture.pixelColor(picture.rect().center()), window->palette().color(QPalette::Window));
    }
    // The button is chosen by its replaced text; it only matches if the question uses the replaced
    // Yes and No.
    prompter->answerButton(QStringLiteral("Ja"));
    if (window)
        control<QPushButton>(window, "buttonCancel")->click();
    EXPECT_TRUE(waitUntil([] { return !VelvaneUpdater::isChecking(); }));
    ASSERT_EQ(prompter->prompts().size(), 1);
    EXPECT_EQ(prompter->prompts()[0].buttons, (QStringList{"Ja", "Nein"}));
    VelvaneUpdater::TextUpdateAvailable = savedAvailable;
    VelvaneUpdater::TextYes = savedYes;
    VelvaneUpdater::TextNo = savedNo;
    VelvaneUpdater::TextNewVersion = savedNew;
}

TEST_F(UpdaterTest, FullDownloadWithUpperCaseDigestOpensTheServedFileAndQuits)
{
    // 2,500,000 bytes is large enough to produce several download reports and three digest
    // reports.
    const QByteArray body = payload(2'500'000);
    // An upper-case digest and a URL with a query string; the saved name below shows that the
    // query is dropped from the file name.
    offer(body, QString::fromLatin1(md5(body).toUpper()), QStringLiteral("/dl/Setup-2.0.tar.gz?token=abc"));
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    QStringList shown;
    QList<int> values;
    // Only changed texts are kept, paired with the value shown when each text first appeared.
    QObject::connect(window, &VelvaneUpdater::ProgressShown, [&](const QString& text, int value) {
        if (shown.isEmpty() || shown.last() != text) {
            shown << text;
            values << value;
        }
    });
    control<QPushButton>(window, "buttonDownload")->click();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Downloading..."));
    EXPECT_EQ(control<QStackedWidget>(window, "pages")->currentIndex(), 1);
    // The desktop open request comes after the digest matches, so waiting for it covers the whole
    // download.
    ASSERT_TRUE(waitUntil([&] { return !desktop->requests.isEmpty(); }));

    ASSERT_EQ(desktop->requests.size(), 1);
    const QString opened = desktop->requests[0].target;
    EXPECT_EQ(opened, QDir(downloads.path()).filePath(QStringLiteral("Setup-2.0.tar.gz")));
    EXPECT_EQ(readTextFile(opened), body);
    EXPECT_EQ(exitCodes, QList<int>{0});
    // At least the first 0% report, a 100% report and the four-entry tail.
    ASSERT_GE(shown.size(), 6);
    EXPECT_EQ(shown.first(), QStringLiteral("Downloading Update (0.00%)..."));
    EXPECT_TRUE(shown.contains(QStringLiteral("Downloading Update (100.00%)...")));
    const QStringList tail = shown.mid(shown.size() - 4);
    // For 2,500,000 bytes, digest reports of 40, 80 and 100 percent fit reads of 1,000,000 bytes
    // each. "Launching update..." then keeps the bar at 100.
    EXPECT_EQ(tail, (QStringList{"Computing file hash... (40.00%)", "Computing file hash... (80.00%)",
                                 "Computing file hash... (100.00%)", "Launching update..."}));
    EXPECT_EQ(values.mid(values.size() - 4), (QList<int>{40, 80, 100, 100}));
    EXPECT_TRUE(messages().isEmpty());
    // The window closes after the quit request, so the test polls for both conditions.
    EXPECT_TRUE(waitUntil([] { return !VelvaneUpdater::isChecking() && !shownWindow(); }));
    EXPECT_EQ(server.count("GET", "/dl/Setup-2.0.tar.gz?token=abc"), 1);
}

TEST_F(UpdaterTest, TheWindowGoesBeforeTheProgramIsAskedToQuitWhichTheUserMayRefuse)
{
    const QByteArray body = payload(4000);
    // The program's quit asks its windows to close first; here the user keeps the program open.
    struct AtQuit {
        bool windowShown;
        bool checking;
        qsizetype opened;
    };
    QList<AtQuit> seen;
    VelvaneUpdater::Host host = VelvaneUpdater::host();
    // Instead of quitting, the hook records the state at the moment quit is asked. The program
    // therefore keeps running, as when the user refuses to quit.
    host.quit = [&](int code) {
        exitCodes.append(code);
        seen.append({shownWindow() != nullptr, VelvaneUpdater::isChecking(), desktop->requests.size()});
    };
    VelvaneUpdater::setHost(host);
    offer(body, QString::fromLatin1(md5(body)));
    check();
    // A QPointer, because the window deletes itself after the launch; the raw pointer would
    // dangle.
    const QPointer<VelvaneUpdater> window = settle();
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "buttonDownload")->click();
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.isEmpty(); }));
    EXPECT_EQ(exitCodes, QList<int>{0});
    ASSERT_EQ(seen.size(), 1);
    // The file was open and the window gone (the next check may start) before the program was asked.
    EXPECT_EQ(seen[0].opened, 1);
    EXPECT_FALSE(seen[0].windowShown);
    EXPECT_FALSE(seen[0].checking);
    // Deletion is deferred, so the test polls until the QPointer clears.
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
    EXPECT_TRUE(messages().isEmpty());

    // The program runs on; a new check offers the update again.
    check();
    ASSERT_NE(settle(), nullptr);
    cancelWindow();
    EXPECT_EQ(exitCodes, QList<int>{0});
}

TEST_F(UpdaterTest, EveryDownloadStepIsPaintedOverTheWholeBar)
{
    // A byte each 40 ms of 100: the bar moves one percent at a time, and the progress line above it
    // (whose box reaches over the bar's top edge) changes with it.
    const QByteArray body = payload(100);
    // The offer has an empty body because the next lines replace the download answer with the
    // trickling one.
    offer({}, QString::fromLatin1(md5(body)));
    LocalHttpServer::Answer slow{200, body};
    slow.stream = LocalHttpServer::Answer::Stream::Trickle;
    // 100 bytes at 40 ms each take about 4 s, so 40% arrives after about 1.6 s, well before the
    // end.
    slow.trickleIntervalMs = 40;
    server.answer(QStringLiteral("/dl/Setup-2.0.tar.gz"), slow);
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    control<QPushButton>(window, "buttonDownload")->click();
    auto* bar = control<QProgressBar>(window, "progress");
    // The window must already have shrunk to its compact height before the screen is grabbed, so
    // the bar sits in its final place.
    ASSERT_TRUE(waitUntil([&] { return window->height() == VelvaneUpdater::kCompactHeight && bar->value() >= 40; }))
        << bar->value();
    // Checked because the grab reads the screen, and a window that lost activation might be
    // covered or drawn differently.
    EXPECT_TRUE(window->isActiveWindow());

    // What the window shows on screen, not a fresh rendering: the bar's middle row is filled as far
    // as its top row.
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(shown.isNull());
    const qreal ratio = shown.devicePixelRatio();
    // Widget coordinates are logical; scaling by the grab's pixel ratio turns them into device
    // pixels in the image.
    const QRect area(bar->mapTo(window, QPoint(0, 0)) * ratio, bar->size() * ratio);
    const auto filled = [&](int y) {
        int count = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            // The filled chunk is picked out by colour saturation above 80 on Qt's 0-255 scale,
            // while the empty groove is greyish.
            if (shown.pixelColor(x, y).hsvSaturation() > 80)
                ++count;
        }
        return count;
    };
    // A row 2 logical pixels below the top edge lies under the progress label's box. This is where
    // a repaint limited to the label would leave stale pixels.
    const int top = filled(area.top() + int(2 * ratio));
    const int middle = filled(area.center().y());
    // With the bar at 40% or more, the top row must be at least 30% filled; for a bar 500 pixels
    // wide that is 150. The middle row may differ from it by at most 4 logical pixels.
    EXPECT_GE(top, area.width() * 30 / 100);
    EXPECT_NEAR(middle, top, 4 * ratio) << "the middle row is filled " << middle << " pixels, the top row " << top;
    // The saved screenshot is cropped to the window's own size.
    EXPECT_TRUE(shown.copy(QRect(QPoint(0, 0), window->size() * ratio)).save(screenshotPath(QStringLiteral("updater_download_active.png"))));
    cancelWindow();
}

TEST_F(UpdaterTest, FailedDownloadsRemoveTheFileTellTheUserAndAllowAnotherCheck)
{
    using Answer = LocalHttpServer::Answer;
    // Each case changes only the download answer and the offered digest. Afterwards no file may
    // remain, nothing is opened, quit is not called, and a later check offers again.
    const QByteArray body = payload(1000);
    struct Case {
        const char* name;
        Answer answer;
        QString digest;
        QString message;
    };
    // "cut short" checks only the message prefix, since the exact wording for a truncated transfer
    // is not pinned here. The stalled message reports 0.6 seconds because the stall window below
    // is 600 ms.
    const std::vector<Case> cases = {
        {"wrong digest", Answer{200, body}, QString::fromLatin1(md5("something else")), VelvaneUpdater::TextDigestMismatch},
        {"404", Answer{404, "<html>Not Found</html>", "text/html"}, QString::fromLatin1(md5(body)),
         QStringLiteral("The update could not be downloaded (HTTP 404). Please try again later.")},
        {"404 without a digest", Answer{404, "<html>Not Found</html>", "text/html"}, {},
         QStringLiteral("The update could not be downloaded (HTTP 404). Please try again later.")},
        {"cut short", Answer{200, body, "application/octet-stream", true, 400}, QString::fromLatin1(md5(body)), {}},
        {"stalled", Answer{200, body, "application/octet-stream", true, 400, true}, QString::fromLatin1(md5(body)),
         QStringLiteral("The update could not be downloaded (the download stalled: fewer than 16384 bytes arrived in 0.6 seconds). "
                        "Please try again later.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the stalled download waits for the stall bound; a short one for it keeps the test quick.
        VelvaneUpdater::Host host = VelvaneUpdater::host();
        // 600 ms makes the stall fire quickly. Every other case gets 20 s, so a slow machine
        // cannot turn a cut or 404 into a stall.
        host.downloadLimits.stallWindowMs = std::string_view(c.name) == "stalled" ? 600 : 20000;
        VelvaneUpdater::setHost(host);
        server.restart();
        prompter->clear();
        // The offer supplies only the digest, and the next line replaces the download answer with
        // the case's answer.
        offer({}, c.digest);
        server.answer(QStringLiteral("/dl/Setup-2.0.tar.gz"), c.answer);
        check();
        VelvaneUpdater* window = settle();
        ASSERT_NE(window, nullptr);
        control<QPushButton>(window, "buttonDownload")->click();
        // The failure ends the check, which is when its message has already been shown.
        ASSERT_TRUE(waitUntil([] { return !VelvaneUpdater::isChecking(); }));
        ASSERT_EQ(messages().size(), 1);
        if (c.message.isEmpty())
            EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("The update could not be downloaded ("))) << messages()[0].toStdString();
        else
            EXPECT_EQ(messages()[0], c.message);
        // The partial or rejected file is deleted whatever the failure.
        EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(", ").toStdString();
        EXPECT_TRUE(desktop->requests.isEmpty());
        EXPECT_TRUE(exitCodes.isEmpty());

        // The next check offers the update again.
        prompter->clear();
        check();
        ASSERT_NE(settle(), nullptr);
        EXPECT_TRUE(messages().isEmpty());
        cancelWindow();
    }
}

// A download or digest that ends while the user is asked whether to cancel waits for the answer.
enum class OfferedDigest { None, Right, Wrong };
// One scenario in which the download, or its digest, ends while the cancel question is open. The
// fields give the expected outcome once the question is answered.
struct HeldEndingCase {
    const char* name;
    OfferedDigest digest;
    // Asked during the digest rather than during the download.
    bool askedWhileDigesting;
    // The connection breaks while the question is open, rather than the rest arriving.
    bool downloadFails;
    QString answer;
    // After the answer: the file opened and the program asked to quit, and the messages shown
    // (each the start of one).
    bool opened;
    QStringList messages;
};

// gtest uses this to print a case in failure output, so only the name appears instead of raw
// struct bytes.
void PrintTo(const HeldEndingCase& c, std::ostream* out)
{
    *out << c.name;
}

// Uses the normal updater fixture, parameterised by the scenarios listed below.
class UpdaterHeldEndingTest : public UpdaterTest, public testing::WithParamInterface<HeldEndingCase> {};

TEST_P(UpdaterHeldEndingTest, WaitsForTheAnswerToTheCancelQuestion)
{
    const HeldEndingCase& c = GetParam();
    const QString path = QStringLiteral("/dl/Setup-2.0.tar.gz");
    const QString file = QDir(downloads.path()).filePath(QStringLiteral("Setup-2.0.tar.gz"));
    // During the digest: several chunks to read. During the download: 40% arrives, then the server
    // holds the rest until the test lets it go.
    const QByteArray body = payload(c.askedWhileDigesting ? 5'000'000 : 1000);
    const QString digest = c.digest == OfferedDigest::None  ? QString()
                           : c.digest == OfferedDigest::Right ? QString::fromLatin1(md5(body))
                                                              : QString::fromLatin1(md5("something else"));
    offer(body, digest);
    if (!c.askedWhileDigesting)
        server.answer(path, {200, body, "application/octet-stream", true, 400, true});

    // Shared, because ServicesOverride holds it while the lambdas here still read its counters.
    auto asking = std::make_shared<AnswersCancelLater>();
    struct AtQuit {
        bool windowShown;
        bool asked;
    };
    QList<AtQuit> atQuit;
    VelvaneUpdater::Host host = VelvaneUpdater::host();
    // Records whether a question was still open at quit time; the test expects it not to be.
    host.quit = [&](int code) {
        exitCodes.append(code);
        atQuit.append({shownWindow() != nullptr, asking->asking});
    };
    VelvaneUpdater::setHost(host);
    {
        ServicesOverride answering(asking);
        // A file without a digest is opened only when the user agrees.
        if (c.digest == OfferedDigest::None)
            asking->answerButton(VelvaneUpdater::TextYes);
        asking->cancelAnswer = c.answer;
        check();
        const QPointer<VelvaneUpdater> window = settle();
        ASSERT_NE(window, nullptr);
        QStringList shown;
        bool pressed = false;
        // The window is the context object, so the handler disconnects when the window is deleted.
        // Escape is pressed from inside the first digest report, so the question opens while the
        // digest is still running.
        QObject::connect(window, &VelvaneUpdater::ProgressShown, window, [&](const QString& text, int) {
            shown << text;
            // At the digest's first report the user presses Escape.
            if (c.askedWhileDigesting && !pressed && text.startsWith(QStringLiteral("Computing file hash"))) {
                pressed = true;
                pressEscape(window.data());
            }
        });
        control<QPushButton>(window, "buttonDownload")->click();
        // The download object is created by the click, as a child of the window.
        auto* download = window->findChild<UpdateDownload*>();
        ASSERT_NE(download, nullptr);
        bool downloadEnded = false;
        // Either signal marks the end of the transfer, since the case decides whether it completes
        // or fails.
        QObject::connect(download, &UpdateDownload::completed, window, [&] { downloadEnded = true; });
        QObject::connect(download, &UpdateDownload::failed, window, [&] { downloadEnded = true; });

        // Inside the held question, the transfer is made to end, either by stopping the server or
        // by releasing the withheld bytes. The checks then confirm that nothing acts on that
        // ending until the user answers.
        asking->whileAsked = [&] {
            if (c.downloadFails)
                server.stop();
            else
                server.releaseStalled();
            ASSERT_TRUE(waitUntil([&] { return downloadEnded; }));
            // With a digest, its verdict comes in too (one report after the last one shown).
            if (c.digest != OfferedDigest::None && !c.downloadFails) {
                // In a digest case, the question is already open before this, so the wait is
                // satisfied at once; in download cases, it waits for the digest to finish.
                ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty() && shown.last() == QStringLiteral("Computing file hash... (100.00%)"); }))
                    << (shown.isEmpty() ? std::string() : shown.last().toStdString());
                // Gives the digest's verdict, which comes after its last shown report, time to
                // arrive while the question is still open.
                QTest::qWait(100);
            }
            // Nothing is opened, said or asked while the question is open, and nobody is asked to quit.
            EXPECT_EQ(shownWindow(), window.data());
            EXPECT_TRUE(desktop->requests.isEmpty());
            EXPECT_TRUE(exitCodes.isEmpty());
            EXPECT_TRUE(asking->prompts().isEmpty()) << asking->prompts().value(0).message.toStdString();
            // A finished file stays on disk until the answer decides its fate; a broken transfer
            // has already removed its partial file.
            EXPECT_EQ(downloadedFiles(), c.downloadFails ? QStringList{} : QStringList{"Setup-2.0.tar.gz"});
            // Escape reaching the window again asks nothing more.
            if (window)
                pressEscape(window.data());
        };
        if (!c.askedWhileDigesting) {
            // Escape is pressed only once 40% is shown, so the question opens while the server is
            // holding the rest.
            ASSERT_TRUE(waitUntil([&] { return text(window, "labelProgress").contains(QStringLiteral("40.00")); }));
            pressEscape(window.data());
        }
        // Both conditions must hold: the question was answered, and the check has finished acting
        // on that answer.
        ASSERT_TRUE(waitUntil([&] { return asking->answered > 0 && !VelvaneUpdater::isChecking(); }));
        EXPECT_EQ(asking->cancelQuestions, 1);

        QStringList messages;
        // prompts() holds only scripted messages, so the held cancel question never appears in
        // this list.
        for (const ScriptedPrompter::Prompt& prompt : asking->prompts())
            messages << prompt.message;
        ASSERT_EQ(messages.size(), c.messages.size()) << messages.join(QStringLiteral(" | ")).toStdString();
        for (qsizetype i = 0; i < messages.size(); ++i)
            EXPECT_TRUE(messages[i].startsWith(c.messages[i])) << messages[i].toStdString();
        // With No, the download carries on: a right digest opens the file, and a missing digest
        // asks first and opens on the scripted Yes. With Yes, everything is dropped.
        if (c.opened) {
            ASSERT_EQ(desktop->requests.size(), 1);
            EXPECT_EQ(desktop->requests[0].target, file);
            EXPECT_EQ(readTextFile(file), body);
            // Through the program's quit, once the question has been answered and the window is gone.
            EXPECT_EQ(exitCodes, QList<int>{0});
            ASSERT_EQ(atQuit.size(), 1);
            EXPECT_FALSE(atQuit[0].windowShown);
            EXPECT_FALSE(atQuit[0].asked);
        } else {
            EXPECT_TRUE(desktop->requests.isEmpty());
            EXPECT_TRUE(exitCodes.isEmpty());
            EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(", ").toStdString();
        }
        EXPECT_EQ(shownWindow(), nullptr);
    }
    // The next check offers the update again.
    server.restart();
    offer(body, digest);
    check();
    ASSERT_NE(settle(), nullptr);
    cancelWindow();
}

// Yes always cancels and opens nothing. With No, only the unverified-file and right-digest cases
// open the file, while a mismatch or a broken transfer reports instead.
INSTANTIATE_TEST_SUITE_P(
    CancelQuestion, UpdaterHeldEndingTest,
    testing::Values(
        HeldEndingCase{"DownloadEndsWithoutDigestYes", OfferedDigest::None, false, false, VelvaneUpdater::TextYes, false, {}},
        HeldEndingCase{"DownloadEndsWithoutDigestNo", OfferedDigest::None, false, false, VelvaneUpdater::TextNo, true,
                       {VelvaneUpdater::TextUnverifiedFile}},
        HeldEndingCase{"DownloadAndDigestEndYes", OfferedDigest::Right, false, false, VelvaneUpdater::TextYes, false, {}},
        HeldEndingCase{"DownloadAndDigestEndNo", OfferedDigest::Right, false, false, VelvaneUpdater::TextNo, true, {}},
        HeldEndingCase{"DigestEndsYes", OfferedDigest::Right, true, false, VelvaneUpdater::TextYes, false, {}},
        HeldEndingCase{"DigestEndsNo", OfferedDigest::Right, true, false, VelvaneUpdater::TextNo, true, {}},
        HeldEndingCase{"DigestMismatchNo", OfferedDigest::Wrong, false, false, VelvaneUpdater::TextNo, false,
                       {VelvaneUpdater::TextDigestMismatch}},
        HeldEndingCase{"DownloadFailsYes", OfferedDigest::Right, false, true, VelvaneUpdater::TextYes, false, {}},
        HeldEndingCase{"DownloadFailsNo", OfferedDigest::Right, false, true, VelvaneUpdater::TextNo, false,
                       {QStringLiteral("The update could not be downloaded (")}}),
    [](const testing::TestParamInfo<HeldEndingCase>& info) { return std::string(info.param.name); });

TEST_F(UpdaterTest, WindowDeletedWhileCancelIsAskedLeavesNothingBehind)
{
    const QByteArray body = payload(1000);
    offer(body, QString::fromLatin1(md5(body)));
    // 400 of 1000 bytes and then a stall, which holds the view at 40% until released.
    server.answer(QStringLiteral("/dl/Setup-2.0.tar.gz"), {200, body, "application/octet-stream", true, 400, true});
    {
        auto asking = std::make_shared<AnswersCancelLater>();
        ServicesOverride answering(asking);
        check();
        QPointer<VelvaneUpdater> window = settle();
        ASSERT_NE(window, nullptr);
        QStringList shown;
        QObject::connect(window, &VelvaneUpdater::ProgressShown, window, [&](const QString& text, int) { shown << text; });
        control<QPushButton>(window, "buttonDownload")->click();
        ASSERT_TRUE(waitUntil([&] { return text(window, "labelProgress").contains(QStringLiteral("40.00")); }));
        // The download and its digest end while the question is open; then the window goes (the
        // program is closing) before the user answers.
        asking->whileAsked = [&] {
            server.releaseStalled();
            ASSERT_TRUE(waitUntil([&] { return shown.contains(QStringLiteral("Computing file hash... (100.00%)")); }));
            QTest::qWait(100);
            EXPECT_EQ(downloadedFiles(), QStringList{"Setup-2.0.tar.gz"});
            // Deleting through the QWidget base works here because QWidget's destructor is
            // virtual.
            delete static_cast<QWidget*>(window.data());
        };
        asking->cancelAnswer = VelvaneUpdater::TextNo;
        control<QPushButton>(window, "buttonCancel")->click();
        // The question runs inside the click, so it has already been answered once click()
        // returns.
        EXPECT_EQ(asking->answered, 1);
        EXPECT_TRUE(window.isNull());
        // Lets any deferred work from the deleted window run before the test checks that nothing
        // was said.
        QTest::qWait(50);
        EXPECT_TRUE(asking->prompts().isEmpty()) << asking->prompts().value(0).message.toStdString();
    }
    EXPECT_FALSE(VelvaneUpdater::isChecking());
    EXPECT_TRUE(desktop->requests.isEmpty());
    EXPECT_TRUE(exitCodes.isEmpty());
    // No update window is left to act on No, so the finished file is removed and not opened.
    EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(", ").toStdString();
}

TEST_F(UpdaterTest, DownloadWithoutDigestAsksBeforeOpening)
{
    const QByteArray body = payload(3000);
    struct Case {
        QString answer;
        bool opened;
    };
    // No runs first, then Yes; each pass clears the shared records so its own checks count from
    // zero.
    for (const Case& c : {Case{VelvaneUpdater::TextNo, false}, Case{VelvaneUpdater::TextYes, true}}) {
        SCOPED_TRACE(c.answer.toStdString());
        prompter->clear();
        desktop->requests.clear();
        exitCodes.clear();
        offer(body);
        check();
        VelvaneUpdater* window = settle();
        ASSERT_NE(window, nullptr);
        // This scripted answer is for the unverified-file question asked after the download, not
        // for a cancel question.
        prompter->answerButton(c.answer);
        control<QPushButton>(window, "buttonDownload")->click();
        ASSERT_TRUE(waitUntil([] { return !VelvaneUpdater::isChecking(); }));
        ASSERT_EQ(prompter->prompts().size(), 1);
        EXPECT_EQ(prompter->prompts()[0].message, VelvaneUpdater::TextUnverifiedFile);
        EXPECT_EQ(prompter->prompts()[0].buttons, (QStringList{"Yes", "No"}));
        EXPECT_EQ(desktop->requests.size(), c.opened ? 1 : 0);
        EXPECT_EQ(exitCodes, c.opened ? QList<int>{0} : QList<int>{});
        // With No the unverified file is deleted; with Yes it stays and is opened.
        EXPECT_EQ(downloadedFiles(), c.opened ? QStringList{"Setup-2.0.tar.gz"} : QStringList{});
        if (c.opened) {
            EXPECT_EQ(readTextFile(desktop->requests[0].target), body);
        }
    }
    // The unanswered question defaults to No: a dismissed dialog opens nothing.
    prompter->clear();
    desktop->requests.clear();
    exitCodes.clear();
    // A different name, because the Yes pass left Setup-2.0.tar.gz in the folder and a new
    // download would otherwise be renamed.
    offer(body, {}, QStringLiteral("/dl/Other.bin"));
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    // With no scripted answer, the prompter returns what a dismissed dialog gives, and that counts
    // as No.
    control<QPushButton>(window, "buttonDownload")->click();
    ASSERT_TRUE(waitUntil([] { return !VelvaneUpdater::isChecking(); }));
    EXPECT_TRUE(desktop->requests.isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(downloads.path()).filePath(QStringLiteral("Other.bin"))));
}

TEST_F(UpdaterTest, DownloadViewShrinksAndShowsProgressAndCancelRemovesThePartialFile)
{
    const QByteArray body = payload(1000);
    offer({}, QString::fromLatin1(md5(body)));
    // Half the file, then the server holds the connection: the view stays at 40%.
    server.answer(QStringLiteral("/dl/Setup-2.0.tar.gz"), {200, body, "application/octet-stream", true, 400, true});
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    auto* cancel = control<QPushButton>(window, "buttonCancel");
    auto* download = control<QPushButton>(window, "buttonDownload");
    // Return presses the default button, Download.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_FALSE(download->isVisible());
    EXPECT_FALSE(download->isEnabled());
    EXPECT_FALSE(control<QWidget>(window, "canvasLogo")->isVisible());
    // Cancel becomes the default, so Return on the download page asks to cancel and does not start
    // a second download.
    EXPECT_TRUE(cancel->isDefault());
    ASSERT_TRUE(waitUntil([&] { return window->height() == VelvaneUpdater::kCompactHeight && text(window, "labelProgress").contains("40.00"); }))
        << window->height() << " " << text(window, "labelProgress").toStdString();
    EXPECT_EQ(text(window, "labelProgress"), QStringLiteral("Downloading Update (40.00%)..."));
    EXPECT_EQ(control<QProgressBar>(window, "progress")->value(), 40);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Downloading..."));
    // 13 shrinking ticks: the page panel 8 up and 9 shorter, Cancel 8 to the left, each time.
    EXPECT_EQ(control<QStackedWidget>(window, "pages")->geometry(), QRect(0, 12, 600, 197));
    EXPECT_EQ(cancel->geometry(), QRect(264, 132, 100, 20));
    EXPECT_EQ(control<QLabel>(window, "labelProgress")->mapTo(window, QPoint(0, 0)), QPoint(22, 32));
    // The new-version label has moved above the window's top edge, out of sight.
    EXPECT_LT(control<QLabel>(window, "labelNewVersion")->geometry().bottom(), 0);
    // The compact window stays centred on its display.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A tolerance of 2 pixels allows for integer rounding when a compact window is centred again.
    EXPECT_LE((window->frameGeometry().center() - area.center()).manhattanLength(), 2);
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("updater_download.png"))));
    const QStringList files = downloadedFiles();
    EXPECT_EQ(files, QStringList{"Setup-2.0.tar.gz"});

    // No keeps the download going; Yes stops it and removes the partial file.
    prompter->answerButton(VelvaneUpdater::TextNo);
    cancel->click();
    EXPECT_EQ(shownWindow(), window);
    // The question takes the title of the download page.
    EXPECT_EQ(prompter->prompts().last().title, QStringLiteral("Downloading..."));
    cancelWindow();
    EXPECT_TRUE(downloadedFiles().isEmpty());
    EXPECT_EQ(prompter->prompts().size(), 2);
    EXPECT_TRUE(desktop->requests.isEmpty());
}

TEST_F(UpdaterTest, CancelDuringTheDigestOpensNothingAndReportsNothing)
{
    const QByteArray body = payload(5'000'000);
    offer(body, QString::fromLatin1(md5(body)));
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    QStringList shown;
    // The window pointer is captured by value, because the handler must reach its Cancel button
    // while the window is alive.
    QObject::connect(window, &VelvaneUpdater::ProgressShown, window, [&, window](const QString& text, int) {
        shown << text;
        // The first digest report: the user confirms Cancel right then.
        if (text.startsWith(QStringLiteral("Computing file hash")) && VelvaneUpdater::isChecking() && shown.size() > 1 &&
            !shown[shown.size() - 2].startsWith(QStringLiteral("Computing"))) {
            prompter->answerButton(VelvaneUpdater::TextYes);
            control<QPushButton>(window, "buttonCancel")->click();
        }
    });
    control<QPushButton>(window, "buttonDownload")->click();
    ASSERT_TRUE(waitUntil([] { return !VelvaneUpdater::isChecking(); }));
    // Whatever the digest still reports is ignored: nothing more is shown, opened or said.
    QTest::qWait(100);
    // For 5,000,000 bytes, the first digest read of 1,000,000 bytes gives 20%; later reports, if
    // any, must not be shown.
    EXPECT_EQ(shown.last(), QStringLiteral("Computing file hash... (20.00%)"));
    EXPECT_TRUE(desktop->requests.isEmpty());
    EXPECT_TRUE(exitCodes.isEmpty());
    // The cancel question is the only message; the abandoned digest's verdict reports nothing.
    EXPECT_EQ(messages(), QStringList{VelvaneUpdater::kCancelQuestion});
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

TEST_F(UpdaterTest, ServerWithoutSizeShowsZeroUntilTheFileIsWhole)
{
    const QByteArray body = payload(200'000);
    offer({}, QString::fromLatin1(md5(body)));
    // The fourth field false makes the server send no size, so the download cannot compute a
    // fraction.
    server.answer(QStringLiteral("/dl/Setup-2.0.tar.gz"), {200, body, "application/octet-stream", false});
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    QStringList shown;
    QObject::connect(window, &VelvaneUpdater::ProgressShown, [&](const QString& text, int) { shown << text; });
    control<QPushButton>(window, "buttonDownload")->click();
    ASSERT_TRUE(waitUntil([&] { return !desktop->requests.isEmpty(); }));
    const qsizetype whole = shown.indexOf(QStringLiteral("Downloading Update (100.00%)..."));
    // Must be above 0, so at least one 0% report appears before 100%.
    ASSERT_GT(whole, 0);
    // Without a size, every report before completion reads 0.00%.
    for (const QString& before : shown.mid(0, whole))
        EXPECT_EQ(before, QStringLiteral("Downloading Update (0.00%)..."));
    EXPECT_EQ(readTextFile(desktop->requests[0].target), body);
    EXPECT_EQ(exitCodes, QList<int>{0});
}

TEST_F(UpdaterTest, ExistingFileOfTheSameNameIsKeptAndALaunchFailureIsReported)
{
    const QByteArray body = payload(5000);
    // A file of the same name already sits in the downloads folder before the check.
    writeTextFile(QDir(downloads.path()).filePath(QStringLiteral("Setup-2.0.tar.gz")), "the user's own file");
    offer(body, QString::fromLatin1(md5(body)));
    // The fake desktop reports that it could not open the file.
    desktop->result = false;
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "buttonDownload")->click();
    ASSERT_TRUE(waitUntil([] { return !VelvaneUpdater::isChecking(); }));
    // The new file takes the next free name, " (2)" placed before the full ".tar.gz" suffix, and
    // the user's file stays as it was.
    const QString saved = QDir(downloads.path()).filePath(QStringLiteral("Setup-2.0 (2).tar.gz"));
    ASSERT_EQ(desktop->requests.size(), 1);
    EXPECT_EQ(desktop->requests[0].target, saved);
    EXPECT_EQ(readTextFile(saved), body);
    EXPECT_EQ(readTextFile(QDir(downloads.path()).filePath(QStringLiteral("Setup-2.0.tar.gz"))), QByteArray("the user's own file"));
    // The desktop refused to open it: the program does not quit and says where the file is.
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("The update was saved as %1 but could not be opened.").arg(saved)});
}

// The update window has no parent widget. It is tied to the window the user checked from, so that
// the window manager keeps it above that window, which it blocks.
TEST_F(UpdaterTest, TheOfferedWindowStaysAboveTheWindowThatWasActive)
{
    QWidget project;
    QWidget other;
    for (QWidget* window : {&project, &other}) {
        window->resize(640, 480);
        window->show();
    }
    // Activating the other window first and then the project makes the project the active window
    // when the check starts.
    ASSERT_TRUE(windowinput::activate(&other));
    ASSERT_TRUE(windowinput::activate(&project));
    offer("update bytes");
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->windowHandle(), nullptr);
    // The transient parent, not a parent widget, ties the window to the one that was active.
    EXPECT_EQ(window->windowHandle()->transientParent(), project.windowHandle());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->windowHandle()->modality(), Qt::ApplicationModal);
    EXPECT_EQ(window->parentWidget(), nullptr);
    cancelWindow();
}

// The boxes of the update window, shown as real dialogs: while the window is shown they stay above
// it; one told after it has hidden itself stays above the window below.
TEST_F(UpdaterTest, ItsBoxesStayAboveTheUpdateWindowOrTheWindowBelowIt)
{
    using Answer = LocalHttpServer::Answer;
    struct Case {
        const char* name;
        std::function<void()> serve;
        const char* pressed; // the update window's button that brings the box up
        QString message; // the start of the box's text
        QString answer; // the box's button the user presses
        bool aboveUpdateWindow; // else above the project window
    };
    // Takes the part of the failure text before its %1 placeholder, so the prefix match works
    // whatever detail follows.
    const QString downloadFailed = VelvaneUpdater::TextDownloadFailed.section(QStringLiteral("%1"), 0, 0);
    // The first two boxes appear while the update window is still shown and stay above it. The
    // failure box comes after the window hides itself, so it must sit above the project window.
    const std::vector<Case> cases = {
        {"the cancel question", [&] { offer("update bytes"); }, "buttonCancel", VelvaneUpdater::kCancelQuestion,
         VelvaneUpdater::TextYes, true},
        {"the question whether to open a file without a digest", [&] { offer("update bytes"); }, "buttonDownload",
         VelvaneUpdater::TextUnverifiedFile, VelvaneUpdater::TextNo, true},
        {"a failed download, told once the window has hidden itself",
         [&] {
             offer({});
             server.answer(QStringLiteral("/dl/Setup-2.0.tar.gz"), Answer{404, "<html>Not Found</html>", "text/html"});
         },
         "buttonDownload", downloadFailed, QStringLiteral("OK"), false},
    };
    QWidget project;
    project.setWindowTitle(QStringLiteral("Project"));
    project.resize(640, 480);
    project.show();
    ASSERT_TRUE(windowinput::activate(&project));
    // Real QMessageBox dialogs replace the scripted prompter, so the window each box belongs to
    // can be read.
    ServicesOverride realDialogs(std::make_shared<QtPrompter>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server each time, so one case's answers cannot carry into the next.
        server.restart();
        c.serve();
        check();
        VelvaneUpdater* window = settle();
        ASSERT_NE(window, nullptr);
        // Taken before the click, since the update window may be gone by the time the box is
        // answered.
        QWindow* expected = c.aboveUpdateWindow ? window->windowHandle() : project.windowHandle();
        // Read while the box is open: the update window may be gone by the time it is answered.
        QString shownText;
        bool aboveExpected = false;
        // The placeholder stays if no box ever appears, which makes the failure output say so.
        QString tiedTo = QStringLiteral("<no box shown>");
        QTimer poll;
        // The box is read while it is open, then answered by the button with the case's text; it
        // is rejected if no button matches.
        whenShown<QMessageBox>(poll, [&](QMessageBox* box) {
            shownText = box->text();
            QWindow* above = box->windowHandle()->transientParent();
            aboveExpected = above == expected;
            tiedTo = above ? above->title() : QStringLiteral("<no window>");
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == c.answer)
                    return button->click();
            }
            box->reject();
        });
        control<QPushButton>(window, c.pressed)->click();
        ASSERT_TRUE(waitUntil([] { return !VelvaneUpdater::isChecking(); }));
        EXPECT_TRUE(shownText.startsWith(c.message)) << shownText.toStdString();
        EXPECT_TRUE(aboveExpected) << "above " << tiedTo.toStdString();
        EXPECT_TRUE(downloadedFiles().isEmpty());
    }
}

TEST(VelvaneUpdaterLayout, LogoFillsTheCanvasAlongOneAxis)
{
    struct Case {
        QSizeF logo;
        QRectF expected;
    };
    // The logo is scaled to fit the 84x84 canvas and centred. For 512x256 the factor is 84/512,
    // giving 84x42 at y (84-42)/2 = 21. A 32x32 logo is scaled up to fill the whole canvas.
    for (const Case& c : {Case{{512, 256}, {0, 21, 84, 42}}, Case{{32, 32}, {0, 0, 84, 84}}, Case{{100, 50}, {0, 21, 84, 42}},
                          Case{{50, 100}, {21, 0, 42, 84}}}) {
        EXPECT_EQ(VelvaneUpdater::logoRect({84, 84}, c.logo), c.expected);
    }
}

TEST(VelvaneUpdaterLayout, NearestDisplayByCentreDistanceFirstOfEquals)
{
    const QList<QRect> twoSideBySide{QRect(0, 0, 1000, 800), QRect(1000, 0, 1000, 800)};
    struct Case {
        QList<QRect> areas;
        QPointF point;
        int expected;
    };
    // An empty list gives -1, and a lone display wins however far the point lies. At x 1000 the
    // centres at 500 and 1500 are equally near, so the first wins. At x 1000.5 the second is
    // nearer. The point (-300, 9000) is nearer the first centre, (500, 400).
    for (const Case& c : {Case{{}, {10, 10}, -1}, Case{{QRect(0, 0, 800, 600)}, {5000, 5000}, 0},
                          Case{twoSideBySide, {1000, 400}, 0}, Case{twoSideBySide, {999.5, 400}, 0}, Case{twoSideBySide, {1000.5, 400}, 1},
                          Case{twoSideBySide, {1002, 400}, 1}, Case{twoSideBySide, {-300, 9000}, 0}}) {
        EXPECT_EQ(VelvaneUpdater::nearestDisplay(c.areas, c.point), c.expected);
    }
    // Always two decimals, with no cap at 100: 33.3333 becomes "33.33" and 1234.5 becomes
    // "1234.50".
    EXPECT_EQ(VelvaneUpdater::percentText(0), QStringLiteral("0.00"));
    EXPECT_EQ(VelvaneUpdater::percentText(33.3333), QStringLiteral("33.33"));
    EXPECT_EQ(VelvaneUpdater::percentText(1234.5), QStringLiteral("1234.50"));
}
