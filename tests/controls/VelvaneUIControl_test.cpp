/*
 * Drives VelvaneUIControl with synthetic mouse events and records its signals as text. The tests
 * check how presses, drags, double presses and long presses are told apart, the order in which
 * Opening, Paint and Resized arrive, and the static drawing helpers. Time comes from a FakeClock
 * installed through ServicesOverride, so a script's T step decides how long a press lasted.
 * VelvaneUIControlProbe stands in for the one-second long-press timer. Two tests instead let the
 * real timer run on the event loop, showing that the delegate goes by the clock and not by the
 * timer alone.
 */
#include "ControlTestSupport.h"
#include "TestSupport.h"
#include "controls/VelvaneUIControl.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace ControlTest;

// Reaches the control's pending long-press call, so that tests decide when 1000 ms have passed.
class VelvaneUIControlProbe {
public:
    static bool longPressPending(const VelvaneUIControl& c) { return c.longPressCall.isPending(); }
    // Runs the pending long-press call as its timer would; nothing when none is pending.
    static void fireLongPress(VelvaneUIControl& c)
    {
        if (!c.longPressCall.isPending())
            return;
        // Cancelling first keeps the real timer from running the delegate a second time later in
        // the test.
        c.longPressCall.cancel();
        c.internal_LongPressDelegate();
    }
};

namespace {

// QString::arg prints doubles in shortest form, so points read as "5,5" or "10,20.01" in the
// expected lists.
QString pointText(QPointF p)
{
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}

// Records every event of a control as "name(x,y)".
struct Recorder {
    QStringList events;
    // Handlers for the two refusable notifications: returning true sets the control's stop flag,
    // which refuses a press at PointerDown or consumes a release at PointerUp. Both default to
    // letting everything through.
    std::function<bool(QPointF)> stopDown = [](QPointF) { return false; };
    std::function<bool(QPointF)> stopUp = [](QPointF) { return false; };

    void attach(VelvaneUIControl& c)
    {
        // Builds one logging slot per notification name, for the signals that carry only a point.
        auto log = [this](const char* name) {
            return [this, name](QPointF p) { events << QStringLiteral("%1(%2)").arg(QLatin1String(name), pointText(p)); };
        };
        // The event is logged before the stop flag is set, so a refused press or consumed release
        // still shows as down(...) or up(...).
        QObject::connect(&c, &VelvaneUIControl::PointerDown, [this](QPointF p, bool* stop) {
            events << QStringLiteral("down(%1)").arg(pointText(p));
            *stop = stopDown(p);
        });
        QObject::connect(&c, &VelvaneUIControl::PointerUp, [this](QPointF p, bool* stop) {
            events << QStringLiteral("up(%1)").arg(pointText(p));
            *stop = stopUp(p);
        });
        QObject::connect(&c, &VelvaneUIControl::PointerDrag, log("drag"));
        QObject::connect(&c, &VelvaneUIControl::PointerPress, log("press"));
        QObject::connect(&c, &VelvaneUIControl::PointerDoublePress, log("double"));
        QObject::connect(&c, &VelvaneUIControl::PointerLongPress, log("long"));
        QObject::connect(&c, &VelvaneUIControl::Opening, [this] { events << QStringLiteral("opening"); });
        QObject::connect(&c, &VelvaneUIControl::Paint, [this](QPainter&) { events << QStringLiteral("paint"); });
        QObject::connect(&c, &VelvaneUIControl::Resized, [this] { events << QStringLiteral("resized"); });
    }
};

class PointerEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        control.resize(100, 40);
        recorder.attach(control);
    }

    // Runs a script: "D x y" press, "M x y" drag, "U x y" release, "T ms" clock advance,
    // "L" the long-press timer firing if it is still pending, "R" a right-button press and release.
    void run(const QStringList& script) { run(control, script); }
    // Steps run in order against the given control, and an unknown step fails the test and ends
    // the script there. The "+" forms send a right-button event whose button state still holds the
    // left button, as happens mid-press.
    void run(VelvaneUIControl& control, const QStringList& script)
    {
        for (const QString& line : script) {
            const QStringList w = line.split(QLatin1Char(' '));
            const auto at = [&] { return QPointF(w[1].toDouble(), w[2].toDouble()); };
            if (w[0] == QLatin1String("D"))
                press(control, at());
            else if (w[0] == QLatin1String("M"))
                drag(control, at());
            else if (w[0] == QLatin1String("U"))
                release(control, at());
            else if (w[0] == QLatin1String("T"))
                clock->advanceMs(w[1].toLongLong());
            else if (w[0] == QLatin1String("L"))
                VelvaneUIControlProbe::fireLongPress(control);
            else if (w[0] == QLatin1String("RD"))
                press(control, at(), Qt::RightButton);
            else if (w[0] == QLatin1String("RU"))
                release(control, at(), Qt::RightButton);
            else if (w[0] == QLatin1String("RD+")) // right press while the left button is held
                mouse(control, QEvent::MouseButtonPress, at(), Qt::RightButton, Qt::LeftButton | Qt::RightButton);
            else if (w[0] == QLatin1String("RU+"))
                mouse(control, QEvent::MouseButtonRelease, at(), Qt::RightButton, Qt::LeftButton);
            else
                FAIL() << "bad step " << line.toStdString();
        }
    }

    // Member order matters: the clock and the override are built before the control and outlive
    // it, so the control always measures with the fake clock.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ServicesOverride services{nullptr, clock};
    VelvaneUIControl control;
    Recorder recorder;
};

TEST_F(PointerEvents, SequencesOfPressesBecomeTheRightEvents)
{
    struct Case {
        const char* name;
        QStringList script;
        QStringList expected;
    };
    // The cases pin these thresholds on the clock. A press held 1000 ms is long, and any movement
    // cancels the long press, so the third case, released at 1200 ms, is neither long nor a press.
    // Movement of more than 10 points from the down point is a drag, so going from (10,10) to
    // (16,18), exactly 10 away, is not. A second release less than 500 ms after the previous down
    // is a double press: with downs at 0 and 300, an up at 499 qualifies and an up at 500 does
    // not.
    const Case cases[] = {
        {"short press reports the release position",
         {"D 5 5", "T 999", "U 7 6"},
         {"down(5,5)", "up(7,6)", "press(7,6)"}},
        {"press held 1000 ms is a long press, not a press",
         {"D 5 5", "T 1000", "L", "U 6 6"},
         {"down(5,5)", "long(5,5)", "up(6,6)"}},
        {"movement within the threshold cancels the long press",
         {"D 5 5", "M 8 9", "T 1200", "L", "U 5 5"},
         {"down(5,5)", "up(5,5)"}},
        {"a drag notification at exactly 10 points is no drag",
         {"D 10 10", "M 16 18", "T 100", "U 16 18"},
         {"down(10,10)", "up(16,18)", "press(16,18)"}},
        {"10.01 points is a drag and the release is no press",
         {"D 10 10", "M 10 20.01", "T 100", "U 10 10"},
         {"down(10,10)", "drag(10,20.01)", "up(10,10)"}},
        {"after a drag, coming back within the threshold reports nothing",
         {"D 10 10", "M 40 10", "M 12 10", "M 45 10", "U 12 10"},
         {"down(10,10)", "drag(40,10)", "drag(45,10)", "up(12,10)"}},
        {"release outside the control still ends the press",
         {"D 10 10", "T 50", "U 10 300"},
         {"down(10,10)", "up(10,300)", "press(10,300)"}},
        {"second release 499 ms after the first down is a double press",
         {"D 5 5", "T 50", "U 5 5", "T 250", "D 6 6", "T 199", "U 6 6"},
         {"down(5,5)", "up(5,5)", "press(5,5)", "down(6,6)", "up(6,6)", "double(6,6)"}},
        {"second release 500 ms after the first down is a press",
         {"D 5 5", "T 50", "U 5 5", "T 250", "D 6 6", "T 200", "U 6 6"},
         {"down(5,5)", "up(5,5)", "press(5,5)", "down(6,6)", "up(6,6)", "press(6,6)"}},
        {"three quick presses: press, double, double",
         {"D 1 1", "T 10", "U 1 1", "T 10", "D 2 2", "T 10", "U 2 2", "T 10", "D 3 3", "T 10", "U 3 3"},
         {"down(1,1)", "up(1,1)", "press(1,1)", "down(2,2)", "up(2,2)", "double(2,2)", "down(3,3)", "up(3,3)",
          "double(3,3)"}},
        {"a dragged second press is never a double press",
         {"D 5 5", "T 10", "U 5 5", "T 10", "D 5 5", "M 30 5", "T 10", "U 30 5"},
         {"down(5,5)", "up(5,5)", "press(5,5)", "down(5,5)", "drag(30,5)", "up(30,5)"}},
        {"a dragged first press still counts by its down time",
         {"D 5 5", "M 50 5", "T 10", "U 50 5", "T 10", "D 5 5", "T 10", "U 5 5"},
         {"down(5,5)", "drag(50,5)", "up(50,5)", "down(5,5)", "up(5,5)", "double(5,5)"}},
        {"a press whose release went elsewhere is over when the next press comes",
         {"D 4 4", "T 600", "D 8 8", "T 20", "U 8 8"},
         {"down(4,4)", "down(8,8)", "up(8,8)", "press(8,8)"}},
        {"a right click is a press like any other",
         {"RD 4 4", "T 20", "RU 4 4"},
         {"down(4,4)", "up(4,4)", "press(4,4)"}},
        {"a second button during a press belongs to that press",
         {"D 4 4", "RD+ 9 9", "RU+ 9 9", "T 20", "U 4 4"},
         {"down(4,4)", "up(4,4)", "press(4,4)"}},
    };
    for (const auto& c : cases) {
        // Each case starts with a control that has seen no press.
        VelvaneUIControl fresh;
        fresh.resize(100, 40);
        Recorder r;
        r.attach(fresh);
        run(fresh, c.script);
        EXPECT_EQ(r.events, c.expected) << c.name;
    }
}

TEST_F(PointerEvents, LongPressIsScheduledOnlyForAnAcceptedPressAndCancelledByAnyDrag)
{
    // One point of movement is far inside the drag threshold, yet it still cancels the scheduled
    // long press.
    press(control, {5, 5});
    EXPECT_TRUE(VelvaneUIControlProbe::longPressPending(control));
    drag(control, {5, 6});
    EXPECT_FALSE(VelvaneUIControlProbe::longPressPending(control)) << "one point of movement cancels it";
    release(control, {5, 6});

    press(control, {5, 5});
    release(control, {5, 5});
    EXPECT_FALSE(VelvaneUIControlProbe::longPressPending(control)) << "the release cancels it";

    // A true stop at PointerDown refuses the press before anything is scheduled.
    recorder.stopDown = [](QPointF) { return true; };
    press(control, {5, 5});
    EXPECT_FALSE(VelvaneUIControlProbe::longPressPending(control)) << "a refused press schedules nothing";
}

TEST_F(PointerEvents, RefusedPressIsNotTrackedAndTheNextComparesWithThePressBeforeIt)
{
    // The accepted press goes down at 0. The refused press at 40 logs only its down, and its drag
    // and release report nothing. The press down at 80 and up at 100 is compared with the down at
    // 0, 100 ms earlier, so it is a double press.
    run({"D 5 5", "T 20", "U 5 5"});
    recorder.stopDown = [](QPointF p) { return p.x() == 50; };
    run({"T 20", "D 50 5", "M 90 5", "T 20", "U 50 5"});
    run({"T 20", "D 6 6", "T 20", "U 6 6"});
    EXPECT_EQ(recorder.events, (QStringList{"down(5,5)", "up(5,5)", "press(5,5)", "down(50,5)", "down(6,6)",
                                            "up(6,6)", "double(6,6)"}));
}

TEST_F(PointerEvents, ReleaseConsumedByPointerUpIsNeitherPressNorDoublePress)
{
    recorder.stopUp = [](QPointF) { return true; };
    // Consuming the release suppresses both press and double press, and it also leaves no long
    // press scheduled.
    run({"D 5 5", "T 20", "U 5 5", "T 20", "D 5 5", "T 20", "U 5 5"});
    EXPECT_EQ(recorder.events, (QStringList{"down(5,5)", "up(5,5)", "down(5,5)", "up(5,5)"}));
    EXPECT_FALSE(VelvaneUIControlProbe::longPressPending(control));

    // The consumed release still counts as the earlier press of a double press.
    recorder.stopUp = [](QPointF) { return false; };
    recorder.events.clear();
    // The second consumed press went down at 40 and this release comes at 100, 60 ms later, so the
    // two pair as a double press.
    run({"T 20", "D 7 7", "T 20", "U 7 7"});
    EXPECT_EQ(recorder.events, (QStringList{"down(7,7)", "up(7,7)", "double(7,7)"}));
}

TEST_F(PointerEvents, ThrowingHandlerEndsOnlyThatNotification)
{
    // Clears errors left by earlier tests, so the count below sees only this one.
    takeUnhandledErrors();
    // This slot is connected after the fixture's recorder, so the recorder logs down(66,5) before
    // it throws.
    QObject::connect(&control, &VelvaneUIControl::PointerDown, [](QPointF p, bool*) {
        if (p.x() == 66)
            throw RuntimeException(QStringLiteral("handler failed"), 3);
    });
    run({"D 66 5", "T 20", "U 66 5"});
    EXPECT_EQ(recorder.events, (QStringList{"down(66,5)"})) << "the failed press is not tracked";
    EXPECT_EQ(takeUnhandledErrors().size(), 1u);
    // The 600 ms gap keeps this press out of the double-press window of anything earlier; mid(1)
    // skips the failed press's down entry.
    run({"T 600", "D 5 5", "T 20", "U 5 5"});
    EXPECT_EQ(recorder.events.mid(1), (QStringList{"down(5,5)", "up(5,5)", "press(5,5)"}));
}

TEST(VelvaneUIControl, LongPressTimerFiresAfterOneSecondOnTheEventLoop)
{
    // There is no ServicesOverride here, so the control uses the default clock together with its
    // real one-second timer.
    VelvaneUIControl control;
    control.resize(50, 50);
    QStringList events;
    QObject::connect(&control, &VelvaneUIControl::PointerLongPress,
                     [&](QPointF p) { events << QStringLiteral("long(%1)").arg(pointText(p)); });
    QElapsedTimer elapsed;
    elapsed.start();
    press(control, {12, 13});
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    // The 950 ms bound leaves room for a timer that fires slightly early.
    EXPECT_GE(elapsed.elapsed(), 950);
    EXPECT_EQ(events, QStringList{"long(12,13)"});
    release(control, {12, 13});
}

TEST(VelvaneUIControl, LongPressTimerThatFiresEarlyWaitsForTheClock)
{
    // The timer may fire a little before 1000 ms; the press is then not yet long by the clock
    // that the release measures with, so a release now must still be a press and only that.
    auto clock = std::make_shared<FakeClock>();
    ServicesOverride services(nullptr, clock);
    VelvaneUIControl control;
    control.resize(50, 50);
    QStringList events;
    QObject::connect(&control, &VelvaneUIControl::PointerLongPress, [&](QPointF) { events << QStringLiteral("long"); });
    QObject::connect(&control, &VelvaneUIControl::PointerPress, [&](QPointF) { events << QStringLiteral("press"); });

    press(control, {12, 13});
    // The clock reads only 990 ms when the real timer fires, so the delegate must decline rather
    // than trust the timer.
    clock->advanceMs(990);
    QTest::qWait(1150); // the timer has fired by now
    EXPECT_EQ(events, QStringList{}) << "990 ms by the clock is no long press yet";
    release(control, {12, 13});
    EXPECT_EQ(events, QStringList{"press"});

    events.clear();
    press(control, {12, 13});
    // Here the clock already reads 1000 ms when the timer fires, so the long press is reported and
    // the release adds no press.
    clock->advanceMs(1000);
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    release(control, {12, 13});
    EXPECT_EQ(events, QStringList{"long"});
}

TEST(VelvaneUIControl, OpeningPaintAndResizedComeInOrder)
{
    Host host;
    VelvaneUIControl control(&host);
    control.setGeometry(0, 0, 60, 20);
    Recorder recorder;
    recorder.attach(control);

    (void)control.grab();
    EXPECT_EQ(recorder.events, (QStringList{"opening", "paint"})) << "same size as at opening: no Resized";

    recorder.events.clear();
    // After a size change, Resized follows the Paint that sees the new size.
    control.resize(80, 20);
    (void)control.grab();
    EXPECT_EQ(recorder.events, (QStringList{"paint", "resized"}));

    recorder.events.clear();
    (void)control.grab();
    host.show();
    EXPECT_EQ(recorder.events, (QStringList{"paint"})) << "opening happens once";
}

// Exposes the protected checkResize so the test can poll it directly.
class PollingControl : public VelvaneUIControl {
public:
    using VelvaneUIControl::checkResize;
};

TEST(VelvaneUIControl, ResizeCheckReportsOnlyARealChangeAfterOpening)
{
    PollingControl control;
    control.resize(30, 30);
    int resized = 0;
    QObject::connect(&control, &VelvaneUIControl::Resized, [&] { ++resized; });
    // Before the control is polished there is no recorded size to compare, so nothing fires.
    control.checkResize();
    EXPECT_EQ(resized, 0) << "no size recorded before opening";
    // Polishing stands for opening here and records the current 30 by 30 size.
    control.ensurePolished();
    control.checkResize();
    EXPECT_EQ(resized, 0);
    control.resize(40, 30);
    control.checkResize();
    // The second check finds 40 by 30 already recorded, so one change yields exactly one Resized.
    control.checkResize();
    EXPECT_EQ(resized, 1);
}

TEST(VelvaneUIControl, DrawingUtilities)
{
    // No cache image is made without a widget.
    EXPECT_TRUE(VelvaneUIControl::BitmapForCaching(10, 10, {}, nullptr).isNull());
    QWidget canvas;
    const QImage cache = VelvaneUIControl::BitmapForCaching(20.9, 7.2, {3, 4}, &canvas);
    // Fractional sizes are truncated to whole device-independent units, so 20.9 by 7.2 gives 20 by
    // 7, and the new image starts fully transparent.
    EXPECT_EQ(cache.deviceIndependentSize(), QSizeF(20, 7));
    EXPECT_EQ(cache.pixelColor(5, 5).alpha(), 0);

    EXPECT_TRUE(VelvaneUIControl::ColorizeImage(QImage(), VelvaneColors::Red).isNull());
    QImage source(8, 8, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    source.setPixelColor(1, 1, QColor(0, 0, 0, 255));
    source.setPixelColor(2, 2, QColor(200, 10, 10, 128));
    source.setDevicePixelRatio(2);
    // Tinting keeps each pixel's alpha and the device pixel ratio and replaces the colour: opaque
    // black becomes Green, and the half-transparent red keeps alpha 128 with Green's RGB.
    // Converting to ARGB32 lets pixels be compared whatever format ColorizeImage returns.
    const QImage tinted = VelvaneUIControl::ColorizeImage(source, VelvaneColors::Green).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(tinted.size(), source.size());
    EXPECT_EQ(tinted.devicePixelRatio(), 2);
    EXPECT_EQ(tinted.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(tinted.pixelColor(1, 1), VelvaneColors::toQColor(VelvaneColors::Green));
    EXPECT_NEAR(tinted.pixelColor(2, 2).alpha(), 128, 1);
    EXPECT_TRUE(colourNear(tinted.pixelColor(2, 2).toRgb(), QColor(0x73, 0xA8, 0x39), 3));

    QImage surface(10, 10, QImage::Format_ARGB32);
    surface.fill(Qt::black);
    QPainter g(&surface);
    g.setPen(Qt::red);
    // The last argument asks for a vertical gradient, black at the top and blue at the bottom; the
    // red pen set before must still be set afterwards.
    VelvaneUIControl::DrawGradient(g, QSizeF(10, 10), 0x000000, 0x0000FF, true);
    EXPECT_EQ(g.pen().color(), QColor(Qt::red)) << "drawing state restored";
    g.end();
    EXPECT_LT(surface.pixelColor(5, 0).blue(), 20);
    EXPECT_GT(surface.pixelColor(5, 9).blue(), 230);
    // Vertical means each row is one colour, so both ends of a row match.
    EXPECT_EQ(surface.pixelColor(0, 5), surface.pixelColor(9, 5)) << "vertical: rows are even";
}

} // namespace
