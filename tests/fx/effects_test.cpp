#include <gtest/gtest.h>

#include <cmath>

#include "fx/params.h"
#include "fx/rack.h"
#include "signals.h"

using namespace fxtest;

namespace {

Signal impulse(float seconds, int at, float left, float right) {
    Signal s = silence(seconds);
    s[2 * at] = left;
    s[2 * at + 1] = right;
    return s;
}

TEST(Pitch, ShiftsASineBySemitones) {
    const Signal in = sine(440.0f, 0.4f, 1.5f);
    for (int n : {12, -12, 7, -7, 3, -3, 0}) {
        const Signal out = run(only(fx::kPitch, 1.0f, n / 24.0f + 0.5f, 0.5f), in);
        const double expected = 440.0 * std::pow(2.0, n / 12.0);
        EXPECT_NEAR(frequency(out, 14401) / expected, 1.0, 0.03) << n << " semitones";
    }
}

TEST(Pitch, CentsAreNotRounded) {
    // +25 cents on 1 kHz is 14.5 Hz: clearly more than a rounding to 0 would give.
    const Signal out = run(only(fx::kPitch, 1.0f, 0.5f, 0.75f), sine(1000.0f, 0.4f, 2.0f));
    EXPECT_NEAR(frequency(out, 24000), 1000.0 * std::pow(2.0, 25.0 / 1200.0), 3.0);
}

TEST(Pitch, NeutralSettingIsADelayAtUnityLevel) {
    const Signal in = sine(440.0f, 0.4f, 0.5f);
    const Signal out = run(only(fx::kPitch, 1.0f, 0.5f, 0.5f), in);
    EXPECT_NEAR(db(rms(out, 0.2, 0.5) / rms(in, 0.2, 0.5)), 0.0, 0.05);
    // Equal to the input delayed by a fixed whole number of samples (the fixed tap delays).
    int best_lag = -1;
    double best = 1e9;
    for (int lag = 0; lag < 2400; ++lag) {
        double err = 0;
        for (int i = 14400; i < 14400 + 200; ++i)
            err = std::max(err, double(std::fabs(out[2 * i] - in[2 * (i - lag)])));
        if (err < best) best = err, best_lag = lag;
    }
    EXPECT_LT(best, 1e-4) << "lag " << best_lag;
}

TEST(Filter, LowPassAtTwoKilohertz) {
    const fx::Params p = only(fx::kFilter, 1.0f, 0.25f, 0.0f);
    const Signal low = sine(200.0f, 0.3f, 1.0f);
    const Signal high = sine(8000.0f, 0.3f, 1.0f);
    EXPECT_LT(std::fabs(db(rms(run(p, low), 0.2, 1.0) / rms(low, 0.2, 1.0))), 1.0);
    EXPECT_LT(db(rms(run(p, high), 0.2, 1.0) / rms(high, 0.2, 1.0)), -15.0);
}

TEST(Filter, CentreIsNeutralAndAboveItHighPass) {
    const Signal low = sine(100.0f, 0.3f, 1.0f);
    const Signal mid = sine(1000.0f, 0.3f, 1.0f);
    auto gain = [](const fx::Params& p, const Signal& s) {
        return db(rms(run(p, s), 0.5, 1.0) / rms(s, 0.5, 1.0));
    };
    // Centre: 20 kHz low-pass. Just above: 20 Hz high-pass. Top: 5 kHz high-pass.
    EXPECT_NEAR(gain(only(fx::kFilter, 1.0f, 0.5f, 0.0f), mid), 0.0, 0.2);
    EXPECT_NEAR(gain(only(fx::kFilter, 1.0f, 0.501f, 0.0f), mid), 0.0, 0.2);
    EXPECT_NEAR(gain(only(fx::kFilter, 1.0f, 0.501f, 0.0f), low), 0.0, 1.0);
    EXPECT_LT(gain(only(fx::kFilter, 1.0f, 1.0f, 0.0f), low), -40.0);
    EXPECT_LT(gain(only(fx::kFilter, 1.0f, 1.0f, 0.0f), mid), -20.0);
}

TEST(Filter, CutoffIsHeldAtFortyFivePercentOfTheRate) {
    // At 44.1 kHz the hold is 19845 Hz: the centre (20 kHz) and 19.98 kHz both land on it and
    // give the same output, 19.73 kHz lies below it. At 48 kHz nothing is held.
    const Signal in = noise(0.3f, 0.5f);
    auto out = [&](float knob, float rate) {
        return run(only(fx::kFilter, 1.0f, knob, 1.0f), in, rate);
    };
    EXPECT_TRUE(out(0.5f, 44100.0f) == out(0.4999f, 44100.0f));
    EXPECT_FALSE(out(0.5f, 44100.0f) == out(0.4985f, 44100.0f));
    EXPECT_FALSE(out(0.5f, 48000.0f) == out(0.4999f, 48000.0f));
}

TEST(Filter, ResonanceRaisesTheCutoffRegion) {
    // Low-pass at 2 kHz: a 2 kHz tone is lifted towards Q = 9.6 with full resonance.
    const Signal tone = sine(2000.0f, 0.05f, 1.0f);
    const double flat = rms(run(only(fx::kFilter, 1.0f, 0.25f, 0.0f), tone), 0.5, 1.0);
    const double peaked = rms(run(only(fx::kFilter, 1.0f, 0.25f, 1.0f), tone), 0.5, 1.0);
    EXPECT_GT(db(peaked / flat), 20.0);
}

TEST(Drive, BoundedAtFullDriveAndTransparentAtZero) {
    const Signal loud = sine(100.0f, 0.9f, 1.0f);
    const Signal out = run(only(fx::kDrive, 1.0f, 1.0f, 1.0f), loud);
    // From 0.5 s on, when fade and mix have reached 1 and the dry signal is gone.
    EXPECT_LE(peak(out, 24000), 0.3 + 1e-5);
    EXPECT_GT(peak(out, 24000), 0.29);

    const Signal soft = sine(100.0f, 0.05f, 0.5f);
    const Signal clean = run(only(fx::kDrive, 1.0f, 0.0f, 1.0f), soft);
    EXPECT_NEAR(db(rms(clean, 0.2, 0.5) / rms(soft, 0.2, 0.5)), 0.0, 0.4);
}

TEST(Drive, ToneDarkens) {
    const Signal hiss = sine(8000.0f, 0.05f, 0.5f);
    const double dark = rms(run(only(fx::kDrive, 1.0f, 0.0f, 0.0f), hiss), 0.2, 0.5);
    const double bright = rms(run(only(fx::kDrive, 1.0f, 0.0f, 1.0f), hiss), 0.2, 0.5);
    EXPECT_LT(db(dark / bright), -15.0);  // 800 Hz one-pole against 16 kHz
}

TEST(Chorus, WidensAMonoInput) {
    const Signal in = sine(300.0f, 0.3f, 2.0f);
    const Signal out = run(only(fx::kChorus, 1.0f, 0.5f, 1.0f), in);
    double diff = 0;
    for (int i = 24000; i < frames_of(out); ++i)
        diff = std::max(diff, double(std::fabs(out[2 * i] - out[2 * i + 1])));
    EXPECT_GT(diff, 0.05);
    EXPECT_TRUE(all_finite(out));
    EXPECT_LE(peak(out, 24000), 0.3 + 1e-4);  // an average of two delayed copies
}

TEST(Chorus, KeepsALowToneAtItsLevel) {
    // The voices are at most 0.5 ms apart at the smallest depth: no cancellation at 60 Hz.
    const Signal in = sine(60.0f, 0.3f, 3.0f);
    const Signal out = run(only(fx::kChorus, 1.0f, 0.3f, 0.0f), in);
    EXPECT_NEAR(db(rms(out, 0.5, 3.0) / rms(in, 0.5, 3.0)), 0.0, 0.3);
}

TEST(Flanger, FullFeedbackRingsButStaysStable) {
    const Signal in = noise(6.0f, 0.5f);
    const Signal out = run(only(fx::kFlanger, 1.0f, 1.0f, 1.0f), in);
    EXPECT_TRUE(all_finite(out));
    EXPECT_LT(rms(out, 5.0, 6.0), 2.0 * rms(out, 1.0, 2.0));

    // An impulse recirculates with feedback and is a single copy without it.
    const Signal ring = run(only(fx::kFlanger, 1.0f, 0.0f, 1.0f), impulse(0.5f, 9600, 0.5f, 0.5f));
    const Signal once = run(only(fx::kFlanger, 1.0f, 0.0f, 0.0f), impulse(0.5f, 9600, 0.5f, 0.5f));
    EXPECT_GT(rms(ring, 0.22, 0.26), 1e-4);
    EXPECT_EQ(rms(once, 0.22, 0.26), 0.0);
}

TEST(Flanger, HalfMixCombsASine) {
    // A moving comb: a steady tone swells and dips as the notches pass it.
    const Signal in = sine(2000.0f, 0.2f, 8.0f);
    const Signal out = run(only(fx::kFlanger, 0.5f, 0.0f, 0.0f), in);  // 0.05 Hz sweep
    double lo = 1e9, hi = 0;
    for (double t = 1.0; t < 8.0; t += 0.01) {
        const double r = rms(out, t, t + 0.01);
        lo = std::min(lo, r), hi = std::max(hi, r);
    }
    EXPECT_GT(db(hi / lo), 12.0);
}

TEST(Phaser, IsAnAllPassWithoutFeedback) {
    const Signal in = sine(700.0f, 0.3f, 2.0f);
    const Signal out = run(only(fx::kPhaser, 1.0f, 1.0f, 0.0f), in);
    EXPECT_NEAR(db(rms(out, 0.5, 2.0) / rms(in, 0.5, 2.0)), 0.0, 0.3);
}

TEST(Phaser, HalfMixSweepsNotchesWithChannelsApart) {
    const Signal in = sine(700.0f, 0.2f, 4.0f);
    const Signal out = run(only(fx::kPhaser, 0.5f, 1.0f, 0.0f), in);  // 3 Hz sweep
    double lo = 1e9, hi = 0, lr_gap = 0;
    for (double t = 1.0; t < 4.0; t += 0.01) {
        const double l = rms(out, t, t + 0.01, 0);
        const double r = rms(out, t, t + 0.01, 1);
        lo = std::min(lo, l), hi = std::max(hi, l);
        lr_gap = std::max(lr_gap, std::fabs(db(l / r)));
    }
    EXPECT_GT(db(hi / lo), 15.0);
    EXPECT_GT(lr_gap, 6.0);
}

TEST(Echo, FirstRepeatAfterTheKnobsTime) {
    const Signal out = run(only(fx::kEcho, 0.5f, 0.6f, 0.0f), impulse(2.0f, 9600, 0.5f, 0.5f));
    for (int c = 0; c < 2; ++c) {
        const int at = loudest_frame(out, c, 9700);
        EXPECT_NEAR((at - 9600) * 1000.0 / 48000.0, 307.8455, 2.0) << c;
    }
}

TEST(Echo, NoFeedbackGivesOneRepeat) {
    const Signal out = run(only(fx::kEcho, 1.0f, 0.3f, 0.0f), impulse(2.0f, 4800, 0.5f, 0.5f));
    const int first = loudest_frame(out, 0, 4801);
    EXPECT_GT(std::fabs(out[2 * first]), 0.2);
    EXPECT_LT(peak(out, first + 10), 1e-6);
}

TEST(Echo, FeedbackCrossesChannelsAndDarkens) {
    const fx::Params p = only(fx::kEcho, 1.0f, 0.3f, 1.0f);
    const int t = static_cast<int>(std::lround(0.04 * std::pow(30.0, 0.3) * 48000.0));
    const Signal out = run(p, impulse(3.0f, 4800, 0.5f, 0.0f));
    auto energy = [&](int centre, int c) {
        double e = 0;
        for (int i = centre - 40; i <= centre + 40; ++i)
            e += double(out[2 * i + c]) * out[2 * i + c];
        return e;
    };
    // Left impulse: first repeat left, second right, third left.
    EXPECT_GT(energy(4800 + t, 0), 100 * energy(4800 + t, 1));
    EXPECT_GT(energy(4800 + 2 * t, 1), 100 * energy(4800 + 2 * t, 0));
    EXPECT_GT(energy(4800 + 3 * t, 0), 100 * energy(4800 + 3 * t, 1));

    // Each pass through the 5 kHz low-pass takes the highs: a 12 kHz tone dies faster than 500 Hz.
    auto second_repeat_gain = [&](float hz) {
        Signal burst = silence(2.0f);
        const Signal tone = sine(hz, 0.3f, 0.1f);
        std::copy(tone.begin(), tone.end(), burst.begin());
        const Signal o = run(p, burst);
        const double t2 = 2.0 * t / 48000.0;
        return rms(o, t2 + 0.02, t2 + 0.08) / rms(burst, 0.02, 0.08);
    };
    EXPECT_LT(db(second_repeat_gain(12000.0f) / second_repeat_gain(500.0f)), -6.0);
}

TEST(Echo, TimeChangeGlides) {
    // A steady tone through the echo while the time grows by 30 ms: like tape, the echo is bent
    // down in pitch while the delay glides, and is back at pitch once it has settled.
    fx::Rack rack;
    rack.set_params(only(fx::kEcho, 1.0f, 0.5f, 0.0f));  // 219 ms
    Signal warm = sine(1000.0f, 0.3f, 1.0f);
    run_into(rack, warm);
    rack.set_params(only(fx::kEcho, 1.0f, 0.5376f, 0.0f));  // 249 ms
    Signal s = sine(1000.0f, 0.3f, 1.0f);
    run_into(rack, s);
    Signal bend(s.begin(), s.begin() + 2 * 2400);  // first 50 ms
    const double bent = frequency(bend, 0);
    EXPECT_GT(bent, 350.0);
    EXPECT_LT(bent, 900.0);
    EXPECT_NEAR(frequency(s, 24000), 1000.0, 2.0);
}

TEST(Reverb, DecaysByMoreThanThirtyDecibelsInThreeSeconds) {
    Signal in = silence(4.0f);
    for (int i = 4800; i < 4800 + 480; ++i) in[2 * i] = in[2 * i + 1] = 0.5f;
    const Signal out = run(only(fx::kReverb, 1.0f, 0.6f, 0.4f), in);
    const double r1 = rms(out, 0.15, 0.65), r2 = rms(out, 3.0, 3.5);
    EXPECT_LT(db(std::max(r2, 1e-12) / r1), -30.0);
    EXPECT_GT(r1, 1e-3);

    // Size 1 rings far longer.
    const Signal big = run(only(fx::kReverb, 1.0f, 1.0f, 0.4f), in);
    EXPECT_GT(rms(big, 3.0, 3.5), 10.0 * r2);
}

TEST(Reverb, ChannelsAreDecorrelated) {
    const Signal out = run(only(fx::kReverb, 1.0f, 0.6f, 0.4f), impulse(1.0f, 4800, 0.5f, 0.5f));
    double diff = 0;
    for (int i = 4800; i < frames_of(out); ++i)
        diff = std::max(diff, double(std::fabs(out[2 * i] - out[2 * i + 1])));
    EXPECT_GT(diff, 1e-3);
    // Nothing comes out before the shortest comb (1116 samples at 44.1 kHz) has filled.
    EXPECT_EQ(peak(out, 0) > 0 ? loudest_frame(out, 0, 0) > 4800 + 1200 : false, true);
    // Exactly: the tail starts when the shortest comb (1116 x 48000 / 44100 = 1214 samples)
    // comes round; before that only the faded-out dry impulse at frame 4800 is heard.
    double early = 0;
    for (int i = 4801; i < 4800 + 1214; ++i)
        early = std::max({early, double(std::fabs(out[2 * i])), double(std::fabs(out[2 * i + 1]))});
    EXPECT_EQ(early, 0.0);
    EXPECT_GT(std::fabs(out[2 * (4800 + 1214)]), 1e-3);
}

}  // namespace
