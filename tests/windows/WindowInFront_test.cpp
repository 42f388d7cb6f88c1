// Which window a second start brings forward, with real project windows: the one the user
// activated last, whatever the order in which Qt reports an activation and a deactivation, and a
// project handed over comes forward itself, restored when minimised.

#include "ProjectWindowTestSupport.h"

#include "app/SingleInstanceRequest.h"

#include <QLocalSocket>
#include <QTest>

namespace {

class WindowInFrontTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        // A plain window stands in for the recent-projects window; it is shown as at the start.
        app->setRecentWindowFactory([] {
            auto* window = new QWidget;
            window->setWindowTitle(QStringLiteral("Recent Projects"));
            return window;
        });
        app->showRecentWindow();
        ASSERT_NE(app->recentWindow(), nullptr);
    }

    // A saved project without an IDE, in a shown window.
    windowProject* openProject(const QString& name)
    {
        const QString file = writeProject(name, path(name + QStringLiteral(".zazo_library")), QString(), Json::array());
        windowProject* window = open(file);
        if (window)
            window->show();
        return window;
    }

    // The user makes window the active one, as a click or the Window menu does.
    static bool activate(QWidget* window)
    {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    // Writes requests to the running program as a later start does, then waits until window is the
    // active one.
    bool handOver(const QList<QByteArray>& requests, QWidget* window)
    {
        QLocalSocket socket;
        socket.connectToServer(app->socketPath());
        if (!socket.waitForConnected(2000))
            return false;
        for (const QByteArray& request : requests)
            socket.write(request);
        socket.flush();
        socket.waitForBytesWritten(1000);
        const bool active = waitUntil([&] { return QApplication::activeWindow() == window; }, 3000);
        // Whatever else the requests bring up does so right after.
        waitUntil([] { return false; }, 50);
        socket.disconnectFromServer();
        return active && QApplication::activeWindow() == window;
    }
};

TEST_F(WindowInFrontTest, TheWindowActivatedLastComesForwardWhateverTheOrderOfQtsEvents)
{
    windowProject* a = openProject(QStringLiteral("A.quillstack"));
    windowProject* b = openProject(QStringLiteral("B.quillstack"));
    ASSERT_TRUE(a && b);
    // Qt reports the new window's activation before the old one's deactivation.
    for (windowProject* next : {a, b, a, b}) {
        ASSERT_TRUE(activate(next));
        EXPECT_EQ(app->frontmostWindow(), next) << next->title().toStdString();
    }

    // The user turns to the recent-projects window, then minimises B from its bar: B was used last.
    QWidget* recent = app->recentWindow();
    ASSERT_TRUE(activate(recent));
    b->showMinimized();
    EXPECT_EQ(app->frontmostWindow(), b);
    EXPECT_TRUE(handOver({encodeRequest(SingleInstanceKeys::Focus, SingleInstanceKeys::Nil)}, b));
    EXPECT_FALSE(b->isMinimized());
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(b->grab().save(screenshotPath(QStringLiteral("windowProject-broughtForward.png"))));

    // The window used before it is next once B has closed; the recent window once none is left.
    b->close();
    EXPECT_TRUE(handOver({encodeRequest(SingleInstanceKeys::Focus, SingleInstanceKeys::Nil)}, a));
    a->close();
    EXPECT_TRUE(handOver({encodeRequest(SingleInstanceKeys::Focus, SingleInstanceKeys::Nil)}, recent));
    EXPECT_TRUE(exitCodes.isEmpty());
}

// How a later start hands over project A while A is open: minimised, or behind B.
struct HandOverCase {
    const char* name;
    QStringList requests; // "key=value"; "%" stands for A's path
    bool minimised;
};

// Names the case in test output instead of dumping its lists.
[[maybe_unused]] void PrintTo(const HandOverCase& c, std::ostream* out)
{
    *out << c.name;
}

class HandOverTest : public WindowInFrontTest, public testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverTest, AProjectHandedOverBringsItsOpenWindowForwardRestored)
{
    windowProject* a = openProject(QStringLiteral("A.quillstack"));
    windowProject* b = openProject(QStringLiteral("B.quillstack"));
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(activate(a));
    ASSERT_TRUE(activate(b));
    if (GetParam().minimised)
        a->showMinimized();
    ASSERT_EQ(a->isMinimized(), GetParam().minimised);
    prompter->clear();

    QList<QByteArray> requests;
    for (QString request : GetParam().requests) {
        request.replace(QLatin1Char('%'), path(QStringLiteral("A.quillstack")));
        const qsizetype equals = request.indexOf(QLatin1Char('='));
        requests.append(encodeRequest(request.left(equals), request.mid(equals + 1)));
    }
    EXPECT_TRUE(handOver(requests, a));
    EXPECT_FALSE(a->isMinimized());
    EXPECT_FALSE(app->recentWindow()->isActiveWindow());
    EXPECT_EQ(app->projectWindows().size(), 2);
    EXPECT_EQ(app->frontmostWindow(), a);
    // A build of a project without an IDE says so in A's window.
    if (GetParam().requests.constFirst().startsWith(QStringLiteral("build="))) {
        EXPECT_TRUE(waitUntil([&] { return !prompter->prompts().isEmpty(); }));
    }
    EXPECT_TRUE(exitCodes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HandOverTest,
    testing::Values(HandOverCase{"FileOfAMinimisedProject", {"focus=%"}, true},
                    HandOverCase{"FileOfAProjectBehindAnother", {"focus=%"}, false},
                    // What an earlier build's later start sent for a file: the current window first.
                    HandOverCase{"FileAfterARequestForTheCurrentWindow", {"focus=Nil", "focus=%"}, true},
                    HandOverCase{"BuildOfAMinimisedProject", {"build=%"}, true},
                    HandOverCase{"BuildOfAProjectBehindAnother", {"build=%"}, false},
                    HandOverCase{"LoadOfAMinimisedProject", {"load=%"}, true}),
    [](const testing::TestParamInfo<HandOverCase>& info) { return std::string(info.param.name); });

} // namespace
