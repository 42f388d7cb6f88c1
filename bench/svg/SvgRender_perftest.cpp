// Renders a fixed set of icon-sized documents with the system's own renderer and with the
// platform's SVG renderer, so the two can be compared in one run:
//   build/bench/svg_render_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "svg/VelvaneSVGPellor.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

// Material icons of several kinds: plain paths, arcs, many curves, two-tone opacity.
const char* const kIcons[] = {
    "home/baseline.svg",       "settings/twotone.svg",  "folder_open/outline.svg", "build/round.svg",
    "code/sharp.svg",          "delete/outline.svg",    "search/baseline.svg",     "play_arrow/round.svg",
    "account_circle/twotone.svg", "bug_report/baseline.svg",
};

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

bool loadDocuments()
{
    for (const char* icon : kIcons) {
        QFile file(QStringLiteral(QS_NODE_MODULES "/@material-icons/svg/svg/") + QString::fromLatin1(icon));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "missing icon %s (run scripts/setup.sh)\n", icon);
            return false;
        }
        documents().push_back(QString::fromUtf8(file.readAll()));
    }
    for (const char* extra : kExtraDocuments)
        documents().push_back(QString::fromLatin1(extra));
    return true;
}

void BM_VelvaneSVGPellor(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& svg : documents()) {
            std::optional<QImage> picture = VelvaneSVGPellor::ToPicture(svg);
            if (!picture)
                state.SkipWithError("a document gave no picture");
            benchmark::DoNotOptimize(picture);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(documents().size()));
}
BENCHMARK(BM_VelvaneSVGPellor)->Unit(benchmark::kMicrosecond);

void BM_QSvgRenderer(benchmark::State& state)
{
    std::vector<QByteArray> bytes;
    for (const QString& svg : documents())
        bytes.push_back(svg.toUtf8());
    for (auto _ : state) {
        for (const QByteArray& svg : bytes) {
            QSvgRenderer renderer(svg);
            QImage picture(24, 24, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            renderer.render(&painter);
            painter.end();
            benchmark::DoNotOptimize(picture);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
