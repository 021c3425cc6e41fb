// What every parameter set that reading produces must satisfy.
#pragma once

#include <cmath>

#include "fuzz_check.h"
#include "fx/params.h"

inline bool unit_range(float v) {
    return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}

inline void check_params(const fx::Params& p) {
    // Modules that are switched off are checked too, so their stored values must be in range as
    // well.
    for (const fx::Module& m : p.modules) {
        FUZZ_CHECK(unit_range(m.mix));
        FUZZ_CHECK(unit_range(m.knob[0]));
        FUZZ_CHECK(unit_range(m.knob[1]));
    }
    // The output level and the width have wider ranges than 0 to 1, so unit_range does not fit
    // them.
    FUZZ_CHECK(std::isfinite(p.output_db) && p.output_db >= -30.0f && p.output_db <= 6.0f);
    FUZZ_CHECK(std::isfinite(p.width) && p.width >= 0.0f && p.width <= 2.0f);
    FUZZ_CHECK(unit_range(p.amount));
}
