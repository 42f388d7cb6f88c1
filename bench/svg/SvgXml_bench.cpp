// The renderer's XML reader against Qt's stream reader over the same texts: icons as the renderer
// reads them every rendering, and one large drawing of many small elements.
//   build/bench/svg_xml_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Qt's reader only walks its tokens here (no tree is built), so it is a lower bound of what
// reading a document cost the renderer before it had its own reader.

#include "BenchIcons.h"
#include "svg/SvgXml.h"

#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

std::vector<QString>& icons()
{
    static std::vector<QString> all;
    return all;
}

// About 4 MB of groups, ids, classes and short paths, as drawing programs write them.
const QString& drawing()
{
    static const QString text = [] {
        QString out = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>\n");
        for (int i = 0; out.size() < (4 << 20); ++i) {
            out += QStringLiteral("  <g id='g%1' class='layer'>\n    <path fill='#%2' d='M%3 0h10v10h-10z'/>\n"
                                  "    <use xlink:href='#g0' transform='translate(%3 1)'/>\n  </g>\n")
                       .arg(i)
                       .arg(i % 0xFFFFFF, 6, 16, QLatin1Char('0'))
                       .arg(i % 1000);
        }
        return out + QStringLiteral("</svg>\n");
    }();
    return text;
}

void readWithQt(const QString& text)
{
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        reader.readNext();
        benchmark::DoNotOptimize(reader.attributes());
    }
}

void BM_ParseIcons(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& icon : icons())
            benchmark::DoNotOptimize(VelvaneSVGPellor::parseXml(icon));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(icons().size()));
}
BENCHMARK(BM_ParseIcons)->Unit(benchmark::kMicrosecond);

void BM_QtReaderIcons(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& icon : icons())
            readWithQt(icon);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(icons().size()));
}
BENCHMARK(BM_QtReaderIcons)->Unit(benchmark::kMicrosecond);

void BM_ParseDrawing(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(VelvaneSVGPellor::parseXml(drawing()));
    state.SetBytesProcessed(state.iterations() * std::int64_t(drawing().size()) * 2);
}
BENCHMARK(BM_ParseDrawing)->Unit(benchmark::kMillisecond);

void BM_QtReaderDrawing(benchmark::State& state)
{
    for (auto _ : state)
        readWithQt(drawing());
    state.SetBytesProcessed(state.iterations() * std::int64_t(drawing().size()) * 2);
}
BENCHMARK(BM_QtReaderDrawing)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!BenchIcons::load(icons()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
