// The vectorised effects against plain per-sample models of their formulas, sample for sample,
// on the baseline path and on the AVX2/FMA path. The models use the scalar maths library; the
// effects use vector maths (within 4 ulp) and, on the fast path, FMA, so each case allows what
// rounding can do to it and nothing more.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fx/internal/drive.h"
#include "fx/internal/echo.h"
#include "fx/internal/phaser.h"
#include "fx/internal/pitch_shifter.h"
#include "fx/internal/reverb.h"
#include "fx/params.h"
#include "fx/rack.h"
#include "fx/simd.h"
#include "signals.h"

namespace {

constexpr float kSr = 48000.0f;
constexpr float kPi = std::numbers::pi_v<float>;

using Buffer = std::vector<float>;

// ---- the models: one frame at a time, straight from the formulas ----

struct ReverbModel {
    struct Line {
        Buffer buf;
        size_t i = 0;
        float state = 0.0f;
    };
    Line comb[2][8], ap[2][4];
    explicit ReverbModel(float sr) {
        const int kComb[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        const int kAp[4] = {556, 441, 341, 225};
        for (int c = 0; c < 2; ++c) {
            const int spread = c == 0 ? 0 : 23;
            auto len = [&](int t) {
                return std::max<size_t>(1,
                                        static_cast<size_t>((t + spread) * double(sr) / 44100.0));
            };
            for (int k = 0; k < 8; ++k) comb[c][k].buf.assign(len(kComb[k]), 0.0f);
            for (int k = 0; k < 4; ++k) ap[c][k].buf.assign(len(kAp[k]), 0.0f);
        }
    }
    void frame(const fx::Module& m, float& l, float& r) {
        const float g = 0.28f * m.knob[0] + 0.7f;
        const float d = 0.6f * m.knob[1];
        const float in = (l + r) * 0.015f;
        float* io[2] = {&l, &r};
        for (int c = 0; c < 2; ++c) {
            float s = 0.0f;
            for (Line& cb : comb[c]) {
                const float out = cb.buf[cb.i];
                cb.state = out * (1.0f - d) + cb.state * d;
                cb.buf[cb.i] = in + cb.state * g;
                cb.i = (cb.i + 1) % cb.buf.size();
                s += out;
            }
            float x = s;
            for (Line& a : ap[c]) {
                const float out = a.buf[a.i];
                a.buf[a.i] = x + out * 0.5f;
                x = out - x;
                a.i = (a.i + 1) % a.buf.size();
            }
            *io[c] = x * 1.4f;
        }
    }
};

struct PhaserModel {
    float z[2][6] = {}, last[2] = {}, p = 0.0f;
    void frame(const fx::Module& m, float& l, float& r) {
        const float rate = 0.05f * std::pow(60.0f, m.knob[0]);
        const float fb = 0.8f * m.knob[1];
        p += rate / kSr;
        if (p >= 1.0f) p -= 1.0f;
        float* io[2] = {&l, &r};
        for (int c = 0; c < 2; ++c) {
            const float s = std::sin(2.0f * kPi * (p + (c == 0 ? 0.0f : 0.25f)));
            const float fc = 200.0f * std::pow(15.0f, (s + 1.0f) / 2.0f);
            const float t = std::tan(kPi * fc / kSr);
            const float a = (t - 1.0f) / (t + 1.0f);
            float u = *io[c] + fb * last[c];
            for (float& zs : z[c]) {
                const float y = a * u + zs;
                zs = u - a * y;
                u = y;
            }
            last[c] = u;
            *io[c] = u;
        }
    }
};

struct PitchModel {
    float w = 0.05f * kSr;
    Buffer line[2] = {Buffer(4096, 0.0f), Buffer(4096, 0.0f)};
    int k = 0;
    float h = 0.0f;
    float tap(const Buffer& b, float delay) const {
        const double p = k - double(delay);
        const double f = std::floor(p);
        const int i = static_cast<int>(f) & 4095;
        return b[i] + (b[(i + 1) & 4095] - b[i]) * static_cast<float>(p - f);
    }
    void frame(const fx::Module& m, float& l, float& r) {
        const float semis = std::round((m.knob[0] - 0.5f) * 24.0f);
        const float cents = (m.knob[1] - 0.5f) * 100.0f;
        const float ratio = std::pow(2.0f, (cents + 100.0f * semis) / 1200.0f);
        line[0][k] = l;
        line[1][k] = r;
        k = (k + 1) & 4095;
        h += (1.0f - ratio) / w;
        h -= std::floor(h);
        if (h >= 1.0f) h = 0.0f;  // a tiny negative phase rounds up to 1
        float h2 = h + 0.5f;
        if (h2 >= 1.0f) h2 -= 1.0f;
        const float w1 = std::sin(kPi * h) * std::sin(kPi * h);
        const float w2 = std::sin(kPi * h2) * std::sin(kPi * h2);
        l = tap(line[0], h * w + 2.0f) * w1 + tap(line[0], h2 * w + 2.0f) * w2;
        r = tap(line[1], h * w + 2.0f) * w1 + tap(line[1], h2 * w + 2.0f) * w2;
    }
};

struct DriveModel {
    float lp[2] = {};
    void frame(const fx::Module& m, float& l, float& r) {
        const float g = std::pow(10.0f, 30.0f * m.knob[0] / 20.0f);
        const float make = 0.3f / std::tanh(0.3f * g);
        const float c = 1.0f - std::exp(-2.0f * kPi * 800.0f * std::pow(20.0f, m.knob[1]) / kSr);
        float* io[2] = {&l, &r};
        for (int ch = 0; ch < 2; ++ch) {
            lp[ch] += (std::tanh(g * *io[ch]) * make - lp[ch]) * c;
            *io[ch] = lp[ch];
        }
    }
};

struct EchoModel {
    Buffer line[2] = {Buffer(65536, 0.0f), Buffer(65536, 0.0f)};
    int k = 0;
    float ts = 0.0f, ll = 0.0f, lr = 0.0f;
    float tap(const Buffer& b) const {
        const double p = k - double(ts);
        const double f = std::floor(p);
        const int i = static_cast<int>(f) & 65535;
        return b[i] + (b[(i + 1) & 65535] - b[i]) * static_cast<float>(p - f);
    }
    void frame(const fx::Module& m, float& l, float& r) {
        const float target = 40.0f * std::pow(30.0f, m.knob[0]) * 0.001f * kSr;
        if (ts <= 0.0f) ts = target;
        const float fb = 0.85f * m.knob[1];
        const float c = 1.0f - std::exp(-2.0f * kPi * 5000.0f / kSr);
        ts += (target - ts) * 0.0004f;
        const float yl = tap(line[0]), yr = tap(line[1]);
        ll += (yl - ll) * c;
        lr += (yr - lr) * c;
        line[0][k] = l + fb * lr;
        line[1][k] = r + fb * ll;
        k = (k + 1) & 65535;
        l = yl;
        r = yr;
    }
};

// ---- running both ----

// For the first 1.5 s the knobs change every eight blocks, so that the per-block set-up and the
// glides are compared too; then they hold, so that what settles (the echo's delay time, within
// half a second) is compared settled. The last block is shorter than the rest.
fx::Module knobs_for(int block) {
    const float a[] = {1.0f, 0.8f, 0.55f, 0.25f, 0.0f, 0.6f};
    const float b[] = {1.0f, 0.3f, 0.75f, 0.0f, 0.5f, 0.9f};
    const int step = std::min(block, 150) / 8;
    return {true, 1.0f, {a[step % 6], b[step % 6]}};
}

// Every effect has prepare(State&, sr) and process(State&, module, sr, left, right, frames).
template <class State>
using Prepare = void (*)(State&, float);
template <class State>
using Process = void (*)(State&, const fx::Module&, float, float*, float*, int);

// Feeds the effect and its model the same noise, block by block; returns the largest
// difference over all samples.
template <class State, class Model>
double largest_difference(Prepare<State> prepare, Process<State> process, Model model) {
    State state;
    prepare(state, kSr);
    const fxtest::Signal in = fxtest::noise(3.0f, 0.5f, 777);
    const int frames = fxtest::frames_of(in);
    Buffer l(480), r(480);
    double worst = 0.0;
    int block = 0;
    for (int start = 0; start < frames; start += 480, ++block) {
        const int n = std::min(start + 480 < frames ? 480 : 317, frames - start);
        const fx::Module m = knobs_for(block);
        for (int j = 0; j < n; ++j) {
            l[j] = in[2 * (start + j)];
            r[j] = in[2 * (start + j) + 1];
        }
        process(state, m, kSr, l.data(), r.data(), n);
        for (int j = 0; j < n; ++j) {
            float ml = in[2 * (start + j)], mr = in[2 * (start + j) + 1];
            model.frame(m, ml, mr);
            if (!std::isfinite(l[j]) || !std::isfinite(r[j])) return 1e9;
            worst = std::max({worst, double(std::fabs(l[j] - ml)), double(std::fabs(r[j] - mr))});
        }
    }
    return worst;
}

struct Case {
    const char* name;
    double (*difference)();
    double tolerance;  // largest difference allowed, for noise of amplitude 0.5
};

// Each tolerance is what rounding can do: the reverb, drive and echo stay within a few float
// steps; the phaser's coefficients come from vector maths and pass through its feedback; the
// pitch shifter's taps sit up to 2400 samples back, where FMA rounds the position differently by
// up to 2.4e-4 of a sample, which white noise turns into that much of its amplitude.
const Case kCases[] = {
    {"reverb",
     [] { return largest_difference(fx::reverb_prepare, fx::reverb_process, ReverbModel(kSr)); },
     2e-6},
    {"phaser",
     [] { return largest_difference(fx::phaser_prepare, fx::phaser_process, PhaserModel()); },
     2e-5},
    {"pitch", [] { return largest_difference(fx::pitch_prepare, fx::pitch_process, PitchModel()); },
     5e-4},
    {"drive", [] { return largest_difference(fx::drive_prepare, fx::drive_process, DriveModel()); },
     1e-6},
    {"echo", [] { return largest_difference(fx::echo_prepare, fx::echo_process, EchoModel()); },
     1e-6},
};

class Paths : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam() && !fx::simd::fast_available()) GTEST_SKIP() << "no AVX2/FMA here";
        fx::simd::use_fast(GetParam());
        ASSERT_EQ(fx::simd::fast(), GetParam());
    }
    void TearDown() override { fx::simd::use_fast(true); }
};

TEST_P(Paths, EffectsMatchTheirModels) {
    for (const Case& c : kCases) EXPECT_LT(c.difference(), c.tolerance) << c.name;
}

// The comparison is sharp enough to see a small fault: a reverb whose damping is off by 1 %
// lies far outside the reverb's tolerance.
TEST_P(Paths, ComparisonSeesASmallFault) {
    const double off = largest_difference<fx::Reverb>(
        fx::reverb_prepare,
        [](fx::Reverb& x, const fx::Module& m, float sr, float* l, float* r, int n) {
            fx::Module wrong = m;
            wrong.knob[1] *= 1.01f;
            fx::reverb_process(x, wrong, sr, l, r, n);
        },
        ReverbModel(kSr));
    EXPECT_GT(off, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Fx, Paths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Avx2Fma" : "Baseline"; });

// The whole rack with every module full gives the same sound on both paths.
TEST(PathsRack, BothPathsAgreeOnTheWholeRack) {
    if (!fx::simd::fast_available()) GTEST_SKIP() << "no AVX2/FMA here";
    fx::Params p = fx::clean_params();
    for (int m = 0; m < fx::kModuleCount; ++m) p.modules[m] = {true, 1.0f, {1.0f, 1.0f}};
    p.modules[fx::kEcho].knob[0] = 0.0f;
    p.output_db = 6.0f;
    p.width = 2.0f;
    const fxtest::Signal in = fxtest::noise(3.0f, 0.5f, 99);
    fx::simd::use_fast(false);
    const fxtest::Signal base = fxtest::run(p, in);
    fx::simd::use_fast(true);
    const fxtest::Signal fast = fxtest::run(p, in);
    ASSERT_EQ(base.size(), fast.size());
    double worst = 0.0;
    for (size_t i = 0; i < base.size(); ++i)
        worst = std::max(worst, double(std::fabs(base[i] - fast[i])));
    EXPECT_LT(worst, 1e-3);
    EXPECT_GT(fxtest::rms(fast, 1.0, 3.0), 0.1);
}

}  // namespace
