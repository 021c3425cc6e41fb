// Knob value (0..1) to physical unit: shared by the effects and the value texts so that the
// text always names what is heard.
#pragma once

#include <cmath>

namespace fx::mapping {

inline int semitones(float a) {
    return static_cast<int>(std::round((a - 0.5f) * 24.0f));
}
inline float cents(float b) {
    return (b - 0.5f) * 100.0f;
}

// Above the centre a high-pass from 20 Hz to 5 kHz, below it a low-pass from 200 Hz to 20 kHz.
inline bool filter_highpass(float a) {
    return a > 0.5f;
}
inline float filter_hz(float a) {
    if (filter_highpass(a)) return 20.0f * std::pow(250.0f, (a - 0.5f) * 2.0f);
    return 200.0f * std::pow(100.0f, 2.0f * a);
}
inline float filter_q(float b) {
    return b * b * 9.0f + 0.6f;
}

inline float drive_db(float a) {
    return 30.0f * a;
}
inline float drive_tone_hz(float b) {
    return 800.0f * std::pow(20.0f, b);
}

inline float chorus_rate_hz(float a) {
    return 0.1f * std::pow(30.0f, a);
}
inline float chorus_depth_ms(float b) {
    return 9.5f * b + 0.5f;
}

inline float flanger_rate_hz(float a) {
    return 0.05f * std::pow(40.0f, a);
}
inline float phaser_rate_hz(float a) {
    return 0.05f * std::pow(60.0f, a);
}

inline float echo_ms(float a) {
    return 40.0f * std::pow(30.0f, a);
}

}  // namespace fx::mapping
