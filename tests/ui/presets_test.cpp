// The preset identifier resolved into parameters, and the label for built-in, user, modified and
// custom presets, also while a glide runs.
#include <gtest/gtest.h>

#include <string>

#include "fx/params.h"
#include "i18n/i18n.h"
#include "ui/internal/presets.h"
#include "ui/internal/state.h"

namespace {

// The key must belong to a built-in preset, because the result of find_preset() is used as an
// index straight away.
fx::Params builtin(const char* key) {
    return fx::presets()[static_cast<std::size_t>(fx::find_preset(key))].params;
}

// Gives the preset functions their own settings through the global ui::S, with two user presets
// that can be told apart: "Mine" has the echo switched on, "Other" holds the standard parameters.
class Presets : public ::testing::Test {
  protected:
    void SetUp() override {
        i18n::set_language("en");
        settings = Settings{};
        fx::Params mine = fx::clean_params();
        mine.modules[fx::kEcho].on = true;
        settings.user_presets = {{"Mine", mine}, {"Other", fx::standard_params()}};
        ui::S = &settings;
        // The label depends on whether a glide is running, so one left over from another test
        // would hide the mark for changes.
        ui::g_glide = ui::Glide{};
    }
    void TearDown() override {
        // The settings belong to the fixture and end with it, so the global pointer must not
        // outlive them.
        ui::S = nullptr;
        ui::g_glide = ui::Glide{};
    }
    Settings settings;
};

TEST_F(Presets, ResolvesBuiltInAndUserIdentifiers) {
    fx::Params p;
    std::string text;
    settings.preset = "b:preset_hall";
    ASSERT_TRUE(ui::selected_params(&p, &text));
    EXPECT_EQ(text, "Concert hall");
    EXPECT_TRUE(fx::same(p, builtin("preset_hall")));

    settings.preset = "u:Mine";
    ASSERT_TRUE(ui::selected_params(&p, &text));
    EXPECT_EQ(text, "Mine");
    EXPECT_TRUE(p.modules[fx::kEcho].on);
    // The text is optional.
    settings.preset = "u:Other";
    EXPECT_TRUE(ui::selected_params(&p, nullptr));
    EXPECT_TRUE(fx::same(p, fx::standard_params()));

    // The first of two presets with the same name.
    settings.user_presets.push_back({"Mine", fx::standard_params()});
    settings.preset = "u:Mine";
    ASSERT_TRUE(ui::selected_params(&p, &text));
    EXPECT_TRUE(p.modules[fx::kEcho].on);

    // Names and prefixes are matched with their case, and a key without its prefix does not
    // resolve. On failure the text is left untouched.
    for (const char* id : {"", "b:", "b:preset_nothing", "u:", "u:mine", "u:Ghost", "x:Mine",
                           "preset_hall", "B:preset_hall"}) {
        SCOPED_TRACE(id);
        settings.preset = id;
        text = "unchanged";
        EXPECT_FALSE(ui::selected_params(&p, &text));
        EXPECT_EQ(text, "unchanged");
    }
}

TEST_F(Presets, LabelNamesThePresetAndMarksChanges) {
    struct Case {
        const char* preset;
        bool modified;
        bool gliding;
        const char* label;
    };
    // The bytes C2 B7 are the middle dot in UTF-8. While a glide runs the parameters are still on
    // their way to the preset, so a difference is not marked; an identifier that does not resolve
    // reads "Custom" whatever the other two flags are.
    const Case cases[] = {
        {"b:preset_hall", false, false, "Concert hall"},
        {"b:preset_hall", true, false, "Concert hall \xC2\xB7 modified"},
        {"b:preset_hall", true, true, "Concert hall"},
        {"u:Mine", false, false, "Mine"},
        {"u:Mine", true, false, "Mine \xC2\xB7 modified"},
        {"u:Mine", true, true, "Mine"},
        {"", false, false, "Custom"},
        {"u:Ghost", false, false, "Custom"},
        {"b:preset_nothing", true, true, "Custom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.preset << " modified " << c.modified << " gliding " << c.gliding);
        settings.preset = c.preset;
        // Starts from the clean parameters because an identifier that does not resolve leaves no
        // preset to load; the result of the next call is ignored for that reason.
        fx::Params p = fx::clean_params();
        ui::selected_params(&p, nullptr);
        if (c.modified) p.output_db -= 3;
        settings.params = p;
        ui::g_glide.running = c.gliding;
        EXPECT_EQ(ui::preset_label(), c.label);
    }
}

TEST_F(Presets, LabelFollowsTheLanguage) {
    settings.preset = "";
    i18n::set_language("de");
    EXPECT_EQ(ui::preset_label(), i18n::T("preset_custom"));
    // Comparing with i18n::T() alone would also pass if the language had not changed.
    EXPECT_NE(ui::preset_label(), "Custom");
}

}  // namespace
