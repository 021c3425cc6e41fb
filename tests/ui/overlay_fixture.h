// A settings record of the test's own behind the interface, the English texts, the full layout
// at its reference size and the overlay's state reset before each test.
#pragma once

#include <gtest/gtest.h>

#include "gfx/gfx.h"
#include "i18n/i18n.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/internal/layout.h"
#include "ui/internal/state.h"

class OverlayTest : public ::testing::Test {
  protected:
    static constexpr int kW = 1180, kH = 780;
    Settings s;

    void SetUp() override {
        ASSERT_TRUE(gfx::init());
        i18n::set_language("en");
        theme::set_dark(true);
        ui::S = &s;
        ui::g_status = audio::Status{};
        ui::g_status.state = 1;
        ui::g_popup = ui::Popup{};
        ui::g_popup_x = 0;
        ui::g_save = ui::SaveDialog{};
        ui::g_crash = ui::CrashNote{};
        ui::g_note_click = {};
        ui::g_settings_open = false;
        ui::g_hover = 0;
        ui::g_drag = 0;
        ui::g_glide = ui::Glide{};
        ui::g_save_at = 0;
        ui::layout_full(kW, kH);
        // The compact view's rectangles come from its drawing; these are its reference values.
        ui::L.c_scope = {66, 36, 310, 84};
    }
    void TearDown() override { ui::S = nullptr; }
};
