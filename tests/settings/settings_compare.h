// Field-by-field comparison of settings records for the tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "settings/settings.h"

// Compares two settings records in a fixed order and stops at the first mismatch, so a failing
// test can print the field's name instead of a bare false. settings_diff hands each block of
// effect parameters to same_params, which lets floats differ by up to tol, while all other fields
// must match exactly. A NaN on either side counts as a difference even against another NaN, since
// no comparison with it is true.
inline bool same_params(const fx::Params& a, const fx::Params& b, float tol) {
    auto near = [tol](float x, float y) { return std::fabs(x - y) <= tol; };
    for (int i = 0; i < fx::kModuleCount; ++i) {
        const fx::Module& m = a.modules[i];
        const fx::Module& n = b.modules[i];
        if (m.on != n.on || !near(m.mix, n.mix) || !near(m.knob[0], n.knob[0]) ||
            !near(m.knob[1], n.knob[1]))
            return false;
    }
    return near(a.amount, b.amount) && near(a.output_db, b.output_db) && near(a.width, b.width) &&
           a.limiter == b.limiter;
}

// Empty when equal, else the name of the first field that differs.
inline std::string settings_diff(const Settings& a, const Settings& b, float tol = 0.0f) {
    if (!same_params(a.params, b.params, tol)) return "params";
    if (a.preset != b.preset) return "preset";
    // Checked before the loop, which uses one index for both vectors.
    if (a.user_presets.size() != b.user_presets.size()) return "user_presets.size";
    for (std::size_t i = 0; i < a.user_presets.size(); ++i) {
        if (a.user_presets[i].name != b.user_presets[i].name) return "up_name " + std::to_string(i);
        if (!same_params(a.user_presets[i].params, b.user_presets[i].params, tol))
            return "up " + std::to_string(i);
    }
// #f turns the field name into the returned text, and the return leaves settings_diff itself.
#define ORVL_CMP(f) \
    if (!(a.f == b.f)) return #f;
    ORVL_CMP(off_saved)
    if (!same_params(a.off_params, b.off_params, tol)) return "off_params";
    ORVL_CMP(off_preset)
    ORVL_CMP(active)
    ORVL_CMP(active_on_start)
    ORVL_CMP(compact)
    ORVL_CMP(compact_on_top)
    ORVL_CMP(output)
    ORVL_CMP(last_default)
    ORVL_CMP(channel)
    ORVL_CMP(language)
    ORVL_CMP(theme)
    ORVL_CMP(win_x)
    ORVL_CMP(win_y)
    ORVL_CMP(win_w)
    ORVL_CMP(win_h)
    ORVL_CMP(collapsed)
    ORVL_CMP(mini_x)
    ORVL_CMP(mini_y)
    ORVL_CMP(mini_w)
    ORVL_CMP(mini_h)
    ORVL_CMP(win_state)
#undef ORVL_CMP
    return "";
}
