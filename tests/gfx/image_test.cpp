/*
 * Draws small PNGs through gfx::image_png and reads the pixels back from a cairo surface. The PNGs
 * are encoded in memory by cairo, so the tests need no files. Constructing a Surface makes it the
 * drawing target, which is why each test creates one before drawing. Decoded pictures outlive a
 * call and are keyed by data address, so the cache test has to control where its bytes lie.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gfx/gfx.h"
#include "tests/gfx/surface.h"

namespace {

// Cairo may deliver the PNG in several pieces, so each call appends to the vector passed as
// closure.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int n) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + n);
    return CAIRO_STATUS_SUCCESS;
}

// A 2 x 1 PNG: left pixel `left`, right pixel `right` (opaque colours).
std::vector<unsigned char> two_pixel_png(std::uint32_t left, std::uint32_t right) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
    auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    px[0] = left;
    px[1] = right;
    // The pixels were written behind cairo's back, and it must be told before it reads the surface
    // again.
    cairo_surface_mark_dirty(s);
    std::vector<unsigned char> png;
    cairo_surface_write_to_png_stream(s, append, &png);
    cairo_surface_destroy(s);
    return png;
}

TEST(GfxImage, PngIsStretchedToFillTheRect) {
    const auto png = two_pixel_png(0xffff0000, 0xff0000ff);
    Surface s(60, 30);
    gfx::image_png(png.data(), png.size(), {10, 5, 40, 20});
    // Each source pixel covers 20 columns, 10 to 29 and 30 to 49; columns 12 and 47 lie far from
    // the blend in the middle.
    EXPECT_EQ(s.px(12, 6), 0xffff0000u);
    EXPECT_EQ(s.px(47, 23), 0xff0000ffu);
    EXPECT_EQ(s.alpha(10, 5), 255);  // edges stay opaque
    EXPECT_EQ(s.alpha(49, 24), 255);
    EXPECT_EQ(s.alpha(9, 5), 0);
    EXPECT_EQ(s.alpha(50, 15), 0);
    EXPECT_EQ(s.alpha(30, 25), 0);
    EXPECT_EQ(s.painted(), 800);
}

TEST(GfxImage, DecodedOncePerDataAddress) {
    auto png = two_pixel_png(0xff00ff00, 0xff00ff00);
    Surface s(10, 10);
    gfx::image_png(png.data(), png.size(), {0, 0, 10, 10});
    EXPECT_EQ(s.px(5, 5), 0xff00ff00u);
    // Same block, other contents: the decoded picture is reused.
    const auto other = two_pixel_png(0xffff0000, 0xffff0000);
    // Equal sizes let the vector assignment below keep its buffer, and the address assertion
    // confirms it did.
    ASSERT_EQ(other.size(), png.size());
    const unsigned char* before = png.data();
    png = other;
    ASSERT_EQ(png.data(), before);
    gfx::image_png(png.data(), png.size(), {0, 0, 10, 10});
    EXPECT_EQ(s.px(5, 5), 0xff00ff00u);
    gfx::shutdown();  // drops the cache and forgets the target
    // The Surface set itself as target once, in its constructor, so it has to be set again by
    // hand.
    gfx::set_context(s.cr);
    gfx::image_png(png.data(), png.size(), {0, 0, 10, 10});
    EXPECT_EQ(s.px(5, 5), 0xffff0000u);
}

TEST(GfxImage, BrokenOrMissingDataDrawsNothing) {
    const auto good = two_pixel_png(0xffff0000, 0xffff0000);
    const std::vector<unsigned char> cut(good.begin(), good.begin() + good.size() / 2);
    const std::vector<unsigned char> junk(64, 0x5a);
    Surface s(10, 10);
    gfx::image_png(cut.data(), cut.size(), {0, 0, 10, 10});
    gfx::image_png(cut.data(), cut.size(), {0, 0, 10, 10});  // remembered as broken
    gfx::image_png(junk.data(), junk.size(), {0, 0, 10, 10});
    gfx::image_png(nullptr, 100, {0, 0, 10, 10});
    gfx::image_png(good.data(), 0, {0, 0, 10, 10});
    gfx::image_png(good.data(), good.size(), {0, 0, 0, 10});
    gfx::image_png(good.data(), good.size(), {0, 0, 10, -1});
    EXPECT_EQ(s.painted(), 0);
}

}  // namespace
