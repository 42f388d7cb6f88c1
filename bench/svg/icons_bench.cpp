// Rendering speed of the Material icon set: tinted icons at the size the lists show, untinted
// ones, and a plain draw of the same documents with the platform's SVG renderer to compare with
// (BM_RenderVersusPlain500Icons24 takes the three in turn and reports their ratios).
// Run: build/bench/icons_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// (each reports the median time per icon over 500 different icons as median_us_per_icon)

#include "svg/VelvaneMaterialIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <optional>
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

// Runs draw(i) for every icon once per iteration and reports the median time per icon (the median
// over iterations of each iteration's median).
template <typename Draw>
void timePerIcon(benchmark::State& state, std::size_t count, Draw draw)
{
    std::vector<double> perIcon(count);
    std::vector<double> medians;
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            QImage picture = draw(i);
            benchmark::DoNotOptimize(picture);
            perIcon[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }
        std::nth_element(perIcon.begin(), perIcon.begin() + std::ptrdiff_t(perIcon.size() / 2), perIcon.end());
        medians.push_back(perIcon[perIcon.size() / 2]);
    }
    std::sort(medians.begin(), medians.end());
    state.counters["icons"] = double(count);
    state.counters["median_us_per_icon"] = medians.empty() ? 0 : medians[medians.size() / 2];
    state.SetItemsProcessed(state.iterations() * std::int64_t(count));
}

// The UTF-8 text of each sampled icon, taken from the data as the icon set stores it.
std::vector<QByteArray> sampleDocuments(const std::vector<std::pair<Category, QString>>& icons)
{
    const Json data = parseJson(VelvaneMaterialIcons::embeddedData());
    constexpr const char* kCategoryKeys[] = {
        "action", "alert",     "av",   "communication", "content",      "device", "editor", "file",   "hardware",
        "home",   "image",     "maps", "navigation",    "notification", "places", "social", "toggle",
    };
    std::vector<QByteArray> documents;
    for (const auto& [category, name] : icons) {
        const Json& svg = data.at(kCategoryKeys[qint64(category)]).at(toStd(name)).at("materialiconsround").at("24px");
        documents.push_back(QByteArray::fromStdString(svg.get_ref<const std::string&>()));
    }
    return documents;
}

QImage renderIcon(const std::pair<Category, QString>& icon, std::optional<VelvaneMaterialIcons::Color> tint)
{
    return VelvaneMaterialIcons::Render(icon.first, Style::Round, icon.second, tint, 24, 24);
}

// The plain way to draw a document with the platform's SVG renderer: one renderer for the
// document, a transparent 24 x 24 picture, anti-aliased, the document stretched over the whole
// picture. No tint.
QImage drawPlain(const QByteArray& document)
{
    QSvgRenderer renderer(document);
    QImage picture(24, 24, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(picture.rect()));
    painter.end();
    return picture;
}

// Tinted, as the windows' lists draw them.
void BM_Render500Icons24(benchmark::State& state)
{
    const auto icons = sampleIcons(); // also parses the data, outside the timing
    timePerIcon(state, icons.size(), [&](std::size_t i) { return renderIcon(icons[i], kTint); });
}
BENCHMARK(BM_Render500Icons24)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Untinted: the icons' own colours.
void BM_Render500Icons24Untinted(benchmark::State& state)
{
    const auto icons = sampleIcons();
    timePerIcon(state, icons.size(), [&](std::size_t i) { return renderIcon(icons[i], std::nullopt); });
}
BENCHMARK(BM_Render500Icons24Untinted)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same documents drawn the plain way, for comparison (their text taken out beforehand).
void BM_PlainQSvgRenderer500Icons24(benchmark::State& state)
{
    const std::vector<QByteArray> documents = sampleDocuments(sampleIcons());
    timePerIcon(state, documents.size(), [&](std::size_t i) { return drawPlain(documents[i]); });
}
BENCHMARK(BM_PlainQSvgRenderer500Icons24)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Render (tinted and untinted) and the plain draw taken in turn icon by icon, so that a change in
// the machine's load reaches all three alike; reports each one's median time per icon and the
// ratios of the medians.
void BM_RenderVersusPlain500Icons24(benchmark::State& state)
{
    const auto icons = sampleIcons();
    const std::vector<QByteArray> documents = sampleDocuments(icons);
    std::vector<double> tinted, untinted, plain;
    auto time = [](auto&& draw) {
        const auto start = std::chrono::steady_clock::now();
        QImage picture = draw();
        benchmark::DoNotOptimize(picture);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        for (std::size_t i = 0; i < icons.size(); ++i) {
            // Each of the three goes first for a third of the icons.
            for (std::size_t k = 0; k < 3; ++k) {
                switch ((i + k) % 3) {
                case 0:
                    tinted.push_back(time([&] { return renderIcon(icons[i], kTint); }));
                    break;
                case 1:
                    plain.push_back(time([&] { return drawPlain(documents[i]); }));
                    break;
                default:
                    untinted.push_back(time([&] { return renderIcon(icons[i], std::nullopt); }));
                    break;
                }
            }
        }
    }
    auto median = [](std::vector<double>& times) {
        std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
        return times[times.size() / 2];
    };
    const double tintedMedian = median(tinted), untintedMedian = median(untinted), plainMedian = median(plain);
    state.counters["tinted_us"] = tintedMedian;
    state.counters["untinted_us"] = untintedMedian;
    state.counters["plain_us"] = plainMedian;
    state.counters["tinted_ratio"] = tintedMedian / plainMedian;
    state.counters["untinted_ratio"] = untintedMedian / plainMedian;
    state.SetItemsProcessed(state.iterations() * std::int64_t(icons.size()));
}
BENCHMARK(BM_RenderVersusPlain500Icons24)->Unit(benchmark::kMillisecond)->MinTime(3.0);

[[gnu::noinline]] void passesRender(const std::vector<std::pair<Category, QString>>& icons, int passes,
                                    std::optional<VelvaneMaterialIcons::Color> tint)
{
    for (int pass = 0; pass < passes; ++pass)
        for (const auto& icon : icons)
            benchmark::DoNotOptimize(renderIcon(icon, tint));
}

[[gnu::noinline]] void passesPlain(const std::vector<QByteArray>& documents, int passes)
{
    for (int pass = 0; pass < passes; ++pass)
        for (const QByteArray& document : documents)
            benchmark::DoNotOptimize(drawPlain(document));
}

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
    // --passes=N: no timing, N passes over the 500 icons of tinted Render, untinted Render and the
    // plain draw (after one pass each to warm up), for load-independent instruction counts:
    //   valgrind --tool=callgrind --toggle-collect='*passesRender*' build/bench/icons_bench --passes=3
    // and the same with '*passesPlain*' (tinted and untinted are the two calls of passesRender).
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!argument.startsWith("--passes="))
            continue;
        const int passes = argument.mid(9).toInt();
        const auto icons = sampleIcons();
        const std::vector<QByteArray> documents = sampleDocuments(icons);
        for (const auto& icon : icons)
            benchmark::DoNotOptimize(renderIcon(icon, kTint));
        for (const QByteArray& document : documents)
            benchmark::DoNotOptimize(drawPlain(document));
        passesRender(icons, passes, kTint);
        passesRender(icons, passes, std::nullopt);
        passesPlain(documents, passes);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
