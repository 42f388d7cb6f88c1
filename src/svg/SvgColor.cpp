/*
 * Turns colour texts into 0xAARRGGBB values and back into Qt colours. determineColor tries the
 * keyword table first, then the rgb(...) form, and otherwise hands the text to colorFromHex; every
 * unreadable text becomes opaque black rather than an error. DetermineStopColor reads stop-color
 * through determineColor and folds stop-opacity into the top byte with withTransparency. toQColor
 * turns that transparency byte back into Qt's alpha.
 */
#include "svg/SvgColor.h"

#include "svg/SvgNumber.h"

#include <QHash>
#include <QStringList>

namespace VelvaneSVGPellor {
namespace {

// All bytes zero, including the transparency byte, so this is opaque; every unreadable text
// returns it.
constexpr SvgColor kOpaqueBlack = 0x000000;

// The SVG 1.1 colour keywords. "aquamarine" is deliberately not one of them here.
const QHash<QString, SvgColor>& keywordTable()
{
    // Built once, on first use; the keys are lower-cased to match the lower-cased key
    // determineColor looks up.
    static const QHash<QString, SvgColor> table = [] {
        QHash<QString, SvgColor> keywords;
        for (const QString& name : QColor::colorNames()) {
            const QString key = name.toLower();
            // Both names are left out of the table, so they fall through to the rgb and hex forms.
            if (key == QLatin1String("transparent") || key == QLatin1String("aquamarine"))
                continue;
            // The mask drops the alpha byte that rgb() fills, leaving transparency 0, so every
            // keyword is opaque.
            keywords.insert(key, QColor::fromString(name).rgb() & 0xFFFFFFu);
        }
        return keywords;
    }();
    return table;
}

// Gives 0 to 15 for a hexadecimal digit of either case and -1 for anything else, which
// colorFromHex turns into black.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

SvgColor determineColor(const QString& text)
{
    // The keyword lookup, the "rgb" test and the hex digits all work on this trimmed, lower-cased
    // key.
    const QString key = text.trimmed().toLower();
    const auto& keywords = keywordTable();
    const auto found = keywords.constFind(key);
    if (found != keywords.constEnd())
        return *found;
    if (key.startsWith(QLatin1String("rgb"))) {
        const qsizetype open = key.indexOf(QLatin1Char('('));
        if (open < 0)
            return kOpaqueBlack;
        const qsizetype close = key.indexOf(QLatin1Char(')'), open + 1);
        if (close < 0)
            return kOpaqueBlack;
        const QStringList parts = key.mid(open + 1, close - open - 1).split(QLatin1Char(','));
        // Anything but exactly three comma-separated parts gives black.
        if (parts.size() != 3)
            return kOpaqueBlack;
        SvgColor color = 0;
        // Each channel shifts the earlier ones up a byte: channels 255, 0, 10 give 0xFF000A, and
        // the top byte stays 0, so the result is opaque.
        for (const QString& part : parts)
            color = (color << 8) | static_cast<SvgColor>(clampByte(readNumber(QStringView(part))));
        return color;
    }
    return colorFromHex(key);
}

SvgColor colorFromHex(const QString& text)
{
    QString digits = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    // Each of three digits is doubled, so "f0a" becomes "ff00aa".
    if (digits.size() == 3)
        digits = QString(digits[0]) + digits[0] + digits[1] + digits[1] + digits[2] + digits[2];
    if (digits.size() != 6)
        return kOpaqueBlack;
    SvgColor color = 0;
    for (const QChar c : digits) {
        const int value = hexDigit(c);
        if (value < 0)
            return kOpaqueBlack;
        // Six digits of four bits fill exactly the low 24 bits, so the top byte stays 0 (opaque).
        color = (color << 4) | static_cast<SvgColor>(value);
    }
    return color;
}

SvgColor DetermineStopColor(const QString& styleText)
{
    QString text = styleText;
    // Removing every space lets "stop-color: red" match the prefixes below; it also removes the
    // spaces inside a value.
    text.remove(QLatin1Char(' '));
    SvgColor color = kOpaqueBlack;
    double opacity = 1;
    static const QLatin1String colorName("stop-color:");
    static const QLatin1String opacityName("stop-opacity:");
    // Declarations are read in order, so a later one overrides an earlier one; unknown
    // declarations are ignored.
    for (const QString& declaration : text.split(QLatin1Char(';'))) {
        if (declaration.startsWith(colorName, Qt::CaseInsensitive))
            color = determineColor(declaration.mid(colorName.size()));
        else if (declaration.startsWith(opacityName, Qt::CaseInsensitive))
            opacity = readNumber(QStringView(declaration).mid(opacityName.size()));
    }
    // Opacity 1 gives transparency 0 and opacity 0 gives 255; opacity 0.25 gives 191.25 before
    // clampByte.
    return withTransparency(color, clampByte((1 - opacity) * 255));
}

QColor toQColor(SvgColor color)
{
    // Qt counts opacity, so alpha is 255 minus the stored transparency: transparency 0 becomes
    // alpha 255.
    const int transparency = static_cast<int>((color >> 24) & 0xFF);
    return QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF), 255 - transparency);
}

SvgColor withTransparency(SvgColor color, int transparency)
{
    // Only the low eight bits of transparency are kept, and they replace whatever top byte color
    // had.
    return (color & 0xFFFFFFu) | (static_cast<SvgColor>(transparency & 0xFF) << 24);
}

} // namespace VelvaneSVGPellor
