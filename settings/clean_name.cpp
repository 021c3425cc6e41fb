/*
 * Cleans a UTF-8 name in one pass: decoding sets how far each step advances, and the character
 * tests then decide what is kept. Malformed bytes and invisible characters vanish, and blanks
 * between kept characters shrink to one space. The result has at most kMaxNameCodePoints code
 * points, with no blank at either end.
 */
#include <cstdint>

#include "settings/settings.h"

namespace settings {
namespace {

bool is_blank(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x09 || c == 0x3000;
}

// Invisible or direction-changing characters that would let a name pose as another.
bool is_dropped(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x200B || c == 0x200C ||
           c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
           (c >= 0xE0000 && c <= 0xE007F);
}

enum class Decode { Ok, Bad, Cut };

// One code point at s[i]; `len` is its length in bytes when Ok.
Decode decode(const std::string& s, std::size_t i, char32_t* cp, std::size_t* len) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        *cp = b;
        *len = 1;
        return Decode::Ok;
    }
    std::size_t need;
    char32_t v, min;
    if ((b & 0xE0) == 0xC0) {
        need = 1, v = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        need = 2, v = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        need = 3, v = b & 0x07, min = 0x10000;
    } else {
        return Decode::Bad;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // The bytes so far all fit, so no later character is lost when the caller stops here.
        if (i + k >= s.size()) return Decode::Cut;
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return Decode::Bad;
        v = (v << 6) | (c & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 gives 0, below 0x80.
    if (v < min || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return Decode::Bad;
    *cp = v;
    *len = need + 1;
    return Decode::Ok;
}

}  // namespace

std::string clean_name(const std::string& name) {
    std::string out;
    int count = 0;
    bool blank_pending = false;
    std::size_t i = 0;
    while (i < name.size() && count < kMaxNameCodePoints) {
        char32_t cp = 0;
        std::size_t len = 0;
        Decode d = decode(name, i, &cp, &len);
        if (d == Decode::Cut) break;
        if (d == Decode::Bad) {
            // Advance one byte only, so that a valid character right after a broken lead byte is
            // still found.
            ++i;
            continue;
        }
        std::size_t at = i;
        i += len;
        // Must precede is_dropped, which also matches tab (0x09) and would join the words around
        // it.
        if (is_blank(cp)) {
            if (!out.empty()) blank_pending = true;
            continue;
        }
        if (is_dropped(cp)) continue;
        if (blank_pending) {
            // Space and character need two places; with one left, stop rather than end on a space.
            if (count >= kMaxNameCodePoints - 1) break;
            out += ' ';
            ++count;
            blank_pending = false;
        }
        out.append(name, at, len);
        ++count;
    }
    return out;
}

}  // namespace settings
