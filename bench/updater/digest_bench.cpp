// The downloaded update's digest: 64 MB read and hashed in 1,000,000-byte chunks, against hashing
// the same bytes already in memory (the floor the chunked read can reach).
// Run: build/bench/updater_digest_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "updater/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr qint64 kFileBytes = 64LL * 1024 * 1024;

QByteArray content()
{
    QByteArray data(kFileBytes, Qt::Uninitialized);
    for (qint64 i = 0; i < kFileBytes; ++i)
        data[i] = char(i * 131 + (i >> 11));
    return data;
}

struct Fixture {
    QTemporaryDir dir;
    QByteArray data = content();
    QString path = dir.filePath(QStringLiteral("update.bin"));
    Fixture()
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }
};

Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

void BM_DigestFileInChunks(benchmark::State& state)
{
    const QString& path = fixture().path;
    for (auto _ : state)
        benchmark::DoNotOptimize(FileDigest::digestFile(path));
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_DigestFileInChunks)->Unit(benchmark::kMillisecond);

void BM_DigestInMemory(benchmark::State& state)
{
    const QByteArray& data = fixture().data;
    for (auto _ : state)
        benchmark::DoNotOptimize(QCryptographicHash::hash(data, QCryptographicHash::Md5));
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_DigestInMemory)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
