// The project reader's budget: a project file of up to 1 MB is read (or refused) within 1 s of CPU
// and 200 MB of peak memory, one of 16 MB within 2 s and 300 MB. Each case below writes a file of
// one costly kind at the size of its class and reads it in a child process, whose own CPU time and
// peak memory are what is checked: CPU time, not wall time, so a busy machine does not make the test
// flaky. Whether the file is read or refused as beyond the reader's bounds is part of each case.

#include "ChildUsage.h"
#include "TestSupport.h"
#include "core/LibraryProject.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

namespace {

constexpr qsizetype kSmall = 1 << 20;  // the 1 MB class
constexpr qsizetype kLarge = 16 << 20; // the 16 MB class

using ChildUsage::Budget;
using ChildUsage::kCpuSlack;
using ChildUsage::kMemorySlack;
constexpr Budget kSmallBudget{1, 200};
constexpr Budget kLargeBudget{2, 300};

// Repeats unit (with "#" replaced by its index), separated by commas, until the text holds about
// size bytes.
QByteArray repeated(const QByteArray& unit, qsizetype size)
{
    const qsizetype mark = unit.indexOf('#');
    QByteArray text;
    text.reserve(size + unit.size() + 32);
    for (qint64 i = 0; text.size() < size; ++i) {
        if (i > 0)
            text += ',';
        if (mark < 0) {
            text += unit;
            continue;
        }
        text += unit.left(mark);
        text += QByteArray::number(i);
        text += unit.mid(mark + 1);
    }
    return text;
}

// Short metadata rows, each of its own name.
QByteArray metadataRows(qsizetype size)
{
    return "{\"metadata\":[" + repeated(R"({"set":true,"name":"Row #","type":"Integer","value":"#"})", size) + "]}";
}

// As many rows as a project may hold, with long names that differ only at their end.
QByteArray metadataRowsWithLongNames(qsizetype size)
{
    const qint64 rows = LibraryProject::kMaxMetadataRows;
    const auto text = [rows](const QByteArray& prefix, const QByteArray& firstValue) {
        QByteArray result = "{\"metadata\":[";
        for (qint64 i = 0; i < rows; ++i) {
            result += (i > 0 ? R"(,{"set":true,"name":")" : R"({"set":true,"name":")") + prefix + QByteArray::number(i)
                      + R"(","value":")" + (i == 0 ? firstValue : QByteArray("v")) + "\"}";
        }
        return result + "]}";
    };
    // The names take what the rows leave of the size; the first value takes the remainder.
    const qsizetype spare = size - text({}, "v").size();
    return text(QByteArray(spare / rows, 'n'), QByteArray(1 + spare % rows, 'v'));
}

// One step listing targets that are all different.
QByteArray distinctTargets(qsizetype size)
{
    return "{\"steps\":[{\"name\":\"A\",\"targets\":[" + repeated("#", size) + "]}]}";
}

// Steps of as many different targets as a step may list.
QByteArray distinctTargetsOverSteps(qsizetype size)
{
    QByteArray steps;
    for (qint64 target = 1; steps.size() < size;) {
        if (!steps.isEmpty())
            steps += ',';
        steps += "{\"targets\":[";
        for (qsizetype i = 0; i < BuildStep::kMaxTargets; ++i, ++target)
            steps += (i > 0 ? "," : "") + QByteArray::number(target);
        steps += "]}";
    }
    return "{\"steps\":[" + steps + "]}";
}

QByteArray emptySteps(qsizetype size)
{
    return "{\"steps\":[" + repeated("{}", size) + "]}";
}

// One step with a long list of pre-build actions.
QByteArray actions(qsizetype size)
{
    return "{\"steps\":[{\"name\":\"A\",\"prebuild\":["
           + repeated(R"({"name":"a#","type":"ShellScript","content":"echo #"})", size) + "]}]}";
}

// One shell script that fills the file.
QByteArray oneLongString(qsizetype size)
{
    return R"({"steps":[{"name":"A","prebuild":[{"name":"s","type":"ShellScript","content":")"
           + QByteArray(size, 'x') + "\"}]}]}";
}

enum class Expect { Read, Refused };

struct Outcome {
    bool exited = false;
    bool refused = false;
    double cpuSeconds = 0;
    double peakMegabytes = 0;
};

constexpr int kRead = 0;
constexpr int kRefused = 3;

// Reads the project at path in a child process; its CPU time and peak memory are the reading's own.
Outcome readInChild(const QString& path)
{
    const ChildUsage::Usage usage = ChildUsage::run([&path] {
        const LibraryProject project(std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native));
        return project.LoadFailed() ? kRefused : kRead;
    });
    Outcome outcome;
    outcome.exited = usage.exited && (usage.exitCode == kRead || usage.exitCode == kRefused);
    outcome.refused = usage.exited && usage.exitCode == kRefused;
    outcome.cpuSeconds = usage.cpuSeconds;
    outcome.peakMegabytes = usage.peakMegabytes;
    return outcome;
}

struct BudgetCase {
    const char* name;
    QByteArray (*generate)(qsizetype size);
    Expect small;
    Expect large;
};

// Names the case in test output instead of dumping its file.
[[maybe_unused]] void PrintTo(const BudgetCase& c, std::ostream* out)
{
    *out << c.name;
}

class LibraryProjectBudgetTest : public testing::TestWithParam<std::tuple<BudgetCase, bool>> {};

} // namespace

TEST_P(LibraryProjectBudgetTest, FileStaysWithinTheBudgetOfItsClass)
{
    const auto& [kind, large] = GetParam();
    const qsizetype size = large ? kLarge : kSmall;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.quillstack"));
    {
        // The generators fill the size they are given; the rest of the file stays within the class.
        const QByteArray text = kind.generate(size - 4096);
        ASSERT_LE(text.size(), size) << kind.name;
        ASSERT_GE(text.size(), size - 8192) << kind.name;
        writeTextFile(path, text);
    }
    // No step of these files has a project file to ask about; a question would not block.
    ServicesOverride services(std::make_shared<ScriptedPrompter>());
    const Budget budget = large ? kLargeBudget : kSmallBudget;
    const Outcome outcome = readInChild(path);
    ASSERT_TRUE(outcome.exited) << kind.name;
    EXPECT_EQ(outcome.refused, (large ? kind.large : kind.small) == Expect::Refused) << kind.name;
    EXPECT_LE(outcome.cpuSeconds, budget.cpuSeconds * kCpuSlack) << kind.name;
    EXPECT_LE(outcome.peakMegabytes, budget.peakMegabytes * kMemorySlack) << kind.name;
    std::cout << kind.name << (large ? " 16 MB" : " 1 MB") << (outcome.refused ? " refused: " : " read: ")
              << outcome.cpuSeconds << " s CPU, " << outcome.peakMegabytes << " MB peak\n";
}

INSTANTIATE_TEST_SUITE_P(
    LibraryProjectBudget, LibraryProjectBudgetTest,
    testing::Combine(
        testing::Values(BudgetCase{"MetadataRows", &metadataRows, Expect::Refused, Expect::Refused},
                        BudgetCase{"MetadataRowsWithLongNames", &metadataRowsWithLongNames, Expect::Read, Expect::Read},
                        BudgetCase{"DistinctTargets", &distinctTargets, Expect::Refused, Expect::Refused},
                        BudgetCase{"DistinctTargetsOverSteps", &distinctTargetsOverSteps, Expect::Read, Expect::Refused},
                        BudgetCase{"EmptySteps", &emptySteps, Expect::Refused, Expect::Refused},
                        BudgetCase{"Actions", &actions, Expect::Refused, Expect::Refused},
                        BudgetCase{"OneLongString", &oneLongString, Expect::Read, Expect::Read}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<BudgetCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "16MB" : "1MB");
    });
