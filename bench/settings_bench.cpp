// Settings round trip without the disk: text, seal, open, parse of a record with 100 user
// presets. Goal: at least 2000 round trips per second.
#include <benchmark/benchmark.h>

#include "settings/savecrypt.h"
#include "settings/settings.h"
#include "settings/text_format.h"

namespace {

// Every preset differs, in a pattern fixed by i and m. A module's flag is true when i + m is even,
// its second field stays at or below 0.013 * 76 = 0.988, and output_db runs from 0 down to -0.37 *
// 29 = -10.73.
Settings full_record() {
    Settings s;
    for (int i = 0; i < settings::kMaxUserPresets; ++i) {
        // The last two characters lie outside ASCII, so names with multi-byte text make the round
        // trip too.
        UserPreset up{"Voreinstellung Nummer " + std::to_string(i) + " \u65E5\u672C", fx::Params{}};
        for (int m = 0; m < fx::kModuleCount; ++m) {
            up.params.modules[m] = {(i + m) % 2 == 0,
                                    0.013f * static_cast<float>(i % 77),
                                    {1.0f / static_cast<float>(m + 3), 0.7071f}};
        }
        up.params.output_db = -0.37f * static_cast<float>(i % 30);
        s.user_presets.push_back(up);
    }
    s.output = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    return s;
}

void BM_SettingsRoundTrip(benchmark::State& state) {
    // Built before the loop, so filling the record is not timed.
    const Settings record = full_record();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string sealed = savecrypt::encrypt(settings::serialize(record));
        std::string plain;
        // Zero means the text opened; any other result marks the run as failed.
        if (savecrypt::decrypt(sealed, &plain) != 0)
            state.SkipWithError("sealed text did not open");
        Settings back;
        settings::deserialize(plain, &back);
        if (back.user_presets.size() != record.user_presets.size())
            state.SkipWithError("presets lost");
        bytes = sealed.size();
        // Keeps the compiler from dropping a parse whose result is otherwise barely used.
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the count by the measured time: 5000 iterations in 2 s show as 2500.
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sealed_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SettingsRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
