#include "svg/SvgNumber.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace VelvaneSVGPellor {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

unsigned codeOf(QChar c)
{
    return c.unicode();
}
unsigned codeOf(char c)
{
    return static_cast<unsigned char>(c);
}

// Length of the number prefix of text starting at start, or 0 when there is none.
template <typename Text>
std::size_t numberPrefixLength(const Text& text, std::size_t start)
{
    auto at = [&](std::size_t i) -> char {
        if (i >= static_cast<std::size_t>(text.size()))
            return '\0';
        const unsigned code = codeOf(text[i]);
        return code < 128 ? static_cast<char>(code) : '\0';
    };
    std::size_t i = start;
    if (at(i) == '+' || at(i) == '-')
        ++i;
    std::size_t digits = 0;
    while (isDigit(at(i))) {
        ++i;
        ++digits;
    }
    if (at(i) == '.') {
        std::size_t j = i + 1;
        std::size_t fraction = 0;
        while (isDigit(at(j))) {
            ++j;
            ++fraction;
        }
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0)
        return 0;
    if (at(i) == 'e' || at(i) == 'E') {
        std::size_t j = i + 1;
        if (at(j) == '+' || at(j) == '-')
            ++j;
        if (isDigit(at(j))) {
            while (isDigit(at(j)))
                ++j;
            i = j;
        }
    }
    return i - start;
}

// What a text is as a number, read once from its first character to its last.
enum class DecimalKind {
    // Not one decimal number throughout.
    None,
    // One decimal number of at most 15 significant digits whose decimal exponent (after the digits
    // are read as a whole number) lies within 22 of 0: the digits and the power of ten are then
    // both exact doubles, so one multiplication or division rounds correctly.
    Short,
    // Any other decimal number, which the general conversion reads.
    Long,
};

// Reads [first, last) as [sign] digits [. digits] [exponent], at least one digit before the
// exponent, which has digits of its own. For a Short number, value is its value.
DecimalKind scanDecimal(const char* p, const char* last, double& value)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kMaxDigits = 15;
    constexpr int kMaxPower = 22;
    // Past this the exponent only says "far too large or small" and is read no further.
    constexpr int kPowerReadLimit = 1000;
    const bool negative = p != last && *p == '-';
    if (p != last && (*p == '-' || *p == '+'))
        ++p;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int written = 0;
    int exponent = 0;
    bool isShort = true;
    auto digit = [&](bool fraction) {
        ++written;
        const int d = *p++ - '0';
        if (fraction)
            --exponent;
        if (mantissa == 0 && d == 0)
            return;
        if (++digits > kMaxDigits) {
            isShort = false;
            return;
        }
        mantissa = mantissa * 10 + std::uint64_t(d);
    };
    while (p != last && isDigit(*p))
        digit(false);
    if (p != last && *p == '.') {
        ++p;
        while (p != last && isDigit(*p))
            digit(true);
    }
    if (written == 0)
        return DecimalKind::None;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p != last && *p == '-';
        if (p != last && (*p == '-' || *p == '+'))
            ++p;
        if (p == last || !isDigit(*p))
            return DecimalKind::None;
        int power = 0;
        while (p != last && isDigit(*p)) {
            if (power <= kPowerReadLimit)
                power = power * 10 + (*p - '0');
            ++p;
        }
        if (power > kPowerReadLimit)
            isShort = false;
        exponent += negativeExponent ? -power : power;
    }
    if (p != last)
        return DecimalKind::None;
    if (!isShort)
        return DecimalKind::Long;
    if (mantissa == 0) {
        value = negative ? -0.0 : 0.0;
        return DecimalKind::Short;
    }
    if (exponent < -kMaxPower || exponent > kMaxPower)
        return DecimalKind::Long;
    const double m = static_cast<double>(mantissa);
    value = exponent < 0 ? m / kPowers[-exponent] : m * kPowers[exponent];
    if (negative)
        value = -value;
    return DecimalKind::Short;
}

bool shortDecimal(const char* p, const char* last, double& value)
{
    return scanDecimal(p, last, value) == DecimalKind::Short;
}

// The value of a complete number text in the form numberPrefixLength accepts.
double convert(const char* first, const char* last)
{
    double quick = 0;
    if (shortDecimal(first, last, quick))
        return quick;
    // The shortest conversion reads no sign of its own.
    const char* digits = first != last && *first == '+' ? first + 1 : first;
    double value = 0;
    const auto [end, error] = std::from_chars(digits, last, value);
    if (error == std::errc() && end == last)
        return value;
    // Out of range: the C library's conversion says how far (infinity or a tiny value).
    const std::string number(first, last);
    value = std::strtod(number.c_str(), nullptr);
    if (std::isinf(value))
        return value > 0 ? DBL_MAX : -DBL_MAX;
    return value;
}

bool isBlank(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

double readNumber(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && isBlank(text[start].unicode()))
        ++start;
    const std::size_t length = numberPrefixLength(text, static_cast<std::size_t>(start));
    if (length == 0)
        return 0;
    // The number's characters are all ASCII.
    constexpr std::size_t kShort = 64;
    if (length <= kShort) {
        char bytes[kShort];
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<char>(text[start + static_cast<qsizetype>(i)].unicode());
        return convert(bytes, bytes + length);
    }
    const QByteArray bytes = text.mid(start, static_cast<qsizetype>(length)).toLatin1();
    return convert(bytes.constData(), bytes.constData() + bytes.size());
}

double readNumber(std::string_view text)
{
    // Most texts (path data tokens, attribute values) are a short number and nothing else.
    double quick = 0;
    if (shortDecimal(text.data(), text.data() + text.size(), quick))
        return quick;
    std::size_t start = 0;
    while (start < text.size() && isBlank(static_cast<unsigned char>(text[start])))
        ++start;
    const std::size_t length = numberPrefixLength(text, start);
    if (length == 0)
        return 0;
    return convert(text.data() + start, text.data() + start + length);
}

NumberToken readNumberToken(std::string_view token)
{
    NumberToken read;
    const char* const first = token.data();
    const char* const last = first + token.size();
    switch (scanDecimal(first, last, read.value)) {
    case DecimalKind::Short:
        read.whole = true;
        break;
    case DecimalKind::Long:
        read.whole = true;
        read.value = convert(first, last);
        break;
    case DecimalKind::None:
        read.value = readNumber(token);
        break;
    }
    return read;
}

bool isWholeNumberText(QStringView text)
{
    return !text.isEmpty() && numberPrefixLength(text, 0) == static_cast<std::size_t>(text.size());
}

std::int64_t saturatedInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

int saturatedInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int clampByte(double value)
{
    if (std::isnan(value) || value <= 0)
        return 0;
    if (value >= 255)
        return 255;
    return static_cast<int>(value);
}

} // namespace VelvaneSVGPellor
