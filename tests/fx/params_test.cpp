/*
 * Pins down the parameter model: defaults, text keys, the preset table, the tolerant comparison
 * and the texts shown for knob values. The preset tests build on each other: find_preset goes from
 * a key to a table index, match_preset from parameters to an index, and same sets how far two sets
 * may differ and still count as equal. Indices outside the tables must give a harmless answer,
 * such as an empty text or a module that is off.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "fx/params.h"

namespace {

TEST(Params, PlainValueWithSpecifiedDefaults) {
    // A Params must stay copyable as plain bytes; a std::string member, for example, would stop
    // the build here.
    static_assert(std::is_trivially_copyable_v<fx::Params>);
    const fx::Params p = fx::clean_params();
    for (int i = 0; i < fx::kModuleCount; ++i) EXPECT_FALSE(p.modules[i].on) << i;
    EXPECT_FLOAT_EQ(p.amount, 1.0f);
    EXPECT_FLOAT_EQ(p.output_db, 0.0f);
    EXPECT_FLOAT_EQ(p.width, 1.0f);
    EXPECT_TRUE(p.limiter);
    // This is 19/24 to six decimals, which describe shows as +7 semitones: (19/24 - 0.5) * 24 = 7.
    // The comparison allows only four units in the last place, about 2.4e-7, so a default computed
    // as 19.0f / 24.0f would fail.
    EXPECT_FLOAT_EQ(p.modules[fx::kPitch].knob[0], 0.791667f);
    EXPECT_FLOAT_EQ(p.modules[fx::kEcho].mix, 0.35f);
    EXPECT_FLOAT_EQ(p.modules[fx::kPhaser].knob[0], 0.35f);
}

TEST(Params, ModuleAndKnobKeys) {
    const char* keys[] = {"fx_pitch",   "fx_filter", "fx_drive", "fx_chorus",
                          "fx_flanger", "fx_phaser", "fx_delay", "fx_reverb"};
    // Keys are compared by position, so reordering the modules fails here.
    for (int i = 0; i < fx::kModuleCount; ++i) EXPECT_EQ(fx::module_key(i), keys[i]);
    EXPECT_EQ(fx::knob_key(0, 0), "knob_semitones");
    EXPECT_EQ(fx::knob_key(1, 1), "knob_resonance");
    EXPECT_EQ(fx::knob_key(6, 0), "knob_time");
    EXPECT_EQ(fx::knob_key(7, 1), "knob_damping");
    // A module has knobs 0 and 1, so knob 2 is the first index past the end.
    EXPECT_EQ(fx::knob_key(2, 2), "");
    EXPECT_EQ(fx::knob_key(-1, 0), "");
    EXPECT_EQ(fx::module_key(8), "");
    EXPECT_EQ(fx::module_key(-1), "");

    const fx::Module outside = fx::default_module(8);
    EXPECT_FALSE(outside.on);
    EXPECT_FLOAT_EQ(outside.mix, 0.5f);
    EXPECT_FLOAT_EQ(outside.knob[0], 0.5f);
    EXPECT_FLOAT_EQ(outside.knob[1], 0.5f);
}

TEST(Params, BipolarKnobs) {
    for (int m = 0; m < fx::kModuleCount; ++m) {
        for (int k = 0; k < 2; ++k) {
            // These knobs have their neutral point in the middle: at 0.5 pitch reads 0 semitones
            // and 0 ct, and the filter turns from low-pass to high-pass.
            const bool expected = m == fx::kPitch || (m == fx::kFilter && k == 0);
            EXPECT_EQ(fx::knob_bipolar(m, k), expected) << m << "/" << k;
        }
    }
}

TEST(Presets, TableOrderAndLookup) {
    const auto& table = fx::presets();
    ASSERT_EQ(table.size(), 15u);
    // Both calls must return the same table, so the address of an entry does not change between
    // calls.
    EXPECT_EQ(&table, &fx::presets());
    EXPECT_EQ(fx::find_preset("preset_studio"), 0);
    EXPECT_EQ(fx::find_preset("preset_clean"), 1);
    EXPECT_EQ(fx::find_preset("preset_lofi"), 14);
    // Lookup is exact: neither a missing prefix nor a trailing space is forgiven.
    EXPECT_EQ(fx::find_preset("studio"), -1);
    EXPECT_EQ(fx::find_preset("preset_studio "), -1);
    EXPECT_EQ(fx::find_preset(""), -1);
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(fx::find_preset(table[i].key), static_cast<int>(i));
        // Each entry must find itself. In a first-match search, a preset within the tolerance of
        // an earlier one would come back with the earlier index and fail.
        EXPECT_EQ(fx::match_preset(table[i].params), static_cast<int>(i)) << table[i].key;
        EXPECT_FLOAT_EQ(table[i].params.amount, 1.0f);
        EXPECT_TRUE(table[i].params.limiter);
    }
}

TEST(Presets, ContentsOfSomeEntries) {
    const fx::Params dreamy = fx::presets()[fx::find_preset("preset_dreamy")].params;
    EXPECT_TRUE(dreamy.modules[fx::kChorus].on);
    EXPECT_TRUE(dreamy.modules[fx::kEcho].on);
    EXPECT_TRUE(dreamy.modules[fx::kReverb].on);
    EXPECT_FALSE(dreamy.modules[fx::kPitch].on);
    EXPECT_FLOAT_EQ(dreamy.modules[fx::kEcho].knob[0], 0.62f);
    EXPECT_FLOAT_EQ(dreamy.output_db, -1.0f);
    EXPECT_FLOAT_EQ(dreamy.width, 1.4f);

    // This entry is taken by position, not by key, so a change in the table's order can put
    // another preset under these checks.
    const fx::Params robot = fx::presets()[13].params;
    EXPECT_FLOAT_EQ(robot.modules[fx::kFlanger].knob[1], 0.95f);
    EXPECT_FLOAT_EQ(robot.modules[fx::kPitch].mix, 0.4f);
    EXPECT_FLOAT_EQ(robot.modules[fx::kPitch].knob[0], 0.0f);
    // Modules that are off keep their defaults.
    EXPECT_FLOAT_EQ(robot.modules[fx::kReverb].mix, 0.35f);

    // The two helper functions must agree with the first two table entries, preset_studio and
    // preset_clean.
    EXPECT_EQ(fx::match_preset(fx::standard_params()), 0);
    EXPECT_EQ(fx::match_preset(fx::clean_params()), 1);
}

TEST(Presets, SameIsTolerantAndIgnoresModulesOffInBoth) {
    const fx::Params base = fx::standard_params();
    struct Case {
        const char* what;
        void (*change)(fx::Params&);
        bool same;
    };
    // The steps lie on both sides of the tolerance: for mix and width 0.003 passes and 0.005 does
    // not, for the output 0.04 dB passes and 0.06 dB does not. Modules 2 and 4 are off in the
    // base, so their values are ignored, while module 7 is on and its values count.
    const Case cases[] = {
        {"knobs of an off module", [](fx::Params& p) { p.modules[2].knob[0] = 0.9f; }, true},
        {"mix of an off module", [](fx::Params& p) { p.modules[4].mix = 0.0f; }, true},
        {"switch differs", [](fx::Params& p) { p.modules[2].on = true; }, false},
        {"reverb mix +0.003", [](fx::Params& p) { p.modules[7].mix += 0.003f; }, true},
        {"reverb mix +0.005", [](fx::Params& p) { p.modules[7].mix += 0.005f; }, false},
        {"reverb size -0.005", [](fx::Params& p) { p.modules[7].knob[0] -= 0.005f; }, false},
        {"reverb damping +0.005", [](fx::Params& p) { p.modules[7].knob[1] += 0.005f; }, false},
        {"output 0.04 dB", [](fx::Params& p) { p.output_db = 0.04f; }, true},
        {"output 0.06 dB", [](fx::Params& p) { p.output_db = 0.06f; }, false},
        {"width +0.003", [](fx::Params& p) { p.width += 0.003f; }, true},
        {"width +0.005", [](fx::Params& p) { p.width += 0.005f; }, false},
        {"amount -0.005", [](fx::Params& p) { p.amount -= 0.005f; }, false},
        {"limiter", [](fx::Params& p) { p.limiter = false; }, false},
    };
    for (const Case& c : cases) {
        fx::Params p = base;
        c.change(p);
        EXPECT_EQ(fx::same(base, p), c.same) << c.what;
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(fx::same(p, base), c.same) << c.what;
        // The base is preset 0, so a change within the tolerance still matches it; the larger ones
        // must not land on another preset either.
        EXPECT_EQ(fx::match_preset(p), c.same ? 0 : -1) << c.what;
    }
}

TEST(Describe, ValueTexts) {
    struct Case {
        int module, knob;
        float value;
        const char* text;
    };
    // Frequencies and times follow exponential curves. The low-pass half fits 200 * 100^(2v) Hz,
    // so 0.25 gives 2000 Hz; the high-pass half fits 20 * 250^(2v - 1), so 0.6 gives about 60 Hz.
    // The echo time fits 40 * 30^v ms, so 0.6 gives about 308 ms. Values outside 0 to 1 are held
    // at the nearer end: 1.5 reads as +12 semitones and -2 as 40 ms. At 0.502 the filter still
    // shows the neutral dash, while 0.495 already shows a frequency.
    const Case cases[] = {
        {0, 0, 19.0f / 24.0f, "+7"},
        {0, 0, 5.0f / 24.0f, "-7"},
        {0, 0, 0.5f, "0"},
        {0, 0, 1.5f, "+12"},
        {0, 0, 0.0f, "-12"},
        {0, 1, 0.5f, "0 ct"},
        {0, 1, 0.75f, "+25 ct"},
        {0, 1, 0.0f, "-50 ct"},
        {1, 0, 0.5f, "\u2014"},
        {1, 0, 0.502f, "\u2014"},
        {1, 0, 1.0f, "HP 5.0 kHz"},
        {1, 0, 0.0f, "LP 200 Hz"},
        {1, 0, 0.495f, "LP 19.1 kHz"},
        {1, 0, 0.25f, "LP 2.0 kHz"},
        {1, 0, 0.6f, "HP 60 Hz"},
        {1, 1, 0.0f, "Q 0.6"},
        {1, 1, 1.0f, "Q 9.6"},
        {2, 0, 0.4f, "+12 dB"},
        {2, 0, 1.0f, "+30 dB"},
        {2, 1, 0.0f, "800 Hz"},
        {2, 1, 1.0f, "16.0 kHz"},
        {3, 0, 0.0f, "0.10 Hz"},
        {3, 0, 1.0f, "3.0 Hz"},
        {3, 1, 0.5f, "5.2 ms"},
        {4, 0, 0.25f, "0.13 Hz"},
        {4, 1, 0.6f, "60 %"},
        {5, 0, 1.0f, "3.0 Hz"},
        {5, 1, 0.5f, "50 %"},
        {6, 0, 0.6f, "308 ms"},
        {6, 0, 1.0f, "1200 ms"},
        {6, 0, -2.0f, "40 ms"},
        {6, 1, 0.4f, "40 %"},
        {7, 0, 0.35f, "35 %"},
        {7, 1, 1.0f, "100 %"},
        {8, 0, 0.5f, ""},
        {-1, 0, 0.5f, ""},
        {3, 2, 0.5f, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fx::describe(c.module, c.knob, c.value), c.text)
            << c.module << "/" << c.knob << " at " << c.value;
    }
    // NaN must read as the bottom of the range; std::clamp alone would pass it through, as its
    // comparisons with NaN are false.
    EXPECT_EQ(fx::describe(6, 0, std::nanf("")), "40 ms");
}

}  // namespace
