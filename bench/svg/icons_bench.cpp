// Rendering speed of the Material icon set: tinted icons at the size the lists show.
// Run: build/bench/icons_bench  (reports the median time per icon over 500 different icons)

#include "svg/VelvaneMaterialIcons.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

using Category = VelvaneMaterialIcons::IconCategories;
using Style = VelvaneMaterialIcons::IconTypes;

constexpr int kIconCount = 500;
constexpr VelvaneMaterialIcons::Color kTint = 0x343A40;

// 500 different round icons taken at even steps over all categories.
std::vector<std::pair<Category, QString>> sampleIcons()
{
    std::vector<std::pair<Category, QString>> all;
    for (qint64 c = 0; c <= qint64(Category::Toggle); ++c)
        for (const QString& name : VelvaneMaterialIcons::Names(Category(c)))
            if (VelvaneMaterialIcons::HasRepresentation(Category(c), Style::Round, name))
                all.emplace_back(Category(c), name);
    std::vector<std::pair<Category, QString>> sample;
    const std::size_t count = std::min<std::size_t>(kIconCount, all.size());
    for (std::size_t i = 0; i < count; ++i)
        sample.push_back(all[i * all.size() / count]);
    return sample;
}

void BM_Render500Icons24(benchmark::State& state)
{
    const auto icons = sampleIcons(); // also parses the data, outside the timing
    std::vector<double> perIcon(icons.size());
    std::vector<double> medians;
    for (auto _ : state) {
        for (std::size_t i = 0; i < icons.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            QImage picture = VelvaneMaterialIcons::Render(icons[i].first, Style::Round, icons[i].second, kTint, 24, 24);
            benchmark::DoNotOptimize(picture);
            perIcon[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }
        std::nth_element(perIcon.begin(), perIcon.begin() + std::ptrdiff_t(perIcon.size() / 2), perIcon.end());
        medians.push_back(perIcon[perIcon.size() / 2]);
    }
    std::sort(medians.begin(), medians.end());
    state.counters["icons"] = double(icons.size());
    state.counters["median_us_per_icon"] = medians.empty() ? 0 : medians[medians.size() / 2];
    state.SetItemsProcessed(state.iterations() * std::int64_t(icons.size()));
}
BENCHMARK(BM_Render500Icons24)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Parsing the embedded data, which the first icon of a run pays once.
void BM_ParseIconData(benchmark::State& state)
{
    for (auto _ : state) {
        VelvaneMaterialIcons icons;
        benchmark::DoNotOptimize(icons);
    }
}
BENCHMARK(BM_ParseIconData)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
