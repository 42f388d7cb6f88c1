// The update download through its bounded read buffer against the same download with the network
// layer buffering without bound (how it read before), in turn within each iteration: 64 MB from a
// local server that sends as fast as it is read, into a temporary folder. Reports the throughput
// of each and the peak growth of resident memory during each (Linux).
// Run: build/bench/updater_download_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include "LocalHttpServer.h"
#include "updater/UpdateDownload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr qint64 kBodyBytes = 64LL * 1024 * 1024;

qint64 statusField(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Sets the peak resident size back to the current one; returns the current one.
qint64 resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        refs.write("5");
    return statusField("VmRSS:");
}

struct Run {
    double seconds = 0;
    qint64 peakGrowth = 0;
};

Run download(LocalHttpServer& server, QNetworkAccessManager& network, qint64 readBufferBytes)
{
    QTemporaryDir folder;
    UpdateDownload::Limits limits;
    limits.readBufferBytes = readBufferBytes;
    const qint64 base = resetPeak();
    QElapsedTimer clock;
    clock.start();
    UpdateDownload transfer(network, QUrl(server.url(QStringLiteral("/update.bin"))), folder.path(), limits);
    QEventLoop loop;
    bool whole = false;
    QObject::connect(&transfer, &UpdateDownload::completed, &loop, [&] {
        whole = true;
        loop.quit();
    });
    QObject::connect(&transfer, &UpdateDownload::failed, &loop, &QEventLoop::quit);
    loop.exec();
    Run run{clock.elapsed() / 1000.0, statusField("VmHWM:") - base};
    if (!whole || QFile(transfer.filePath()).size() != kBodyBytes)
        run.seconds = -1;
    return run;
}

void BM_DownloadBoundedThenUnbounded(benchmark::State& state)
{
    LocalHttpServer server;
    LocalHttpServer::Answer answer{200, QByteArray(64 * 1024, 'u'), "application/octet-stream", false};
    answer.stream = LocalHttpServer::Answer::Stream::Chunked;
    answer.chunkedBytes = kBodyBytes;
    server.answer(QStringLiteral("/update.bin"), answer);
    QNetworkAccessManager network;
    double bounded = 0, unbounded = 0;
    qint64 boundedPeak = 0, unboundedPeak = 0;
    int turn = 0;
    for (auto _ : state) {
        // Alternating which goes first, so neither always meets a warm or a cold cache.
        const bool boundedFirst = (turn++ % 2) == 0;
        Run a, b;
        if (boundedFirst) {
            a = download(server, network, UpdateDownload::kReadBufferBytes);
            b = download(server, network, 0);
        } else {
            b = download(server, network, 0);
            a = download(server, network, UpdateDownload::kReadBufferBytes);
        }
        if (a.seconds < 0 || b.seconds < 0) {
            state.SkipWithError("a download did not complete");
            return;
        }
        bounded += a.seconds;
        unbounded += b.seconds;
        boundedPeak = std::max(boundedPeak, a.peakGrowth);
        unboundedPeak = std::max(unboundedPeak, b.peakGrowth);
    }
    const double megabytes = double(kBodyBytes) / (1024 * 1024) * double(state.iterations());
    state.counters["bounded_MBps"] = megabytes / bounded;
    state.counters["unbounded_MBps"] = megabytes / unbounded;
    state.counters["bounded_peak_MB"] = double(boundedPeak) / (1024 * 1024);
    state.counters["unbounded_peak_MB"] = double(unboundedPeak) / (1024 * 1024);
}
BENCHMARK(BM_DownloadBoundedThenUnbounded)->Unit(benchmark::kMillisecond)->Iterations(4);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
