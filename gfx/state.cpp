/*
 * Holds the Pango and cairo state that text drawing shares: the current target, a context for
 * measuring without one, the language and the font descriptions. init() makes the measuring
 * context and shutdown() releases it with the fonts, while set_context() lends a target. Layout
 * builders go through new_layout(), which first brings the language in step with i18n, so a
 * language change takes effect at the next layout.
 */
#include "gfx/internal/state.h"

#include <string>
#include <unordered_map>

#include "gfx/gfx.h"
#include "gfx/internal/text_check.h"
#include "i18n/i18n.h"

namespace gfx {
namespace {

// Borrowed: no reference is taken, so the caller keeps it alive until it is replaced or cleared.
cairo_t* g_target = nullptr;
PangoContext* g_measure = nullptr;
std::string g_lang_code;
// Interned by Pango and never freed, so it outlives shutdown().
PangoLanguage* g_lang = nullptr;
std::unordered_map<int, PangoFontDescription*> g_fonts;

}  // namespace

namespace state {

cairo_t* target() {
    return g_target;
}

PangoContext* measuring() {
    return g_measure;
}

PangoLanguage* language() {
    return g_lang;
}

void sync_language() {
    const std::string& code = i18n::effective_language();
    if (g_lang != nullptr && code == g_lang_code) return;
    g_lang_code = code;
    g_lang = pango_language_from_string(code.c_str());
    // Shaping, and with it every width, depends on the language.
    drop_widths();
    if (g_measure != nullptr) pango_context_set_language(g_measure, g_lang);
}

const PangoFontDescription* font(float size, bool bold) {
    // Size in hundredths, doubled, with the weight in the lowest bit: 13.5 bold gives 1350 * 2 + 1
    // = 2701.
    const int key = static_cast<int>(size * 100.0f) * 2 + (bold ? 1 : 0);
    auto it = g_fonts.find(key);
    if (it != g_fonts.end()) return it->second;
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, "Sans");
    pango_font_description_set_weight(d, static_cast<PangoWeight>(bold ? 600 : 400));
    pango_font_description_set_absolute_size(d, static_cast<double>(size) * PANGO_SCALE);
    g_fonts.emplace(key, d);
    return d;
}

// The caller owns the result. Without a target it falls back to the measuring context, and before
// init() that gives null.
PangoLayout* new_layout(bool on_target) {
    sync_language();
    if (on_target && g_target != nullptr) {
        PangoContext* ctx = pango_cairo_create_context(g_target);
        pango_context_set_language(ctx, g_lang);
        PangoLayout* layout = pango_layout_new(ctx);
        // The layout keeps its own reference to the context.
        g_object_unref(ctx);
        return layout;
    }
    return g_measure != nullptr ? pango_layout_new(g_measure) : nullptr;
}

PangoLayout* single_line(const char* text, float size, bool bold) {
    PangoLayout* layout = new_layout(true);
    if (layout == nullptr) return nullptr;
    pango_layout_set_font_description(layout, font(size, bold));
    pango_layout_set_text(layout, text, -1);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
    // No width means no wrapping, so text() cuts long lines by its clip.
    pango_layout_set_width(layout, -1);
    return layout;
}

PangoLayout* wrapped(const char* text, float size, float width, bool on_target) {
    PangoLayout* layout = new_layout(on_target);
    if (layout == nullptr) return nullptr;
    pango_layout_set_font_description(layout, font(size, false));
    pango_layout_set_text(layout, text, -1);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    return layout;
}

// Colours are 0xAARRGGBB: 0x80FF0000 is red at alpha 128/255, about 0.5.
void set_source(cairo_t* cr, std::uint32_t c) {
    cairo_set_source_rgba(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0,
                          (c & 0xff) / 255.0, ((c >> 24) & 0xff) / 255.0);
}

void add_stops(cairo_pattern_t* p, std::uint32_t top, std::uint32_t bottom) {
    for (const auto& [offset, c] : {std::pair{0.0, top}, std::pair{1.0, bottom}}) {
        cairo_pattern_add_color_stop_rgba(p, offset, ((c >> 16) & 0xff) / 255.0,
                                          ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0,
                                          ((c >> 24) & 0xff) / 255.0);
    }
}

}  // namespace state

bool init() {
    if (g_measure != nullptr) return true;
    PangoFontMap* map = pango_cairo_font_map_get_default();  // not owned
    if (map == nullptr) return false;
    g_measure = pango_font_map_create_context(map);
    if (g_measure == nullptr) return false;
    // sync_language() skips an unchanged code, so a context made after the language was resolved
    // must get it here.
    if (g_lang != nullptr) pango_context_set_language(g_measure, g_lang);
    return true;
}

void shutdown() {
    state::drop_images();
    for (auto& [key, d] : g_fonts) pango_font_description_free(d);
    g_fonts.clear();
    state::drop_widths();
    if (g_measure != nullptr) g_object_unref(g_measure);
    g_measure = nullptr;
    g_target = nullptr;
}

void set_context(cairo_t* cr) {
    g_target = cr;
    if (cr != nullptr) check::new_frame();
}

bool begin() {
    return g_target != nullptr;
}

void end() {}

// Without a target everything counts as visible; a rectangle that only touches the clip's edge
// does not.
bool visible(const Rect& r) {
    if (g_target == nullptr) return true;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(g_target, &x0, &y0, &x1, &y1);
    return r.x < x1 && r.x + r.w > x0 && r.y < y1 && r.y + r.h > y0;
}

void resize(int, int) {}

}  // namespace gfx
