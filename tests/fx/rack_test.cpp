/*
 * Feeds generated stereo signals through fx::Rack and checks what comes out: the neutral settings,
 * the mix, amount, width and gain controls, the limiter and soft clip, and how state is cleared or
 * survives bad input. Samples are interleaved, so frame f sits at 2f and 2f + 1, and the default
 * rate is 48 kHz. Tests of a single setting take the output from run(), while tests of what
 * carries over between calls keep a Rack and pass buffers to run_into(), which overwrites them.
 * Parameters glide to their targets, so several comparisons start at frame 14400, 0.3 s in.
 */
#include <gtest/gtest.h>

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "fx/params.h"
#include "fx/rack.h"
#include "signals.h"

using namespace fxtest;

namespace {

// Largest absolute difference over both channels from the given frame on. The second signal must
// be at least as long as the first, whose size sets the loop.
double max_deviation(const Signal& a, const Signal& b, int from_frame = 0) {
    double d = 0;
    for (size_t i = 2 * static_cast<size_t>(from_frame); i < a.size(); ++i)
        d = std::max(d, double(std::fabs(a[i] - b[i])));
    return d;
}

TEST(Rack, AllOffIsTransparent) {
    // 0.9 is the highest level that the soft clip passes unchanged, so noise of this amplitude
    // must come through as it went in.
    const Signal in = noise(0.5f, 0.9f);
    EXPECT_LT(max_deviation(run(fx::clean_params(), in), in), 1e-5);
}

TEST(Rack, MixZeroLeavesTheInputWhateverTheEffect) {
    const Signal in = sine(300.0f, 0.4f, 0.3f);
    for (int m = 0; m < fx::kModuleCount; ++m) {
        fx::Params p = fx::clean_params();
        p.modules[m].on = true;
        p.modules[m].mix = 0.0f;
        EXPECT_LT(max_deviation(run(p, in), in), 1e-5) << fx::module_key(m);
    }
}

// Mix 0.5 keeps the full dry signal and adds the full wet one; mix 1 is the wet one alone.
TEST(Rack, MixHalfIsDryPlusWet) {
    const Signal in = sine(1000.0f, 0.2f, 0.6f);
    const Signal half = run(only(fx::kFilter, 0.5f, 0.25f, 0.0f), in);
    const Signal wet = run(only(fx::kFilter, 1.0f, 0.25f, 0.0f), in);
    double worst = 0;
    for (size_t i = 2 * 14400; i < in.size(); ++i)
        worst = std::max(worst, double(std::fabs(half[i] - in[i] - wet[i])));
    EXPECT_LT(worst, 1e-4);
    EXPECT_GT(rms(wet, 0.3, 0.6), 0.05);  // the wet part is really there
}

TEST(Rack, AmountZeroFadesBackToTheInput) {
    fx::Params p = fx::presets()[fx::find_preset("preset_dreamy")].params;
    // The amount glides down from full, so the start of the output still carries the effects and
    // only the part after 0.3 s is held to the input. Gain and width are made neutral so that the
    // plain input is the right reference.
    p.amount = 0.0f;
    p.output_db = 0.0f;
    p.width = 1.0f;
    const Signal in = sine(500.0f, 0.5f, 1.0f);
    const Signal out = run(p, in);
    EXPECT_LT(max_deviation(out, in, 14400), 1e-4);
    EXPECT_GT(max_deviation(out, in), 1e-3);  // it started from the full chain
}

TEST(Rack, WidthZeroIsMonoAndWidthTwoDoublesTheSide) {
    Signal in = sine(440.0f, 0.2f, 0.5f);
    const Signal other = sine(660.0f, 0.2f, 0.5f);
    // Left keeps 440 Hz and right gets 660 Hz, which gives both a mid and a side signal. With left
    // 0.2 and right -0.1 the sum is 0.1 and the difference 0.3; width 2 makes the difference 0.6
    // and keeps the sum, so the output is 0.35 and -0.25.
    for (size_t i = 1; i < in.size(); i += 2) in[i] = other[i];
    for (float width : {0.0f, 2.0f}) {
        fx::Params p = fx::clean_params();
        p.width = width;
        const Signal out = run(p, in);
        double side_err = 0, mid_err = 0;
        for (int i = 14400; i < frames_of(in); ++i) {
            const double side_in = in[2 * i] - in[2 * i + 1];
            const double side_out = out[2 * i] - out[2 * i + 1];
            side_err = std::max(side_err, std::fabs(side_out - double(width) * side_in));
            const double mid_in = in[2 * i] + in[2 * i + 1];
            const double mid_out = out[2 * i] + out[2 * i + 1];
            mid_err = std::max(mid_err, std::fabs(mid_out - mid_in));
        }
        EXPECT_LT(side_err, 1e-5) << width;
        EXPECT_LT(mid_err, 1e-5) << width;
    }
}

TEST(Rack, OutputGainIsClampedToSixDecibels) {
    fx::Params p = fx::clean_params();
    p.output_db = 40.0f;
    // At 0.05 the sine stays near 0.1 even after 6 dB of gain, far below the limiter's 0.9, so the
    // measured ratio is the output gain alone.
    const Signal in = sine(200.0f, 0.05f, 0.5f);
    EXPECT_NEAR(db(rms(run(p, in), 0.3, 0.5) / rms(in, 0.3, 0.5)), 6.0, 0.05);
    p.output_db = -100.0f;
    EXPECT_NEAR(db(rms(run(p, in), 0.3, 0.5) / rms(in, 0.3, 0.5)), -30.0, 0.05);
}

// All modules on, fully wet, with both knobs at the top, then the highest gain and width. The
// echo's first knob is the exception: at 0 its delay is 40 ms instead of 1.2 s, so its feedback
// comes round many times even in a short signal.
fx::Params everything_full(bool limiter) {
    fx::Params p = fx::clean_params();
    for (int m = 0; m < fx::kModuleCount; ++m) {
        p.modules[m] = {true, 1.0f, {1.0f, 1.0f}};
    }
    p.modules[fx::kEcho].knob[0] = 0.0f;
    p.output_db = 6.0f;
    p.width = 2.0f;
    p.limiter = limiter;
    return p;
}

TEST(Rack, LimiterAndSoftClipBoundLoudNoise) {
    fx::Rack on, off;
    on.set_params(everything_full(true));
    off.set_params(everything_full(false));
    Signal a = noise(3.0f, 1.0f, 1);
    Signal b = noise(3.0f, 1.0f, 2);
    run_into(on, a);
    run_into(off, b);
    EXPECT_TRUE(all_finite(a));
    EXPECT_TRUE(all_finite(b));
    // The limiter alone holds 0.9 (its envelope never lies below the peak).
    EXPECT_LE(peak(a), 0.9 + 1e-6);
    EXPECT_GT(on.limiter_blocks(), 0u);
    // Without it only the soft clip holds, above 0.9 but below 0.98.
    EXPECT_LE(peak(b), 0.98);
    EXPECT_GT(peak(b), 0.9);
    EXPECT_EQ(off.limiter_blocks(), 0u);
    // With no resets counted, the bounds above come from the limiter and the clip and not from
    // blocks that the numeric guard silenced.
    EXPECT_EQ(on.resets() + off.resets(), 0u);
}

TEST(Rack, LimiterCountsOnlyBlocksWhereItActs) {
    fx::Rack rack;
    rack.set_params(fx::clean_params());
    Signal quiet = sine(100.0f, 0.5f, 0.5f);
    run_into(rack, quiet);
    EXPECT_EQ(rack.limiter_blocks(), 0u);
    // A block is 480 frames or 10 ms, exactly one period of 100 Hz, so each block contains the
    // full 1.5 peak.
    Signal loud = sine(100.0f, 1.5f, 0.1f);  // 10 blocks, every one over 0.9
    run_into(rack, loud);
    EXPECT_EQ(rack.limiter_blocks(), 10u);
}

TEST(SoftClip, BoundsAndContinuity) {
    EXPECT_LE(fx::soft_clip(3.0f), 0.98f);
    EXPECT_GE(fx::soft_clip(-3.0f), -0.98f);
    EXPECT_LE(fx::soft_clip(1e30f), 0.98f);
    EXPECT_EQ(fx::soft_clip(0.5f), 0.5f);
    EXPECT_EQ(fx::soft_clip(0.9f), 0.9f);
    EXPECT_EQ(fx::soft_clip(-0.9f), -0.9f);
    EXPECT_NEAR(fx::soft_clip(0.9001f), 0.9001f, 1e-6);  // slope 1 at the knee
    // NaN must come out as NaN; turned into a bound, it would look like an ordinary sample.
    EXPECT_TRUE(std::isnan(fx::soft_clip(std::nanf(""))));
    float prev = -1.0f;
    // Checks that the curve never falls as the input rises and that it is odd, so both polarities
    // are shaped alike.
    for (float x = 0.0f; x < 4.0f; x += 0.01f) {
        const float y = fx::soft_clip(x);
        EXPECT_GE(y, prev) << x;
        EXPECT_EQ(fx::soft_clip(-x), -y) << x;
        prev = y;
    }
}

TEST(Rack, NumericGuardSilencesTheBlockAndRecovers) {
    fx::Params p = everything_full(true);
    p.output_db = 0.0f;
    fx::Rack rack;
    rack.set_params(p);
    // Fills the delay lines and filters first, so the guard has real state to clear.
    Signal warm = noise(0.5f, 0.3f);
    run_into(rack, warm);
    ASSERT_EQ(rack.resets(), 0u);

    // 0.01 s is a single block of 480 frames. Index 100 is the left channel of frame 50 and index
    // 201 the right channel of frame 100; two bad values in one block still count as one reset.
    Signal bad = noise(0.01f, 0.3f, 7);
    bad[100] = std::nanf("");
    bad[201] = INFINITY;
    rack.process(bad.data(), frames_of(bad));
    EXPECT_EQ(rack.resets(), 1u);
    EXPECT_EQ(peak(bad), 0.0);
    float levels[fx::kModuleCount];
    rack.take_levels(levels);
    for (float l : levels) EXPECT_TRUE(std::isfinite(l));

    // No NaN may survive in any effect state: later blocks are finite and audible.
    Signal after = noise(1.0f, 0.3f, 9);
    run_into(rack, after);
    EXPECT_EQ(rack.resets(), 1u);
    EXPECT_TRUE(all_finite(after));
    EXPECT_GT(rms(after, 0.5, 1.0), 0.01);
}

// A bad value in memory must not poison the smoothed states for good.
TEST(Rack, NonFiniteParametersDoNotSilenceForever) {
    fx::Params bad = everything_full(true);
    for (auto& m : bad.modules) m.mix = m.knob[0] = m.knob[1] = std::nanf("");
    bad.amount = bad.output_db = bad.width = std::nanf("");
    fx::Rack rack;
    rack.set_params(bad);
    Signal s1 = noise(0.3f, 0.3f);
    run_into(rack, s1);
    EXPECT_TRUE(all_finite(s1));

    // A smoother that had once taken in a NaN would stay NaN, since each step adds to its old
    // value. Sound parameters must therefore bring the input back, here within 0.8 s.
    rack.set_params(fx::clean_params());
    Signal s2 = sine(300.0f, 0.3f, 1.0f);
    const Signal in = s2;
    run_into(rack, s2);
    EXPECT_LT(max_deviation(s2, in, 38400), 1e-4);
}

TEST(Rack, SwitchedOffModuleIsClearedAndDoesNotReplay) {
    fx::Params p = only(fx::kEcho, 1.0f, 0.3f, 1.0f);  // long feedback tail
    fx::Rack rack;
    rack.set_params(p);
    // The echo's delay is about 111 ms here and the burst lasts 200 ms, so repeats are still
    // sounding when the module is switched off.
    Signal burst = sine(500.0f, 0.5f, 0.2f);
    run_into(rack, burst);

    p.modules[fx::kEcho].on = false;
    rack.set_params(p);
    Signal fading = silence(0.03f);
    run_into(rack, fading);
    const double early = rms(fading, 0.0, 0.01);
    const double later = rms(fading, 0.02, 0.03);
    EXPECT_GT(early, 0.0);
    EXPECT_LT(later, early * 0.75);  // decaying with the 30 ms fade

    // Time for the fade to end and the module to be cleared.
    Signal idle = silence(0.5f);
    run_into(rack, idle);
    p.modules[fx::kEcho].on = true;
    rack.set_params(p);
    // Two seconds is longer than the longest delay of 1.2 s, so anything left in the line would be
    // heard before the end.
    Signal again = silence(2.0f);
    run_into(rack, again);
    EXPECT_EQ(peak(again), 0.0);
}

TEST(Rack, LevelsArePeaksSinceTheLastRead) {
    // At the lowest drive the curve keeps a peak of 0.3 at 0.3, and the open tone filter hardly
    // touches 200 Hz, so the level should lie near 0.3.
    fx::Params p = only(fx::kDrive, 1.0f, 0.0f, 1.0f);
    fx::Rack rack;
    rack.set_params(p);
    Signal s = sine(200.0f, 0.3f, 0.2f);
    run_into(rack, s);
    float levels[fx::kModuleCount];
    rack.take_levels(levels);
    EXPECT_GT(levels[fx::kDrive], 0.2f);
    EXPECT_LT(levels[fx::kDrive], 0.4f);
    for (int m = 0; m < fx::kModuleCount; ++m) {
        if (m != fx::kDrive) {
            EXPECT_EQ(levels[m], 0.0f) << m;
        }
    }
    // Reading clears the peaks, and nothing has been processed since, so a second read gives
    // zeros.
    rack.take_levels(levels);
    for (float l : levels) EXPECT_EQ(l, 0.0f);
}

TEST(Rack, ResetClearsTails) {
    fx::Rack rack;
    rack.set_params(only(fx::kReverb, 1.0f, 1.0f, 0.0f));
    Signal burst = noise(0.2f, 0.5f);
    run_into(rack, burst);
    rack.reset();
    Signal tail = silence(0.5f);
    run_into(rack, tail);
    EXPECT_EQ(peak(tail), 0.0);
}

TEST(Rack, FormatChangeResizesTheLines) {
    // At 96 kHz the echo line must hold 1.3 s = 124800 frames; the delay is still 307.8 ms.
    const float rate = 96000.0f;
    fx::Rack rack;
    // Unusable rates come first; the rack must get through them and still take the valid one.
    rack.set_format(-1.0f);
    rack.set_format(0.0f);
    rack.set_format(INFINITY);
    rack.set_format(std::nanf(""));
    rack.set_format(rate);
    rack.set_params(only(fx::kEcho, 1.0f, 0.6f, 0.0f));
    Signal s(2 * 96000, 0.0f);
    s[2 * 9600] = s[2 * 9600 + 1] = 0.5f;
    run_into(rack, s, 960);
    // The search starts 100 frames after the impulse at frame 9600. The echo is due about 29553
    // frames after it, 307.8 ms at 96 kHz.
    const int at = loudest_frame(s, 0, 9700);
    EXPECT_NEAR((at - 9600) * 1000.0 / rate, 307.8455, 0.1);

    fx::Rack slow;
    slow.set_format(rate);
    slow.set_params(only(fx::kEcho, 1.0f, 1.0f, 0.0f));  // 1.2 s
    // Two seconds of frames, because the echo comes 115200 frames after the impulse, more than a
    // line of 65536 frames could hold.
    Signal longer(2 * 2 * 96000, 0.0f);
    longer[2 * 1000] = 0.5f;
    run_into(slow, longer, 960);
    const int far = loudest_frame(longer, 0, 2000);
    EXPECT_NEAR((far - 1000) / rate, 1.2, 0.01);
}

#if defined(__x86_64__) || defined(__i386__)
// Reverb and echo tails decay into subnormals; the rack must leave flush-to-zero and
// denormals-are-zero set on the thread that processes.
TEST(Rack, ProcessLeavesDenormalsFlushedOnTheCallingThread) {
    const unsigned saved = _mm_getcsr();
    // Clears flush-to-zero (0x8000) and denormals-are-zero (0x40), so if they are set afterwards,
    // process() has set them.
    _mm_setcsr(saved & ~0x8040u);
    fx::Rack rack;
    Signal s = sine(100.0f, 0.1f, 0.01f);
    rack.process(s.data(), frames_of(s));
    const unsigned csr = _mm_getcsr();
    // volatile makes the multiplication happen at run time under the current control word. It has
    // to come before the saved word is restored; without flushing, the product would be 5e-40 and
    // not zero.
    volatile float tiny = 1e-39f;  // subnormal
    volatile float product = tiny * 0.5f;
    _mm_setcsr(saved);
    EXPECT_EQ(csr & 0x8040u, 0x8040u);
    EXPECT_EQ(product, 0.0f);
}
#endif

TEST(Rack, ProcessCutsLongBuffersAndIgnoresEmptyOnes) {
    const fx::Params p = fx::presets()[fx::find_preset("preset_canyon")].params;
    const Signal in = noise(1.0f, 0.5f);
    Signal chunked = in;
    Signal whole = in;
    {
        fx::Rack rack;
        rack.set_params(p);
        run_into(rack, chunked, 480);
    }
    {
        fx::Rack rack;
        rack.set_params(p);
        // Empty and negative lengths must leave both the buffer and the rack's state alone, or the
        // exact comparison at the end would fail.
        rack.process(whole.data(), 0);
        rack.process(whole.data(), -5);
        // One call with all 48000 frames has to be cut into the same 480-frame blocks as the
        // chunked run to match it exactly.
        rack.process(whole.data(), frames_of(whole));
    }
    EXPECT_EQ(max_deviation(chunked, whole), 0.0);
}

}  // namespace
