// One request/reply round trip from IDESocket to zazo-ide-sim over the local socket.
// Run: build/bench/ide_roundtrip_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "core/IDESocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Uses the QS_BIN_DIR environment variable when it is set and not empty; otherwise it uses the
// directory fixed at build time.
QString simulatorPath()
{
    const QString fromEnv = qEnvironmentVariable("QS_BIN_DIR");
    return (fromEnv.isEmpty() ? QStringLiteral(QS_BIN_DIR_DEFAULT) : fromEnv) + QStringLiteral("/zazo-ide-sim");
}

// Waits on the event loop until done() or the time runs out.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Blocks for at most 10 ms waiting for events, so done() and the time-out are checked at
        // least that often.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

struct Simulator {
    QProcess process;
    // Adding the process id gives each running bench its own socket name, so two runs do not share
    // a socket path.
    QString name = QStringLiteral("ZazoBench%1").arg(QCoreApplication::applicationPid());

    bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZAZO_IPCPATH"), name);
        // Drops any inherited simulator config, so the simulator runs without one.
        environment.remove(QStringLiteral("ZAZO_SIM_CONFIG"));
        process.setProcessEnvironment(environment);
        process.start(simulatorPath(), {});
        if (!process.waitForStarted(3000))
            return false;
        // The simulator counts as ready once its socket file exists. It gets up to 3 s after the
        // process starts.
        return spinUntil([&] { return QFileInfo::exists(ipc::socketPathFor(name)); }, 3000);
    }
    ~Simulator()
    {
        process.kill();
        process.waitForFinished(2000);
    }
};

// Points to main's simulator only while the benchmarks run. BM_ScriptRoundTrip uses it without
// checking for null.
Simulator* gSimulator = nullptr;

void BM_ScriptRoundTrip(benchmark::State& state)
{
    IDESocket socket(FolderItem(simulatorPath(), FolderItem::PathMode::Native), gSimulator->name);
    int replies = 0;
    QObject::connect(&socket, &IDESocket::ScriptCompleted, [&](const QString&) { ++replies; });
    // The first exchange makes the connection; it is not measured.
    socket.RunScript(QStringLiteral("warmup"), QStringLiteral("x = 1"));
    if (!spinUntil([&] { return replies == 1; }, 3000)) {
        state.SkipWithError("the simulator did not answer");
        return;
    }
    for (auto _ : state) {
        // Each iteration waits for exactly one more reply. For example, after the warm-up replies
        // is 1, so the first timed exchange waits for 2.
        const int expected = replies + 1;
        socket.RunScript(QStringLiteral("bench"), QStringLiteral("x = 1"));
        if (!spinUntil([&] { return replies == expected; }, 3000)) {
            state.SkipWithError("the simulator stopped answering");
            return;
        }
    }
}
BENCHMARK(BM_ScriptRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    // Drops every Qt message, so only the benchmark table is printed.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Simulator simulator;
    if (!simulator.start()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(simulatorPath()));
        return 1;
    }
    gSimulator = &simulator;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared before the simulator goes out of scope and kills its process.
    gSimulator = nullptr;
    return 0;
}
