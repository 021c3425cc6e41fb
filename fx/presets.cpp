// The built-in presets and the tolerant comparison behind the "modified" mark.
#include <cmath>
#include <initializer_list>

#include "fx/params.h"

namespace fx {

namespace {

// Builds the table of presets once and answers lookups in it, by key or by sound. Each entry
// starts from the module defaults and switches on just the modules it lists, through make. In the
// other direction, match_preset runs same over the table to find which preset the current settings
// still equal. An index into the table is the shared result, with -1 for no match.
struct On {
    int module;
    float mix, k0, k1;
};

// Modules missing from the list stay off but still carry their default mix and knobs, so switching
// one on later starts from sensible values. If a module were listed twice, the later entry would
// win.
Preset make(const char* key, std::initializer_list<On> on, float output_db, float width) {
    Preset p;
    p.key = key;
    for (int i = 0; i < kModuleCount; ++i) p.params.modules[i] = default_module(i);
    p.params.amount = 1.0f;
    p.params.limiter = true;
    for (const On& o : on) {
        Module& m = p.params.modules[o.module];
        m.on = true;
        m.mix = o.mix;
        m.knob[0] = o.k0;
        m.knob[1] = o.k1;
    }
    p.params.output_db = output_db;
    p.params.width = width;
    return p;
}

// Order matters: standard_params and clean_params take entries 0 and 1 by position. Pitch knobs
// follow mapping::semitones, so 0.208333 gives (0.208333 - 0.5) * 24 = -7 and 0.0 gives -12.
std::vector<Preset> build() {
    return {
        make("preset_studio", {{kReverb, 0.22f, 0.4f, 0.45f}}, 0, 1.0f),
        make("preset_clean", {}, 0, 1.0f),
        make("preset_hall", {{kReverb, 0.38f, 0.78f, 0.35f}}, 0, 1.0f),
        make("preset_cathedral", {{kReverb, 0.5f, 0.97f, 0.15f}}, -1, 1.2f),
        make("preset_stadium", {{kEcho, 0.25f, 0.3f, 0.2f}, {kReverb, 0.42f, 0.85f, 0.3f}}, -1,
             1.3f),
        make("preset_canyon", {{kEcho, 0.42f, 0.66f, 0.5f}, {kReverb, 0.2f, 0.6f, 0.5f}}, 0, 1.0f),
        make("preset_dreamy",
             {{kChorus, 0.45f, 0.2f, 0.6f},
              {kEcho, 0.25f, 0.62f, 0.45f},
              {kReverb, 0.45f, 0.9f, 0.25f}},
             -1, 1.4f),
        make("preset_helium", {{kPitch, 1.0f, 0.791667f, 0.5f}}, 0, 1.0f),
        make("preset_monster", {{kPitch, 1.0f, 0.208333f, 0.5f}, {kDrive, 0.35f, 0.3f, 0.3f}}, 0,
             1.0f),
        make("preset_radio", {{kFilter, 1.0f, 0.62f, 0.35f}, {kDrive, 0.55f, 0.4f, 0.3f}}, 0, 0.3f),
        make("preset_underwater",
             {{kFilter, 1.0f, 0.17f, 0.55f},
              {kChorus, 0.55f, 0.1f, 0.9f},
              {kReverb, 0.3f, 0.7f, 0.7f}},
             0, 1.0f),
        make("preset_jet", {{kFlanger, 0.55f, 0.2f, 0.75f}}, 0, 1.0f),
        make("preset_seventies", {{kPhaser, 0.55f, 0.3f, 0.6f}, {kReverb, 0.15f, 0.5f, 0.5f}}, 0,
             1.0f),
        make("preset_robot", {{kFlanger, 0.7f, 0.0f, 0.95f}, {kPitch, 0.4f, 0.0f, 0.5f}}, 0, 1.0f),
        make("preset_lofi", {{kFilter, 1.0f, 0.24f, 0.3f}, {kDrive, 0.6f, 0.45f, 0.2f}}, 0, 0.7f),
    };
}

// The comparison is strict, and a NaN on either side makes it false, so such a value matches
// nothing.
bool near(float a, float b, float tolerance) {
    return std::fabs(a - b) < tolerance;
}

}  // namespace

const std::vector<Preset>& presets() {
    // Built on the first call; C++ makes that initialisation safe across threads, and the returned
    // reference stays valid until program exit.
    static const std::vector<Preset> table = build();
    return table;
}

int find_preset(const std::string& key) {
    const std::vector<Preset>& table = presets();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].key == key) return static_cast<int>(i);
    }
    return -1;
}

Params standard_params() {
    return presets()[0].params;
}

Params clean_params() {
    return presets()[1].params;
}

bool same(const Params& a, const Params& b) {
    for (int i = 0; i < kModuleCount; ++i) {
        const Module& ma = a.modules[i];
        const Module& mb = b.modules[i];
        if (ma.on != mb.on) return false;
        // Both modules are off here, so their mix and knobs are ignored: turning a knob on a
        // module that is off does not lose the match.
        if (!ma.on) continue;
        // Knob values rounded to two decimals still match: 0.79 against 0.791667 differs by about
        // 0.0017, below 0.004.
        if (!near(ma.mix, mb.mix, 0.004f) || !near(ma.knob[0], mb.knob[0], 0.004f) ||
            !near(ma.knob[1], mb.knob[1], 0.004f))
            return false;
    }
    if (!near(a.output_db, b.output_db, 0.05f)) return false;
    if (!near(a.width, b.width, 0.004f)) return false;
    if (!near(a.amount, b.amount, 0.004f)) return false;
    return a.limiter == b.limiter;
}

int match_preset(const Params& p) {
    const std::vector<Preset>& table = presets();
    // The first match wins, so table order decides if two presets ever fall within tolerance of
    // each other.
    for (size_t i = 0; i < table.size(); ++i) {
        if (same(table[i].params, p)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace fx
