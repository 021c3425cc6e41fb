/*
 * Measures single lines and wrapped blocks of text in whole pixels, using pango layouts made by
 * the state functions. Line widths are cached by size, weight, text and, on a target, scale, while
 * wrapped heights are laid out anew at each call. fit_chars goes through the same width cache as
 * it shortens a text step by step.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "gfx/gfx.h"
#include "gfx/internal/state.h"

namespace gfx {
namespace {

constexpr std::size_t kMaxWidths = 4096;

// "<size*100>|<bold>|<text>" -> width; measured on a target, the key starts with its scale.
std::unordered_map<std::string, float> g_widths;

std::string width_key(const char* text, float size, bool bold) {
    char head[32];
    // Sizes count to a hundredth: 12.5 in regular weight gives "1250|0|". The text comes last, so
    // a bar inside it can't make two different keys alike.
    std::snprintf(head, sizeof head, "%d|%d|", static_cast<int>(std::lround(size * 100.0f)),
                  bold ? 1 : 0);
    return std::string(head) + text;
}

float measure(const char* text, float size, bool bold) {
    PangoLayout* layout = state::single_line(text, size, bold);
    if (layout == nullptr) return 0;
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return static_cast<float>(w);
}

}  // namespace

namespace state {

void drop_widths() {
    g_widths.clear();
}

}  // namespace state

std::size_t width_cache_size() {
    return g_widths.size();
}

float text_width(const char* text, float size, bool bold) {
    if (text == nullptr || *text == '\0' || state::measuring() == nullptr) return 0;
    // First, so that a language change empties the cache before it is consulted.
    state::sync_language();
    std::string key = width_key(text, size, bold);
    if (cairo_t* cr = state::target()) {
        // On a target the width follows its scale (hinted metrics): cached per scale.
        double dx = 1, dy = 1;
        cairo_surface_get_device_scale(cairo_get_target(cr), &dx, &dy);
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        char scale[96];
        std::snprintf(scale, sizeof scale, "@%.4f,%.4f,%.4f,%.4f,%.4f,%.4f|", dx, dy, m.xx, m.yy,
                      m.xy, m.yx);
        key.insert(0, scale);
    }
    auto it = g_widths.find(key);
    if (it != g_widths.end()) return it->second;
    const float w = measure(text, size, bold);
    // Tested before the insertion, so the cache peaks at 4097 entries; the next new width then
    // empties it and starts over.
    if (g_widths.size() > kMaxWidths) g_widths.clear();
    g_widths.emplace(std::move(key), w);
    return w;
}

std::size_t fit_chars(const char* text, float size, float max_width) {
    if (text == nullptr || *text == '\0') return 0;
    std::string prefix(text);
    // Without a measuring context each width is 0, and the whole text fits any max_width from 0
    // up.
    while (!prefix.empty() && text_width(prefix.c_str(), size, false) > max_width) {
        // Drops one whole character by stepping back over continuation bytes to the lead byte.
        // "aé" has 3 bytes: n starts at 2, moves to 1, and "a" is left.
        std::size_t n = prefix.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(prefix[n]) & 0xC0) == 0x80) --n;
        prefix.resize(n);
    }
    return prefix.size();
}

float wrapped_height(const char* text, float size, float width) {
    if (text == nullptr || *text == '\0' || state::measuring() == nullptr) return 0;
    PangoLayout* layout = state::wrapped(text, size, width, false);
    if (layout == nullptr) return 0;
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return static_cast<float>(h);
}

}  // namespace gfx
