// One spectrum of 4096 samples of noise at 48 kHz. Goal: at least 20000 calls per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "analyzer/analyzer.h"
#include "fx/signals.h"

namespace {

void BM_Compute(benchmark::State& state) {
    std::vector<float> x(analyzer::kFftSize);
    signals::Noise noise;
    for (float& v : x) v = noise.next();
    float bands[analyzer::kBands];
    for (auto _ : state) {
        analyzer::compute(x.data(), 48000.0f, bands);
        benchmark::DoNotOptimize(bands);
        benchmark::ClobberMemory();
    }
    state.counters["calls_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Compute);

}  // namespace

BENCHMARK_MAIN();
