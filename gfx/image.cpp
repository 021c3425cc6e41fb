/*
 * Draws PNG images held in memory, stretched over a rectangle of the current target. image_png
 * looks the picture up by the address of its data and decodes it on first use; later calls reuse
 * the surface until state::drop_images empties the cache. The bytes at an address must stay the
 * same while it is cached, as a change would go unnoticed.
 */
#include <cstring>
#include <unordered_map>

#include "gfx/gfx.h"
#include "gfx/internal/state.h"

namespace gfx {
namespace {

// Data address -> decoded image; null remembers a failed decode.
std::unordered_map<const void*, cairo_surface_t*> g_images;

struct Reader {
    const unsigned char* data;
    std::size_t length;
    std::size_t pos;
};

cairo_status_t read_block(void* closure, unsigned char* out, unsigned int n) {
    auto* r = static_cast<Reader*>(closure);
    // pos never passes length, so the subtraction can't wrap. A truncated file ends here with an
    // error, and decoding fails.
    if (n > r->length - r->pos) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* decoded(const unsigned char* data, std::size_t length) {
    auto it = g_images.find(data);
    if (it != g_images.end()) return it->second;
    Reader reader{data, length, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read_block, &reader);
    // On failure cairo returns an error surface rather than null, so the status has to be asked
    // for.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(s) <= 0 ||
        cairo_image_surface_get_height(s) <= 0) {
        cairo_surface_destroy(s);
        s = nullptr;
    }
    g_images.emplace(data, s);
    return s;
}

}  // namespace

namespace state {

void drop_images() {
    for (auto& [data, s] : g_images) {
        if (s != nullptr) cairo_surface_destroy(s);
    }
    g_images.clear();
}

}  // namespace state

void image_png(const unsigned char* data, std::size_t length, const Rect& r) {
    cairo_t* cr = state::target();
    if (cr == nullptr || data == nullptr || length == 0 || !(r.w > 0) || !(r.h > 0)) return;
    cairo_surface_t* img = decoded(data, length);
    if (img == nullptr) return;
    const int iw = cairo_image_surface_get_width(img);
    const int ih = cairo_image_surface_get_height(img);
    cairo_save(cr);
    cairo_translate(cr, r.x, r.y);
    // From here on units are image pixels: a 64-pixel-wide image in a rect 32 wide is scaled by
    // 0.5.
    cairo_scale(cr, r.w / iw, r.h / ih);
    cairo_set_source_surface(cr, img, 0, 0);
    // Padding keeps the stretched edges opaque instead of fading into the filter's border.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, iw, ih);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace gfx
