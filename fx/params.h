// The whole effect state as a plain value, the built-in presets and the value texts of the knobs.
#pragma once

#include <string>
#include <vector>

namespace fx {

constexpr int kModuleCount = 8;

// Module indices, fixed: also used by the settings file and the translation keys.
enum ModuleIndex { kPitch = 0, kFilter, kDrive, kChorus, kFlanger, kPhaser, kEcho, kReverb };

struct Module {
    bool on = false;
    float mix = 0.5f;
    float knob[2] = {0.5f, 0.5f};
};

struct Params {
    Module modules[kModuleCount];
    float amount = 1.0f;
    float output_db = 0.0f;
    float width = 1.0f;
    bool limiter = true;
};

struct Preset {
    std::string key;
    Params params;
};

Module default_module(int module);
// Empty string for an index outside 0..7 (or a knob outside 0..1).
std::string module_key(int module);
std::string knob_key(int module, int knob);
bool knob_bipolar(int module, int knob);
// Text of a knob value in physical units, for example "+7", "LP 2.0 kHz", "308 ms".
std::string describe(int module, int knob, float value);

// The 15 built-in presets in fixed order; built once, never changes.
const std::vector<Preset>& presets();
int find_preset(const std::string& key);
Params standard_params();
Params clean_params();
// Tolerant equality: decides whether the current sound still equals a preset.
bool same(const Params& a, const Params& b);
int match_preset(const Params& p);

float soft_clip(float x);

}  // namespace fx
