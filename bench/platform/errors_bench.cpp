// What recording the call stack costs every error of the system: throwing and catching one
// RuntimeException (the addresses are recorded at construction), against a plain std::exception,
// and resolving the recorded frames to names (done only when a crash report is built).
//
//   build/bench/errors_bench [--benchmark_repetitions=5]

#include "platform/Errors.h"

#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {
[[gnu::noinline]] void throwRuntime(int depth)
{
    if (depth > 0)
        return throwRuntime(depth - 1);
    throw IOException(QStringLiteral("bench"), 1);
}

[[gnu::noinline]] void throwStandard(int depth)
{
    if (depth > 0)
        return throwStandard(depth - 1);
    throw std::runtime_error("bench");
}

void BM_ThrowRuntimeException(benchmark::State& state)
{
    for (auto _ : state) {
        try {
            throwRuntime(int(state.range(0)));
        } catch (const RuntimeException& e) {
            benchmark::DoNotOptimize(e.ErrorNumber());
        }
    }
}
BENCHMARK(BM_ThrowRuntimeException)->Arg(5)->Arg(30);

void BM_ThrowStdException(benchmark::State& state)
{
    for (auto _ : state) {
        try {
            throwStandard(int(state.range(0)));
        } catch (const std::exception& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}
BENCHMARK(BM_ThrowStdException)->Arg(5)->Arg(30);

void BM_ResolveStackFrames(benchmark::State& state)
{
    try {
        throwRuntime(10);
    } catch (const RuntimeException& e) {
        for (auto _ : state)
            benchmark::DoNotOptimize(e.StackFrames());
    }
}
BENCHMARK(BM_ResolveStackFrames);
} // namespace

BENCHMARK_MAIN();
