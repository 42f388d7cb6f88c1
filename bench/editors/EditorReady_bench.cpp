// Time from creating the syntax editor to its ControlReady, against the floor: a bare web view
// that loads the same editor library from a file and reports its load as finished.
//
//   build/bench/editor_ready_bench
//
// Each repetition builds a new view with a new in-memory profile, so no run reuses another's
// caches; the medians of the two are the figures to compare.

#include "editors/SyntaxEditorPage.h"
#include "editors/VelvaneSyntaxEditor.h"
#include "web/WebEngineSetup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

namespace {

constexpr int kTimeoutMs = 60000;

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

void BM_EditorToControlReady(benchmark::State& state)
{
    for (auto _ : state) {
        bool ready = false;
        auto editor = std::make_unique<VelvaneSyntaxEditor>();
        editor->resize(640, 400);
        QObject::connect(editor.get(), &VelvaneWebUIControl::ControlReady, [&] { ready = true; });
        editor->setText(kScript);
        editor->setMode(VelvaneSyntaxEditor::Modes::Zazo);
        editor->show();
        if (!spinUntil([&] { return ready; })) {
            state.SkipWithError("the editor did not become ready");
            break;
        }
        state.PauseTiming();
        editor.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_BareViewLoadsLibrary(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString library = QDir(folder.path()).filePath(QStringLiteral("EditorLibrary.js"));
    const QString page = QDir(folder.path()).filePath(QStringLiteral("floor.html"));
    {
        QFile file(library);
        file.open(QIODevice::WriteOnly);
        file.write(SyntaxEditorPage::library());
        QFile html(page);
        html.open(QIODevice::WriteOnly);
        html.write("<!DOCTYPE html><html><head><meta charset='utf-8'><script src='EditorLibrary.js'></script></head>"
                   "<body><div id='editor'></div></body></html>");
    }
    for (auto _ : state) {
        bool loaded = false;
        auto view = std::make_unique<QWebEngineView>();
        auto* profile = new QWebEngineProfile(view.get());
        auto* webPage = new QWebEnginePage(profile, view.get());
        view->setPage(webPage);
        view->resize(640, 400);
        QObject::connect(webPage, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        webPage->load(QUrl::fromLocalFile(page));
        view->show();
        if (!spinUntil([&] { return loaded; })) {
            state.SkipWithError("the bare view did not load");
            break;
        }
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_BareViewLoadsLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_EditorToControlReady)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);

} // namespace

int main(int argc, char** argv)
{
    WebEngineSetup::prepareProcess(WebEngineSetup::Process::Headless);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // A first view starts the engine's processes, which neither figure should carry.
    {
        QWebEngineView warm;
        bool loaded = false;
        QObject::connect(&warm, &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
        warm.setHtml(QStringLiteral("<p>warm</p>"));
        warm.show();
        spinUntil([&] { return loaded; });
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
