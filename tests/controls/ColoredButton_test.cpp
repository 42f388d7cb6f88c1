/*
 * Checks how ColoredButton fills each state, draws its caption and reports presses. fillCases
 * pairs a setup (default, cancel, pressed, disabled or an own colour) with the colour fillColor()
 * must return. The first test renders the button at device ratios 1 and 2 with the
 * ControlTestSupport helpers and compares sampled pixels with that colour laid over the
 * background. Later tests cover caption placement, which presses raise Pressed, that keys are left
 * unhandled and that the size hint grows with the caption.
 */
#include "ControlTestSupport.h"
#include "controls/ColoredButton.h"

#include <QKeyEvent>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace ControlTest;
using namespace VelvaneColors;

namespace {

struct FillCase {
    const char* name;
    std::function<void(ColoredButton&)> setup;
    Color fill;
};

std::vector<FillCase> fillCases()
{
    // Default wins over cancel when both are set, disabled is the state's colour desaturated by
    // 70, and an own colour replaces the state colour. The pressed cases share the same top byte,
    // 0xD2, whatever their colour.
    return {
        {"plain", [](ColoredButton&) {}, 0xE6F8F9FA},
        {"default", [](ColoredButton& b) { b.setDefault(true); }, 0xB42FA4E7},
        {"cancel", [](ColoredButton& b) { b.setCancel(true); }, 0xB4C71C22},
        {"default wins over cancel", [](ColoredButton& b) { b.setDefault(true); b.setCancel(true); }, 0xB42FA4E7},
        {"pressed plain", [](ColoredButton& b) { press(b, {5, 5}); }, 0xD2F8F9FA},
        {"pressed default", [](ColoredButton& b) { b.setDefault(true); press(b, {5, 5}); }, 0xD22FA4E7},
        {"disabled plain", [](ColoredButton& b) { b.setEnabled(false); }, Desaturate(0xE6F8F9FA, 70)},
        {"disabled cancel", [](ColoredButton& b) { b.setCancel(true); b.setEnabled(false); }, Desaturate(0xB4C71C22, 70)},
        {"own colour", [](ColoredButton& b) { b.setBackgroundColor(ColorGroup(0x40B08020)); }, 0x40B08020},
        {"own colour pressed", [](ColoredButton& b) { b.setBackgroundColor(ColorGroup(0x40B08020)); press(b, {5, 5}); },
         0xD2B08020},
        {"own colour disabled", [](ColoredButton& b) { b.setBackgroundColor(ColorGroup(0xB08020)); b.setEnabled(false); },
         Desaturate(0xB08020, 70)},
    };
}

TEST(ColoredButton, FillsEachStateCrisplyAtScaleOneAndTwo)
{
    for (const auto& c : fillCases()) {
        // A fresh host and button for each case, so no state from an earlier setup carries over.
        Host host;
        ColoredButton button(&host);
        button.setGeometry(10, 10, 90, 30);
        button.setText(QStringLiteral("OK"));
        c.setup(button);
        EXPECT_EQ(button.fillColor(), c.fill) << c.name;
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = picture(button, ratio);
            ASSERT_EQ(image.size(), QSize(90, 30) * ratio);
            const QColor expected = over(c.fill);
            EXPECT_TRUE(colourNear(pixelAt(image, {8, 15}, ratio), expected)) << c.name << " x" << ratio;
            // The straight edges land on pixel boundaries: their pixels are fully covered.
            EXPECT_TRUE(colourNear(pixelAt(image, {0, 15}, ratio), expected)) << c.name << " left edge x" << ratio;
            // 29.6 lies inside the last logical row at both ratios (59.2 device pixels at ratio
            // 2), so the bottom edge must be fully covered.
            EXPECT_TRUE(colourNear(pixelAt(image, {45, 29.6}, ratio), expected)) << c.name << " bottom edge x" << ratio;
            // The rounded corner leaves the window's background showing.
            EXPECT_TRUE(colourNear(image.pixelColor(0, 0), over(DarkBlue))) << c.name << " corner x" << ratio;
            // The caption is the opaque light colour in every state.
            EXPECT_TRUE(colourNear(mostDistinctPixel(image, {30, 5, 30, 20}, ratio, expected), toQColor(Light), 12))
                << c.name << " caption x" << ratio;
        }
    }
}

TEST(ColoredButton, EmptyCaptionDrawsOnlyTheShape)
{
    Host host;
    ColoredButton button(&host);
    button.setGeometry(0, 0, 60, 24);
    const QImage image = picture(button, 2);
    const QColor fill = over(0xE6F8F9FA);
    // With a tolerance of 1, no pixel in the caption area may differ from the fill.
    EXPECT_TRUE(colourNear(mostDistinctPixel(image, {8, 2, 44, 20}, 2, fill), fill, 1));
}

TEST(ColoredButton, CaptionIsCentredAndAWideOneOverflowsBothEdges)
{
    Host host;
    ColoredButton button(&host);
    button.setGeometry(0, 0, 40, 24);
    // Eighteen wide letters are far wider than 40 points; because the caption is centred, ink
    // reaches both edges rather than only the right one.
    button.setText(QStringLiteral("MMMMMMMMMMMMMMMMMM"));
    const QImage image = picture(button, 1);
    const QColor fill = over(0xE6F8F9FA);
    EXPECT_GT(distance(mostDistinctPixel(image, {0, 6, 4, 12}, 1, fill), fill), 60) << "text reaches the left edge";
    EXPECT_GT(distance(mostDistinctPixel(image, {36, 6, 4, 12}, 1, fill), fill), 60) << "text reaches the right edge";

    button.setText(QStringLiteral("OK"));
    for (const qreal ratio : {1.0, 2.0}) {
        // inkExtent gives the leftmost and rightmost marked columns; for a centred caption the
        // left gap and the right gap, 40 − right, agree within 2.
        const auto [left, right] = inkExtent(picture(button, ratio), {0, 6, 40, 12}, ratio, fill);
        ASSERT_LT(left, right);
        EXPECT_NEAR(left, 40 - right, 2.0) << "a short caption is centred x" << ratio;
    }
}

TEST(ColoredButton, EveryTakenPressRaisesPressedWhereverItIsReleased)
{
    Host host;
    ColoredButton button(&host);
    button.setGeometry(10, 10, 80, 24);
    int pressed = 0;
    QObject::connect(&button, &ColoredButton::Pressed, [&] { ++pressed; });

    press(button, {5, 5});
    EXPECT_EQ(button.fillColor(), 0xD2F8F9FAu);
    // Released far outside the button, the press still counts once and the pressed look ends.
    release(button, {300, -40});
    EXPECT_EQ(pressed, 1) << "released outside";
    EXPECT_EQ(button.fillColor(), 0xE6F8F9FAu);

    press(button, {5, 5}, Qt::RightButton);
    EXPECT_EQ(button.fillColor(), 0xE6F8F9FAu) << "a contextual click shows no pressed look";
    release(button, {5, 5}, Qt::RightButton);
    EXPECT_EQ(pressed, 1) << "nor raises Pressed";

    // A real click needs the host shown and exposed so QTest's events reach the button.
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_EQ(pressed, 2);
    doubleClick(button, {20, 12});
    EXPECT_EQ(pressed, 4) << "a double click is two presses";
}

TEST(ColoredButton, KeysAreNotHandledAndPressWorksWhenDisabled)
{
    ColoredButton button;
    button.resize(80, 24);
    int pressed = 0;
    QObject::connect(&button, &ColoredButton::Pressed, [&] { ++pressed; });
    // Every key is left unaccepted, so Qt passes it on to the parent widget.
    for (const int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space, Qt::Key_A}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&button, &event);
        EXPECT_FALSE(event.isAccepted()) << key;
    }
    EXPECT_EQ(pressed, 0);

    button.setEnabled(false);
    // Press() raises Pressed even on a disabled button and leaves the fill unchanged.
    button.Press();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(button.fillColor(), Desaturate(0xE6F8F9FA, 70)) << "Press changes no look";
}

} // namespace

TEST(ColoredButton, SizeHintMakesRoomForTheCaption)
{
    ColoredButton button;
    // A short caption keeps a width of 80; a long one needs at least its text width plus 24.
    EXPECT_EQ(button.sizeHint().width(), 80) << "short captions get the usual width";
    button.setText(QStringLiteral("A caption much longer than eighty points"));
    EXPECT_GE(button.sizeHint().width(), QFontMetrics(button.font()).horizontalAdvance(button.Text()) + 24);
    EXPECT_GE(button.sizeHint().height(), 24);
}
