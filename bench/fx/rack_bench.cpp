// Multiple of real time ("xRT") of the rack at 48 kHz in blocks of 480 frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fx/params.h"
#include "fx/rack.h"
#include "fx/signals.h"

namespace {

constexpr int kFrames = 48000;  // one second per iteration
constexpr int kChunk = 480;

// Times the rack on one second of noise with the given settings. process() works in place, so each
// iteration starts from a fresh copy of the input; otherwise it would run on its own output. That
// copy is part of the measured time. The input must hold 48000 stereo frames: the last chunk
// starts at float 95040.
void run_rack(benchmark::State& state, const fx::Params& p) {
    const std::vector<float> input = signals::noise(kFrames / signals::kRate);
    std::vector<float> buf = input;
    fx::Rack rack;
    rack.set_format(48000.0f);
    rack.set_params(p);
    for (int i = 0; i < kFrames; i += kChunk) rack.process(buf.data() + 2 * i, kChunk);  // fades in
    for (auto _ : state) {
        buf = input;
        for (int i = 0; i < kFrames; i += kChunk) rack.process(buf.data() + 2 * i, kChunk);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    // One iteration is one second of audio, so iterations per second is the multiple of real time:
    // 200 iterations in 0.5 s give 400.
    state.counters["xRT"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void all_off(benchmark::State& state) {
    run_rack(state, fx::clean_params());
}

void single(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    fx::Params p = fx::clean_params();
    // The defaults go in first, as assigning them later would undo on and mix.
    p.modules[m] = fx::default_module(m);
    p.modules[m].on = true;
    p.modules[m].mix = 1.0f;
    state.SetLabel(fx::module_key(m));
    run_rack(state, p);
}

// The self-test's "everything full" set.
void everything_full(benchmark::State& state) {
    fx::Params p = fx::clean_params();
    for (int m = 0; m < fx::kModuleCount; ++m) p.modules[m] = {true, 1.0f, {1.0f, 1.0f}};
    // Has to follow the loop, which sets this knob to 1 like all the others.
    p.modules[fx::kEcho].knob[0] = 0.0f;
    p.amount = 1.0f;
    p.output_db = 6.0f;
    p.width = 2.0f;
    p.limiter = true;
    run_rack(state, p);
}

BENCHMARK(all_off)->Unit(benchmark::kMillisecond);
// DenseRange includes its upper end, hence the - 1.
BENCHMARK(single)->DenseRange(0, fx::kModuleCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(everything_full)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
