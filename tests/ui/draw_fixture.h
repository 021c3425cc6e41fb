// A settings record, English texts and a real image surface for drawing the views, with colour
// comparisons that allow for anti-aliasing.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "gfx/gfx.h"
#include "i18n/i18n.h"
#include "settings/settings.h"
#include "tests/gfx/surface.h"
#include "theme/theme.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

// Largest difference of one of the four bytes.
inline int color_distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8)
        d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xff) -
                                 static_cast<int>((b >> shift) & 0xff)));
    return d;
}

inline std::string hex(std::uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", c);
    return buf;
}

#define EXPECT_COLOR_NEAR(actual, expected, tolerance)           \
    EXPECT_LE(color_distance((actual), (expected)), (tolerance)) \
        << "actual " << hex(actual) << ", expected " << hex(expected)

class DrawFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        i18n::set_language("en");
        theme::set_dark(true);
        ASSERT_TRUE(gfx::init());
        settings_ = Settings{};
        for (auto& m : settings_.params.modules) m.on = false;
        settings_.active = true;
        settings_.preset = "b:preset_studio";
        ui::S = &settings_;
        ui::g_status = audio::Status{};
        ui::g_hover = 0;
        ui::g_drag = 0;
        ui::g_lim_lit = false;
        ui::g_px = 1;
    }
    void TearDown() override {
        surface_.reset();
        ui::S = nullptr;
        theme::set_dark(true);
        gfx::shutdown();
    }

    // Draws the current view's base picture into a fresh surface of w x h.
    Surface& render(int w = 1180, int h = 780) {
        surface_.reset();
        surface_ = std::make_unique<Surface>(w, h);
        ui::draw_base(w, h);
        return *surface_;
    }
    std::uint32_t px(float x, float y) {
        return surface_->px(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    }

    Settings settings_;
    std::unique_ptr<Surface> surface_;
};
