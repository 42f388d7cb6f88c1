/*
 * Implements the colour operations by converting to hue, saturation and value, moving one
 * component, and converting back under the original alpha byte. compose packs every result, so
 * each channel is clamped to 0..255. ColorGroup chooses between its two colours from the lightness
 * of the application palette's window colour.
 */
#include "controls/VelvaneColors.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace VelvaneColors {
namespace {

struct Hsv {
    double h = 0; // 0..1; 0 for greys, whose hue is undefined
    double s = 0;
    double v = 0;
};

constexpr int channel(Color c, int shift) { return int((c >> shift) & 0xFF); }

Color compose(int alpha, int red, int green, int blue)
{
    // Out-of-range channels saturate instead of spilling into the neighbouring byte: 300 packs as
    // 255, and -4 as 0.
    const auto byte = [](int value) { return Color(std::clamp(value, 0, 255)); };
    return (byte(alpha) << 24) | (byte(red) << 16) | (byte(green) << 8) | byte(blue);
}

Hsv toHsv(Color c)
{
    const double r = channel(c, 16) / 255.0;
    const double g = channel(c, 8) / 255.0;
    const double b = channel(c, 0) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    Hsv hsv;
    hsv.v = max;
    // Black gets saturation 0 with no division by zero; a grey has delta 0 and so keeps hue 0.
    hsv.s = max > 0 ? delta / max : 0;
    if (delta > 0) {
        double h;
        if (max == r)
            h = (g - b) / delta;
        else if (max == g)
            h = 2 + (b - r) / delta;
        else
            h = 4 + (r - g) / delta;
        // The sector offset divided by six maps the hue to 0..1; a negative result from the red
        // sector wraps up by one.
        h /= 6;
        hsv.h = h < 0 ? h + 1 : h;
    }
    return hsv;
}

// The operations shift one component without bounds; a saturation or value outside 0..1 is
// clamped here so that every channel of the result stays a valid byte.
Color fromHsv(Hsv hsv, int alpha)
{
    const double s = std::clamp(std::isnan(hsv.s) ? 0.0 : hsv.s, 0.0, 1.0);
    const double v = std::clamp(std::isnan(hsv.v) ? 0.0 : hsv.v, 0.0, 1.0);
    // Hue wraps instead of clamping, so 1.25 becomes 0.25. A hue a hair below 0 can round to
    // exactly 1; the % 6 below then folds sector 6 back to 0.
    double h = std::isfinite(hsv.h) ? hsv.h - std::floor(hsv.h) : 0.0;
    h *= 6;
    const int sector = int(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    const auto byte = [](double x) { return int(std::lround(x * 255)); };
    return compose(alpha, byte(r), byte(g), byte(b));
}

} // namespace

Color Darken(Color c, double percentage)
{
    Hsv hsv = toHsv(c);
    // This is an absolute step: Darken by 10 takes 0.1 off the value, about 25 off the largest
    // channel, whatever the starting colour.
    hsv.v -= percentage / 100;
    return fromHsv(hsv, alphaOf(c));
}

Color Desaturate(Color c, double percentage)
{
    Hsv hsv = toHsv(c);
    hsv.s -= percentage / 100;
    return fromHsv(hsv, alphaOf(c));
}

Color Saturate(Color c, double percentage)
{
    Hsv hsv = toHsv(c);
    hsv.s += percentage / 100;
    return fromHsv(hsv, alphaOf(c));
}

Color SetAlphaChannel(Color c, int alpha)
{
    return compose(alpha, channel(c, 16), channel(c, 8), channel(c, 0));
}

QColor toQColor(Color c)
{
    // The palette constants have a zero top byte, so they come out fully opaque.
    return QColor(channel(c, 16), channel(c, 8), channel(c, 0), 255 - alphaOf(c));
}

Color fromQColor(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return compose(255 - rgb.alpha(), rgb.red(), rgb.green(), rgb.blue());
}

} // namespace VelvaneColors

VelvaneColors::Color ColorGroup::current() const
{
    return isDarkAppearance() ? mDark : mLight;
}

bool ColorGroup::isDarkAppearance()
{
    // With no GUI application there is no palette to read, and the light colour is chosen.
    if (!qGuiApp)
        return false;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}
