/*
 * Checks that DarkScrollBars::apply gives a scroll area's bars the fixed thickness kThickness and
 * paints handles, tracks and the corner in the module's dark colours. Both bars appear because the
 * content is larger than the area. Each bar sits at its start, so the handle lies near the
 * beginning and only bare track near the end. The expected handle colour is worked out by blending
 * the handle colour over the track colour, the same way the screen shows it.
 */
#include "controls/DarkScrollBars.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {
// The colour of the handle over the track, as the screen shows it.
QColor handleOverTrack()
{
    // Paints the handle colour over a one-pixel track, so any translucency in the handle is
    // blended just as on screen.
    QImage blend(1, 1, QImage::Format_RGB32);
    blend.fill(DarkScrollBars::trackColour());
    QPainter(&blend).fillRect(0, 0, 1, 1, DarkScrollBars::handleColour());
    return blend.pixelColor(0, 0);
}

bool near(QColor a, QColor b)
{
    // Allows up to 2 per channel of difference from blending and rounding.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}
} // namespace

TEST(DarkScrollBars, BothScrollBarsAndTheCornerTakeTheDarkColours)
{
    QScrollArea area;
    area.resize(200, 150);
    auto* content = new QWidget;
    content->setFixedSize(1000, 1000);
    area.setWidget(content);
    DarkScrollBars::apply(area);
    area.show();
    // Lets the area lay out and show its scroll bars before the grab.
    QApplication::processEvents();
    const QImage image = area.grab().toImage();

    const int t = DarkScrollBars::kThickness;
    QScrollBar* vertical = area.verticalScrollBar();
    QScrollBar* horizontal = area.horizontalScrollBar();
    ASSERT_TRUE(vertical->isVisible() && horizontal->isVisible());
    EXPECT_EQ(vertical->width(), t);
    EXPECT_EQ(horizontal->height(), t);

    // Each bar starts scrolled to its start: the handle first, then the bare track.
    struct Case {
        const char* where;
        QPoint at;
        QColor expected;
    };
    // Samples run down the middle of each bar's thickness.
    const QPoint verticalOrigin = vertical->mapTo(&area, QPoint(t / 2, 0));
    const QPoint horizontalOrigin = horizontal->mapTo(&area, QPoint(0, t / 2));
    for (const Case& c : {
             // 12 points from the start lies on the handle, and 3 points before the end lies on
             // bare track. The corner is sampled at the centre of the square where the bars meet.
             Case{"vertical handle", verticalOrigin + QPoint(0, 12), handleOverTrack()},
             Case{"vertical track", verticalOrigin + QPoint(0, vertical->height() - 3), DarkScrollBars::trackColour()},
             Case{"horizontal handle", horizontalOrigin + QPoint(12, 0), handleOverTrack()},
             Case{"horizontal track", horizontalOrigin + QPoint(horizontal->width() - 3, 0), DarkScrollBars::trackColour()},
             Case{"corner", QPoint(area.width() - t / 2, area.height() - t / 2), DarkScrollBars::trackColour()},
         }) {
        EXPECT_TRUE(near(image.pixelColor(c.at), c.expected))
            << c.where << ": " << image.pixelColor(c.at).name().toStdString() << " instead of "
            << c.expected.name().toStdString();
    }
    // Dark, unlike the platform's light grey: the track is darker than the handle.
    EXPECT_LT(DarkScrollBars::trackColour().lightness(), handleOverTrack().lightness());
    // The track's lightness must stay below 80, on Qt's 0–255 scale.
    EXPECT_LT(DarkScrollBars::trackColour().lightness(), 80);
}
