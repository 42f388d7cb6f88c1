/*
 * Checks the colour helpers on packed Color values, whose top byte the tests read as transparency
 * and whose low three bytes are red, green and blue. SetAlphaChannel writes that top byte. Darken,
 * Desaturate and Saturate move one HSV component by an absolute percentage while keeping the top
 * byte and the hue. toQColor and fromQColor convert between the packed form and QColor. The last
 * test swaps the application palette to watch ColorGroup choose between its two colours, then
 * restores the palette so later tests see the original.
 */
#include "controls/VelvaneColors.h"

#include <QApplication>
#include <QPalette>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace VelvaneColors;

namespace {
// Channel readers for the packed layout: bits 16 to 23 are red, 8 to 15 green and 0 to 7 blue,
// while the top byte is left to alphaOf.
int red(Color c) { return int((c >> 16) & 0xFF); }
int green(Color c) { return int((c >> 8) & 0xFF); }
int blue(Color c) { return int(c & 0xFF); }

// Drops the top byte, so the HSV checks below see a fully opaque colour whatever transparency the
// packed value carries.
QColor rgb(Color c) { return QColor(red(c), green(c), blue(c)); }
} // namespace

TEST(VelvaneColors, SetAlphaChannelReplacesTheAlphaByte)
{
    struct Case {
        Color in;
        int alpha;
        Color out;
    };
    // Each expected value is the new byte in the top position over the untouched low 24 bits; for
    // example 180 is 0xB4, so 0x2FA4E7 becomes 0xB42FA4E7.
    const Case cases[] = {
        {0x2FA4E7, 180, 0xB42FA4E7},
        {0xB42FA4E7, 210, 0xD22FA4E7}, // replaced, not combined
        {0xF8F9FA, 230, 0xE6F8F9FA},
        {0xE6F8F9FA, 0, 0x00F8F9FA},
        {0xC71C22, 255, 0xFFC71C22},
        {0xC71C22, 300, 0xFFC71C22}, // out of range clamps to a valid byte
        {0xC71C22, -5, 0x00C71C22},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetAlphaChannel(c.in, c.alpha), c.out) << std::hex << c.in << " at " << std::dec << c.alpha;
}

TEST(VelvaneColors, ZeroPercentReturnsTheColour)
{
    // Equality is exact: a zero amount must round-trip through HSV without a one-step drift,
    // including black, white and colours with a top byte set.
    for (const Color c : {Light, Blue, Red, Green, DarkGrey, DarkBlue, Grey, Color(0), Color(0xFFFFFF),
                          Color(0x80FF0000), Color(0x123456), Color(0xE6F8F9FA), Color(0x00FF00), Color(0xFF00FF)}) {
        EXPECT_EQ(Darken(c, 0), c) << std::hex << c;
        EXPECT_EQ(Desaturate(c, 0), c) << std::hex << c;
        EXPECT_EQ(Saturate(c, 0), c) << std::hex << c;
    }
}

TEST(VelvaneColors, OperationsStepOneHsvComponentByAnAbsoluteAmountAndKeepAlpha)
{
    struct Case {
        const char* name;
        Color (*op)(Color, double);
        Color in;
        double percentage;
        // the component that moves, read back from the result
        float (QColor::*component)() const noexcept;
        double expected;
    };
    // Expected figures use HSV, where value is the largest channel over 255 and saturation is
    // (largest minus smallest) over largest, shifted by the percentage as a fraction. Darkening a
    // value of 250/255 by 50 therefore aims at about 0.48.
    const Case cases[] = {
        {"darken light by 50", Darken, SetAlphaChannel(Light, 230), 50, &QColor::valueF, 250.0 / 255 - 0.5},
        {"desaturate blue by 10", Desaturate, SetAlphaChannel(Blue, 180), 10, &QColor::hsvSaturationF,
         (0xE7 - 0x2F) / double(0xE7) - 0.1},
        {"saturate grey by 20", Saturate, Grey, 20, &QColor::hsvSaturationF, (0x96 - 0x86) / double(0x96) + 0.2},
        {"saturate green by 20", Saturate, Green, 20, &QColor::hsvSaturationF, (0xA8 - 0x39) / double(0xA8) + 0.2},
        {"darken red by 10", Darken, Red, 10, &QColor::valueF, 0xC7 / 255.0 - 0.1},
    };
    for (const auto& c : cases) {
        const Color out = c.op(c.in, c.percentage);
        EXPECT_EQ(alphaOf(out), alphaOf(c.in)) << c.name;
        // A tolerance of 0.012 allows about three steps of 8-bit rounding once the result is
        // packed back into bytes.
        EXPECT_NEAR((rgb(out).*c.component)(), c.expected, 0.012) << c.name;
        // The hue stays where it was (greys have none to keep).
        if (rgb(c.in).hsvSaturation() > 20) {
            EXPECT_NEAR(rgb(out).hsvHueF(), rgb(c.in).hsvHueF(), 0.01) << c.name;
        }
    }
}

TEST(VelvaneColors, ShiftsBeyondTheScaleStayValidColours)
{
    // The dark blue saturated by 10 asks for a saturation above 1: its smallest channel goes to 0.
    const Color saturated = Saturate(DarkBlue, 10);
    // Saturation is capped at 1, so the smallest channel drops to zero while the largest keeps its
    // value.
    EXPECT_EQ(red(saturated), 0);
    EXPECT_EQ(blue(saturated), 0x73);
    EXPECT_NEAR(rgb(saturated).hsvHueF(), rgb(DarkBlue).hsvHueF(), 0.01);
    EXPECT_EQ(alphaOf(saturated), 0);

    // The light fill desaturated by 70 asks for a negative saturation: a grey of the same value.
    const Color greyed = Desaturate(SetAlphaChannel(Light, 230), 70);
    EXPECT_EQ(greyed, 0xE6FAFAFAu);

    // Darkening past zero value gives black, and the 0x80 top byte survives.
    EXPECT_EQ(Darken(0x80FFFFFF, 200), 0x80000000u);
    // A value above 1 is capped: the colour brightens in proportion up to a full red channel.
    const Color bright = Darken(Red, -500);
    EXPECT_EQ(red(bright), 255);
    // Red's largest channel, 0xC7 (199), is scaled to 255, a factor of about 1.281. Green 0x1C
    // (28) therefore becomes 36 and blue 0x22 (34) becomes 44.
    EXPECT_EQ(green(bright), int(std::lround(0x1C * 255.0 / 0xC7)));
    EXPECT_EQ(blue(bright), int(std::lround(0x22 * 255.0 / 0xC7)));

    // Percentages off any scale still give a colour, with the alpha byte kept.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Color green = SetAlphaChannel(Green, 40);
    // Infinity behaves like any large finite amount: both saturate as far as the cap allows.
    EXPECT_EQ(Saturate(green, inf), Saturate(green, 1000));
    EXPECT_EQ(Saturate(green, -1e9), Desaturate(green, 100));
    EXPECT_EQ(Saturate(green, nan), Desaturate(green, 100)) << "an unreadable saturation counts as none";
    // Full desaturation leaves a grey at the value of Green's largest channel, 0xA8, with the top
    // byte 40 (0x28) kept.
    EXPECT_EQ(Desaturate(green, 100), 0x28A8A8A8u);
}

TEST(VelvaneColors, TransparencyByteBecomesQtOpacityAndBack)
{
    struct Case {
        Color c;
        QColor qt;
    };
    // Qt alpha is 255 minus the top byte: 0xE6 (230) gives 25, 0xB4 (180) gives 75, 0xFF gives 0,
    // and no top byte gives 255. Both directions must hold.
    const Case cases[] = {
        {0xF8F9FA, QColor(0xF8, 0xF9, 0xFA, 255)},
        {0xE6F8F9FA, QColor(0xF8, 0xF9, 0xFA, 25)},
        {0xB42FA4E7, QColor(0x2F, 0xA4, 0xE7, 75)},
        {0xFF000000, QColor(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toQColor(c.c), c.qt) << std::hex << c.c;
        EXPECT_EQ(fromQColor(c.qt), c.c) << std::hex << c.c;
    }
}

TEST(ColorGroup, SingleColourAlwaysYieldsItAndAPairFollowsTheAppearance)
{
    // The palette is global application state, so it is saved here and put back at the end. Failed
    // EXPECTs do not return early, so the restore still runs.
    const QPalette saved = QApplication::palette();
    const ColorGroup single(Light);
    const ColorGroup pair(0x111111, 0xEEEEEE);

    QPalette light = saved;
    // The appearance counts as dark or light by the palette's Window colour: white reads as light
    // and 0x202020 as dark.
    light.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(light);
    EXPECT_FALSE(ColorGroup::isDarkAppearance());
    EXPECT_EQ(single.current(), Light);
    // A pair yields its first colour under a light appearance and its second under a dark one,
    // while a single colour is returned in both.
    EXPECT_EQ(pair.current(), 0x111111u);

    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(dark);
    EXPECT_TRUE(ColorGroup::isDarkAppearance());
    EXPECT_EQ(single.current(), Light);
    EXPECT_EQ(pair.current(), 0xEEEEEEu);

    QApplication::setPalette(saved);
}
