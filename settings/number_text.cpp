#include "settings/number_text.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace settings {
namespace {

constexpr std::size_t kMaxNumberChars = 32;

locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

}  // namespace

void append_number(std::string& out, double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

bool read_number(std::string_view text, double* out) {
    if (text.empty() || text.size() > kMaxNumberChars) return false;
    char buf[kMaxNumberChars + 1];
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    char* end = nullptr;
    double v = strtod_l(buf, &end, c_locale());
    if (end == buf || !std::isfinite(v)) return false;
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
