/*
 * Checks how colour text and stop styles become packed colour values. determineColor turns names,
 * hex forms and rgb() lists into 0xRRGGBB with a zero top byte. DetermineStopColor adds a top byte
 * taken from stop-opacity, and toQColor turns that byte back into a QColor alpha.
 */
#include "svg/SvgColor.h"

#include <gtest/gtest.h>

using namespace VelvaneSVGPellor;

TEST(SvgColorTest, ColourTextsReadAsOpaqueColours)
{
    struct Case {
        const char* text;
        SvgColor color;
    };
    // Names and hex are trimmed and ignore letter case, and the '#' is optional. rgb() parts are
    // truncated and clamped to 0..255, so 12.9 gives 0x0C and 300 gives 0xFF. A percent is read as
    // its bare number, so 100% gives 0x64. The other forms listed here give 0.
    const Case cases[] = {
        {" Red ", 0xFF0000}, {"RED", 0xFF0000}, {"gray", 0x808080}, {"grey", 0x808080},
        {"tan", 0xD2B48C}, {"azure", 0xF0FFFF}, {"darksalmon", 0xE9967A},
        {"mediumaquamarine", 0x66CDAA}, {"#FFF", 0xFFFFFF}, {"#fff", 0xFFFFFF}, {"fff", 0xFFFFFF},
        {"#0a0", 0x00AA00}, {"#00aa00", 0x00AA00}, {"rgb(255, 128, 0)", 0xFF8000},
        {"rgb(12.9,0,0)", 0x0C0000}, {"rgb(100%,0%,0%)", 0x640000}, {"rgb(1,2)", 0x000000},
        {"rgba(1,2,3,0.5)", 0x000000}, {"rgb 1,2,3", 0x000000}, {"rgb(1,2,3", 0x000000},
        {"rgb(300,-5,0)", 0xFF0000}, {"aquamarine", 0x000000}, {"transparent", 0x000000},
        {"#12345678", 0x000000}, {"#ggg", 0x000000}, {"", 0x000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(determineColor(QString::fromLatin1(c.text)), c.color) << c.text;
}

TEST(SvgColorTest, StopStylesCombineColourAndOpacity)
{
    struct Case {
        const char* style;
        SvgColor color;
    };
    // The top byte grows as opacity falls: 0.5 gives 0x7F, 0 or -1 gives 0xFF, and no opacity or 2
    // gives 0. The last stop-color wins, letter case is ignored and fill is not read.
    const Case cases[] = {
        {"", 0x00000000},
        {"stop-color: #f00; stop-opacity: 0.5", 0x7FFF0000},
        {"STOP-COLOR:blue", 0x000000FF},
        {"stop-opacity:0", 0xFF000000},
        {"fill:red", 0x00000000},
        {"stop-color:red;stop-color:lime", 0x0000FF00},
        {"stop-opacity:2", 0x00000000},
        {"stop-opacity:-1", 0xFF000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetermineStopColor(QString::fromLatin1(c.style)), c.color) << c.style;
    // 0x7F in the top byte comes back as alpha 255 - 127 = 128.
    const QColor q = toQColor(0x7FFF0000);
    EXPECT_EQ(q.alpha(), 128);
    EXPECT_EQ(q.red(), 255);
}
