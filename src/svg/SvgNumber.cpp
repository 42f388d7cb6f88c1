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

// The value of a complete number text in the form numberPrefixLength accepts.
double convert(const char* first, const char* last)
{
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
    std::size_t start = 0;
    while (start < text.size() && isBlank(static_cast<unsigned char>(text[start])))
        ++start;
    const std::size_t length = numberPrefixLength(text, start);
    if (length == 0)
        return 0;
    return convert(text.data() + start, text.data() + start + length);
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
