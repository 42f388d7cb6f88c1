// The control on the real web engine (offscreen): load, readiness, queued scripts, page calls and
// synchronous evaluation.

#include "WebTestControl.h"

#include "TestSupport.h"
#include "platform/DesktopServices.h"
#include "platform/Services.h"
#include "web/VelvaneWebUIControl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <gtest/gtest.h>

namespace {

// The engine can take a while to answer on a machine loaded with other tests: what takes
// milliseconds on a quiet one may take many seconds there.
constexpr int kEngineTimeoutMs = 60000;

class EngineControl : public VelvaneWebUIControl {
public:
    EngineControl()
    {
        // Every evaluation without a wait of its own (a handler's among them) waits as long as the
        // tests wait for the engine, not the control's own two seconds.
        evaluationTimeoutMs = kEngineTimeoutMs;
        connect(this, &VelvaneWebUIControl::ControlReady, this, [this] { events << "ControlReady"; });
        connect(this, &VelvaneWebUIControl::UIReady, this, [this] { events << "UIReady"; });
        connect(this, &VelvaneWebUIControl::DebugMessage, this, [this](MessageLevels level, const QString& message) {
            if (level != MessageLevels::Log || !message.startsWith("CancelLoad") )
                events << QStringLiteral("DebugMessage %1 %2").arg(static_cast<int>(level)).arg(message);
        });
        connect(this, &VelvaneWebUIControl::FileDropped, this, [this](const QString& url) { events << "FileDropped " + url; });
        connect(this, &VelvaneWebUIControl::ExecuteEvent, this, [this](const QString& name, const Json& content) {
            events << QStringLiteral("ExecuteEvent %1 %2").arg(name, toQt(toCompactJson(content)));
        });
        resize(400, 300);
    }
    QString SetupHTML() override { return QStringLiteral("<p id='greeting'>hello</p>"); }
    QString SetupJavascriptFramework() override { return QStringLiteral("window.order = ['framework'];"); }
    using VelvaneWebUIControl::ExecuteJS;
    using VelvaneWebUIControl::IsEventImplemented;
    using VelvaneWebUIControl::Refresh;

    bool waitForEvent(const QString& prefix)
    {
        return waitUntil([&] {
            return std::any_of(events.begin(), events.end(), [&](const QString& e) { return e.startsWith(prefix); });
        }, kEngineTimeoutMs);
    }

    QStringList events;
};

TEST(WebEngineControlTest, LoadsReportsReadyAndRunsQueuedScriptsInOrder)
{
    EngineControl control;
    control.ExecuteJS(QStringLiteral("window.order.push('first');"), false);
    control.Open();
    control.ExecuteJS(QStringLiteral("window.order.push('second');"), false);
    control.show();

    ASSERT_TRUE(control.waitForEvent("ControlReady")) << control.events.join('\n').toStdString();
    EXPECT_TRUE(control.isReady());
    EXPECT_EQ(control.events.indexOf("UIReady") + 1, control.events.indexOf("ControlReady"));

    EXPECT_EQ(control.EvaluateJavaScript("window.order.join(',')").toString(), "framework,first,second");
    EXPECT_EQ(control.EvaluateJavaScript("$.fn.jquery").toString(), "2.1.1");
    EXPECT_EQ(control.EvaluateJavaScript("navigator.userAgent").toString(), "VelvaneWebUIControl/64");
    EXPECT_EQ(control.EvaluateJavaScript("document.getElementById('VelvaneWebUIControl').textContent").toString(), "hello");
    EXPECT_EQ(control.EvaluateJavaScript("$('#loader').css('display')").toString(), "none");

    // After readiness scripts run at once.
    control.ExecuteJS(QStringLiteral("window.order.push('third');"), false);
    EXPECT_EQ(control.EvaluateJavaScript("window.order.join(',')").toString(), "framework,first,second,third");
}

TEST(WebEngineControlTest, PageCallsReachTheControl)
{
    EngineControl control;
    control.Open();
    control.show();
    ASSERT_TRUE(control.waitForEvent("ControlReady")) << control.events.join('\n').toStdString();

    QVariant answered;
    QObject::connect(&control, &VelvaneWebUIControl::ExecuteEvent, &control, [&](const QString& name, const Json&) {
        if (name == "ask")
            answered = control.EvaluateJavaScript(QStringLiteral("6 * 7"));
    });
    control.ExecuteJS(QStringLiteral("triggerServerEvent('hello', {a: 1, b: 'x\"y'});"), false);
    control.ExecuteJS(QStringLiteral("console.log('note', 2);"), false);
    control.ExecuteJS(QStringLiteral("null.boom();"), false);
    control.ExecuteJS(QStringLiteral("triggerServerEvent('ask', []);"), false);

    ASSERT_TRUE(control.waitForEvent("ExecuteEvent ask")) << control.events.join('\n').toStdString();
    EXPECT_TRUE(control.events.contains("ExecuteEvent hello {\"a\":1,\"b\":\"x\\\"y\"}"));
    EXPECT_TRUE(control.events.contains("DebugMessage 0 {\"0\":\"note\",\"1\":2}"));
    EXPECT_TRUE(control.events.join('\n').contains("DebugMessage 2 [\"type\","));
    EXPECT_EQ(answered.toInt(), 42) << "a handler of a page event can wait for the page";
}

TEST(WebEngineControlTest, ReadyPageStaysAndOnlyWebAddressesReachTheSystem)
{
    auto desktop = std::make_shared<FakeDesktopServices>();
    ServicesOverride services(nullptr, nullptr, desktop);
    EngineControl control;
    control.Open();
    control.show();
    ASSERT_TRUE(control.waitForEvent("ControlReady")) << control.events.join('\n').toStdString();

    control.ExecuteJS(QStringLiteral("location.href = 'file:///tmp/dropped.txt';"), false);
    ASSERT_TRUE(control.waitForEvent("FileDropped")) << control.events.join('\n').toStdString();
    EXPECT_TRUE(control.events.contains("FileDropped file:///tmp/dropped.txt"));

    control.ExecuteJS(QStringLiteral("location.href = 'http://127.0.0.1:9/away';"), false);
    control.ExecuteJS(QStringLiteral("window.open('file:///etc/hostname');"), false);
    control.ExecuteJS(QStringLiteral("window.open('http://127.0.0.1:9/doc');"), false);
    ASSERT_TRUE(waitUntil([&] { return !desktop->requests.isEmpty(); }, kEngineTimeoutMs));
    // Give a wrongly opened address time to show up before looking.
    waitUntil([] { return false; }, 300);
    ASSERT_EQ(desktop->requests.size(), 1);
    EXPECT_EQ(desktop->requests.front().target, "http://127.0.0.1:9/doc");
    EXPECT_EQ(control.EvaluateJavaScript("location.href").toUrl(), control.pageUrl());
    EXPECT_EQ(control.EvaluateJavaScript("window.order.join(',')").toString(), "framework");
}

TEST(WebEngineControlTest, SynchronousEvaluationTimesOutAfterTwoSeconds)
{
    EngineControl control;
    control.Open();
    control.show();
    ASSERT_TRUE(control.waitForEvent("ControlReady")) << control.events.join('\n').toStdString();

    // The control's own wait, which the other tests lengthen.
    control.evaluationTimeoutMs = VelvaneWebUIControl::kEvaluationTimeoutMs;
    QElapsedTimer elapsed;
    elapsed.start();
    const QVariant result =
        control.EvaluateJavaScript(QStringLiteral("var until = Date.now() + 4000; while (Date.now() < until) {} 'done'"));
    const qint64 waited = elapsed.elapsed();
    EXPECT_FALSE(result.isValid());
    EXPECT_GE(waited, 1990);
    EXPECT_LT(waited, 3500);

    // Once the page is free again, the late answer does not stand in for the next one.
    EXPECT_EQ(control.EvaluateJavaScript(QStringLiteral("'next'"), kEngineTimeoutMs).toString(), "next");
}

// Records what a widget and the widgets inside it paint, in the outer widget's coordinates.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* root) : mRoot(root)
    {
        root->installEventFilter(this);
        for (QWidget* inner : root->findChildren<QWidget*>())
            inner->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            const QRect area = static_cast<QPaintEvent*>(event)->region().boundingRect();
            painted += QRegion(QRect(widget->mapTo(mRoot, area.topLeft()), area.size()));
        }
        return false;
    }
    QRegion painted;

private:
    QWidget* mRoot;
};

TEST(WebEngineControlTest, RefreshRedrawsWithoutReloadingThePage)
{
    EngineControl control;
    control.Open();
    control.show();
    ASSERT_TRUE(control.waitForEvent("ControlReady")) << control.events.join('\n').toStdString();
    control.ExecuteJS(QStringLiteral("window.kept = 'still here';"), false);
    ASSERT_EQ(control.EvaluateJavaScript("window.kept").toString(), "still here");
    // Whatever the first showing still had to draw is done.
    waitUntil([] { return false; }, 300);
    const QUrl page = control.EvaluateJavaScript("location.href").toUrl();

    // The whole control, at the next drawing pass.
    PaintCounter whole(&control);
    control.Refresh();
    EXPECT_TRUE(whole.painted.isEmpty()) << "nothing is drawn before the next drawing pass";
    EXPECT_TRUE(waitUntil([&] { return whole.painted.contains(control.rect()); }, kEngineTimeoutMs));

    // A rectangle: drawn before Refresh returns when asked to be drawn at once, else later.
    const QRect area(10, 20, 50, 40);
    PaintCounter now(&control);
    control.Refresh(area.left(), area.top(), area.width(), area.height(), true);
    EXPECT_TRUE(now.painted.contains(area));
    PaintCounter later(&control);
    control.Refresh(area.left(), area.top(), area.width(), area.height(), false);
    EXPECT_TRUE(later.painted.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return later.painted.contains(area); }, kEngineTimeoutMs));

    // The page was not loaded again: its state and its address are what they were.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(control.EvaluateJavaScript("window.kept").toString(), "still here");
    EXPECT_EQ(control.EvaluateJavaScript("location.href").toUrl(), page);
    EXPECT_EQ(control.events.count("ControlReady"), 1);
}

TEST(WebEngineControlTest, ConnectionsOfTheControlsUsersAreNoHandlersOfItsClass)
{
    EngineControl control;
    control.Open();
    control.show();
    ASSERT_TRUE(control.waitForEvent("ControlReady")) << control.events.join('\n').toStdString();
    // The test's class connects to all of these, from outside the control's own class.
    for (const char* name : {"ControlReady", "DebugMessage", "ExecuteEvent", "FileDropped", "FocusLost",
                             "FocusReceived", "Opening", "Resized", "UIReady", "NoSuchEvent", ""})
        EXPECT_FALSE(control.IsEventImplemented(QString::fromLatin1(name))) << name;
}

} // namespace
