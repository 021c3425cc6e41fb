#include "gfx/gfx.h"
#include "gfx/internal/state.h"
#include "gfx/internal/text_check.h"

namespace gfx {
namespace {

void report_ink(PangoLayout* layout, double x, double y, const Rect& clip, const char* text) {
    if (!check::on()) return;
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    check::record(x + ink.x, y + ink.y, ink.width, ink.height, clip, text);
}

void show(cairo_t* cr, PangoLayout* layout, const Rect& clip, double x, double y,
          std::uint32_t color) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, clip.x, clip.y, clip.w, clip.h);
    cairo_clip(cr);
    state::set_source(cr, color);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

}  // namespace

void text(const Rect& r, const char* s, float size, std::uint32_t color, Align align, bool bold,
          bool vcenter) {
    cairo_t* cr = state::target();
    if (cr == nullptr || s == nullptr || *s == '\0') return;
    PangoLayout* layout = state::single_line(s, size, bold);
    if (layout == nullptr) return;
    int tw = 0;
    int th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    double x = r.x;
    if (align == Align::Center) x = r.x + (r.w - tw) / 2.0;
    if (align == Align::Right) x = r.x + r.w - tw;
    const double y = vcenter ? r.y + (r.h - th) / 2.0 : r.y;
    // Room for accents and descenders; what is wider is cut, never wrapped or scaled.
    const Rect clip{r.x - 2, r.y - 0.6f * size, r.w + 4, r.h + 1.2f * size};
    report_ink(layout, x, y, clip, s);
    show(cr, layout, clip, x, y, color);
    g_object_unref(layout);
}

float text_wrapped(const Rect& r, const char* s, float size, std::uint32_t color, Align align) {
    cairo_t* cr = state::target();
    if (cr == nullptr || s == nullptr || *s == '\0') return 0;
    PangoLayout* layout = state::wrapped(s, size, r.w, true);
    if (layout == nullptr) return 0;
    pango_layout_set_alignment(layout, align == Align::Center  ? PANGO_ALIGN_CENTER
                                       : align == Align::Right ? PANGO_ALIGN_RIGHT
                                                               : PANGO_ALIGN_LEFT);
    int tw = 0;
    int th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    // The box holds the lines; marks above the first and descenders below the last may stand
    // out of it (Arabic, Lao), as in a single line. A line too many still shows as cut.
    const Rect clip{r.x - 2, r.y - 0.25f * size, r.w + 4, r.h + 0.5f * size};
    report_ink(layout, r.x, r.y, clip, s);
    show(cr, layout, clip, r.x, r.y, color);
    g_object_unref(layout);
    return static_cast<float>(th);
}

}  // namespace gfx
