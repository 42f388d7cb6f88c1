// The renderer's budget: any document of up to 1 MB is drawn (or refused) within 2 s of CPU and
// 600 MB of peak memory, any longer document it reads within 5 s and 1 GB, and one longer than it
// reads is refused at once. Each case below generates a document of one costly kind at the size of its
// class and renders it in a child process, whose own CPU time and peak memory are what is checked:
// CPU time, not wall time, so a busy machine does not make the test flaky.

#include "ChildUsage.h"
#include "svg/SvgDocument.h"
#include "svg/VelvaneSVGPellor.h"

#include <QString>
#include <ctime>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

using namespace VelvaneSVGPellor;

namespace {

constexpr qsizetype kSmall = 1 << 20;              // the 1 MB class
constexpr qsizetype kLarge = kMaxDocumentLength;   // the longest documents read: the 64 MB class

using ChildUsage::Budget;
using ChildUsage::kCpuSlack;
using ChildUsage::kMemorySlack;
constexpr Budget kSmallBudget{2, 600};
constexpr Budget kLargeBudget{5, 1000};

// The root of a document whose picture is side x side pixels.
QString root(int side, const QString& body)
{
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "viewBox='0 0 %1 %1'>%2</svg>")
        .arg(side)
        .arg(body);
}

// Repeats unit (with "#" replaced by its index) until the text holds about size characters.
QString repeated(const QString& unit, qsizetype size)
{
    const qsizetype mark = unit.indexOf(QLatin1Char('#'));
    const QStringView before = mark < 0 ? QStringView(unit) : QStringView(unit).left(mark);
    const QStringView after = mark < 0 ? QStringView() : QStringView(unit).mid(mark + 1);
    QString text;
    text.reserve(size + unit.size() + 16);
    for (qint64 i = 0; text.size() < size; ++i) {
        text += before;
        if (mark >= 0) {
            text += QString::number(i);
            text += after;
        }
    }
    return text;
}

// The largest picture a document may ask for.
constexpr int kLargestSide = 8192;

// Path data that fills the document: millions of numbers, each one point.
QString longPathData(qsizetype size)
{
    return root(64, QStringLiteral("<path fill='red' d='M0 0 L") + repeated(QStringLiteral("1 2 "), size) + QStringLiteral("'/>"));
}

// Tens of thousands of style rules, and elements that look them up.
QString manyStyleRules(qsizetype size)
{
    const QString rules = repeated(QStringLiteral(".c#{fill:red;stroke:none}"), size * 3 / 4);
    const QString shapes = repeated(QStringLiteral("<rect class='c#' width='1' height='1'/>"), size / 4);
    return root(16, QStringLiteral("<style>") + rules + QStringLiteral("</style>") + shapes);
}

// A large group drawn again by every "use" of it.
QString usesOfALargeGroup(qsizetype size)
{
    const QString group = repeated(QStringLiteral("<path d='M0 0h1v1z'/>"), size * 3 / 4);
    const QString uses = repeated(QStringLiteral("<use xlink:href='#big'/>"), size / 4);
    return root(16, QStringLiteral("<defs><g id='big'>") + group + QStringLiteral("</g></defs>") + uses);
}

// Groups of ids and path data that draw nothing: at 64 MB about as many nodes and attributes as
// a tree may hold, all read and indexed.
QString manySmallElements(qsizetype size)
{
    const QString unit = QStringLiteral("<g id='g#' class='c' d='") + QStringLiteral("M0 0h1v1h-1z").repeated(14)
        + QStringLiteral("'><b/></g>\n");
    return root(16, QStringLiteral("<defs>") + repeated(unit, size) + QStringLiteral("</defs>"));
}

// A path whose every edge crosses the whole largest picture.
QString crossingEdges(qsizetype size)
{
    const QString zigzag = repeated(QStringLiteral("L0 0 L%1 %1 L%1 0 L0 %1 ").arg(kLargestSide), size);
    return root(kLargestSide, QStringLiteral("<path fill='red' stroke='blue' d='M0 0 ") + zigzag + QStringLiteral("z'/>"));
}

// One path of random segments crossing one another all over a picture of 200 x 200, filled: each
// edge crosses a third of the rows and columns on average, and the edges cross each other everywhere.
QString manyCrossingEdges(qsizetype size)
{
    constexpr int kSide = 200;
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> coordinate(0, kSide - 1);
    QString d;
    d.reserve(size + 16);
    d += QStringLiteral("M0 0");
    while (d.size() < size - 64)
        d += QStringLiteral(" L%1 %2").arg(coordinate(random)).arg(coordinate(random));
    return root(kSide, QStringLiteral("<path fill='red' d='") + d + QStringLiteral("z'/>"));
}

// A small picture drawn rotated, through the projective path, over the largest picture, again and
// again through "use".
QString projectiveDrawings(qsizetype size)
{
    const QString image = QStringLiteral(
        "<image id='i' transform='rotate(30) scale(1400)' xlink:href='data:image/png;base64,"
        "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4z8DwH4QZYAwAR8oH+WdZbrcAAAAASUVORK5CYII='/>");
    const QString uses = repeated(QStringLiteral("<use xlink:href='#i'/>"), size - image.size());
    return root(kLargestSide, QStringLiteral("<defs>") + image + QStringLiteral("</defs>") + uses);
}

struct Outcome {
    bool exited = false;
    // The child made a picture (it exits with 1 when the renderer refused the document).
    bool drawn = false;
    double cpuSeconds = 0;
    double peakMegabytes = 0;
};

// Renders svg in a child process; its CPU time and peak memory are the rendering's own (the
// document itself, which the caller holds, counts towards the memory).
Outcome renderInChild(const QString& svg)
{
    const ChildUsage::Usage usage = ChildUsage::run([&svg] {
        QString reason;
        return ToPicture(svg, &reason) ? 0 : 1;
    });
    Outcome outcome;
    outcome.exited = usage.exited && (usage.exitCode == 0 || usage.exitCode == 1);
    outcome.drawn = usage.exited && usage.exitCode == 0;
    outcome.cpuSeconds = usage.cpuSeconds;
    outcome.peakMegabytes = usage.peakMegabytes;
    return outcome;
}

struct BudgetCase {
    const char* name;
    QString (*generate)(qsizetype size);
};

// Names the case in test output instead of dumping its document.
[[maybe_unused]] void PrintTo(const BudgetCase& c, std::ostream* out)
{
    *out << c.name;
}

class SvgBudgetTest : public testing::TestWithParam<std::tuple<BudgetCase, bool>> {};

} // namespace

TEST_P(SvgBudgetTest, DocumentStaysWithinTheBudgetOfItsClass)
{
    const auto& [kind, large] = GetParam();
    // The generators fill the size they are given; the root and the rest stay within the class.
    const qsizetype size = large ? kLarge : kSmall;
    const QString svg = kind.generate(size - 4096);
    ASSERT_LE(svg.size(), size) << kind.name;
    ASSERT_GE(svg.size(), size - 8192) << kind.name;
    const Budget budget = large ? kLargeBudget : kSmallBudget;
    const Outcome outcome = renderInChild(svg);
    ASSERT_TRUE(outcome.exited) << kind.name;
    EXPECT_LE(outcome.cpuSeconds, budget.cpuSeconds * kCpuSlack) << kind.name;
    EXPECT_LE(outcome.peakMegabytes, budget.peakMegabytes * kMemorySlack) << kind.name;
    std::cout << kind.name << (large ? " longest" : " 1 MB") << ": " << (outcome.drawn ? "drawn" : "refused") << " in "
              << outcome.cpuSeconds << " s CPU, " << outcome.peakMegabytes << " MB peak\n";
}

INSTANTIATE_TEST_SUITE_P(
    SvgBudget, SvgBudgetTest,
    testing::Combine(testing::Values(BudgetCase{"LongPathData", &longPathData},
                                     BudgetCase{"ManyStyleRules", &manyStyleRules},
                                     BudgetCase{"UsesOfALargeGroup", &usesOfALargeGroup},
                                     BudgetCase{"ManySmallElements", &manySmallElements},
                                     BudgetCase{"CrossingEdges", &crossingEdges},
                                     BudgetCase{"ManyCrossingEdges", &manyCrossingEdges},
                                     BudgetCase{"ProjectiveDrawings", &projectiveDrawings}),
                     testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<BudgetCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Longest" : "1MB");
    });

// A drawing program writes such a path; at 1 MB it is drawn, not refused, and well within the
// class's time.
TEST(SvgBudgetTest, OneMegabyteOfCrossingEdgesIsDrawnWithinASecond)
{
    const QString svg = manyCrossingEdges(kSmall - 4096);
    const Outcome outcome = renderInChild(svg);
    ASSERT_TRUE(outcome.exited);
    EXPECT_TRUE(outcome.drawn);
    EXPECT_LE(outcome.cpuSeconds, 1 * kCpuSlack);
    std::cout << "ManyCrossingEdges 1 MB: " << outcome.cpuSeconds << " s CPU, " << outcome.peakMegabytes << " MB peak\n";
}

// A wide stroke with round joins along millions of short segments: its outline alone would take
// seconds and more than a gigabyte to make, so it is refused before it is made.
TEST(SvgBudgetTest, WideStrokeOfMillionsOfSegmentsIsRefusedBeforeItsOutlineIsMade)
{
    QString d = QStringLiteral("M0 0");
    d += repeated(QStringLiteral(" L1 1 L0 0"), 9'000'000);
    const QString svg = root(200, QStringLiteral("<path fill='none' stroke='red' stroke-width='3' "
                                                 "stroke-linejoin='round' d='")
                                      + d + QStringLiteral("'/>"));
    const Outcome outcome = renderInChild(svg);
    ASSERT_TRUE(outcome.exited);
    EXPECT_FALSE(outcome.drawn);
    // Reading the path data is most of what is left.
    EXPECT_LE(outcome.cpuSeconds, 3 * kCpuSlack);
    EXPECT_LE(outcome.peakMegabytes, 600 * kMemorySlack);
    std::cout << "Wide round-join stroke, 10 MB: " << (outcome.drawn ? "drawn" : "refused") << " in "
              << outcome.cpuSeconds << " s CPU, " << outcome.peakMegabytes << " MB peak\n";
}

TEST(SvgBudgetTest, DocumentBeyondTheLargestClassIsRefusedAtOnce)
{
    QString svg = root(16, QStringLiteral("<g/>"));
    svg.insert(svg.indexOf(QLatin1String("<g/>")), QString(kMaxDocumentLength, QLatin1Char(' ')));
    ASSERT_GT(svg.size(), kMaxDocumentLength);
    QString reason;
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    EXPECT_FALSE(ToPicture(svg, &reason));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    EXPECT_TRUE(reason.contains(QStringLiteral("too large"))) << reason.toStdString();
    // Refusing costs the failure's own stack trace, which sanitizer builds make slower.
    EXPECT_LT(double((end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1'000'000), 10 * kCpuSlack);
}
