// The HTML entity encoder: its table and its output.

#include "web/VelvaneHTMLExporter.h"

#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using VelvaneHTMLExporter::EntityPairs;
using VelvaneHTMLExporter::HTMLEntityEncode;

// This builds a QString from code points, and since QString holds UTF-16, a code point above the
// basic plane becomes a surrogate pair.
QString fromUcs4(std::initializer_list<char32_t> codePoints)
{
    return QString::fromUcs4(codePoints.begin(), static_cast<qsizetype>(codePoints.size()));
}

// Each row of the encoding table holds a name for the test case, the input text and the expected
// output.
struct EncodeCase {
    const char* name;
    QString text;
    QString encoded;
};

void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HTMLEntityEncodeTableTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(HTMLEntityEncodeTableTest, Encodes)
{
    EXPECT_EQ(HTMLEntityEncode(GetParam().text), GetParam().encoded) << GetParam().text.toStdString();
}

// The ampersand is replaced first, so text that already looks like a reference is escaped again.
// The precomposed form and the u-plus-combining form both map to &uuml;, but U with a combining
// mark has no row and falls to numbers. Any character from 127 up without a row, even the no-break
// space, becomes a decimal reference, and an astral character becomes a single reference. Runs of
// spaces are replaced pairwise from the left, each pair giving a space and &nbsp;, so three spaces
// end in a plain space.
INSTANTIATE_TEST_SUITE_P(
    Texts, HTMLEntityEncodeTableTest,
    testing::Values(EncodeCase{"empty", "", ""},
                    EncodeCase{"ampersand", "&", "&amp;"},
                    EncodeCase{"reference_text", "&lt;", "&amp;lt;"},
                    EncodeCase{"double_ampersand", "a && b", "a &amp;&amp; b"},
                    EncodeCase{"tag", "<b>", "&lt;b&gt;"},
                    EncodeCase{"quotes", "\"'", "&quot;&apos;"},
                    EncodeCase{"e_acute_both_cases", fromUcs4({0xC9, U' ', 0xE9}), "&Eacute; &eacute;"},
                    EncodeCase{"u_umlaut_both_forms", fromUcs4({0xFC, U'u', 0x308}), "&uuml;&uuml;"},
                    EncodeCase{"capital_u_combining", fromUcs4({U'U', 0x308}), "U&#776;"},
                    EncodeCase{"lone_combining", fromUcs4({0x308, U'u'}), "&#776;u"},
                    EncodeCase{"no_break_space", fromUcs4({0xA0}), "&#160;"},
                    EncodeCase{"middle_dot", fromUcs4({0xB7}), "&#183;"},
                    EncodeCase{"delete", fromUcs4({0x7F}), "&#127;"},
                    EncodeCase{"tilde", "~", "~"},
                    EncodeCase{"one_space", " ", " "},
                    EncodeCase{"two_spaces", "  ", " &nbsp;"},
                    EncodeCase{"three_spaces", "   ", " &nbsp; "},
                    EncodeCase{"four_spaces", "    ", " &nbsp; &nbsp;"},
                    EncodeCase{"mixed_spaces", "a b  c", "a b &nbsp;c"},
                    EncodeCase{"tab_and_line_feed", "\t\n", "\t\n"},
                    EncodeCase{"astral", fromUcs4({0x1F600}), "&#128512;"},
                    EncodeCase{"symbols", fromUcs4({0x20AC, 0x2264, 0x3A3, 0x2665}), "&euro;&le;&Sigma;&hearts;"},
                    EncodeCase{"unnamed_characters", fromUcs4({0x200D, 0x2009, 0xAD}), "&#8205;&#8201;&#173;"},
                    EncodeCase{"script_text", "if (a<b && c>d) { x = 'y'; }",
                               "if (a&lt;b &amp;&amp; c&gt;d) { x = &apos;y&apos;; }"}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

TEST(EntityPairsTest, HoldsTheTableInItsOrder)
{
    const auto& pairs = EntityPairs();
    // The 238 rows hold only 237 distinct names because &uuml; appears twice, once for the
    // precomposed form in row 131 and once for the decomposed form in row 236.
    ASSERT_EQ(pairs.size(), 238u);
    QSet<QString> names;
    for (const auto& pair : pairs)
        names.insert(pair.right);
    EXPECT_EQ(names.size(), 237);
    EXPECT_EQ(pairs[0].left, "&");
    EXPECT_EQ(pairs[0].right, "&amp;");
    EXPECT_EQ(pairs[4].left, "'");
    EXPECT_EQ(pairs[4].right, "&apos;");
    EXPECT_EQ(pairs[131].left, fromUcs4({0xFC}));
    EXPECT_EQ(pairs[131].right, "&uuml;");
    EXPECT_EQ(pairs[236].left, fromUcs4({U'u', 0x308}));
    EXPECT_EQ(pairs[236].right, "&uuml;");
    // The single-space row is never applied as a plain replacement, since one space stays a space;
    // the pass model below skips it and turns double spaces into a space and &nbsp; instead.
    EXPECT_EQ(pairs[237].left, " ");
    EXPECT_EQ(pairs[237].right, "&nbsp;");
    // No reference holds the character of any row but the first, so the order of rows 1 on is free.
    for (std::size_t row = 0; row < pairs.size(); ++row)
        for (std::size_t other = 1; other < pairs.size(); ++other)
            ASSERT_FALSE(pairs[row].right.contains(pairs[other].left)) << row << " " << other;

    // A call made after the table was first fetched must leave it at 238 rows, so encoding never
    // grows the table.
    HTMLEntityEncode("x");
    EXPECT_EQ(EntityPairs().size(), 238u) << "later calls add nothing";
}

// The encoder as three plain passes: every pair but the last, then the spaces, then the rest.
QString encodeByPasses(const QString& text)
{
    QString result = text;
    const auto& pairs = EntityPairs();
    // The bound row + 1 stops before the final space row, which the next pass covers.
    for (std::size_t row = 0; row + 1 < pairs.size(); ++row)
        result.replace(pairs[row].left, pairs[row].right);
    // QString::replace scans left to right without overlap, so four spaces give two pairs of a
    // space and &nbsp;.
    result.replace("  ", " &nbsp;");
    QString out;
    for (char32_t c : result.toUcs4())
        out += c >= 127 ? "&#" + QString::number(static_cast<quint32>(c)) + ";" : QString::fromUcs4(&c, 1);
    return out;
}

TEST(HTMLEntityEncodeTest, MatchesThePassByPassResultOnMixedText)
{
    const auto& pairs = EntityPairs();
    // The space is listed twice so that runs of spaces come up often, and every character of every
    // table row is added so that each row can match.
    QList<char32_t> alphabet = {U' ', U' ', U'a', U'u', U'U', U'\n', U'\t', 0x308, 0xA0, 0x7F, 0x1F600, 0x4E2D};
    for (const auto& pair : pairs)
        for (char32_t c : pair.left.toUcs4())
            alphabet.append(c);
    // The fixed seed makes each run draw the same 300 texts.
    QRandomGenerator random(20260314);
    for (int round = 0; round < 300; ++round) {
        QString text;
        // Lengths run from 0 to 39, so the empty text is among the inputs.
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i) {
            const char32_t c = alphabet[random.bounded(static_cast<int>(alphabet.size()))];
            text += QString::fromUcs4(&c, 1);
        }
        const QString encoded = HTMLEntityEncode(text);
        ASSERT_EQ(encoded, encodeByPasses(text)) << text.toStdString();
        for (QChar c : encoded)
            ASSERT_LT(c.unicode(), 127);
    }
}

} // namespace
