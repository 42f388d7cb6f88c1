// Leaves pictures of every control in each of its states in <build>/screenshots/controls, drawn
// over the windows' dark background at scale factor 2, so that a person can look at them.

#include "ControlTestSupport.h"
#include "controls/ColoredButton.h"
#include "controls/ColoredLabel.h"
#include "controls/ColoredSegmentButton.h"
#include "controls/TitleBarButton.h"

#include <QFileInfo>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

using namespace ControlTest;
using namespace VelvaneColors;

namespace {

// Each control gets a 40-point row, is drawn 190 points from the left after its state's name, and
// is drawn at pixel ratio 2.
constexpr int RowHeight = 40;
constexpr int CaptionWidth = 190;
constexpr qreal Ratio = 2;

struct Row {
    QString state;
    std::function<QWidget*(QWidget* host)> make; // builds the control in its state, sized
    Color sampleFill;                             // the fill expected near its top-left corner
};

// Draws every row's control beside its state's name and saves the sheet; returns the sheet.
QImage drawSheet(const QString& name, const std::vector<Row>& rows)
{
    // The 220 points beside the name column fit the widest control, the 200-point label. Height is
    // 10 points of top margin plus one row per state. For example, 9 rows give 370 points, or 740
    // pixels.
    const int width = CaptionWidth + 220;
    QImage sheet(QSize(width, RowHeight * int(rows.size()) + 10) * Ratio, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(Ratio);
    sheet.fill(toQColor(DarkBlue));
    QPainter g(&sheet);
    g.setRenderHint(QPainter::TextAntialiasing);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The host owns the control made for it, so both are destroyed at the end of each row,
        // after the control has been rendered.
        Host host;
        QWidget* control = rows[i].make(&host);
        const int top = 10 + RowHeight * int(i);
        g.setPen(toQColor(Light));
        // The state's name sits in the left column, centred vertically against the control's own
        // height.
        g.drawText(QRect(10, top, CaptionWidth - 20, control->height()), Qt::AlignVCenter, rows[i].state);
        // An empty region renders the whole control at its row's offset.
        control->render(&g, QPoint(CaptionWidth, top), QRegion(), QWidget::DrawChildren);
    }
    g.end();
    const QString path = screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(sheet.save(path)) << path.toStdString();
    return sheet;
}

void expectSheetShows(const QString& name, const std::vector<Row>& rows)
{
    drawSheet(name, rows);
    // Reads the file back, so the checks cover what was written to disk rather than the image in
    // memory.
    const QImage saved(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    ASSERT_FALSE(saved.isNull()) << name.toStdString();
    // (190 + 220) × 2 = 820 pixels.
    EXPECT_EQ(saved.width(), int((CaptionWidth + 220) * Ratio));
    for (size_t i = 0; i < rows.size(); ++i) {
        // Samples 10 points right of and 3 below the control's top-left corner, inside the fill
        // and past any rounded corner. For example, row 2 gives (200, 93), which is pixel (400,
        // 186).
        const QPointF sample(CaptionWidth + 10, 10 + RowHeight * int(i) + 3);
        EXPECT_TRUE(colourNear(saved.pixelColor(int(sample.x() * Ratio), int(sample.y() * Ratio)), over(rows[i].sampleFill)))
            << name.toStdString() << ": " << rows[i].state.toStdString();
    }
}

template <typename T>
T* sized(QWidget* host, int w, int h)
{
    // The host becomes the parent and deletes the control.
    auto* control = new T(host);
    control->setGeometry(0, 0, w, h);
    return control;
}

ColoredButton* button(QWidget* host, const QString& text)
{
    auto* b = sized<ColoredButton>(host, 120, 28);
    b->setText(text);
    return b;
}

TitleBarButton* titleButton(QWidget* host, const QString& text)
{
    auto* b = sized<TitleBarButton>(host, 80, 24);
    b->setText(text);
    return b;
}

ColoredSegmentButton* segments(QWidget* host, const QStringList& captions, int width = 69)
{
    auto* s = sized<ColoredSegmentButton>(host, width, 24);
    for (const QString& caption : captions)
        s->Add(std::make_shared<ColoredSegmentButtonItem>(caption));
    (void)s->grab(); // lays out the segments so that presses find them
    return s;
}

TEST(ControlScreenshots, ColouredButtons)
{
    const Color plain = SetAlphaChannel(Light, 230);
    // Default and cancel buttons use an alpha byte of 180, pressed buttons 210, and disabled ones
    // desaturate their fill by 70.
    expectSheetShows(QStringLiteral("ColoredButton"), {
        {"plain", [](QWidget* h) { return button(h, "New Project"); }, plain},
        {"default", [](QWidget* h) { auto* b = button(h, "OK"); b->setDefault(true); return b; }, SetAlphaChannel(Blue, 180)},
        {"cancel", [](QWidget* h) { auto* b = button(h, "Cancel"); b->setCancel(true); return b; }, SetAlphaChannel(Red, 180)},
        {"plain pressed", [](QWidget* h) { auto* b = button(h, "Open..."); press(*b, {5, 5}); return b; }, SetAlphaChannel(Light, 210)},
        {"default pressed", [](QWidget* h) { auto* b = button(h, "OK"); b->setDefault(true); press(*b, {5, 5}); return b; },
         SetAlphaChannel(Blue, 210)},
        {"plain disabled", [](QWidget* h) { auto* b = button(h, "New Project"); b->setEnabled(false); return b; },
         Desaturate(plain, 70)},
        {"cancel disabled", [](QWidget* h) { auto* b = button(h, "Cancel"); b->setCancel(true); b->setEnabled(false); return b; },
         Desaturate(SetAlphaChannel(Red, 180), 70)},
        {"own colour (grey)", [](QWidget* h) { auto* b = button(h, "Custom"); b->setBackgroundColor(ColorGroup(Grey)); return b; }, Grey},
        {"caption too wide", [](QWidget* h) { return button(h, "A caption far wider than the button"); }, plain},
    });
}

TEST(ControlScreenshots, TitleBarButtons)
{
    expectSheetShows(QStringLiteral("TitleBarButton"), {
        {"enabled", [](QWidget* h) { return titleButton(h, "Build"); }, Green},
        {"pointer over it", [](QWidget* h) { auto* b = titleButton(h, "Build"); enter(*b); return b; }, Saturate(Green, 20)},
        {"disabled", [](QWidget* h) { auto* b = titleButton(h, "Build"); b->setEnabled(false); return b; }, DarkGrey},
        {"no caption", [](QWidget* h) { return titleButton(h, ""); }, Green},
    });
}

TEST(ControlScreenshots, SegmentedButtons)
{
    const Color plain = SetAlphaChannel(Light, 230);
    // The sample point falls inside the first segment. So the rows where only "-" or the whole
    // control is disabled still expect the plain fill.
    expectSheetShows(QStringLiteral("ColoredSegmentButton"), {
        {"+ and -", [](QWidget* h) { return segments(h, {"+", "-"}); }, plain},
        {"+ pressed", [](QWidget* h) { auto* s = segments(h, {"+", "-"}); press(*s, {10, 12}); return s; },
         SetAlphaChannel(Light, 210)},
        {"- disabled", [](QWidget* h) { auto* s = segments(h, {"+", "-"}); s->SegmentAt(1)->setEnabled(false); return s; }, plain},
        {"control disabled", [](QWidget* h) { auto* s = segments(h, {"+", "-"}); s->setEnabled(false); return s; }, plain},
        {"own colour", [](QWidget* h) { auto* s = segments(h, {"+", "-"}); s->setBackgroundColor(ColorGroup(Blue)); return s; }, Blue},
        {"three segments", [](QWidget* h) { return segments(h, {"One", "Two", "Three"}, 180); }, plain},
        {"one segment", [](QWidget* h) { return segments(h, {"Alone"}, 90); }, plain},
    });
}

TEST(ControlScreenshots, ColouredLabel)
{
    const std::vector<Row> rows = {
        {"label", [](QWidget* h) {
             auto* l = new ColoredLabel(QStringLiteral("Script Name"), h);
             l->setGeometry(0, 0, 200, 24);
             // Polishes the label before it is rendered unshown; the check below expects light
             // caption ink.
             l->ensurePolished();
             return l;
         },
         DarkBlue},
    };
    const QImage sheet = drawSheet(QStringLiteral("ColoredLabel"), rows);
    // The label's area on the sheet starts at the caption column and 10 points down.
    EXPECT_TRUE(colourNear(mostDistinctPixel(sheet, {CaptionWidth, 10, 200, 24}, Ratio, over(DarkBlue)), toQColor(Light), 16));
    EXPECT_TRUE(QFileInfo::exists(screenshotDir() + QStringLiteral("/ColoredLabel.png")));
}

} // namespace
