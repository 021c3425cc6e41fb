/*
 * Sends synthetic signals through the effects rack and measures what comes out. Most checks follow
 * one pattern: start from the clean parameters, switch on a single module, run the signal in place
 * and compare a measured figure with a limit. The last ones drive everything at full or play loud
 * tones to see whether the output stays finite and below the clipping limit. Signals hold two
 * interleaved samples per frame, so frame j starts at index 2 * j.
 */
#include <cmath>

#include "app/internal/selftest_checks.h"
#include "app/internal/selftest_signals.h"
#include "fx/params.h"
#include "support/console.h"

namespace selftest {
namespace {

// Both levels are taken over the same stretch of time, so that a start-up phase can be left out of
// both. Half the amplitude gives about -6 dB.
double gain_db(const Signal& out, const Signal& in, double t0, double t1) {
    return 20.0 * std::log10(rms(out, t0, t1) / rms(in, t0, t1));
}

int all_off() {
    Signal in = sine(1000.0f, 0.5f, 0.5f);
    Signal out = in;
    run_rack(fx::clean_params(), out);
    // Compares sample by sample, so even a short delay in the rack would fail here, not only a
    // change in level.
    const float dev = max_deviation(out, in, 0);
    con::printf("Alles aus: groesste Abweichung %.2e", dev);
    return verdict(dev < 1e-5f);
}

int amount_zero() {
    fx::Params p = fx::presets()[fx::find_preset("preset_dreamy")].params;
    p.amount = 0.0f;
    // Output level and width act apart from the amount, so they are set to neutral; otherwise the
    // preset's own values could cause a deviation.
    p.output_db = 0.0f;
    p.width = 1.0f;
    Signal in = sine(500.0f, 0.5f, 1.0f);
    Signal out = in;
    run_rack(p, out);
    // Frame 14400 is 0.3 s at 48 kHz; what comes before is not judged.
    const float dev = max_deviation(out, in, 14400);
    con::printf("Effekt-Anteil 0 %% bei vollem Hall/Echo/Chorus: groesste Abweichung %.2e", dev);
    return verdict(dev < 1e-4f);
}

// Counts upward zero crossings in the first channel. from_frame must be at least 1, because the
// loop reads the frame before it.
double rising_crossing_frequency(const Signal& s, std::size_t from_frame) {
    int count = 0;
    std::size_t first = 0, last = 0;
    const std::size_t frames = s.size() / 2;
    for (std::size_t j = from_frame; j < frames; ++j) {
        if (s[2 * (j - 1)] < 0.0f && s[2 * j] >= 0.0f) {
            if (count == 0) first = j;
            last = j;
            ++count;
        }
    }
    if (count < 2) return 0.0;
    // n crossings enclose n - 1 periods: crossings at frames 100, 209 and 318 give 2 * 48000 /
    // 218, about 440.4 Hz. With two or more crossings the divisor cannot be zero.
    return (count - 1) * static_cast<double>(kRate) / static_cast<double>(last - first);
}

int pitch() {
    int fails = 0;
    for (int n : {12, -12, 7}) {
        fx::Params p = fx::clean_params();
        p.modules[fx::kPitch].on = true;
        p.modules[fx::kPitch].mix = 1.0f;
        // Maps -12 to 0, +7 to about 0.79 and +12 to 1, with no shift in the middle.
        p.modules[fx::kPitch].knob[0] = static_cast<float>(n) / 24.0f + 0.5f;
        p.modules[fx::kPitch].knob[1] = 0.5f;
        Signal s = sine(440.0f, 0.4f, 1.5f);
        run_rack(p, s);
        const double f = rising_crossing_frequency(s, 14401);
        const double e = 440.0 * std::pow(2.0, n / 12.0);
        con::printf("Tonhoehe %+d Halbtoene: 440 Hz -> %.1f Hz (erwartet %.1f)", n, f, e);
        // A semitone is about 6 %, so 3 % tells the wanted one from its neighbours.
        fails += verdict(std::fabs(f - e) / e < 0.03);
    }
    return fails;
}

int low_pass() {
    fx::Params p = fx::clean_params();
    p.modules[fx::kFilter].on = true;
    p.modules[fx::kFilter].mix = 1.0f;
    p.modules[fx::kFilter].knob[0] = 0.25f;
    p.modules[fx::kFilter].knob[1] = 0.0f;
    double gains[2];
    const float freqs[2] = {200.0f, 8000.0f};
    for (int i = 0; i < 2; ++i) {
        Signal in = sine(freqs[i], 0.3f, 1.0f);
        Signal out = in;
        run_rack(p, out);
        // Leaves out the first 0.2 s, in which the filter may still be settling.
        gains[i] = gain_db(out, in, 0.2, 1.0);
    }
    con::printf("Tiefpass 2 kHz: 200 Hz %+.1f dB, 8 kHz %+.1f dB", gains[0], gains[1]);
    return verdict(std::fabs(gains[0]) < 1.0 && gains[1] < -15.0);
}

int echo() {
    fx::Params p = fx::clean_params();
    p.modules[fx::kEcho].on = true;
    p.modules[fx::kEcho].mix = 0.5f;
    p.modules[fx::kEcho].knob[0] = 0.6f;
    p.modules[fx::kEcho].knob[1] = 0.0f;
    Signal s = silence(2.0f);
    // A click of a single frame at 0.2 s, from which the delay is counted.
    s[2 * 9600] = 0.5f;
    s[2 * 9600 + 1] = 0.5f;
    run_rack(p, s);
    // Starts 100 frames after the click, so the dry click is not taken for its echo. If nothing
    // comes back, best stays at 9700, which reads as about 2.1 ms and fails.
    std::size_t best = 9700;
    float peak = -1.0f;
    for (std::size_t j = 9700; j < s.size() / 2; ++j) {
        if (std::fabs(s[2 * j]) > peak) {
            peak = std::fabs(s[2 * j]);
            best = j;
        }
    }
    const double delay = static_cast<double>(best - 9600) * 1000.0 / kRate;
    // For a knob at 0.6 this is about 307.8 ms; the formula runs from 40 ms at 0 to 1200 ms at 1.
    const double expected = 40.0 * std::pow(30.0, 0.6);
    con::printf("Echo: erstes Echo nach %.1f ms (erwartet %.1f, Anzeige %s)", delay, expected,
                fx::describe(fx::kEcho, 0, 0.6f).c_str());
    return verdict(std::fabs(delay - expected) < 2.0);
}

int reverb() {
    fx::Params p = fx::clean_params();
    p.modules[fx::kReverb].on = true;
    p.modules[fx::kReverb].mix = 1.0f;
    p.modules[fx::kReverb].knob[0] = 0.6f;
    p.modules[fx::kReverb].knob[1] = 0.4f;
    Signal s = silence(4.0f);
    // A burst of 480 frames, 10 ms long, starting at 0.1 s and over before the first measurement.
    for (int j = 4800; j < 4800 + 480; ++j) s[2 * j] = s[2 * j + 1] = 0.5f;
    run_rack(p, s);
    const double r1 = rms(s, 0.15, 0.65);
    const double r2 = rms(s, 3.0, 3.5);
    // The lower bound keeps the logarithm finite when the tail has died out completely. If the
    // early part is silent too, the ratio becomes infinite and the check fails, so a dead reverb
    // does not pass.
    const double decay = 20.0 * std::log10(std::fmax(r2, 1e-12) / r1);
    con::printf("Hall: nach 3 s um %.0f dB abgeklungen", decay);
    const int fails = verdict(decay < -30.0);

    Signal in = sine(1000.0f, 0.3f, 2.0f);
    Signal out = in;
    run_rack(p, out);
    // For information only; this level does not enter the result.
    con::printf("        Hall voll (Mix 100 %%) gegen Original: %+.1f dB\n",
                gain_db(out, in, 0.5, 2.0));
    return fails;
}

fx::Params everything_full(bool limiter) {
    fx::Params p = fx::clean_params();
    for (int i = 0; i < fx::kModuleCount; ++i) {
        p.modules[i].on = true;
        p.modules[i].mix = 1.0f;
        p.modules[i].knob[0] = 1.0f;
        p.modules[i].knob[1] = 1.0f;
    }
    // Back to the shortest delay, 40 ms by the formula in echo, after the loop has set it to the
    // longest.
    p.modules[fx::kEcho].knob[0] = 0.0f;
    p.amount = 1.0f;
    p.output_db = 6.0f;
    p.width = 2.0f;
    p.limiter = limiter;
    return p;
}

struct PeakResult {
    float peak = 0.0f;
    bool finite = true;
};

PeakResult peak_of(const Signal& s) {
    PeakResult r;
    for (float v : s) {
        if (!std::isfinite(v))
            r.finite = false;
        else
            r.peak = std::fmax(r.peak, std::fabs(v));
    }
    return r;
}

// The generator comes in by reference, so its state carries over from one call to the next.
int full_noise(Noise& noise, bool limiter) {
    Signal s(static_cast<std::size_t>(10 * kRate) * 2);
    for (float& v : s) v = noise.next();
    run_rack(everything_full(limiter), s);
    const PeakResult r = peak_of(s);
    if (limiter)
        con::printf("Alles voll, Rauschen 0 dBFS, 10 s: Spitze %.4f, endlich %s", r.peak,
                    r.finite ? "ja" : "NEIN");
    else
        con::printf("Dasselbe mit Limiter AUS: Spitze %.4f (weiche Kappung), endlich %s", r.peak,
                    r.finite ? "ja" : "NEIN");
    // The same ceiling applies with the limiter off, where the soft clipper has to hold it alone.
    return verdict(r.finite && r.peak <= 0.98f);
}

int presets_loud() {
    int conspicuous = 0;
    for (const fx::Preset& preset : fx::presets()) {
        Signal s = sine(220.0f, 0.9f, 2.0f);
        run_rack(preset.params, s);
        const PeakResult r = peak_of(s);
        if (!r.finite || r.peak > 0.98f) ++conspicuous;
    }
    con::printf("Voreinstellungen (%zu) mit lautem Ton: %d auffaellig", fx::presets().size(),
                conspicuous);
    // However many presets stand out, this counts as one failure.
    return verdict(conspicuous == 0);
}

}  // namespace

int effect_checks() {
    int fails = 0;
    fails += all_off();
    fails += amount_zero();
    fails += pitch();
    fails += low_pass();
    fails += echo();
    fails += reverb();
    Noise noise;
    fails += full_noise(noise, true);
    fails += full_noise(noise, false);
    fails += presets_loud();
    return fails;
}

int soft_clip_check() {
    const float hi = fx::soft_clip(3.0f);
    const float lo = fx::soft_clip(-3.0f);
    con::printf("Begrenzer: 3.0 -> %.3f, 0.5 unveraendert", hi);
    // The value 0.5 must come back exactly, since the clipper may bend only louder samples.
    return verdict(hi <= 0.98f && lo >= -0.98f && fx::soft_clip(0.5f) == 0.5f);
}

}  // namespace selftest
