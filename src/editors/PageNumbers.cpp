/*
 * Turns JSON and variant numbers from the page into bounded integers without an unchecked cast.
 * JSON integers are compared with the bounds in their own signed or unsigned form. Doubles go
 * through wholeDouble, which rejects non-finite values and anything outside the qint64 range, then
 * truncates or tests for a fraction, and only then checks the bounds.
 */
#include "editors/PageNumbers.h"

#include <cmath>

namespace PageNumbers {

namespace {

// Every double below this converts to a qint64; 2^63 itself does not.
constexpr double kInt64Limit = 9223372036854775808.0;

// A finite double within [min, max], without fraction (or truncated toward zero).
std::optional<qint64> wholeDouble(double number, qint64 min, qint64 max, bool truncate)
{
    if (!std::isfinite(number) || number >= kInt64Limit || number < -kInt64Limit)
        return std::nullopt;
    if (truncate)
        number = std::trunc(number);
    else if (number != std::trunc(number))
        return std::nullopt;
    // Cast only once the double is known to fit; the bounds are compared as integers, exactly.
    const auto whole = qint64(number);
    if (whole < min || whole > max)
        return std::nullopt;
    return whole;
}

} // namespace

std::optional<qint64> integer(const Json& value, qint64 min, qint64 max)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<quint64>();
        // An unsigned value is never negative, so a negative max rejects all of them and a min of
        // zero or less needs no check; e.g. 3000000000 against kMaxRow fails the max test.
        if (max < 0 || number > quint64(max) || (min > 0 && number < quint64(min)))
            return std::nullopt;
        return qint64(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<qint64>();
        if (number < min || number > max)
            return std::nullopt;
        return number;
    }
    if (value.is_number_float())
        return wholeDouble(value.get<double>(), min, max, false);
    return std::nullopt;
}

std::optional<int> row(const Json& value)
{
    const std::optional<qint64> number = integer(value, 0, kMaxRow);
    if (!number)
        return std::nullopt;
    // kMaxRow fits an int, so this narrowing cannot overflow.
    return int(*number);
}

std::optional<qint64> index(const Json& value)
{
    return integer(value, 0, kMaxIndex);
}

std::optional<int> answeredRow(const QVariant& answer)
{
    bool ok = false;
    double number = 0;
    switch (answer.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        number = answer.toDouble(&ok);
        break;
    case QMetaType::QString:
        number = answer.toString().trimmed().toDouble(&ok);
        break;
    default:
        return std::nullopt;
    }
    if (!ok)
        return std::nullopt;
    // Truncating before the lower bound is checked makes 3.9 row 3 and -0.5 row 0; a text such as
    // " 12 " is trimmed and read as 12.
    const std::optional<qint64> whole = wholeDouble(number, 0, kMaxRow, true);
    if (!whole)
        return std::nullopt;
    return int(*whole);
}

} // namespace PageNumbers
