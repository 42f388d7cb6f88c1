// Reading a project file: a file of the same size takes the same time however many rows it holds (a
// row is found by its name in constant time), and the time per target stays the same as the steps
// grow (a step's targets are kept apart in one pass).
// Run: build/bench/project_load_bench

#include "core/LibraryProject.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A project of rows metadata rows whose names are nameLength bytes long and differ only at their end.
QByteArray rowsProject(qint64 rows, qsizetype nameLength)
{
    const QByteArray prefix(nameLength, 'n');
    QByteArray text = "{\"metadata\":[";
    for (qint64 i = 0; i < rows; ++i)
        text += QByteArray(i > 0 ? "," : "") + R"({"set":true,"name":")" + prefix + QByteArray::number(i) + R"(","value":"v"})";
    return text + "]}";
}

// A project of steps steps, each listing as many different targets as a step may.
QByteArray targetsProject(qint64 steps)
{
    QByteArray text = "{\"steps\":[";
    qint64 target = 1;
    for (qint64 s = 0; s < steps; ++s) {
        text += s > 0 ? ",{\"targets\":[" : "{\"targets\":[";
        for (qsizetype i = 0; i < BuildStep::kMaxTargets; ++i, ++target)
            text += (i > 0 ? "," : "") + QByteArray::number(target);
        text += "]}";
    }
    return text + "]}";
}

void readProject(benchmark::State& state, const QByteArray& text, qint64 items)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.quillstack"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        state.SkipWithError("cannot write the project file");
        return;
    }
    file.close();
    ServicesOverride services(std::make_shared<ScriptedPrompter>());
    const auto item = std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
    for (auto _ : state) {
        const LibraryProject project(item);
        if (project.LoadFailed())
            state.SkipWithError(qPrintable(project.LoadFailureReason()));
        benchmark::DoNotOptimize(project.Metadata.Count());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetItemsProcessed(state.iterations() * items);
}

// Items are rows, in a file of 1 MB whatever their number: the names take what the rows leave, so
// that a scan for each name would cost the square of the rows' number while the file stays the same.
void BM_ReadMetadataRows(benchmark::State& state)
{
    const qint64 rows = state.range(0);
    readProject(state, rowsProject(rows, (1 << 20) / rows - 40), rows);
}
BENCHMARK(BM_ReadMetadataRows)->RangeMultiplier(10)->Range(100, LibraryProject::kMaxMetadataRows)->Unit(benchmark::kMillisecond);

// Items are targets.
void BM_ReadStepTargets(benchmark::State& state)
{
    readProject(state, targetsProject(state.range(0)), state.range(0) * BuildStep::kMaxTargets);
}
BENCHMARK(BM_ReadStepTargets)->RangeMultiplier(10)->Range(10, LibraryProject::kMaxSteps)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
