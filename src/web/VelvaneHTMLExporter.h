#pragma once
// Turns plain text into text that can stand as the content of an HTML element, using only
// characters below code point 127.

#include <QString>
#include <vector>

namespace VelvaneHTMLExporter {

struct EntityPair {
    QString left;  // the character (one code point; two for the decomposed u-umlaut row)
    QString right; // "&name;"
};

// The 238 pairs in the order they are applied; filled on first use, then only read.
const std::vector<EntityPair>& EntityPairs();

// Encodes text: the table's characters (all rows but the last) become named references, every two
// spaces become " &nbsp;", and every other character at code point 127 or above becomes "&#N;" with
// its code point in decimal. Never fails on any input.
QString HTMLEntityEncode(const QString& text);

} // namespace VelvaneHTMLExporter
