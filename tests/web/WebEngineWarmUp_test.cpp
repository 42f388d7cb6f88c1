// The start-up warm-up of the web engine: it waits for the first window's paint, loads its hidden
// page, runs its preparation and lets the page go; without a painted window it never starts.

#include "TestSupport.h"
#include "platform/SystemInfo.h"
#include "web/WebEngineWarmUp.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr int kEngineTimeoutMs = 30000;

// A window that notes whether it has been painted when the warm-up starts.
class PaintedWindow : public QWidget {
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override { painted = true; }
};

TEST(WebEngineWarmUpTest, StartsAfterTheFirstWindowIsPaintedAndLetsItsPageGo)
{
    int prepared = 0;
    WebEngineWarmUp warmUp([&prepared] { ++prepared; });
    PaintedWindow window;
    bool paintedAtStart = false;
    QObject::connect(&warmUp, &WebEngineWarmUp::started, [&] { paintedAtStart = window.painted; });

    // Nothing is started before a window is shown.
    QCoreApplication::processEvents();
    EXPECT_FALSE(warmUp.hasStarted());

    window.resize(200, 120);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return warmUp.isFinished(); }, kEngineTimeoutMs));
    EXPECT_TRUE(warmUp.hasStarted());
    EXPECT_TRUE(paintedAtStart);
    EXPECT_EQ(prepared, 1);
    // The hidden page and its profile are gone once it is done.
    EXPECT_TRUE(warmUp.findChildren<QWebEnginePage*>().isEmpty());
    EXPECT_TRUE(warmUp.findChildren<QObject*>(Qt::FindDirectChildrenOnly).isEmpty());
}

// Sets (or, given nothing, unsets) an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<QByteArray> value)
        : mName(name), mWasSet(qEnvironmentVariableIsSet(name)), mOld(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (mWasSet)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }

private:
    const char* mName;
    bool mWasSet;
    QByteArray mOld;
};

// Notes every window of the process that is shown or takes the focus, other than the user's.
class ForeignWindowWatch : public QObject {
public:
    explicit ForeignWindowWatch(const QWidget& own) : mOwn(own)
    {
        QCoreApplication::instance()->installEventFilter(this);
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (window && !isOwn(window))
                focused << describe(window);
        });
    }
    ~ForeignWindowWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Windows other than the user's that are visible now.
    void look()
    {
        for (QWindow* window : QGuiApplication::allWindows()) {
            if (window->isVisible())
                noteShown(window);
        }
    }

    QStringList shown;
    QStringList focused;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWindowType())
            noteShown(static_cast<QWindow*>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    void noteShown(const QWindow* window)
    {
        if (!isOwn(window) && !shown.contains(describe(window)))
            shown << describe(window);
    }
    bool isOwn(const QWindow* window) const
    {
        for (const QWindow* w = window; w; w = w->parent()) {
            if (w == mOwn.windowHandle())
                return true;
        }
        return false;
    }
    static QString describe(const QWindow* window)
    {
        return QStringLiteral("%1 '%2' %3x%4")
            .arg(QString::fromLatin1(window->metaObject()->className()), window->title())
            .arg(window->width())
            .arg(window->height());
    }

    const QWidget& mOwn;
};

TEST(WebEngineWarmUpTest, ShowsNoWindowOfItsOwnAndTakesNoFocus)
{
    // A desktop's scene graph draws through the graphics API, the offscreen platform's in software
    // unless asked: asked, the view's drawing widget needs the window it is drawn into to be made
    // for it, as on a desktop. Read when the first Qt Quick scene is made, which this test does.
    const ScopedVariable backend("QT_QUICK_BACKEND", qEnvironmentVariableIsSet("QT_QUICK_BACKEND")
                                                         ? qgetenv("QT_QUICK_BACKEND")
                                                         : QByteArray("rhi"));
    WebEngineWarmUp warmUp([] {});
    PaintedWindow window;
    window.resize(200, 120);
    ForeignWindowWatch watch(window);
    window.show();
    window.activateWindow();
    const bool finished = waitUntil([&] {
        watch.look();
        return warmUp.isFinished();
    }, kEngineTimeoutMs);
    watch.look();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(watch.shown.isEmpty()) << watch.shown.join(", ").toStdString();
    EXPECT_TRUE(watch.focused.isEmpty()) << watch.focused.join(", ").toStdString();
}

TEST(WebEngineWarmUpTest, NeverStartsInAProcessThatPaintsNoWindow)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        ASSERT_FALSE(window->isVisible()) << "an earlier test left a window on screen";
    bool prepared = false;
    WebEngineWarmUp warmUp([&prepared] { prepared = true; });
    // A widget that is never shown starts nothing.
    QWidget hidden;
    hidden.resize(100, 100);
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(warmUp.hasStarted());
    EXPECT_FALSE(warmUp.isFinished());
    EXPECT_FALSE(prepared);
}

TEST(WebEngineWarmUpTest, TheRunsWarmUpIsArrangedOnce)
{
    WebEngineWarmUp* first = WebEngineWarmUp::schedule();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(WebEngineWarmUp::schedule([] {}), first);
    EXPECT_EQ(WebEngineWarmUp::instance(), first);
    EXPECT_EQ(first->parent(), QCoreApplication::instance());
    delete first;
    EXPECT_EQ(WebEngineWarmUp::instance(), nullptr);
}

TEST(WebEngineWarmUpTest, TheSuperuserGetsNoWarmUpUnlessTheSandboxIsOff)
{
    struct Case {
        std::optional<QByteArray> disableSandbox;
        std::optional<QByteArray> chromiumFlags;
        bool mayStartAsSuperuser;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, QByteArray("--disable-gpu"), false},
        {QByteArray("1"), std::nullopt, true},
        {std::nullopt, QByteArray("--disable-gpu --no-sandbox"), true},
    };
    for (const Case& c : cases) {
        const ScopedVariable sandbox("QTWEBENGINE_DISABLE_SANDBOX", c.disableSandbox);
        const ScopedVariable flags("QTWEBENGINE_CHROMIUM_FLAGS", c.chromiumFlags);
        const bool expected = runsAsSuperuser() ? c.mayStartAsSuperuser : true;
        EXPECT_EQ(WebEngineWarmUp::engineMayStart(), expected) << c.disableSandbox.value_or("-").constData() << " "
                                                               << c.chromiumFlags.value_or("-").constData();
        WebEngineWarmUp* warmUp = WebEngineWarmUp::schedule();
        EXPECT_EQ(warmUp != nullptr, expected);
        delete warmUp;
    }
}

} // namespace
