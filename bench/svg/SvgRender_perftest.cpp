// Renders a fixed set of icon-sized documents with the system's own renderer and with the
// platform's SVG renderer, so the two can be compared in one run:
//   build/bench/svg_render_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
// BM_OursVersusQSvgRenderer takes the two in turn and reports their ratio. Instruction counts,
// which the machine's load does not change: see --passes in main.

#include "BenchIcons.h"
#include "svg/VelvaneSVGPellor.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

// Small documents that use the renderer's other elements.
const char* const kExtraDocuments[] = {
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>"
    "<circle cx='12' cy='12' r='9' fill='#4285f4' stroke='#202124' stroke-width='2'/>"
    "<ellipse cx='12' cy='12' rx='4' ry='2' fill='#fff'/>"
    "<line x1='3' y1='21' x2='21' y2='3' stroke='#ea4335' stroke-width='1.5' stroke-dasharray='2 1'/></svg>",
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>"
    "<defs><linearGradient id='g' x1='0' x2='1'><stop offset='0' style='stop-color:#f00'/>"
    "<stop offset='1' style='stop-color:#00f'/></linearGradient></defs>"
    "<g transform='rotate(15 12 12)'><path fill='url(#g)' d='M4 4h16v16H4z'/></g></svg>",
};

std::vector<QString>& documents()
{
    static std::vector<QString> all;
    return all;
}

std::vector<QByteArray>& documentBytes()
{
    static std::vector<QByteArray> bytes;
    return bytes;
}

bool loadDocuments()
{
    if (!BenchIcons::load(documents()))
        return false;
    for (const char* extra : kExtraDocuments)
        documents().push_back(QString::fromLatin1(extra));
    for (const QString& svg : documents())
        documentBytes().push_back(svg.toUtf8());
    return true;
}

// One pass of each renderer over every document.
[[gnu::noinline]] bool renderAllOurs()
{
    bool all = true;
    for (const QString& svg : documents()) {
        std::optional<QImage> picture = VelvaneSVGPellor::ToPicture(svg);
        all = all && picture.has_value();
        benchmark::DoNotOptimize(picture);
    }
    return all;
}

// The platform's renderer on one document: a transparent 24 x 24 picture, the document drawn on it.
QImage drawWithQt(const QByteArray& svg)
{
    QSvgRenderer renderer(svg);
    QImage picture(24, 24, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    painter.end();
    return picture;
}

[[gnu::noinline]] void renderAllQt()
{
    for (const QByteArray& svg : documentBytes())
        benchmark::DoNotOptimize(drawWithQt(svg));
}

// Median microseconds of each renderer for each document, to find where the two differ most:
//   build/bench/svg_render_bench --per-document
void printPerDocument()
{
    constexpr int kRuns = 301;
    auto median = [](auto&& render) {
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            render();
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
        return times[kRuns / 2];
    };
    for (std::size_t i = 0; i < documents().size(); ++i) {
        const double ours = median([&] { benchmark::DoNotOptimize(VelvaneSVGPellor::ToPicture(documents()[i])); });
        const double qt = median([&] { benchmark::DoNotOptimize(drawWithQt(documentBytes()[i])); });
        const QString name = i < BenchIcons::kCount ? QString::fromLatin1(BenchIcons::kNames[i])
                                                    : QStringLiteral("extra document %1").arg(i - BenchIcons::kCount + 1);
        std::printf("%-28s ours %7.1f us  QSvgRenderer %7.1f us  ratio %.2f\n", qPrintable(name), ours, qt, ours / qt);
    }
}

// Both renderers taken in turn document by document, so that a change in the machine's load
// reaches both alike: reports the median over iterations of each one's time for all documents,
// and the ratio of the medians.
void BM_OursVersusQSvgRenderer(benchmark::State& state)
{
    std::vector<double> ours, qt;
    for (auto _ : state) {
        double oursPass = 0, qtPass = 0;
        for (std::size_t i = 0; i < documents().size(); ++i) {
            auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(VelvaneSVGPellor::ToPicture(documents()[i]));
            auto end = std::chrono::steady_clock::now();
            oursPass += std::chrono::duration<double, std::micro>(end - start).count();
            start = end;
            benchmark::DoNotOptimize(drawWithQt(documentBytes()[i]));
            qtPass += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }
        ours.push_back(oursPass);
        qt.push_back(qtPass);
    }
    auto median = [](std::vector<double>& times) {
        std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
        return times[times.size() / 2];
    };
    const double oursMedian = median(ours), qtMedian = median(qt);
    state.counters["ours_us"] = oursMedian;
    state.counters["qsvg_us"] = qtMedian;
    state.counters["ratio"] = oursMedian / qtMedian;
}
BENCHMARK(BM_OursVersusQSvgRenderer)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

[[gnu::noinline]] bool passesOurs(int passes)
{
    bool all = true;
    for (int pass = 0; pass < passes; ++pass)
        all = renderAllOurs() && all;
    return all;
}

[[gnu::noinline]] void passesQt(int passes)
{
    for (int pass = 0; pass < passes; ++pass)
        renderAllQt();
}

void BM_VelvaneSVGPellor(benchmark::State& state)
{
    for (auto _ : state) {
        if (!renderAllOurs())
            state.SkipWithError("a document gave no picture");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(documents().size()));
}
BENCHMARK(BM_VelvaneSVGPellor)->Unit(benchmark::kMicrosecond);

void BM_QSvgRenderer(benchmark::State& state)
{
    for (auto _ : state)
        renderAllQt();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(documentBytes().size()));
}
BENCHMARK(BM_QSvgRenderer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!loadDocuments())
        return 1;
    // --document=I keeps only the I-th document (from 0, in the order of --per-document).
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!argument.startsWith("--document="))
            continue;
        const auto only = std::size_t(argument.mid(11).toUInt());
        if (only >= documents().size())
            return 1;
        documents() = {documents()[only]};
        documentBytes() = {documentBytes()[only]};
    }
    // --passes=N: no timing, just N passes of each renderer over the documents (after one pass
    // each to warm up), for a load-independent instruction count of the passes alone:
    //   valgrind --tool=callgrind --toggle-collect='*passesOurs*' build/bench/svg_render_bench --passes=50
    // and the same with '*passesQt*'.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--per-document") {
            printPerDocument();
            return 0;
        }
        if (!argument.startsWith("--passes="))
            continue;
        const int passes = argument.mid(9).toInt();
        renderAllOurs();
        renderAllQt();
        if (!passesOurs(passes))
            return 1;
        passesQt(passes);
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
