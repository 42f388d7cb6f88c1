/*
 * Tests ColoredSegmentButton's layout, hit testing, press handling and painting through a
 * two-segment "+"/"-" fixture. Segment bounds are set only when the button paints. So most tests
 * grab the widget before pressing, and itemFromPoint and the press logic depend on those bounds.
 * Presses are timed against a FakeClock installed through ServicesOverride, so a press's length
 * and the gap between presses come from advanceMs rather than real time. The paint tests read fill
 * and caption colours from segmentFill and captionColor, then compare them with pixels in pictures
 * taken at scale factors 1 and 2.
 */
#include "ControlTestSupport.h"
#include "TestSupport.h"
#include "controls/ColoredSegmentButton.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace ControlTest;
using namespace VelvaneColors;

namespace {

// The "+" / "-" pair the windows put under their lists, 69 by 24 points.
struct PlusMinus {
    // Splits 69 points between two segments. Each Pressed signal is recorded as "index caption",
    // so the tests can compare joined strings such as "0 +".
    PlusMinus()
    {
        button.setGeometry(10, 10, 69, 24);
        button.Add(plus);
        button.Add(minus);
        QObject::connect(&button, &ColoredSegmentButton::Pressed, [this](int index, ColoredSegmentButtonItemPtr item) {
            pressed << QStringLiteral("%1 %2").arg(index).arg(item->Text());
        });
    }
    // The picture is thrown away; grabbing only runs the paint code, which lays out the segments'
    // bounds.
    void paint() { (void)button.grab(); }

    Host host;
    ColoredSegmentButton button{&host};
    ColoredSegmentButtonItemPtr plus = std::make_shared<ColoredSegmentButtonItem>(QStringLiteral("+"));
    ColoredSegmentButtonItemPtr minus = std::make_shared<ColoredSegmentButtonItem>(QStringLiteral("-"));
    QStringList pressed;
};

TEST(ColoredSegmentButton, PaintSetsBoundsFromTheExactSegmentWidth)
{
    PlusMinus c;
    EXPECT_FALSE(c.plus->bounds.has_value());
    c.paint();
    // The 69 points are split exactly, not rounded: 69 / 2 = 34.5 for each segment.
    EXPECT_EQ(c.plus->bounds, QRectF(0, 0, 34.5, 24));
    EXPECT_EQ(c.minus->bounds, QRectF(34.5, 0, 34.5, 24));
}

TEST(ColoredSegmentButton, HitTestingIncludesEdgesAndSharedEdgesGoLeft)
{
    PlusMinus c;
    c.paint();
    struct Case {
        QPointF at;
        const char* hit;
    };
    // Edges count as inside. The shared edge at x 34.5 belongs to the left "+", and the far corner
    // (69, 24) still hits "-". Any point a hundredth past an outer edge hits nothing, which is
    // shown as an empty caption.
    const Case cases[] = {
        {{0, 0}, "+"},     {{34.5, 12}, "+"}, {{34.51, 12}, "-"}, {{69, 24}, "-"},
        {{69.01, 12}, ""}, {{10, -0.01}, ""}, {{10, 24.01}, ""},  {{-0.01, 5}, ""},
    };
    for (const auto& h : cases) {
        const auto item = c.button.itemFromPoint(h.at);
        // A null item is turned into an empty QString so that it matches the empty expected
        // caption.
        EXPECT_EQ(item ? item->Text() : QString(), QString::fromLatin1(h.hit)) << h.at.x() << "," << h.at.y();
    }
}

TEST(ColoredSegmentButton, AddAndSegmentAtRefuseWhatIsNotThere)
{
    ColoredSegmentButton button;
    EXPECT_THROW(button.SegmentAt(0), OutOfBoundsException);
    // A rejected null item leaves the list empty.
    EXPECT_THROW(button.Add(nullptr), NilObjectException);
    EXPECT_TRUE(button.items().empty());

    auto a = std::make_shared<ColoredSegmentButtonItem>(QStringLiteral("a"));
    button.Add(a);
    button.Add(a); // duplicates are not checked
    EXPECT_EQ(button.items().size(), 2u);
    // The same shared item sits at both indices, and any index outside 0..1, including -1, throws.
    EXPECT_EQ(button.SegmentAt(1), a);
    EXPECT_THROW(button.SegmentAt(2), OutOfBoundsException);
    EXPECT_THROW(button.SegmentAt(-1), OutOfBoundsException);
    // Add makes the button the item's parent.
    EXPECT_EQ(a->parent, &button);
}

TEST(ColoredSegmentButton, ItemsPointBackWeakly)
{
    auto item = std::make_shared<ColoredSegmentButtonItem>(QStringLiteral("x"));
    {
        ColoredSegmentButton button;
        button.Add(item);
        EXPECT_EQ(item->parent, &button);
    }
    // Once the button is destroyed, the item's parent reference reads as null. The item's setters
    // and getters still work without a parent.
    EXPECT_TRUE(item->parent.isNull());
    item->setText(QStringLiteral("y"));
    item->setEnabled(false);
    EXPECT_EQ(item->Text(), QStringLiteral("y"));
    EXPECT_FALSE(item->Enabled());
}

class SegmentPresses : public ::testing::Test {
protected:
    // The shared fake clock drives the long-press and double-press timing in the fixture's tests.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ServicesOverride services{nullptr, clock};
};

TEST_F(SegmentPresses, ShortPressOverAnEnabledSegmentRaisesPressed)
{
    struct Case {
        const char* name;
        bool minusEnabled;
        QPointF down;
        QPointF up;
        int heldMs;
        QString expected;
    };
    // Pressing at x 30 (in "+") and releasing 8 points away at x 38 (in "-") counts as a press of
    // "-", the segment under the release. A hold of 1000 ms is a long press and raises nothing,
    // while 999 ms still counts as a short press.
    const Case cases[] = {
        {"press +", true, {10, 12}, {10, 12}, 50, "0 +"},
        {"press -", true, {50, 12}, {50, 12}, 50, "1 -"},
        {"press + and release over - within the drag distance", true, {30, 12}, {38, 12}, 50, "1 -"},
        {"... over a disabled -", false, {30, 12}, {38, 12}, 50, ""},
        {"press a disabled segment", false, {50, 12}, {50, 12}, 50, ""},
        {"released outside every segment", true, {5, 12}, {5, 30}, 50, ""},
        {"held for a long press", true, {10, 12}, {10, 12}, 1000, ""},
        {"held just under a long press", true, {10, 12}, {10, 12}, 999, "0 +"},
    };
    for (const auto& c : cases) {
        // Each case gets a new button with its own items, so pressed looks and enabled states
        // don't carry over.
        PlusMinus p;
        p.minus->setEnabled(c.minusEnabled);
        p.paint();
        press(p.button, c.down);
        clock->advanceMs(c.heldMs);
        release(p.button, c.up);
        EXPECT_EQ(p.pressed.join(QLatin1Char(';')), c.expected) << c.name;
        EXPECT_FALSE(p.plus->isMouseDown || p.minus->isMouseDown) << c.name << ": pressed look cleared";
        // Moves the shared clock well past any press timing, so one case's press doesn't affect
        // the next case.
        clock->advanceMs(5000);
    }
}

TEST_F(SegmentPresses, PressedLookLastsUntilTheReleaseAndOnlyOnEnabledSegments)
{
    PlusMinus p;
    p.minus->setEnabled(false);
    press(p.button, {10, 12});
    // Without a paint the segments have no bounds, so the press finds no segment.
    EXPECT_FALSE(p.plus->isMouseDown) << "before the first paint no segment is hit";
    release(p.button, {10, 12});
    EXPECT_TRUE(p.pressed.isEmpty());

    p.paint();
    // Keeps this press apart in time from the earlier one.
    clock->advanceMs(1000);
    press(p.button, {10, 12});
    EXPECT_TRUE(p.plus->isMouseDown);
    // Dragging 50 points to x 60 goes past the drag distance that the 8-point case above stays
    // within.
    drag(p.button, {60, 12});
    EXPECT_TRUE(p.plus->isMouseDown) << "still drawn pressed while dragged";
    release(p.button, {60, 12});
    EXPECT_FALSE(p.plus->isMouseDown);
    EXPECT_TRUE(p.pressed.isEmpty()) << "a drag is no press";

    clock->advanceMs(1000);
    press(p.button, {50, 12});
    // Minus is disabled, so no pressed look is set and releasing over it raises nothing.
    EXPECT_FALSE(p.minus->isMouseDown) << "a disabled segment shows no pressed look";
    release(p.button, {50, 12});
    EXPECT_TRUE(p.pressed.isEmpty());
}

TEST_F(SegmentPresses, SecondHalfOfADoublePressRaisesNothing)
{
    PlusMinus p;
    p.paint();
    press(p.button, {10, 12});
    clock->advanceMs(100);
    release(p.button, {10, 12});
    clock->advanceMs(100);
    press(p.button, {10, 12});
    clock->advanceMs(100);
    release(p.button, {10, 12});
    // The second press comes 100 ms after the first release and counts as a double press, so only
    // the first raises Pressed.
    EXPECT_EQ(p.pressed, QStringList{"0 +"});
}

TEST(ColoredSegmentButton, ChangingAnItemRepaintsTheButtonButBackgroundColourWaits)
{
    Host host;
    ColoredSegmentButton button(&host);
    button.setGeometry(10, 10, 69, 24);
    auto plus = std::make_shared<ColoredSegmentButtonItem>(QStringLiteral("+"));
    button.Add(plus);
    int paints = 0;
    // Counts paint events on the button. Returning false lets each paint go through.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    button.installEventFilter(&counter);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_TRUE(waitUntil([&] { return paints > 0; }));
    // A predicate that is never true just waits out the timeout, letting pending paints finish
    // before the baseline count is taken.
    waitUntil([] { return false; }, 30);

    int before = paints;
    button.setBackgroundColor(ColorGroup(Red));
    waitUntil([] { return false; }, 50);
    // A new background colour takes effect only on the next paint caused by something else.
    EXPECT_EQ(paints, before) << "no repaint for a background colour";

    plus->setEnabled(false);
    EXPECT_TRUE(waitUntil([&] { return paints > before; })) << "disabling a segment repaints";
    before = paints;
    plus->setText(QStringLiteral("add"));
    EXPECT_TRUE(waitUntil([&] { return paints > before; })) << "a new caption repaints";
}

TEST(ColoredSegmentButton, SegmentsAreFilledAndCaptionedCrisplyAtScaleOneAndTwo)
{
    // Under the convention over() uses, the alpha byte counts transparency. So plain, at 230, is
    // mostly see-through, and a pressed segment at 210 is more opaque.
    const Color plain = SetAlphaChannel(Light, 230);
    struct Case {
        const char* name;
        std::optional<Color> background;
        bool pressMinus;
        bool disableMinus;
        bool disableControl;
        Color minusFill;
        Color minusCaption;
    };
    // A pressed segment keeps its colour but lowers its alpha byte to 210. Disabling the segment
    // or the whole control leaves the fill alone and darkens the caption by 50.
    const Case cases[] = {
        {"default", std::nullopt, false, false, false, plain, Light},
        {"pressed", std::nullopt, true, false, false, SetAlphaChannel(Light, 210), Light},
        {"disabled segment", std::nullopt, false, true, false, plain, Darken(Light, 50)},
        {"disabled control", std::nullopt, false, false, true, plain, Darken(Light, 50)},
        {"own colour", Green, false, false, false, Green, Light},
        {"own colour pressed", Green, true, false, false, SetAlphaChannel(Green, 210), Light},
    };
    for (const auto& c : cases) {
        PlusMinus p;
        if (c.background)
            p.button.setBackgroundColor(ColorGroup(*c.background));
        p.paint();
        // The press is never released, so "-" keeps its pressed look when the pictures are taken.
        if (c.pressMinus)
            press(p.button, {50, 12});
        p.minus->setEnabled(!c.disableMinus);
        p.button.setEnabled(!c.disableControl);
        // "+" is never pressed or disabled alone, so it shows the control's own colour or the
        // plain fill. Its caption darkens only when the whole control is disabled.
        const Color plusFill = c.background ? *c.background : plain;
        EXPECT_EQ(p.button.segmentFill(*p.minus), c.minusFill) << c.name;
        EXPECT_EQ(p.button.captionColor(*p.minus), c.minusCaption) << c.name;
        EXPECT_EQ(p.button.captionColor(*p.plus), c.disableControl ? Darken(Light, 50) : Light) << c.name;
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = picture(p.button, ratio);
            // (3, 12) lies inside "+" and (62, 12) inside "-", clear of the captions.
            EXPECT_TRUE(colourNear(pixelAt(image, {3, 12}, ratio), over(plusFill))) << c.name << " x" << ratio;
            EXPECT_TRUE(colourNear(pixelAt(image, {62, 12}, ratio), over(c.minusFill))) << c.name << " x" << ratio;
            // Outer corners are rounded; the corners where the segments meet are square.
            EXPECT_TRUE(colourNear(image.pixelColor(0, 0), over(DarkBlue))) << c.name << " x" << ratio;
            // (68.5, 0) becomes pixel column 68 at scale 1 and 137 at scale 2, the top-right pixel
            // in both cases. It shows background because the outer corner is rounded.
            EXPECT_TRUE(colourNear(pixelAt(image, {68.5, 0}, ratio), over(DarkBlue))) << c.name << " x" << ratio;
            // (33.5, 0) is just left of the shared edge at 34.5, where the "+" corner is square
            // and filled.
            EXPECT_TRUE(colourNear(pixelAt(image, {33.5, 0}, ratio), over(plusFill))) << c.name << " x" << ratio;
            EXPECT_TRUE(colourNear(pixelAt(image, {35, 23.5}, ratio), over(c.minusFill))) << c.name << " x" << ratio;
            // The area from x 40 to 64 lies wholly inside "-", which runs from 34.5 to 69.
            EXPECT_TRUE(colourNear(mostDistinctPixel(image, {40, 4, 24, 16}, ratio, over(c.minusFill)),
                                   toQColor(c.minusCaption), 16))
                << c.name << " caption x" << ratio;
        }
    }
}

TEST(ColoredSegmentButton, WithoutItemsNothingIsDrawnAndPressesAreIgnored)
{
    Host host;
    ColoredSegmentButton button(&host);
    button.setGeometry(0, 0, 69, 24);
    int pressed = 0;
    QObject::connect(&button, &ColoredSegmentButton::Pressed, [&] { ++pressed; });
    const QImage image = picture(button, 2);
    // A tolerance of 0: no pixel in the empty button differs from the background.
    EXPECT_TRUE(colourNear(mostDistinctPixel(image, {0, 0, 69, 24}, 2, over(DarkBlue)), over(DarkBlue), 0));
    press(button, {10, 10});
    release(button, {10, 10});
    EXPECT_EQ(pressed, 0);
}

TEST(ColoredSegmentButton, ThreeSegmentsHaveASquareMiddle)
{
    Host host;
    ColoredSegmentButton button(&host);
    button.setGeometry(0, 0, 90, 24);
    for (const char* caption : {"a", "b", "c"})
        button.Add(std::make_shared<ColoredSegmentButtonItem>(QString::fromLatin1(caption)));
    const QImage image = picture(button, 2);
    const QColor fill = over(SetAlphaChannel(Light, 230));
    // 90 points give segments of 30 each, so the middle one spans x 30 to 60, and both of its
    // corners checked here are filled.
    EXPECT_TRUE(colourNear(pixelAt(image, {30, 0}, 2), fill)) << "middle top-left corner square";
    EXPECT_TRUE(colourNear(pixelAt(image, {59.5, 23.5}, 2), fill)) << "middle bottom-right corner square";
    EXPECT_TRUE(colourNear(pixelAt(image, {89.5, 0}, 2), over(DarkBlue))) << "last outer corner rounded";
    EXPECT_EQ(button.SegmentAt(2)->bounds, QRectF(60, 0, 30, 24));
}

} // namespace
