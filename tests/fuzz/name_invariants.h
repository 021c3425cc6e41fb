// What every cleaned preset name must satisfy.
#pragma once

#include <string>

#include "fuzz_check.h"
#include "settings/settings.h"

// Valid UTF-8 (no overlongs, surrogates or values beyond U+10FFFF); returns the code points.
inline int utf8_code_points(const std::string& s) {
    int n = 0;
    // n rises once per sequence while i moves on by its length, so the two bytes C3 A9 count as
    // one code point.
    for (std::size_t i = 0; i < s.size(); ++n) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80             ? 1
                          : (b & 0xE0) == 0xC0 ? 2
                          : (b & 0xF0) == 0xE0 ? 3
                          : (b & 0xF8) == 0xF0 ? 4
                                               : 0;
        // A stray continuation byte such as 0x80 fits no lead pattern and gets length 0. The
        // second test keeps s[i + k] inside the string when the last sequence is cut short.
        if (len == 0 || i + len > s.size()) return -1;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return -1;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Indexed by length, the smallest value it may carry: C0 80 decodes to 0, below 0x80, and
        // is refused as overlong.
        static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return -1;
        i += len;
    }
    return n;
}

inline void check_name(const std::string& name) {
    int n = utf8_code_points(name);
    FUZZ_CHECK(n >= 0 && n <= settings::kMaxNameCodePoints);
    if (!name.empty()) {
        FUZZ_CHECK(name.front() != ' ' && name.back() != ' ');
        FUZZ_CHECK(name.find("  ") == std::string::npos);
    }
    for (unsigned char c : name) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    // Cleaning a clean name must change nothing.
    FUZZ_CHECK(settings::clean_name(name) == name);
}
