// The audio path's own tanh and the vector math against the C library's scalar functions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/internal/fast_math.h"
#include "fx/internal/vector_math.h"

namespace {

TEST(FastMath, TanhMatchesTheLibrary) {
    double worst_abs = 0, worst_rel = 0;
    // About 32,800 points, reaching far enough to cover the flat ends, where tanh is 1 or -1 in
    // single precision.
    for (float x = -12.0f; x <= 12.0f; x += 0.000731f) {
        const double want = std::tanh(double(x));
        const double got = fx::tanh_audio(x);
        worst_abs = std::max(worst_abs, std::fabs(got - want));
        // Near zero a small absolute error can still be a large share of the value, so the
        // relative error is tracked as well. An exact zero is skipped because it would be the
        // divisor.
        if (want != 0) worst_rel = std::max(worst_rel, std::fabs(got - want) / std::fabs(want));
    }
    EXPECT_LT(worst_abs, 2e-7);
    EXPECT_LT(worst_rel, 1e-6);
    EXPECT_EQ(fx::tanh_audio(0.0f), 0.0f);
    EXPECT_EQ(fx::tanh_audio(100.0f), 1.0f);
    EXPECT_EQ(fx::tanh_audio(-INFINITY), -1.0f);
    EXPECT_TRUE(std::isnan(fx::tanh_audio(std::nanf(""))));
    EXPECT_LE(fx::tanh_audio(0.3f), 0.3f);
}

TEST(VectorMath, AgreesWithScalarFunctionsForEveryLength) {
    using Fn = void (*)(const float*, float*, int);
    struct Case {
        const char* name;
        Fn vec;
        double (*ref)(double);
        float lo, hi;
    };
    const Case cases[] = {
        {"sin", fx::vmath::sin, [](double x) { return std::sin(x); }, -7.0f, 7.0f},
        {"cos", fx::vmath::cos, [](double x) { return std::cos(x); }, -7.0f, 7.0f},
        {"exp", fx::vmath::exp, [](double x) { return std::exp(x); }, -5.0f, 5.0f},
        {"tan", fx::vmath::tan, [](double x) { return std::tan(x); }, 0.0f, 1.2f},
    };
    for (const Case& c : cases) {
        // Lengths on and beside multiples of four exercise both full vectors and leftover
        // elements.
        for (int n : {1, 3, 4, 5, 63, 64}) {
            // No reference result comes near -99, so an element that the function fails to write
            // is caught.
            std::vector<float> x(n), y(n, -99.0f);
            // Spreads n points from lo to hi inclusive; for n = 1 the max avoids 0 / 0 and only lo
            // is tested.
            for (int i = 0; i < n; ++i) x[i] = c.lo + (c.hi - c.lo) * i / std::max(1, n - 1);
            c.vec(x.data(), y.data(), n);
            for (int i = 0; i < n; ++i) {
                const double want = c.ref(x[i]);
                // The tolerance is absolute up to magnitude 1 and relative above it: exp(5) is
                // about 148.4 and may be off by about 5.9e-5.
                EXPECT_NEAR(y[i], want, 4e-7 * std::max(1.0, std::fabs(want)))
                    << c.name << " n=" << n << " x=" << x[i];
            }
        }
    }
    // In place, as the effects use it.
    std::vector<float> v = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    fx::vmath::sin(v.data(), v.data(), 6);
    EXPECT_NEAR(v[5], std::sin(0.6), 1e-7);
}

}  // namespace
