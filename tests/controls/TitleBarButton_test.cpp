/*
 * Checks how TitleBarButton reports and paints its fill and caption colours when enabled, hovered,
 * disabled and pressed, and that the drawn caption is centred. It also checks when the Pressed
 * signal fires. Colours are read from fillColor and textColor, then compared with pixels at scale
 * factors 1 and 2. Hover is tested both with synthetic enter and leave events and with real
 * pointer moves in a shown window.
 */
#include "ControlTestSupport.h"
#include "controls/TitleBarButton.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace ControlTest;
using namespace VelvaneColors;

namespace {

TEST(TitleBarButton, FillsAndCaptionFollowEnabledAndHover)
{
    struct Case {
        const char* name;
        std::function<void(TitleBarButton&)> setup;
        Color fill;
        Color caption;
    };
    // Hover saturates the green by 20. Being disabled overrides hover and swaps the colours to a
    // dark grey fill with a light caption.
    const Color hover = Saturate(Green, 20);
    const Case cases[] = {
        {"enabled", [](TitleBarButton&) {}, Green, DarkGrey},
        {"hover", [](TitleBarButton& b) { enter(b); }, hover, DarkGrey},
        {"hover left again", [](TitleBarButton& b) { enter(b); leave(b); }, Green, DarkGrey},
        {"disabled", [](TitleBarButton& b) { b.setEnabled(false); }, DarkGrey, Light},
        {"disabled with the pointer over it", [](TitleBarButton& b) { b.setEnabled(false); enter(b); }, DarkGrey, Light},
        {"pressing shows nothing", [](TitleBarButton& b) { press(b, {4, 4}); }, Green, DarkGrey},
    };
    // Without a distinct hover colour, the hover cases couldn't be told from the plain enabled
    // ones.
    ASSERT_NE(hover, Green);
    for (const auto& c : cases) {
        Host host;
        TitleBarButton button(&host);
        button.setGeometry(100, 2, 80, 24);
        button.setText(QStringLiteral("Build"));
        c.setup(button);
        EXPECT_EQ(button.fillColor(), c.fill) << c.name;
        EXPECT_EQ(button.textColor(), c.caption) << c.name;
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = picture(button, ratio);
            const QColor fill = toQColor(c.fill);
            // The middles of the left and top edges are filled right to the edge, while the corner
            // pixel (0, 0) shows the host's background because the corners are rounded.
            EXPECT_TRUE(colourNear(pixelAt(image, {6, 12}, ratio), fill)) << c.name << " x" << ratio;
            EXPECT_TRUE(colourNear(pixelAt(image, {0, 12}, ratio), fill)) << c.name << " edge x" << ratio;
            EXPECT_TRUE(colourNear(pixelAt(image, {40, 0}, ratio), fill)) << c.name << " top edge x" << ratio;
            EXPECT_TRUE(colourNear(image.pixelColor(0, 0), over(DarkBlue))) << c.name << " corner x" << ratio;
            EXPECT_TRUE(colourNear(mostDistinctPixel(image, {20, 4, 40, 16}, ratio, fill), toQColor(c.caption), 16))
                << c.name << " caption x" << ratio;
        }
    }
}

TEST(TitleBarButton, CaptionIsCentred)
{
    for (const QString& caption : {QStringLiteral("Build"), QStringLiteral("Build the whole library now")}) {
        Host host;
        TitleBarButton button(&host);
        button.setGeometry(0, 0, 80, 24);
        button.setText(caption);
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = picture(button, ratio);
            // Rows clear of the rounded corners.
            const auto [left, right] = inkExtent(image, {0, 8, 80, 8}, ratio, toQColor(Green));
            ASSERT_LT(left, right) << caption.toStdString();
            // Centred means equal margins, within 2 points: the left margin against 80 minus the
            // right edge. This holds even for a caption wider than the button.
            EXPECT_NEAR(left, 80 - right, 2.0) << caption.toStdString() << " x" << ratio;
        }
    }
}

TEST(TitleBarButton, HoverFollowsThePointerInAShownWindow)
{
    Host host;
    TitleBarButton button(&host);
    button.setGeometry(100, 2, 80, 24);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::mouseMove(&host, QPoint(10, 150));
    EXPECT_EQ(button.fillColor(), Green);
    // Real pointer moves through QTest, so hover must follow the enter and leave events Qt
    // produces.
    QTest::mouseMove(&button, QPoint(40, 12));
    EXPECT_EQ(button.fillColor(), Saturate(Green, 20));
    QTest::mouseMove(&host, QPoint(10, 150));
    EXPECT_EQ(button.fillColor(), Green);
}

TEST(TitleBarButton, EmptyCaptionPaintsOnlyTheShape)
{
    Host host;
    TitleBarButton button(&host);
    button.setGeometry(0, 0, 80, 24);
    const QImage image = picture(button, 2);
    // A tolerance of 1: the inside shows nothing but the green fill.
    EXPECT_TRUE(colourNear(mostDistinctPixel(image, {8, 1, 64, 22}, 2, toQColor(Green)), toQColor(Green), 1));
}

TEST(TitleBarButton, PressRaisesPressedAtOnceEvenWhenDisabled)
{
    TitleBarButton button;
    button.setEnabled(false);
    int pressed = 0;
    QObject::connect(&button, &TitleBarButton::Pressed, [&] { ++pressed; });
    // Press emits Pressed straight away, even though the button is disabled.
    button.Press();
    EXPECT_EQ(pressed, 1);
}

TEST(TitleBarButton, MouseReleasesRaisePressedExceptAfterAContextualClick)
{
    Host host;
    TitleBarButton button(&host);
    button.setGeometry(100, 2, 80, 24);
    int pressed = 0;
    QObject::connect(&button, &TitleBarButton::Pressed, [&] { ++pressed; });

    press(button, {40, 12});
    // A release far outside the button still raises Pressed.
    release(button, {-200, 90});
    EXPECT_EQ(pressed, 1) << "released outside";

    press(button, {40, 12}, Qt::RightButton);
    release(button, {40, 12}, Qt::RightButton);
    EXPECT_EQ(pressed, 1) << "contextual click";

    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    doubleClick(button, {40, 12});
    // A double click delivers two releases, adding 2 to the 1 counted before.
    EXPECT_EQ(pressed, 3) << "one per release of a double click";
}

} // namespace
