/*
 * Checks the number conversions of the settings text against the C library, which serves as the
 * reference. Writing is compared with printf's "%g", over chosen edge values and seeded random
 * floats, and reading with strtod in a fixed "C" locale. The last test covers the narrowing from
 * double to float at the upper end of the float range.
 */
#include "settings/internal/number_text.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

std::string printf_g(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string ours(double v) {
    std::string s;
    settings::append_number(s, v);
    return s;
}

// The writer must give printf's "%g" digit for digit (the tests run in the "C" locale).
TEST(NumberText, WritesLikePrintfG) {
    // Many of these sit where "%g" changes its form: 0.0001 stays decimal while 9.99999e-05 takes
    // an exponent, and 999999.4 gives 999999 while 999999.5 rounds up to 1e+06.
    const double kFixed[] = {0.0,          -0.0,      0.5,        1.0 / 3.0, 1e-5,   1.0,
                             -30.0,        6.0,       2.0,        0.123f,    0.77f,  1e-4,
                             9.99999e-5,   99999.95,  999999.5,   999999.4,  1e6,    123456.5,
                             0.0001234565, 1e-6,      FLT_MIN,    FLT_MAX,   1e300,  -1e-300,
                             0x1p-149,     7.0000005, 0.30000001, 100000.0,  2.5e-5, 1234567.0};
    for (double v : kFixed) {
        float f = static_cast<float>(v);
        EXPECT_EQ(ours(f), printf_g(f)) << v;
    }
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), db(-30.0f, 6.0f);
    for (int i = 0; i < 100000; ++i) {
        float a = unit(rng), b = db(rng);
        // Random bit patterns reach subnormals, huge values and infinities, which the two ranges
        // above never produce. NaN patterns are skipped.
        uint32_t bits = static_cast<uint32_t>(rng());
        float c;
        std::memcpy(&c, &bits, sizeof c);
        ASSERT_EQ(ours(a), printf_g(a)) << a;
        ASSERT_EQ(ours(b), printf_g(b)) << b;
        if (!std::isnan(c)) {
            ASSERT_EQ(ours(c), printf_g(c)) << c;
        }
    }
}

TEST(NumberText, ReadsLikeStrtodInTheCLocale) {
    const char* const kTexts[] = {"0.5",    " \t0.25x", "+0.75", "-0.5", "1e-05",    ".5",
                                  "5.",     "1e",       "1e+",   "-0",   "0x1p-3",   "-0x10",
                                  "+-1",    "-+1",      "+",     "-",    "",         "x1",
                                  "1e-999", "1e999",    "nan",   "-inf", "infinity", "1,5",
                                  "00012",  "1_000",    "\v7",   "0X1A", "1.5e3q",   "e5"};
    // An explicit locale keeps the reference on the decimal point whatever the process locale is:
    // "1,5" reads as 1 and stops at the comma.
    locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    for (const char* t : kTexts) {
        char* end = nullptr;
        double want = strtod_l(t, &end, c);
        // Trailing text is allowed, so "1e" counts as 1. Refused are texts without a number and
        // results that are not finite: "1e999" fails, while "1e-999" is accepted as 0.
        bool want_ok = end != t && std::isfinite(want);
        double got = -12345;
        bool ok = settings::read_number(t, &got);
        EXPECT_EQ(ok, want_ok) << '"' << t << '"';
        if (ok && want_ok) {
            EXPECT_EQ(got, want) << '"' << t << '"';
        }
    }
    freelocale(c);
    double v = 0;
    // A number may have up to 32 characters; a longer one is refused as a whole, not cut.
    EXPECT_TRUE(settings::read_number(std::string(32, '1'), &v));
    EXPECT_FALSE(settings::read_number(std::string(33, '1'), &v));
}

TEST(NumberText, NarrowingSaturatesToInfinity) {
    EXPECT_EQ(settings::to_float(1e300), INFINITY);
    EXPECT_EQ(settings::to_float(-1e300), -INFINITY);
    EXPECT_EQ(settings::to_float(FLT_MAX), FLT_MAX);
    // Floats next to FLT_MAX are 2^104 apart. Adding 2^102 is a quarter of a step and rounds back
    // down; adding 2^103 is exactly half a step, and the tie goes up to infinity.
    EXPECT_EQ(settings::to_float(static_cast<double>(FLT_MAX) + 0x1p102), FLT_MAX);
    EXPECT_EQ(settings::to_float(static_cast<double>(FLT_MAX) + 0x1p103), INFINITY);
    EXPECT_TRUE(std::isnan(settings::to_float(NAN)));
    EXPECT_EQ(settings::to_float(0.1), 0.1f);
}

}  // namespace
