// One path of many random crossing line segments in a 200 x 200 view box, filled or stroked, drawn
// by the system's own renderer and by the platform's SVG renderer in turn in one run:
//   build/bench/svg_crossing_bench
// Each case reports the median CPU time of each renderer (process CPU time, which the machine's load
// changes far less than wall time), their ratio, and whether ours drew the document (drawn 1) or
// refused it as more work than a rendering may do (drawn 0). Sizes: 10,000, 50,000 and 200,000
// segments, and "1MB", the segments that make 1 MB of path data.
// The platform's renderer draws only the first 32,767 or so segments of a path ("qt.svg: Invalid
// path data; path truncated."), so from 50,000 segments on its time covers a part of the work
// (qsvg_truncated 1). For a like-for-like figure it also draws the same segments split into paths
// of at most kSegmentsPerPlatformPath each (qsvg_whole_ms, ratio_whole).
// Paints: 0 fill, 1 stroke one unit wide, 2 stroke three units wide. Both renderers hand a stroke
// of at most one pixel to the drawing layer's own line stepper; the others go through ours.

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

// The most segments of one path that the platform's renderer draws whole.
constexpr int kSegmentsPerPlatformPath = 30'000;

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

// The document: whole-number points drawn at random in the view box, one segment to the next; with
// split, the same segments in paths of at most kSegmentsPerPlatformPath, each beginning where the
// one before it ended.
QString crossingDocument(int segments, Paint paint, bool split = false)
{
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> coordinate(0, kViewSide - 1);
    const QString open = QStringLiteral("<path %1 d='").arg(QLatin1String(paintAttributes(paint)));
    int x = coordinate(random), y = coordinate(random);
    QString body = open + QStringLiteral("M%1 %2").arg(x).arg(y);
    qsizetype data = 0;
    for (int i = 0; segments == kOneMegabyte ? data < kOneMegabyteLength - 256 : i < segments; ++i) {
        if (split && i > 0 && i % kSegmentsPerPlatformPath == 0)
            body += QStringLiteral("'/>") + open + QStringLiteral("M%1 %2").arg(x).arg(y);
        x = coordinate(random);
        y = coordinate(random);
        const QString segment = QStringLiteral(" L%1 %2").arg(x).arg(y);
        data += segment.size();
        body += segment;
    }
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 %1 %1'>%2z'/></svg>")
        .arg(kViewSide)
        .arg(body);
}

int& platformTruncations()
{
    static int count = 0;
    return count;
}

void countTruncations(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QLatin1String("truncated")))
        ++platformTruncations();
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
    const QByteArray whole = crossingDocument(int(state.range(0)), Paint(state.range(1)), true).toUtf8();
    const bool split = whole != bytes;
    std::vector<double> ours, qt, qtWhole;
    bool drawn = true;
    platformTruncations() = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countTruncations);
    for (auto _ : state) {
        double start = processSeconds();
        const std::optional<QImage> picture = VelvaneSVGPellor::ToPicture(svg);
        double end = processSeconds();
        ours.push_back(end - start);
        drawn = drawn && picture.has_value();
        start = end;
        benchmark::DoNotOptimize(drawWithQt(bytes));
        end = processSeconds();
        qt.push_back(end - start);
        if (split) {
            benchmark::DoNotOptimize(drawWithQt(whole));
            qtWhole.push_back(processSeconds() - end);
        }
    }
    qInstallMessageHandler(previous);
    const double oursMedian = median(ours), qtMedian = median(qt);
    const double qtWholeMedian = split ? median(qtWhole) : qtMedian;
    state.counters["ours_ms"] = oursMedian * 1000;
    state.counters["qsvg_ms"] = qtMedian * 1000;
    state.counters["ratio"] = oursMedian / qtMedian;
    state.counters["qsvg_truncated"] = platformTruncations() > 0 ? 1 : 0;
    state.counters["qsvg_whole_ms"] = qtWholeMedian * 1000;
    state.counters["ratio_whole"] = oursMedian / qtWholeMedian;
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
