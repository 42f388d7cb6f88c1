#include "web/VelvaneHTMLExporter.h"

#include <QHash>

namespace VelvaneHTMLExporter {
namespace {

struct Row {
    char32_t codePoints[2]; // the second is 0 for a one-code-point row
    const char* name;
};

const Row kRows[] = {
#include "web/EntityTable.inc"
};

// The decomposed u-umlaut row: "u" followed by a combining diaeresis.
constexpr char32_t kCombiningDiaeresis = 0x0308;

struct Lookup {
    // Single-code-point rows that the encoder applies (every row but the last).
    QHash<char32_t, QString> single;
    QString decomposedUUml;
};

const Lookup& lookup()
{
    static const Lookup table = [] {
        Lookup result;
        const auto& pairs = EntityPairs();
        for (std::size_t row = 0; row + 1 < pairs.size(); ++row) {
            const QList<uint> codePoints = pairs[row].left.toUcs4();
            if (codePoints.size() == 1)
                result.single.insert(codePoints.front(), pairs[row].right);
            else
                result.decomposedUUml = pairs[row].right;
        }
        return result;
    }();
    return table;
}

} // namespace

const std::vector<EntityPair>& EntityPairs()
{
    static const std::vector<EntityPair> pairs = [] {
        std::vector<EntityPair> result;
        result.reserve(std::size(kRows));
        for (const Row& row : kRows) {
            QString left;
            for (char32_t codePoint : row.codePoints) {
                if (codePoint != 0)
                    left += QString::fromUcs4(&codePoint, 1);
            }
            result.push_back({left, QLatin1Char('&') + QLatin1String(row.name) + QLatin1Char(';')});
        }
        return result;
    }();
    return pairs;
}

// One scan gives the same text as applying the pairs, then the space rule, then the numeric rule:
// no reference the pairs insert holds a table character, a space or a character above 126.
QString HTMLEntityEncode(const QString& text)
{
    const Lookup& table = lookup();
    const QList<uint> codePoints = text.toUcs4();
    QString result;
    result.reserve(text.size() + text.size() / 4);
    const qsizetype count = codePoints.size();
    for (qsizetype i = 0; i < count; ++i) {
        const char32_t c = codePoints[i];
        if (c == U'u' && i + 1 < count && codePoints[i + 1] == kCombiningDiaeresis) {
            result += table.decomposedUUml;
            ++i;
        } else if (c == U' ') {
            if (i + 1 < count && codePoints[i + 1] == U' ') {
                result += QLatin1String(" &nbsp;");
                ++i;
            } else {
                result += QLatin1Char(' ');
            }
        } else if (auto found = table.single.constFind(c); found != table.single.cend()) {
            result += *found;
        } else if (c >= 127) {
            result += QLatin1String("&#") + QString::number(static_cast<quint32>(c)) + QLatin1Char(';');
        } else {
            result += QChar(static_cast<char16_t>(c));
        }
    }
    return result;
}

} // namespace VelvaneHTMLExporter
