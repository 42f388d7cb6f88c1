/*
 * Tests the style cascade, the merging of style items, the loading of CSS rules into the shared
 * rule table, and lenient number reading. Rules pile up in module state across loadCSS calls, so
 * each case resets that state first, and also resets the render budget wherever work is counted.
 * ownStyle wraps an element in <svg>, parses it and builds that element's own style item. Most
 * tests walk a table of cases and print the input on failure.
 */
#include "platform/Errors.h"
#include "svg/SvgBudget.h"
#include "svg/SvgNumber.h"
#include "svg/SvgState.h"
#include "svg/SvgStyle.h"
#include "svg/SvgXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

using namespace VelvaneSVGPellor;

namespace {

// The own style item of the first element inside <svg>, with the given CSS loaded first.
Json ownStyle(const QString& css, const QString& element)
{
    // Clears rules loaded by earlier cases; without this, a class rule from a previous case would
    // still match here.
    resetModuleState();
    if (!css.isEmpty())
        loadCSS(css);
    const auto document = parseXml(QStringLiteral("<svg>") + element + QStringLiteral("</svg>"));
    // The first front() is the root <svg> and the second is the element passed in, so the element
    // text must parse to at least one child element.
    return buildStyleItem(*document->children.front()->children.front());
}

} // namespace

// Later sources override earlier ones in document order: fill='blue' then style='fill:red' gives
// red, and the reverse gives blue. A class rule takes effect where the class attribute stands. The
// class value is trimmed and lowercased, so '  A ' matches .a, while 'a b' matches neither rule.
// Names that fail to parse as declarations are dropped, and attribute values keep their spaces.
TEST(SvgStyleTest, CascadeFollowsTagRuleThenAttributeOrder)
{
    struct Case {
        const char* css;
        const char* element;
        const char* key;
        const char* expected; // nullptr: key absent
    };
    const Case cases[] = {
        {"", "<rect fill='blue' style='fill:red'/>", "fill", "red"},
        {"", "<rect style='fill:red' fill='blue'/>", "fill", "blue"},
        {".a{fill:green}", "<rect style='fill:red' class='a'/>", "fill", "green"},
        {".a{fill:green}", "<rect class='a' style='fill:red'/>", "fill", "red"},
        {"rect{fill:red} .a{fill:green}", "<rect class='a'/>", "fill", "green"},
        {".a{fill:green}", "<rect class='a' fill='blue'/>", "fill", "blue"},
        {".a{fill:green}", "<rect class='  A '/>", "fill", "green"},
        {".a{fill:green} .b{fill:red}", "<rect class='a b'/>", "fill", nullptr},
        {"", "<path style='fill:url(#g):x'/>", "fill", nullptr},
        {"", "<rect x='5' xlink:href='#a'/>", "x", "5"},
        {"", "<rect x='5' xlink:href='#a'/>", "xlink:href", nullptr},
        {"", "<rect STROKE-Width='2'/>", "stroke-width", "2"},
        {"", "<rect style='fill;;stroke: blue ;'/>", "stroke", "blue"},
        {"", "<rect style='fill;;stroke: blue ;'/>", "fill", nullptr},
        {"", "<rect style=' FILL :red'/>", "fill", "red"},
        {"", "<rect x=' 5 '/>", "x", " 5 "},
    };
    for (const Case& c : cases) {
        const Json item = ownStyle(QString::fromLatin1(c.css), QString::fromLatin1(c.element));
        // The default "<absent>" makes a missing key fail as a readable mismatch instead of
        // throwing.
        if (c.expected)
            EXPECT_EQ(item.value(c.key, std::string("<absent>")), c.expected) << c.element;
        else
            EXPECT_FALSE(item.contains(c.key)) << c.element;
    }
}

TEST(SvgStyleTest, MergedItemsInheritEveryKeyWithOwnValuesWinning)
{
    // ApplyValues copies each key of the second item into the first, replacing values already
    // there. An empty source changes nothing, and a null Json throws NilObjectException.
    Json merged = Json::object();
    ApplyValues(merged, Json{{"r", "4"}, {"fill", "red"}});
    ApplyValues(merged, Json{{"fill", "blue"}, {"cx", "2"}});
    EXPECT_EQ(merged, (Json{{"r", "4"}, {"fill", "blue"}, {"cx", "2"}}));
    Json unchanged = Json{{"a", "1"}};
    ApplyValues(unchanged, Json::object());
    EXPECT_EQ(unchanged, (Json{{"a", "1"}}));
    EXPECT_THROW(ApplyValues(unchanged, Json()), NilObjectException);

    // Copying into an empty item costs the budget what storing entry by entry does, whether the
    // source is copied or taken over, and copied values keep their bytes counted.
    const Json source{{"r", "4"}, {"fill", "red"}, {"cx", "22"}, {"d", "M0 0h4"}};
    for (int taken = 0; taken < 2; ++taken) {
        resetRenderBudget();
        Json empty = Json::object();
        if (taken)
            ApplyValues(empty, Json(source));
        else
            ApplyValues(empty, source);
        EXPECT_EQ(empty, source);
        // Each stored key is charged at the item's size after storing it, so four keys into an
        // empty item cost 1+2+3+4 = 10.
        EXPECT_EQ(spentWork(Work::StyleKeys), 1 + 2 + 3 + 4) << taken;
        if (!taken) {
            // Bytes are the summed value lengths: "4", "red", "22" and "M0 0h4" give 1+3+2+6 = 12.
            EXPECT_EQ(spentWork(Work::StyleBytes), 1 + 3 + 2 + 6);
        }
    }
    resetRenderBudget();
    Json one{{"x", "1"}};
    ApplyValues(one, source);
    // With one key already present, the four new keys are charged at sizes 2, 3, 4 and 5, for 14
    // in total.
    EXPECT_EQ(spentWork(Work::StyleKeys), 2 + 3 + 4 + 5);
}

// The tokenizer drops white space inside selectors and values ("Times New Roman" becomes
// "TimesNewRoman") and lowercases selectors and property names but not values. It cuts ":hover"
// from a selector and keeps a comment as selector text. A selector read again replaces its earlier
// declarations.
TEST(SvgStyleTest, CssRulesFillTheTableAsTheTokenizerReadsThem)
{
    struct Case {
        const char* css;
        Json expected;
    };
    const Case cases[] = {
        {"rect { fill: red; stroke: #000 }", Json{{"rect", {{"fill", "red"}, {"stroke", "#000"}}}}},
        {".icon{fill:#fff}", Json{{".icon", {{"fill", "#fff"}}}}},
        {".Icon { Fill: Red }", Json{{".icon", {{"fill", "Red"}}}}},
        {"text { font-family: Times New Roman }", Json{{"text", {{"font-family", "TimesNewRoman"}}}}},
        {"path { stroke-dasharray: 5 3 }", Json{{"path", {{"stroke-dasharray", "53"}}}}},
        {"g { transform: translate(10,20) }", Json{{"g", {{"transform", "translate(10,20)"}}}}},
        {"svg rect { fill: red }", Json{{"svgrect", {{"fill", "red"}}}}},
        {"a, b { fill: red }", Json{{"a,b", {{"fill", "red"}}}}},
        {"rect:hover { fill: red }", Json{{"rect", {{"fill", "red"}}}}},
        {"rect.a { fill: red }", Json{{"rect.a", {{"fill", "red"}}}}},
        {"#x { fill: red }", Json{{"#x", {{"fill", "red"}}}}},
        {"rect { fill: red } rect { stroke: blue }", Json{{"rect", {{"stroke", "blue"}}}}},
        {"/* x */ .a { fill: red }", Json{{"/*x*/.a", {{"fill", "red"}}}}},
        {"   \n\t ", Json::object()},
        {"} .a{fill:red}", Json{{".a", {{"fill", "red"}}}}},
        // What follows a "}" before the next "{" still belongs to the rule it closed.
        {".a{fill:red}c:blue;", Json{{".a", {{"fill", "blue"}}}}},
        {".a{fill:red}b}", Json{{".a", {{"fill", "red"}}}, {"b", {{"fill", "red"}}}}},
        {".a{fill:red}b}c:blue;", Json{{".a", {{"fill", "red"}}}, {"b", {{"fill", "blue"}}}}},
        {"{fill:red}c:blue;", Json{{"", {{"fill", "red"}}}}},
        {"{fill:red}c:blue;}", Json{{"", {{"fill", "red"}}}, {"c", {{"fill", "blue"}}}}},
    };
    for (const Case& c : cases) {
        resetModuleState();
        loadCSS(QString::fromLatin1(c.css));
        // mClasses maps each selector text to the object of its declarations.
        EXPECT_EQ(moduleState().mClasses, c.expected) << c.css;
    }
    resetModuleState();
    loadCSS(QStringLiteral(".a{fill:red}"));
    loadCSS(QStringLiteral(".b{fill:blue}"));
    EXPECT_EQ(moduleState().mClasses.size(), 2u) << "rules accumulate over style elements";
}

TEST(SvgStyleTest, RuleTableHoldsAtMostTheRulesOneRenderingCanApply)
{
    QString css;
    // Builds exactly kMaxStyleRules distinct selectors, .c0 up to .c(kMaxStyleRules-1).
    for (std::int64_t i = 0; i < kMaxStyleRules; ++i)
        css += QStringLiteral(".c%1{fill:red}").arg(i);
    resetModuleState();
    // Reading .c0 again replaces its entry, so the table stays at the limit without throwing.
    EXPECT_NO_THROW(loadCSS(css + QStringLiteral(".c0{fill:blue}"))) << "a selector read again is no new rule";
    EXPECT_EQ(std::int64_t(moduleState().mClasses.size()), kMaxStyleRules);
    resetModuleState();
    // One more distinct selector goes past the limit, and loadCSS throws.
    EXPECT_THROW(loadCSS(css + QStringLiteral(".more{fill:blue}")), OutOfBoundsException);
}

TEST(SvgStyleTest, DeclarationBeforeAnyRuleFailsInsteadOfCrashing)
{
    // In each text a declaration ends before any "{" has opened a rule, so it has no rule to go
    // into.
    for (const char* css : {"@import x; .a{fill:red}", ";", "fill:red;}"}) {
        resetModuleState();
        EXPECT_THROW(loadCSS(QString::fromLatin1(css)), NilObjectException) << css;
    }
}

TEST(SvgStyleTest, NumbersAreReadLeniently)
{
    struct Case {
        const char* text;
        double value;
    };
    // Leading white space is skipped, the longest number prefix is read and the rest is ignored.
    // Text with no digits reads 0, "1e" reads 1 because an exponent without digits is dropped, and
    // "0.5.5" stops at the second dot.
    const Case cases[] = {
        {"12px", 12}, {"50%", 50}, {" 2", 2}, {"\t-1.5e2x", -150}, {".5", 0.5}, {"5.", 5}, {"+3", 3},
        {"", 0}, {"px", 0}, {"-", 0}, {".", 0}, {"e5", 0}, {"1e", 1}, {"1e+2", 100}, {"0.5.5", 0.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(readNumber(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_DOUBLE_EQ(readNumber(std::string_view("1e999")), DBL_MAX) << "overflow saturates";
    EXPECT_DOUBLE_EQ(readNumber(QStringLiteral("-1e999")), -DBL_MAX);

    // Every number reads exactly as the C library reads it, tiny and long ones included, in both
    // forms of text.
    const std::string longDigits = "0." + std::string(80, '3') + "e1";
    for (const std::string& text : {std::string("0.1"), std::string("-17.25e-3"), std::string("1e-400"),
                                    std::string("4.9e-324"), std::string("2.2250738585072011e-308"),
                                    std::string("123456789012345678901234567890"), std::string("+0.3"), longDigits}) {
        // strtod serves as the reference, covering underflow (1e-400), the smallest subnormal, a
        // boundary near the smallest normal, 30 integer digits and 80 fraction digits.
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(readNumber(std::string_view(text)), expected) << text;
        EXPECT_EQ(readNumber(QString::fromStdString(text)), expected) << text;
    }
    // Numbers of every shape path data and attributes hold, from a fixed random sequence.
    std::mt19937 random(7);
    auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += char('0' + random() % 10);
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        text += digits(int(random() % 10));
        if (random() % 2 != 0)
            text += "." + digits(int(random() % 12));
        // Guarantees at least one digit; for example, "-" with a "." and no digits becomes "-.5".
        if (text.find_first_of("0123456789") == std::string::npos)
            text += "5";
        if (random() % 3 == 0)
            text += (random() % 2 != 0 ? "e-" : "e") + std::to_string(random() % 40);
        const double expected = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(readNumber(std::string_view(text)), expected) << text;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so this separately checks that texts like
        // "-0.000" read as negative zero.
        ASSERT_EQ(std::signbit(readNumber(std::string_view(text))), std::signbit(expected)) << text;
    }

    const Json item{{"r", "4px"}, {"empty", ""}};
    EXPECT_DOUBLE_EQ(LookupDouble(item, "r", 9), 4);
    // A present key goes through readNumber even when empty; the default 9 applies only to missing
    // keys, as with font-size below.
    EXPECT_DOUBLE_EQ(LookupDouble(item, "empty", 9), 0) << "present but empty reads 0";
    EXPECT_DOUBLE_EQ(LookupDouble(item, "font-size", 16), 16);
    // LookupString returns the stored text unchanged, unit included.
    EXPECT_EQ(LookupString(item, "r", QStringLiteral("x")), QStringLiteral("4px"));
    EXPECT_EQ(LookupString(item, "fill", QStringLiteral("#000000")), QStringLiteral("#000000"));
}
