// Module order, translation keys, default values and knob polarity.
#include "fx/params.h"

namespace fx {

namespace {

// Holds the fixed data of each effect module, looked up by module index: text keys, starting mix
// and starting knob values. Lookups check the index before they touch the table, so a bad one
// yields a neutral result.
struct ModuleInfo {
    const char* key;
    const char* knob[2];
    float mix;
    float knob_default[2];
};

// Rows must follow the order of ModuleIndex, as only position ties a row to its module. Pitch
// starts at (0.791667 - 0.5) * 24 = +7 semitones.
constexpr ModuleInfo kModules[kModuleCount] = {
    {"fx_pitch", {"knob_semitones", "knob_fine"}, 1.0f, {0.791667f, 0.5f}},
    {"fx_filter", {"knob_cutoff", "knob_resonance"}, 1.0f, {0.3f, 0.4f}},
    {"fx_drive", {"knob_drive", "knob_tone"}, 1.0f, {0.35f, 0.6f}},
    {"fx_chorus", {"knob_rate", "knob_depth"}, 0.5f, {0.3f, 0.5f}},
    {"fx_flanger", {"knob_rate", "knob_feedback"}, 0.5f, {0.25f, 0.6f}},
    {"fx_phaser", {"knob_rate", "knob_feedback"}, 0.5f, {0.35f, 0.5f}},
    {"fx_delay", {"knob_time", "knob_feedback"}, 0.35f, {0.6f, 0.4f}},
    {"fx_reverb", {"knob_size", "knob_damping"}, 0.35f, {0.6f, 0.4f}},
};

bool valid_module(int module) {
    return module >= 0 && module < kModuleCount;
}

}  // namespace

Module default_module(int module) {
    Module m;
    if (!valid_module(module)) return m;
    m.mix = kModules[module].mix;
    m.knob[0] = kModules[module].knob_default[0];
    m.knob[1] = kModules[module].knob_default[1];
    return m;
}

std::string module_key(int module) {
    return valid_module(module) ? kModules[module].key : "";
}

std::string knob_key(int module, int knob) {
    if (!valid_module(module) || knob < 0 || knob > 1) return "";
    return kModules[module].knob[knob];
}

// The filter's first knob counts because filter_hz switches from low-pass to high-pass at 0.5.
bool knob_bipolar(int module, int knob) {
    if (module == kPitch) return knob == 0 || knob == 1;
    return module == kFilter && knob == 0;
}

}  // namespace fx
