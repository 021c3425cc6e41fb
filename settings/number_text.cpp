#include "settings/internal/number_text.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace settings {
namespace {

constexpr std::size_t kMaxNumberChars = 32;
constexpr uint64_t kPow10[] = {1,       10,       100,       1000,       10000,      100000,
                               1000000, 10000000, 100000000, 1000000000, 10000000000};

constexpr double kPow10Double[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};

locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

// The six significant digits of |f| rounded exactly (ties to even), and the decimal exponent of
// the first one. Only for normal floats from 1e-5 to 1e6, which covers every value the settings
// hold; false sends the caller to the general formatter.
bool six_digits(float f, uint32_t* digits, int* exp10) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    uint32_t biased = (bits >> 23) & 0xFF;
    if (biased == 0 || biased == 0xFF) return false;
    uint64_t m = (bits & 0x7FFFFF) | 0x800000;
    int shift = 150 - static_cast<int>(biased);  // |f| = m / 2^shift
    double a = std::fabs(static_cast<double>(f));
    if (a < 1e-5 || a >= 1e6 || shift <= 0 || shift > 63) return false;
    // A first guess of the decimal exponent; the digit count below corrects it exactly.
    int x = -5;
    while (x < 5 && a >= kPow10Double[x + 6]) ++x;
    for (int tries = 0; tries < 3; ++tries) {
        int k = 5 - x;
        if (k < 0 || k > 10) return false;
        uint64_t n = m * kPow10[k];
        uint64_t q = n >> shift, rest = n & ((uint64_t{1} << shift) - 1);
        uint64_t half = uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
        if (q < 100000) {
            --x;
        } else if (q >= 1000000) {
            ++x;
        } else {
            *digits = static_cast<uint32_t>(q);
            *exp10 = x;
            return true;
        }
    }
    return false;
}

// printf's %g layout of six digits d0.d1..d5 x 10^x: fixed for -4 <= x < 6, else exponent form;
// trailing zeros dropped. Returns the length written to `out` (at most 16 bytes).
std::size_t lay_out(char* out, bool negative, uint32_t digits, int x) {
    char d[6];
    for (int i = 5; i >= 0; --i, digits /= 10) d[i] = static_cast<char>('0' + digits % 10);
    int last = 5;
    while (last > 0 && d[last] == '0') --last;
    char* o = out;
    if (negative) *o++ = '-';
    if (x < -4 || x >= 6) {
        *o++ = d[0];
        if (last > 0) {
            *o++ = '.';
            for (int i = 1; i <= last; ++i) *o++ = d[i];
        }
        *o++ = 'e';
        *o++ = x < 0 ? '-' : '+';
        int ax = x < 0 ? -x : x;  // at most 6 here
        *o++ = '0';
        *o++ = static_cast<char>('0' + ax);
    } else if (x >= 0) {
        for (int i = 0; i <= x; ++i) *o++ = d[i];
        if (last > x) {
            *o++ = '.';
            for (int i = x + 1; i <= last; ++i) *o++ = d[i];
        }
    } else {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -x - 1; ++i) *o++ = '0';
        for (int i = 0; i <= last; ++i) *o++ = d[i];
    }
    return static_cast<std::size_t>(o - out);
}

bool is_c_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool strtod_c(const char* s, double* out) {
    char* end = nullptr;
    double v = strtod_l(s, &end, c_locale());
    if (end == s) return false;
    *out = v;
    return true;
}

}  // namespace

void append_number(std::string& out, double v) {
    float f = to_float(v);
    uint32_t digits;
    int x;
    if (static_cast<double>(f) == v && six_digits(f, &digits, &x)) {
        char buf[16];
        out.append(buf, lay_out(buf, std::signbit(f), digits, x));
        return;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

bool read_number(std::string_view text, double* out) {
    if (text.empty() || text.size() > kMaxNumberChars) return false;
    char buf[kMaxNumberChars + 1];
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    const char* end = buf + text.size();

    // from_chars is the fast road; it knows neither leading blanks, nor a plus sign, nor hex
    // numbers, and anything it declines goes to strtod itself.
    const char* p = buf;
    while (p < end && is_c_space(*p)) ++p;
    bool plus = p < end && *p == '+';
    if (plus) ++p;
    const char* digits = p < end && *p == '-' ? p + 1 : p;
    bool hex = digits + 1 < end && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    double v = 0;
    bool ok = false;
    if (!hex && !(plus && p < end && *p == '-')) {
        auto r = std::from_chars(p, end, v, std::chars_format::general);
        ok = r.ec == std::errc();
    }
    if (!ok && !strtod_c(buf, &v)) return false;
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

float to_float(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // Halfway between FLT_MAX and the next power of two rounds to infinity (ties to even).
    constexpr double kHalfUlp = 0x1p103;
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    double a = std::fabs(v);
    if (a >= kMax + kHalfUlp) return std::copysign(std::numeric_limits<float>::infinity(), v);
    if (a > kMax) return std::copysign(std::numeric_limits<float>::max(), v);
    return static_cast<float>(v);
}

}  // namespace settings
