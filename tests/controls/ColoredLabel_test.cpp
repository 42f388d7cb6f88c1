/*
 * Checks that a ColoredLabel takes the light text colour when its host window is first shown,
 * overriding a palette set before that. The caption's pixels must show that colour at scale
 * factors 1 and 2, and a palette the owner sets after showing must stay.
 */
#include "ControlTestSupport.h"
#include "controls/ColoredLabel.h"

#include <gtest/gtest.h>

using namespace ControlTest;
using namespace VelvaneColors;

TEST(ColoredLabel, OpeningSetsTheLightTextColourOverWhatTheLayoutSet)
{
    Host host;
    ColoredLabel label(QStringLiteral("IIIII Heading"), &host);
    label.setGeometry(0, 0, 120, 24);
    QPalette red = label.palette();
    red.setColor(QPalette::WindowText, Qt::red);
    label.setPalette(red);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red)) << "not opened yet";

    host.show();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), toQColor(Light));
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage image = picture(label, ratio);
        // The pixel that differs most from the dark background is the caption's densest ink, and
        // the tolerance of 16 allows for antialiasing.
        EXPECT_TRUE(colourNear(mostDistinctPixel(image, {0, 0, 120, 24}, ratio, over(DarkBlue)), toQColor(Light), 16))
            << "x" << ratio;
    }
    // Later changes are the owner's to make.
    label.setPalette(red);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));
}
