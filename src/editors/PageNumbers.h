#pragma once
// Numbers that the syntax editor's page sends: the rows, columns and character indices of its
// packets and of its answers to evaluated scripts. The page's numbers are JavaScript doubles, so
// any of them can be fractional, huge or negative; every one is read through here, and a value that
// is not a whole number in range reads as nothing, so that the caller ignores it as a malformed
// packet, instead of being cast.

#include "platform/Json.h"

#include <QVariant>
#include <QtGlobal>
#include <limits>
#include <optional>

namespace PageNumbers {

// Rows and columns of the page's document; the largest leaves room for a fold's end, its last row
// plus one, in an int.
constexpr qint64 kMaxRow = std::numeric_limits<int>::max() - 1;
// Character indices of the page's document: the largest integer a JavaScript number holds exactly,
// so that the difference and the sum of two indices always fit a qint64.
constexpr qint64 kMaxIndex = (qint64(1) << 53) - 1;

// The whole number value holds when it lies within [min, max]: an integer, or a float without
// fraction. Anything else (out of range, fractional, not finite, not a number) gives nothing.
std::optional<qint64> integer(const Json& value, qint64 min, qint64 max);

// A row or a column of a packet: 0 to kMaxRow.
std::optional<int> row(const Json& value);
// A character index of a packet: 0 to kMaxIndex.
std::optional<qint64> index(const Json& value);

// A row or column answered by an evaluated script (a number, or its text): truncated toward zero,
// and nothing when it is not a number or lies outside 0 to kMaxRow.
std::optional<int> answeredRow(const QVariant& answer);

} // namespace PageNumbers
