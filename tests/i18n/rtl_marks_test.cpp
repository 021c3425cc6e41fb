// In right-to-left texts a Latin token such as ".deb" or a web address ending in "/" keeps its
// punctuation only if a directional mark holds it: otherwise the bidi algorithm gives the neutral
// character to the surrounding Arabic or Hebrew run and it is drawn on the other side of the word.
// Every text is laid out with pango as the window does and the drawn positions are compared.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "i18n/i18n_data.h"

namespace {

// Characters that belong to a Latin token when they touch it (extensions, addresses).
bool token_punct(char c) {
    return std::strchr("./:-_@+#~%&=?", c) != nullptr && c != '\0';
}
bool alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
// Closing a sentence rather than a token: drawn on the side of the sentence's direction.
bool sentence_end(char c) {
    return std::strchr(".,:;!?", c) != nullptr && c != '\0';
}

struct Token {
    int begin;       // first byte of leading punctuation
    int core_begin;  // first letter or digit
    int core_end;    // one past the last letter or digit
    int end;         // one past trailing token punctuation
};

std::vector<Token> latin_tokens(const std::string& s) {
    std::vector<Token> out;
    const int n = static_cast<int>(s.size());
    int i = 0;
    while (i < n) {
        if (!alnum(s[i]) && !token_punct(s[i])) {
            ++i;
            continue;
        }
        int j = i;
        bool letter = false;
        while (j < n && (alnum(s[j]) || token_punct(s[j]))) {
            letter = letter || (alnum(s[j]) && !(s[j] >= '0' && s[j] <= '9'));
            ++j;
        }
        if (letter) {
            Token t{i, i, j, j};
            while (!alnum(s[t.core_begin])) ++t.core_begin;
            // A full stop or comma after the token ends the sentence; only what precedes it is
            // the token's own.
            while (sentence_end(s[t.end - 1])) --t.end;
            t.core_end = t.end;
            while (!alnum(s[t.core_end - 1])) --t.core_end;
            out.push_back(t);
        }
        i = j > i ? j : i + 1;
    }
    return out;
}

struct Layout {
    PangoContext* ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* layout = pango_layout_new(ctx);
    PangoFontDescription* font = pango_font_description_from_string("Sans 16");

    Layout() { pango_layout_set_font_description(layout, font); }
    ~Layout() {
        pango_font_description_free(font);
        g_object_unref(layout);
        g_object_unref(ctx);
    }
    void set(const char* lang, const std::string& text) {
        pango_context_set_language(ctx, pango_language_from_string(lang));
        pango_layout_context_changed(layout);
        pango_layout_set_text(layout, text.c_str(), -1);
    }
    double centre(int index) const {
        PangoRectangle r;
        pango_layout_index_to_pos(layout, index, &r);
        return r.x + r.width / 2.0;
    }
    PangoDirection direction() const {
        return static_cast<PangoDirection>(pango_layout_get_line_readonly(layout, 0)->resolved_dir);
    }
};

// Describes every token whose punctuation is drawn on the wrong side of its letters.
std::vector<std::string> misplaced(Layout& l, const char* lang, const std::string& text) {
    l.set(lang, text);
    std::vector<std::string> out;
    for (const Token& t : latin_tokens(text)) {
        const double left = l.centre(t.core_begin);
        const double right = l.centre(t.core_end - 1);
        const std::string token = text.substr(t.begin, t.end - t.begin);
        for (int i = t.begin; i < t.core_begin; ++i) {
            if (l.centre(i) > left) out.push_back("'" + token + "' leading '" + text[i] + "'");
        }
        for (int i = t.core_end; i < t.end; ++i) {
            if (l.centre(i) < right) out.push_back("'" + token + "' trailing '" + text[i] + "'");
        }
    }
    return out;
}

// The texts as the window shows them, with the conversions filled in.
std::string filled(const char* key, const char* text) {
    const char* value = std::strcmp(key, "about_version") == 0 ? "1.4.2" : "Orvalune";
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
            out += p[1] == 'd' ? "3" : value;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

bool has_rtl_letter(const std::string& s) {
    // Hebrew and Arabic letters lie in U+0590..U+07FF: UTF-8 lead bytes 0xD6..0xDF.
    for (unsigned char c : s) {
        if (c >= 0xD6 && c <= 0xDF) return true;
    }
    return false;
}

TEST(I18nRtlMarks, TokensAreFound) {
    const std::string s = "a .deb, https://x.example/. (Build 7) 12 -";
    const auto t = latin_tokens(s);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(s.substr(t[0].begin, t[0].end - t[0].begin), "a");
    EXPECT_EQ(s.substr(t[1].begin, t[1].end - t[1].begin), ".deb");
    EXPECT_EQ(s.substr(t[1].core_begin, t[1].core_end - t[1].core_begin), "deb");
    EXPECT_EQ(s.substr(t[2].begin, t[2].end - t[2].begin), "https://x.example/");
    EXPECT_EQ(s.substr(t[2].core_end, t[2].end - t[2].core_end), "/");
    EXPECT_EQ(s.substr(t[3].begin, t[3].end - t[3].begin), "Build");
}

// Guards the check itself: the faults it is meant for must be seen, and the marks must cure them.
TEST(I18nRtlMarks, MisplacedPunctuationIsSeenAndMarksCureIt) {
    Layout l;
    const struct {
        const char* lang;
        const char* text;
        size_t faults;
    } cases[] = {
        {"ar", "حزمة .deb من هنا", 1},
        {"ar", "حزمة \u200E.deb من هنا", 0},
        {"ar", "من https://x.example/.", 1},
        {"ar", "من https://x.example/\u200E.", 0},
        {"he", "חבילת ה־.deb מ־https://x.example/.", 2},
        {"he", "חבילת ה־\u200E.deb מ־https://x.example/\u200E.", 0},
        {"ar", "«Orvalune» في Windows.", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(misplaced(l, c.lang, c.text).size(), c.faults) << c.text;
    }
}

TEST(I18nRtlMarks, LatinPunctuationStaysWithItsToken) {
    Layout l;
    int rtl_langs = 0;
    for (const auto& lang : i18n_data::LANGS) {
        if (!lang.rtl) continue;
        ++rtl_langs;
        for (int k = 0; k < i18n_data::kKeyCount; ++k) {
            const std::string text = filled(i18n_data::KEYS[k], lang.values[k]);
            for (const auto& fault : misplaced(l, lang.code, text)) {
                ADD_FAILURE() << lang.code << " " << i18n_data::KEYS[k] << ": " << fault;
            }
        }
    }
    EXPECT_EQ(rtl_langs, 5);
}

// A text that opens with a Latin word would otherwise be laid out left to right as a whole.
TEST(I18nRtlMarks, TextsWithRightToLeftLettersRunRightToLeft) {
    Layout l;
    for (const auto& lang : i18n_data::LANGS) {
        if (!lang.rtl) continue;
        for (int k = 0; k < i18n_data::kKeyCount; ++k) {
            const std::string text = filled(i18n_data::KEYS[k], lang.values[k]);
            if (!has_rtl_letter(text)) continue;
            l.set(lang.code, text);
            EXPECT_EQ(l.direction(), PANGO_DIRECTION_RTL)
                << lang.code << " " << i18n_data::KEYS[k] << ": " << text;
        }
    }
}

}  // namespace
