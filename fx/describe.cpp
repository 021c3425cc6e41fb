// Knob values in physical units; the mappings are the ones the effects process with.
#include <cmath>
#include <cstdio>

#include "fx/internal/clamp.h"
#include "fx/internal/mapping.h"
#include "fx/params.h"

namespace fx {

namespace {

// fmt must hold exactly one conversion that takes a double. Longer results are cut to 63
// characters and stay terminated.
std::string format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Separate from format because %d needs a real int in the variable arguments; a double there would
// be undefined.
std::string format_int(const char* fmt, int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string pct(float v) {
    return format("%.0f %%", v * 100.0);
}

// Slow rates get a second decimal: 0.25 reads "0.25 Hz", 2.5 reads "2.5 Hz".
std::string rate(double hz) {
    return format(hz < 1.0 ? "%.2f Hz" : "%.1f Hz", hz);
}

// The unit is chosen before rounding, so 999.6 reads "1000 Hz" and 1000 reads "1.0 kHz".
std::string hz(double f) {
    if (f >= 1000.0) return format("%.1f kHz", f / 1000.0);
    return format("%.0f Hz", f);
}

// Within 0.004 of the knob's centre a dash replaces the frequency: 0.503 gives the dash, 0.51 a
// type and a cutoff.
std::string cutoff(float v) {
    if (std::fabs(v - 0.5f) < 0.004f) return "\u2014";
    return (mapping::filter_highpass(v) ? "HP " : "LP ") + hz(mapping::filter_hz(v));
}

}  // namespace

// An unknown module or knob gives an empty string; the value is clamped first, so NaN reads as 0.
std::string describe(int module, int knob, float value) {
    if (knob < 0 || knob > 1) return "";
    const float v = clamp_value(value, 0.0f, 1.0f);
    const bool first = knob == 0;
    switch (module) {
        case kPitch:
            if (first) {
                const int n = mapping::semitones(v);
                // Zero has its own text because %+d would print it as "+0".
                return n == 0 ? "0" : format_int("%+d", n);
            } else {
                // Rounded before the zero test, so 0.3 cents reads "0 ct".
                const int n = static_cast<int>(std::round(mapping::cents(v)));
                return n == 0 ? "0 ct" : format_int("%+d ct", n);
            }
        case kFilter:
            return first ? cutoff(v) : format("Q %.1f", mapping::filter_q(v));
        case kDrive:
            return first ? format("+%.0f dB", mapping::drive_db(v)) : hz(mapping::drive_tone_hz(v));
        case kChorus:
            return first ? rate(mapping::chorus_rate_hz(v))
                         : format("%.1f ms", mapping::chorus_depth_ms(v));
        case kFlanger:
            return first ? rate(mapping::flanger_rate_hz(v)) : pct(v);
        case kPhaser:
            return first ? rate(mapping::phaser_rate_hz(v)) : pct(v);
        case kEcho:
            return first ? format("%.0f ms", mapping::echo_ms(v)) : pct(v);
        case kReverb:
            return pct(v);
        default:
            return "";
    }
}

}  // namespace fx
