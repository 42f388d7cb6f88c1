// Numbers from the syntax editor's page that no page of ours sends: huge, negative, fractional,
// beyond every integer. Each packet or answer that carries one is ignored as a malformed one is,
// and nothing is cast or summed out of range. These tests also run under ASan and UBSan.

#include "SyntaxEditorTestSupport.h"

#include "TestSupport.h"
#include "editors/PageNumbers.h"
#include "platform/Clock.h"
#include "platform/Services.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Lower and upper bounds for cases that accept any qint64.
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();

// The fixture plays page packets into a FakeSyntaxEditor and reads back what the editor stored.
// The members are built in declaration order: the clock, then the services override that takes it,
// then the editor.
class PageNumbersTest : public testing::Test {
protected:
    // The scripts and events from opening are taken away, so each test starts with both lists
    // empty.
    PageNumbersTest() : services(nullptr, clock)
    {
        editor.makeReady();
        editor.takeScripts();
        editor.takeEvents();
    }

    // One packet, a second after the previous one (the base drops quick repeats).
    void packet(const QString& name, const QString& content)
    {
        clock->advanceMicroseconds(1'000'000);
        editor.packet(name, content);
    }

    // The selection the editor holds: the page answers nothing usable, so the stored one is read.
    QPair<qint64, qint64> storedSelection()
    {
        // The page answers an empty string, which is no usable selection, so SelStart and
        // SelLength give the stored values instead.
        editor.fake.evaluator = [](const QString&) { return QVariant(QString()); };
        const QPair<qint64, qint64> selection{editor.SelStart(), editor.SelLength()};
        // The evaluator is reset so that calls after this one no longer get the empty answer.
        editor.fake.evaluator = nullptr;
        return selection;
    }

    // This is declared before services because the services initializer reads it.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ServicesOverride services;
    // This is declared last, so the editor is constructed only after the services override exists.
    FakeSyntaxEditor editor;
};

} // namespace

// PageNumbers::integer gives a value only for a JSON number that is whole and lies within [min,
// max]. "4.0" and "-0.0" pass, but "4.5", "\"4\"", true, null and [4] do not.
// "9223372036854775807" reaches kInt64Max exactly, while "9.223372036854775807e18" rounds up as a
// double and falls outside. 9007199254740991 is the largest value accepted against kMaxIndex, and
// one more is refused.
TEST(PageNumbers, WholeNumbersWithinTheirRangeOnly)
{
    struct Case {
        const char* json;
        qint64 min;
        qint64 max;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {"4", 0, 10, 4},
        {"4.0", 0, 10, 4},
        {"-0.0", 0, 10, 0},
        {"4.5", 0, 10, std::nullopt},
        {"11", 0, 10, std::nullopt},
        {"-1", 0, 10, std::nullopt},
        {"1e30", 0, 10, std::nullopt},
        {"-1e30", kInt64Min, kInt64Max, std::nullopt},
        {"1e300", kInt64Min, kInt64Max, std::nullopt},
        {"9223372036854775807", kInt64Min, kInt64Max, kInt64Max},
        {"9223372036854775808", kInt64Min, kInt64Max, std::nullopt},
        {"18446744073709551615", kInt64Min, kInt64Max, std::nullopt},
        {"18446744073709551615", 0, 10, std::nullopt},
        {"-9223372036854775808", kInt64Min, kInt64Max, kInt64Min},
        {"-9223372036854775808", 0, 10, std::nullopt},
        // 2^63 as a double: one past every qint64.
        {"9.223372036854775807e18", kInt64Min, kInt64Max, std::nullopt},
        {"-9.223372036854775808e18", kInt64Min, kInt64Max, kInt64Min},
        {"9007199254740991", 0, PageNumbers::kMaxIndex, PageNumbers::kMaxIndex},
        {"9007199254740992", 0, PageNumbers::kMaxIndex, std::nullopt},
        {"\"4\"", 0, 10, std::nullopt},
        {"true", 0, 10, std::nullopt},
        {"null", 0, 10, std::nullopt},
        {"[4]", 0, 10, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageNumbers::integer(parseJson(std::string(c.json)), c.min, c.max), c.expected) << c.json;
}

// Each string in events has the form that FakeSyntaxEditor writes, for example "BreakpointAdded
// 7".
struct EventCase {
    const char* name;
    const char* packet;
    const char* content;
    QStringList events; // raised; empty: the packet is ignored
};

// Names the case in test output instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const EventCase& c, std::ostream* out)
{
    *out << c.name;
}

class PageEventNumbersTest : public PageNumbersTest, public testing::WithParamInterface<EventCase> {};

TEST_P(PageEventNumbersTest, OutOfRangeNumbersAreMalformed)
{
    const EventCase& c = GetParam();
    // A known state first, so that an ignored packet can be seen to change nothing.
    packet(QStringLiteral("selectionstate"), QStringLiteral("[4, 9]"));
    packet(QStringLiteral("cursorPos"), QStringLiteral("[3, 8]"));
    packet(QStringLiteral("addBreakpoint"), QStringLiteral("[7]"));
    // This drops the events raised by the set-up packets, so only the tested packet's events are
    // compared.
    editor.takeEvents();

    packet(QString::fromUtf8(c.packet), QString::fromUtf8(c.content));
    EXPECT_EQ(editor.takeEvents(), c.events) << c.content;
    // Only when a packet is ignored is every stored value checked to be unchanged.
    if (c.events.isEmpty()) {
        EXPECT_EQ(storedSelection(), (QPair<qint64, qint64>(4, 5))) << c.content;
        EXPECT_EQ(editor.reportedLine(), 3) << c.content;
        EXPECT_EQ(editor.reportedColumn(), 8) << c.content;
        EXPECT_EQ(editor.Breakpoints(), QList<int>({7})) << c.content;
    }
}

// The result is a changeFold content: the array ["add", s], where s is the fold range written as a
// JSON string with its quotes escaped. For example, ("0", "-1") gives a range whose end row is -1.
const auto foldRange = [](const char* start, const char* end) {
    return std::string(R"(["add", "{\"start\":{\"row\":)") + start + R"(},\"end\":{\"row\":)" + end + R"(}}"])";
};
// These strings are defined above the instantiation at namespace scope, so they are built first in
// this file and their c_str() pointers stay valid for every parameter.
const std::string kFoldHuge = foldRange("1e30", "2");
const std::string kFoldNegative = foldRange("0", "-1");
// Fold records hold the end row plus one (rows 1 to 2 give Fold{1, 3} below), so row 2147483647
// has no int end and is refused. The largest fold case, at 2147483646, is accepted.
const std::string kFoldPastInt = foldRange("2147483647", "2147483647");
const std::string kFoldLargest = foldRange("2147483646", "2147483646");
const std::string kFoldUnsigned = foldRange("0", "18446744073709551615");

// Breakpoints accept rows up to 2147483646 as well. For selections, [-1, 9223372036854775807] and
// [9223372036854775807, -9223372036854775808] would overflow as end minus start, and
// 9007199254740992 lies just past kMaxIndex.
INSTANTIATE_TEST_SUITE_P(
    SyntaxEditor, PageEventNumbersTest,
    testing::Values(
        EventCase{"addBreakpoint_huge", "addBreakpoint", "[1e30]", {}},
        EventCase{"addBreakpoint_negative", "addBreakpoint", "[-1]", {}},
        EventCase{"addBreakpoint_past_int", "addBreakpoint", "[2147483648]", {}},
        EventCase{"addBreakpoint_int_max", "addBreakpoint", "[2147483647]", {}},
        EventCase{"addBreakpoint_int64_max", "addBreakpoint", "[9223372036854775807]", {}},
        EventCase{"addBreakpoint_uint64_max", "addBreakpoint", "[18446744073709551615]", {}},
        EventCase{"addBreakpoint_int64_min", "addBreakpoint", "[-9223372036854775808]", {}},
        EventCase{"addBreakpoint_fraction", "addBreakpoint", "[4.5]", {}},
        EventCase{"addBreakpoint_largest", "addBreakpoint", "[2147483646]", {"BreakpointAdded 2147483646"}},
        EventCase{"addBreakpoint_whole_float", "addBreakpoint", "[4.0]", {"BreakpointAdded 4"}},
        EventCase{"clearBreakpoint_huge", "clearBreakpoint", "[-1e30]", {}},
        EventCase{"clearBreakpoint_past_int", "clearBreakpoint", "[4294967303]", {}},
        EventCase{"changeBreakpoint_huge", "changeBreakpoint", "[1.7976931348623157e308]", {}},
        EventCase{"cursorPos_huge_row", "cursorPos", "[1e30, 0]", {}},
        EventCase{"cursorPos_negative_column", "cursorPos", "[0, -1]", {}},
        EventCase{"cursorPos_column_past_int", "cursorPos", "[0, 2147483648]", {}},
        EventCase{"selectionstate_overflowing_length", "selectionstate", "[-1, 9223372036854775807]", {}},
        EventCase{"selectionstate_overflowing_negative", "selectionstate", "[9223372036854775807, -9223372036854775808]", {}},
        EventCase{"selectionstate_huge_end", "selectionstate", "[0, 1e30]", {}},
        EventCase{"selectionstate_past_exact", "selectionstate", "[0, 9007199254740992]", {}},
        EventCase{"selectionstate_unsigned", "selectionstate", "[18446744073709551615, 0]", {}},
        EventCase{"selectionstate_fraction", "selectionstate", "[4, 9.5]", {}},
        EventCase{"selectionstate_largest", "selectionstate", "[0, 9007199254740991]", {"SelChange"}},
        EventCase{"changeFold_huge", "changeFold", kFoldHuge.c_str(), {}},
        EventCase{"changeFold_negative", "changeFold", kFoldNegative.c_str(), {}},
        EventCase{"changeFold_past_row", "changeFold", kFoldPastInt.c_str(), {}},
        EventCase{"changeFold_unsigned", "changeFold", kFoldUnsigned.c_str(), {}},
        EventCase{"changeFold_largest", "changeFold", kFoldLargest.c_str(), {"FoldAdded 2147483646 2147483646"}}),
    [](const testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// Start kMaxIndex and end 0 give a reversed selection of length -kMaxIndex. Because both indices
// are bounded by kMaxIndex, their difference stays within qint64.
TEST_F(PageNumbersTest, LargestSelectionIsStoredWithoutOverflow)
{
    packet(QStringLiteral("selectionstate"), QStringLiteral("[9007199254740991, 0]"));
    EXPECT_EQ(storedSelection(), (QPair<qint64, qint64>(PageNumbers::kMaxIndex, -PageNumbers::kMaxIndex)));
    // Put back into the page, start and end are the page's own indices again.
    editor.setSelStart(PageNumbers::kMaxIndex);
    // The index appears exactly once, written out in full digits, in the scripts sent to the page.
    EXPECT_EQ(editor.takeScripts().join(QString()).count(QStringLiteral("indexToPosition(9007199254740991)")), 1);
}

// Each bad answer, whether out of range, fractional or not a number, leaves the stored selection
// at start 4 and length 5. A good answer replaces it: [2,7] gives start 2 and length 5.
TEST_F(PageNumbersTest, SelectionAnswersOutOfRangeKeepTheStoredSelection)
{
    packet(QStringLiteral("selectionstate"), QStringLiteral("[4, 9]"));
    QString answer;
    // The evaluator returns whatever answer holds at call time, so the loop below changes the
    // page's answer between reads.
    editor.fake.evaluator = [&answer](const QString&) { return QVariant(answer); };
    for (const char* bad : {"[-1,9223372036854775807]", "[9223372036854775807,-9223372036854775808]", "[1e30,0]",
                            "[0,1e30]", "[4.5,9]", "[0,9007199254740992]", "[18446744073709551615,0]", "[\"4\",9]",
                            "[4,null]"}) {
        answer = QString::fromLatin1(bad);
        EXPECT_EQ(editor.SelStart(), 4) << bad;
        EXPECT_EQ(editor.SelLength(), 5) << bad;
    }
    answer = QStringLiteral("[2,7]");
    EXPECT_EQ(editor.SelStart(), 2);
    EXPECT_EQ(editor.SelLength(), 5);
    answer = QStringLiteral("[9007199254740991,0]");
    EXPECT_EQ(editor.SelStart(), PageNumbers::kMaxIndex);
    EXPECT_EQ(editor.SelLength(), -PageNumbers::kMaxIndex);
}

TEST_F(PageNumbersTest, FoldAnswersOutOfRangeGiveNoFolds)
{
    using Fold = VelvaneSyntaxEditor::FoldRecord;
    QString answer;
    editor.fake.evaluator = [&answer](const QString&) { return QVariant(answer); };
    // The answer holds one good range (rows 1 to 2) followed by the range under test.
    const auto folds = [&answer, this](const char* start, const char* end) {
        answer = QStringLiteral(R"([{"start":{"row":1},"end":{"row":2}},{"start":{"row":%1},"end":{"row":%2}}])")
                     .arg(QString::fromLatin1(start), QString::fromLatin1(end));
        return editor.GetFolds();
    };
    // A single bad range empties the whole list, including the good range that comes before it.
    EXPECT_EQ(folds("2147483646", "2147483646"), QList<Fold>({Fold{1, 3}, Fold{2147483646, 2147483647}}));
    for (const auto& [start, end] : {std::pair{"0", "2147483647"}, std::pair{"2147483647", "0"},
                                     std::pair{"0", "9223372036854775807"}, std::pair{"0", "1e30"},
                                     std::pair{"-1", "0"}, std::pair{"0", "18446744073709551615"},
                                     std::pair{"2.5", "3"}, std::pair{"0", "\"3\""}})
        EXPECT_TRUE(folds(start, end).isEmpty()) << start << " " << end;
}

// Unlike packets, which ignore a fraction, cursor answers are read more loosely: 3.7 reads as 3,
// and the string "12" reads as 12. Anything out of range, NaN, infinite, non-numeric or empty
// reads as 0. The largest row accepted is 2147483646.
TEST_F(PageNumbersTest, CursorAnswersOutOfRangeReadAsZero)
{
    struct Case {
        QVariant answer;
        int expected;
    };
    const Case cases[] = {
        {QVariant(3), 3},
        {QVariant(3.7), 3},
        {QVariant(QStringLiteral("12")), 12},
        {QVariant(2147483646.0), 2147483646},
        {QVariant(2147483647.0), 0},
        {QVariant(1e30), 0},
        {QVariant(-1e30), 0},
        {QVariant(-1.0), 0},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 0},
        {QVariant(std::numeric_limits<double>::infinity()), 0},
        {QVariant(qlonglong(kInt64Max)), 0},
        {QVariant(qulonglong(std::numeric_limits<quint64>::max())), 0},
        {QVariant(QStringLiteral("1e300")), 0},
        {QVariant(QStringLiteral("row")), 0},
        {QVariant(), 0},
    };
    for (const Case& c : cases) {
        // CurrentLine and CurrentColumn both receive the same answer, since the evaluator ignores
        // the script. The capture by reference is used only within this iteration.
        editor.fake.evaluator = [&c](const QString&) { return c.answer; };
        EXPECT_EQ(editor.CurrentLine(), c.expected) << c.answer.toString().toStdString();
        EXPECT_EQ(editor.CurrentColumn(), c.expected) << c.answer.toString().toStdString();
    }
}
