/*
 * Builds one Qt style sheet from the shared palette and sets it on a single scroll bar or on both
 * bars of a scroll area. A scroll area with no corner widget also gets a corner filler. The
 * colours pass through toQColor, so the transparency constants here become opacities: 150 leaves
 * opacity 105 at rest, and 80 leaves 175 under the pointer.
 */
#include "controls/DarkScrollBars.h"

#include "controls/VelvaneColors.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QScrollBar>

namespace DarkScrollBars {
namespace {
// How much darker than the window background the track is, in HSV value percent.
constexpr double kTrackDarkening = 10;
// Transparency bytes of the light handle: at rest, under the pointer.
constexpr int kHandleAlpha = 150;
constexpr int kHandleHoverAlpha = 80;
constexpr int kMinimumHandleLength = 24;

// Formats a Qt colour for the style sheet; the alpha written is already Qt's opacity, not the
// palette's transparency byte.
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
} // namespace

QColor trackColour()
{
    return VelvaneColors::toQColor(VelvaneColors::Darken(VelvaneColors::DarkBlue, kTrackDarkening));
}

QColor handleColour()
{
    return VelvaneColors::toQColor(VelvaneColors::SetAlphaChannel(VelvaneColors::Light, kHandleAlpha));
}

QString styleSheet()
{
    using namespace VelvaneColors;
    const QString hover = rgba(toQColor(SetAlphaChannel(Light, kHandleHoverAlpha)));
    const QString pressed = rgba(toQColor(Blue));
    // With the 2px handle margin, a 10-point bar leaves a 6-point handle, so a radius of 3 rounds
    // its ends fully.
    const int radius = kThickness / 2 - 2;
    return QStringLiteral(
               "QScrollBar { background: %1; border: none; margin: 0; }"
               "QScrollBar:vertical { width: %4px; }"
               "QScrollBar:horizontal { height: %4px; }"
               "QScrollBar::handle { background: %2; border: none; border-radius: %5px; margin: 2px; }"
               "QScrollBar::handle:vertical { min-height: %6px; }"
               "QScrollBar::handle:horizontal { min-width: %6px; }"
               "QScrollBar::handle:hover { background: %3; }"
               "QScrollBar::handle:pressed { background: %7; }"
               "QScrollBar::add-line, QScrollBar::sub-line { border: none; background: none; width: 0; height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(rgba(trackColour()), rgba(handleColour()), hover)
        .arg(kThickness)
        .arg(radius)
        .arg(kMinimumHandleLength)
        .arg(pressed);
}

void apply(QScrollBar& bar)
{
    bar.setStyleSheet(styleSheet());
}

void apply(QAbstractScrollArea& area)
{
    apply(*area.verticalScrollBar());
    apply(*area.horizontalScrollBar());
    // The corner between two scroll bars takes the track colour too.
    if (QWidget* corner = area.cornerWidget(); !corner) {
        auto* filler = new QWidget(&area);
        filler->setAutoFillBackground(true);
        QPalette p = filler->palette();
        p.setColor(QPalette::Window, trackColour());
        filler->setPalette(p);
        area.setCornerWidget(filler);
    }
}

} // namespace DarkScrollBars
