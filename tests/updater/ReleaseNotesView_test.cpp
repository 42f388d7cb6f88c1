// The update window with the real web engine: the release notes are requested with the updater's
// user agent and shown; the window offering an update is saved as a screenshot.

#include "UpdaterTestSupport.h"

#include <QCoreApplication>
#include <QWebEngineView>

namespace {
// The engine's set-up must be in place before the application object exists, which static
// initialisation comes before: shared OpenGL contexts, and no GPU and no sandbox (tests may run
// as root in a container) unless the environment says otherwise.
const bool kEngineSetUp = [] {
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

constexpr int kEngineTimeoutMs = 20000;

const QByteArray kNotes = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Quillstack 2.0</title>
<style>body{font-family:sans-serif;font-size:13px;margin:12px 16px;color:#222}h1{font-size:16px;margin:0 0 8px}</style></head>
<body><h1>What's new in Zazo Quillstack 2.0</h1><ul>
<li>Builds for Linux ARM and Intel in one run.</li>
<li>The library metadata editor checks values as you type.</li>
<li>Shell-script actions show their output in the build log.</li>
</ul><p><a href="https://www.vovura.com/quillstack">Full release notes</a></p></body></html>)";
} // namespace

TEST_F(UpdaterTest, ReleaseNotesLoadWithTheUpdaterUserAgentAndTheWindowIsShown)
{
    ASSERT_TRUE(kEngineSetUp);
    VelvaneUpdater::Host host = VelvaneUpdater::host();
    host.notesView = {};
    VelvaneUpdater::setHost(host);
    offer("update bytes");
    server.answer(QStringLiteral("/notes.html"), {200, kNotes, "text/html; charset=utf-8"});
    check();
    VelvaneUpdater* window = settle();
    ASSERT_NE(window, nullptr);
    auto* view = window->findChild<QWebEngineView*>(QStringLiteral("viewerChanges"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->title() == QLatin1String("Quillstack 2.0"); }, kEngineTimeoutMs));
    ASSERT_EQ(server.count("GET", "/notes.html"), 1);
    for (const LocalHttpServer::Request& request : std::as_const(server.requests)) {
        if (request.path == "/notes.html")
            EXPECT_EQ(request.userAgent, QByteArray("VelvaneUpdater 64"));
        else
            EXPECT_NE(request.userAgent, QByteArray("VelvaneUpdater 64"));
    }
    // Give the compositor a moment to paint the loaded page (dark text in the view) before the
    // picture is taken.
    QImage shot;
    const QRect notesArea(view->mapTo(window, QPoint(0, 0)), view->size());
    const bool painted = waitUntil([&] {
        shot = window->grab().toImage();
        for (int y = notesArea.top(); y < notesArea.top() + 60; y += 2) {
            for (int x = notesArea.left(); x < notesArea.left() + 300; x += 2) {
                if (shot.pixelColor(x, y).lightness() < 100)
                    return true;
            }
        }
        return false;
    }, 8000);
    EXPECT_TRUE(painted);
    EXPECT_TRUE(shot.save(screenshotPath(QStringLiteral("updater_offer.png"))));

    // A link in the notes opens in the desktop's browser, not in the window.
    view->page()->runJavaScript(QStringLiteral("document.querySelector('a').click()"));
    ASSERT_TRUE(waitUntil([&] { return !desktop->requests.isEmpty(); }, kEngineTimeoutMs));
    EXPECT_EQ(desktop->requests[0].kind, FakeDesktopServices::Kind::Url);
    EXPECT_EQ(desktop->requests[0].target, QStringLiteral("https://www.vovura.com/quillstack"));
    EXPECT_EQ(view->url(), QUrl(server.url(QStringLiteral("/notes.html"))));
    cancelWindow();
}
