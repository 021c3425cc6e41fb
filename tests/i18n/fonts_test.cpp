// Every language's texts and native names must be drawable with the installed fonts: pango reports
// a glyph it cannot find in any font as "unknown".
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>

#include "i18n/i18n_data.h"

namespace {

struct Shaper {
    PangoContext* ctx = nullptr;
    PangoLayout* layout = nullptr;
    PangoFontDescription* regular = nullptr;
    PangoFontDescription* bold = nullptr;

    Shaper() {
        ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
        layout = pango_layout_new(ctx);
        regular = pango_font_description_from_string("Sans 18");
        bold = pango_font_description_copy(regular);
        pango_font_description_set_weight(bold, static_cast<PangoWeight>(600));
    }
    ~Shaper() {
        pango_font_description_free(bold);
        pango_font_description_free(regular);
        g_object_unref(layout);
        g_object_unref(ctx);
    }
    void set_language(const char* code) {
        pango_context_set_language(ctx, pango_language_from_string(code));
        pango_layout_context_changed(layout);
    }
    int unknown(const char* text, bool heavy) {
        pango_layout_set_font_description(layout, heavy ? bold : regular);
        pango_layout_set_text(layout, text, -1);
        return pango_layout_get_unknown_glyphs_count(layout);
    }
};

TEST(I18nFonts, EveryTextOfEveryLanguageHasItsGlyphs) {
    Shaper s;
    for (const auto& l : i18n_data::LANGS) {
        s.set_language(l.code);
        for (bool heavy : {false, true}) {
            EXPECT_EQ(s.unknown(l.name, heavy), 0) << l.code << " native name " << l.name;
            for (int k = 0; k < i18n_data::kKeyCount; ++k) {
                EXPECT_EQ(s.unknown(l.values[k], heavy), 0)
                    << l.code << " " << i18n_data::KEYS[k] << (heavy ? " bold: " : ": ")
                    << l.values[k];
            }
        }
    }
}

// The language menu shows all native names at once, whatever the interface language is.
TEST(I18nFonts, AllNativeNamesDrawInEveryInterfaceLanguage) {
    Shaper s;
    for (const auto& ui : i18n_data::LANGS) {
        s.set_language(ui.code);
        for (const auto& l : i18n_data::LANGS) {
            EXPECT_EQ(s.unknown(l.name, false), 0) << l.name << " under " << ui.code;
        }
    }
}

int glyphs(PangoLayout* layout) {
    int n = 0;
    for (GSList* l = pango_layout_get_line_readonly(layout, 0)->runs; l != nullptr; l = l->next) {
        n += static_cast<PangoGlyphItem*>(l->data)->glyphs->num_glyphs;
    }
    return n;
}

// User preset names may hold anything, emoji sequences joined with U+200D included.
TEST(I18nFonts, JoinedEmojiSequenceIsOneGlyph) {
    Shaper s;
    s.set_language("en");
    const char* coder = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";  // woman + ZWJ + laptop
    EXPECT_EQ(s.unknown(coder, false), 0);
    EXPECT_EQ(glyphs(s.layout), 1);
    EXPECT_EQ(s.unknown("\xF0\x9F\x8E\xB8\xF0\x9F\x94\x8A", false), 0);  // guitar, speaker
    EXPECT_EQ(glyphs(s.layout), 2);
}

// Guards the test itself: a character no font has must be counted.
TEST(I18nFonts, MissingGlyphIsCounted) {
    Shaper s;
    s.set_language("en");
    EXPECT_GT(s.unknown("a\xF3\xB0\x80\x80z", false), 0);  // U+F0000, private use plane
}

}  // namespace
