// A real cairo image surface set as the drawing target, with pixel read-back.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstring>

#include "gfx/gfx.h"

// Owns both cairo handles, so copying is disabled to prevent a double destroy. The destructor
// clears the drawing target before destroying the context, whichever Surface was selected last.
struct Surface {
    cairo_surface_t* s;
    cairo_t* cr;
    int w, h;

    Surface(int width, int height) : w(width), h(height) {
        s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cr = cairo_create(s);
        gfx::set_context(cr);
    }
    ~Surface() {
        gfx::set_context(nullptr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Premultiplied 0xAARRGGBB.
    std::uint32_t px(int x, int y) {
        // Finishes pending drawing before the pixel memory is read directly.
        cairo_surface_flush(s);
        // Rows are a stride apart, which need not equal 4 * w.
        const unsigned char* row =
            cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        std::uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
    }
    int alpha(int x, int y) { return static_cast<int>(px(x, y) >> 24); }
    // Counts each pixel with non-zero alpha, so faint antialiased edges count as much as solid
    // ones.
    int painted() {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += alpha(x, y) != 0;
        return n;
    }
    bool same_pixels(Surface& o) {
        if (o.w != w || o.h != h) return false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (px(x, y) != o.px(x, y)) return false;
        return true;
    }
};
