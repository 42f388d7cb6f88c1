// How fast the syntax editor opens.
//
//   build/bench/editor_ready_bench
//
// BM_EditorVersusBareView takes, in turn in each round, a bare web view loading the reference
// library (the one the program carried before: ACE's unminified core, every packaged file whole),
// a bare view loading the program's library, and the editor from creation to ControlReady. It
// reports the medians and two paired ratios: editor_vs_bare (the editor against the bare view with
// the same library; 1.0 is the floor) and library_vs_reference (the bare view's time with the
// program's library against the reference). A bare view of the same page without a library gives
// the part of the view's time that no library changes (engine process, page set-up):
// library_part_vs_reference compares what remains. A bare view of a script of the program's
// library's length that is one comment gives what the engine spends on the bytes alone, whatever
// they hold: bytes_part_of_library is that share of the library's part. Each view has a new
// in-memory profile, like the editor.
//
// BM_FirstEditorVersusSecond starts this program again for each round, as a fresh process that
// warms the web engine up the way the program does at start, then opens a first and a second editor
// one after the other; first_vs_second is the median of the rounds' ratios. cold_first_vs_second is
// the same without the warm-up, for comparison.
//
// The machine's load moves every figure: compare the ratios, which take both sides in each round.

#include "editors/SyntaxEditorPage.h"
#include "editors/VelvaneSyntaxEditor.h"
#include "web/WebEngineSetup.h"
#include "web/WebEngineWarmUp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int kTimeoutMs = 60000;
// Rounds of each paired benchmark; each round takes every side once.
constexpr int kRounds = 9;
constexpr int kProcessRounds = 5;
// The argument that makes this program one round of BM_FirstEditorVersusSecond.
constexpr const char* kFirstEditorsArgument = "--first-editors";

const QString kScript = QStringLiteral("Sub Main()\n  Dim count As Integer = 42\nEnd Sub\n");

// Runs the event loop until done() holds; false after the time-out.
bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Milliseconds from creating an editor to its ControlReady; nothing when it did not come.
std::optional<double> openEditor()
{
    QElapsedTimer timer;
    timer.start();
    bool ready = false;
    auto editor = std::make_unique<VelvaneSyntaxEditor>();
    editor->resize(640, 400);
    QObject::connect(editor.get(), &VelvaneWebUIControl::ControlReady, [&] { ready = true; });
    editor->setText(kScript);
    editor->setMode(VelvaneSyntaxEditor::Modes::Zazo);
    editor->show();
    if (!spinUntil([&] { return ready; }))
        return std::nullopt;
    const double ms = timer.nsecsElapsed() / 1e6;
    editor.reset();
    QCoreApplication::processEvents();
    return ms;
}

// A page that loads one library from beside it, as a bare view's floor.
class BarePage {
public:
    explicit BarePage(const QByteArray& library)
    {
        QFile file(QDir(mFolder.path()).filePath(QStringLiteral("EditorLibrary.js")));
        QFile html(path());
        mValid = file.open(QIODevice::WriteOnly) && file.write(library) == library.size()
                 && html.open(QIODevice::WriteOnly)
                 && html.write("<!DOCTYPE html><html><head><meta charset='utf-8'><script src='EditorLibrary.js'>"
                               "</script></head><body><div id='editor'></div></body></html>")
                        > 0;
    }
    bool isValid() const { return mValid; }
    QString path() const { return QDir(mFolder.path()).filePath(QStringLiteral("floor.html")); }

    // Milliseconds from creating a view to its load finishing; nothing when it did not finish.
    std::optional<double> load() const
    {
        QElapsedTimer timer;
        timer.start();
        bool loaded = false;
        auto view = std::make_unique<QWebEngineView>();
        auto* profile = new QWebEngineProfile(view.get());
        auto* webPage = new QWebEnginePage(profile, view.get());
        view->setPage(webPage);
        view->resize(640, 400);
        QObject::connect(webPage, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        webPage->load(QUrl::fromLocalFile(path()));
        view->show();
        if (!spinUntil([&] { return loaded; }))
            return std::nullopt;
        const double ms = timer.nsecsElapsed() / 1e6;
        // The page before its profile.
        delete webPage;
        view.reset();
        QCoreApplication::processEvents();
        return ms;
    }

private:
    QTemporaryDir mFolder;
    bool mValid = false;
};

QByteArray referenceLibrary()
{
    QFile file(QStringLiteral(QS_EDITOR_LIBRARY_REFERENCE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_EditorVersusBareView(benchmark::State& state)
{
    const QByteArray reference = referenceLibrary();
    if (reference.isEmpty()) {
        state.SkipWithError("the reference library is missing: build the target qs_editor_library_reference");
        return;
    }
    const BarePage referencePage(reference);
    const BarePage programPage(SyntaxEditorPage::library());
    const BarePage emptyPage{QByteArray()};
    const qsizetype libraryBytes = SyntaxEditorPage::library().size();
    const BarePage sameBytesPage(QByteArray("/*") + QByteArray(std::max<qsizetype>(libraryBytes - 4, 0), 'x') + "*/");
    if (!referencePage.isValid() || !programPage.isValid() || !emptyPage.isValid() || !sameBytesPage.isValid()) {
        state.SkipWithError("cannot write the bare pages");
        return;
    }
    std::vector<double> editor, bare, bareReference, bareEmpty, bareSameBytes, editorRatio, libraryRatio,
        libraryPartRatio, bytesPart;
    for (auto _ : state) {
        const std::optional<double> referenceMs = referencePage.load();
        const std::optional<double> bareMs = programPage.load();
        const std::optional<double> editorMs = openEditor();
        const std::optional<double> emptyMs = emptyPage.load();
        const std::optional<double> sameBytesMs = sameBytesPage.load();
        if (!referenceMs || !bareMs || !editorMs || !emptyMs || !sameBytesMs) {
            state.SkipWithError("a page did not finish loading");
            return;
        }
        bareReference.push_back(*referenceMs);
        bare.push_back(*bareMs);
        editor.push_back(*editorMs);
        bareEmpty.push_back(*emptyMs);
        bareSameBytes.push_back(*sameBytesMs);
        editorRatio.push_back(*editorMs / *bareMs);
        libraryRatio.push_back(*bareMs / *referenceMs);
        libraryPartRatio.push_back((*bareMs - *emptyMs) / (*referenceMs - *emptyMs));
        bytesPart.push_back((*sameBytesMs - *emptyMs) / (*bareMs - *emptyMs));
    }
    state.counters["editor_ms"] = median(editor);
    state.counters["bare_ms"] = median(bare);
    state.counters["bare_reference_ms"] = median(bareReference);
    state.counters["bare_empty_ms"] = median(bareEmpty);
    state.counters["bare_same_bytes_ms"] = median(bareSameBytes);
    state.counters["bytes_part_of_library"] = median(bytesPart);
    state.counters["editor_vs_bare"] = median(editorRatio);
    state.counters["library_vs_reference"] = median(libraryRatio);
    state.counters["library_part_vs_reference"] = median(libraryPartRatio);
    state.counters["library_bytes"] = double(libraryBytes);
    state.counters["reference_bytes"] = double(reference.size());
}
BENCHMARK(BM_EditorVersusBareView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRounds);

// One round in a fresh process: the first and the second editor's milliseconds, or nothing.
std::optional<std::pair<double, double>> runFirstEditorsProcess(bool warm)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QString::fromLatin1(kFirstEditorsArgument)};
    if (!warm)
        arguments << QStringLiteral("cold");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(3 * kTimeoutMs) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        return std::nullopt;
    bool firstOk = false, secondOk = false;
    const double first = figures[0].toDouble(&firstOk);
    const double second = figures[1].toDouble(&secondOk);
    if (!firstOk || !secondOk)
        return std::nullopt;
    return std::make_pair(first, second);
}

void BM_FirstEditorVersusSecond(benchmark::State& state)
{
    std::vector<double> first, second, ratio, coldRatio;
    for (auto _ : state) {
        const auto warm = runFirstEditorsProcess(true);
        const auto cold = runFirstEditorsProcess(false);
        if (!warm || !cold) {
            state.SkipWithError("a round's process failed");
            return;
        }
        first.push_back(warm->first);
        second.push_back(warm->second);
        ratio.push_back(warm->first / warm->second);
        coldRatio.push_back(cold->first / cold->second);
    }
    state.counters["first_ms"] = median(first);
    state.counters["second_ms"] = median(second);
    state.counters["first_vs_second"] = median(ratio);
    state.counters["cold_first_vs_second"] = median(coldRatio);
}
BENCHMARK(BM_FirstEditorVersusSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kProcessRounds);

// The round of BM_FirstEditorVersusSecond: warm up as the program does (after a first window has
// been painted) unless told "cold", then time two editors; prints "first second" in milliseconds.
int firstEditorsRound(bool warm)
{
    if (warm) {
        WebEngineWarmUp* warmUp = WebEngineWarmUp::schedule([] { VelvaneSyntaxEditor::PreparePage(); });
        QWidget window;
        window.resize(320, 200);
        window.show();
        if (!spinUntil([warmUp] { return warmUp->isFinished(); }))
            return 1;
    }
    const std::optional<double> first = openEditor();
    const std::optional<double> second = openEditor();
    if (!first || !second)
        return 1;
    std::printf("%.1f %.1f\n", *first, *second);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    WebEngineSetup::prepareProcess(WebEngineSetup::Process::Headless);
    QApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], kFirstEditorsArgument) == 0)
        return firstEditorsRound(!(argc >= 3 && std::strcmp(argv[2], "cold") == 0));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // A first view starts the engine's processes, which no figure of this process should carry.
    {
        QWebEngineView warm;
        bool loaded = false;
        QObject::connect(&warm, &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
        warm.setHtml(QStringLiteral("<p>warm</p>"));
        warm.show();
        spinUntil([&] { return loaded; });
    }
    // The library's page head is made once per run; the program does it in its warm-up.
    VelvaneSyntaxEditor::PreparePage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
