#pragma once
// Colours of the custom controls and the windows: 32-bit 0xAARRGGBB values whose alpha byte counts
// transparency (0 opaque, 255 fully transparent), the shared palette, and the colour operations.
// toQColor is the one place where that alpha byte becomes Qt's opacity.

#include <QColor>
#include <QtGlobal>

namespace VelvaneColors {

using Color = quint32;

// The palette shared by the windows and the custom controls.
inline constexpr Color Light = 0xF8F9FA;
inline constexpr Color Blue = 0x2FA4E7;
inline constexpr Color Red = 0xC71C22;
inline constexpr Color Green = 0x73A839;
inline constexpr Color DarkGrey = 0x343A40;
inline constexpr Color DarkBlue = 0x033C73;
inline constexpr Color Grey = 0x868E96;

// Drawing constants that every custom control shares so that they look alike.
inline constexpr int PlainFillAlpha = 230;
inline constexpr int AccentFillAlpha = 180;
inline constexpr int PressedAlpha = 210;
inline constexpr double DisabledFillDesaturation = 70;
inline constexpr double DisabledTextDarkening = 50;
inline constexpr double CornerArc = 15;

// The alpha byte (transparency) of c.
constexpr int alphaOf(Color c) { return int((c >> 24) & 0xFF); }

// c with its HSV value lowered by percentage / 100 (an absolute step on 0..1); hue, saturation and
// alpha kept. The result is clamped to a valid colour.
Color Darken(Color c, double percentage);
// c with its HSV saturation lowered by percentage / 100; hue, value and alpha kept; clamped.
Color Desaturate(Color c, double percentage);
// c with its HSV saturation raised by percentage / 100; hue, value and alpha kept; clamped.
Color Saturate(Color c, double percentage);
// The red, green and blue of c under the alpha byte alpha (the old alpha byte is dropped);
// alpha is clamped to 0..255.
Color SetAlphaChannel(Color c, int alpha);

// The Qt colour that draws c: opacity is 255 minus the transparency byte.
QColor toQColor(Color c);
// The colour value of a Qt colour (the inverse of toQColor).
Color fromQColor(const QColor& colour);

} // namespace VelvaneColors

// A colour that may differ between the light and the dark appearance; one made from a single
// colour always yields that colour.
class ColorGroup {
public:
    explicit ColorGroup(VelvaneColors::Color single) : mLight(single), mDark(single) {}
    ColorGroup(VelvaneColors::Color light, VelvaneColors::Color dark) : mLight(light), mDark(dark) {}

    // The colour for the application's current appearance.
    VelvaneColors::Color current() const;
    VelvaneColors::Color light() const { return mLight; }
    VelvaneColors::Color dark() const { return mDark; }

    // True when the application's palette is dark (its window colour is more dark than light).
    static bool isDarkAppearance();

    friend bool operator==(const ColorGroup&, const ColorGroup&) = default;

private:
    VelvaneColors::Color mLight;
    VelvaneColors::Color mDark;
};
