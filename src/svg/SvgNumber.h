#pragma once
// How the renderer reads numbers from document text, and the saturating conversions that keep
// absurd values from turning into undefined behaviour.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <string_view>

namespace VelvaneSVGPellor {

// The number the text begins with: leading white space skipped, the longest prefix of the form
// [sign] digits [. digits] [exponent] taken, the rest ignored; 0 when the text begins with none.
// Values too large for a double saturate to the largest finite double of that sign.
double readNumber(QStringView text);
double readNumber(std::string_view text);

// A token of path data read as a number: whole when it is one decimal number throughout, with no
// white space ([sign] digits [. digits] [exponent], at least one digit before the exponent, which
// has digits of its own); value is what readNumber gives for it either way.
struct NumberToken {
    bool whole = false;
    double value = 0;
};
NumberToken readNumberToken(std::string_view token);

// True when the whole text (no white space) is one decimal number in the form readNumber accepts.
bool isWholeNumberText(QStringView text);

// Truncates toward zero; not-a-number gives 0 and values beyond the range give its nearest end.
std::int64_t saturatedInt64(double value);
int saturatedInt(double value);

// Clamps to 0..255 after truncating toward zero (not-a-number gives 0).
int clampByte(double value);

} // namespace VelvaneSVGPellor
