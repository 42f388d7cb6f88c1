// One path of many random crossing line segments in a 200 x 200 view box, filled or stroked, drawn
// by the system's own renderer and by the platform's SVG renderer in turn in one run:
//   build/bench/svg_crossing_bench
// Each case reports the median CPU time of each renderer (process CPU time, which the machine's load
// changes far less than wall time), their ratio, and whether ours drew the document (drawn 1) or
// refused it as more work than a rendering may do (drawn 0). Sizes: 10,000, 50,000 and 200,000
// segments, and "1MB", the segments that make 1 MB of path data.

#include "svg/VelvaneSVGPellor.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <vector>

namespace {

constexpr int kViewSide = 200;
// Segment count standing for "as many segments as make 1 MB of path data".
constexpr int kOneMegabyte = 0;
constexpr qsizetype kOneMegabyteLength = 1 << 20;

enum class Paint { Fill, ThinStroke, WideStroke };

const char* paintAttributes(Paint paint)
{
    switch (paint) {
    case Paint::Fill:
        return "fill='red'";
    case Paint::ThinStroke:
        return "fill='none' stroke='blue' stroke-width='1'";
    case Paint::WideStroke:
        return "fill='none' stroke='blue' stroke-width='3'";
    }
    return "";
}

// The document: whole-number points drawn at random in the view box, one segment to the next.
QString crossingDocument(int segments, Paint paint)
{
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> coordinate(0, kViewSide - 1);
    QString d = QStringLiteral("M%1 %2").arg(coordinate(random)).arg(coordinate(random));
    for (int i = 0; segments == kOneMegabyte ? d.size() < kOneMegabyteLength - 256 : i < segments; ++i)
        d += QStringLiteral(" L%1 %2").arg(coordinate(random)).arg(coordinate(random));
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 %1 %1'><path %2 d='%3z'/></svg>")
        .arg(kViewSide)
        .arg(QLatin1String(paintAttributes(paint)))
        .arg(d);
}

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The platform's renderer: the document drawn on a transparent picture of the view box's size.
QImage drawWithQt(const QByteArray& svg)
{
    QSvgRenderer renderer(svg);
    QImage picture(kViewSide, kViewSide, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    painter.end();
    return picture;
}

void BM_ManyCrossingEdges(benchmark::State& state)
{
    const QString svg = crossingDocument(int(state.range(0)), Paint(state.range(1)));
    const QByteArray bytes = svg.toUtf8();
    std::vector<double> ours, qt;
    bool drawn = true;
    for (auto _ : state) {
        double start = processSeconds();
        const std::optional<QImage> picture = VelvaneSVGPellor::ToPicture(svg);
        double end = processSeconds();
        ours.push_back(end - start);
        drawn = drawn && picture.has_value();
        start = end;
        benchmark::DoNotOptimize(drawWithQt(bytes));
        qt.push_back(processSeconds() - start);
    }
    const double oursMedian = median(ours), qtMedian = median(qt);
    state.counters["ours_ms"] = oursMedian * 1000;
    state.counters["qsvg_ms"] = qtMedian * 1000;
    state.counters["ratio"] = oursMedian / qtMedian;
    state.counters["drawn"] = drawn ? 1 : 0;
    state.counters["kB"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_ManyCrossingEdges)
    ->ArgNames({"segments", "paint"})
    ->ArgsProduct({{10'000, 50'000, 200'000, kOneMegabyte},
                   {int(Paint::Fill), int(Paint::ThinStroke), int(Paint::WideStroke)}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
