// The value texts of the faders and the two ways a text is made to fit its box.
#include <string>

#include "tests/ui/draw_fixture.h"
#include "ui/internal/draw.h"

namespace {

// The ellipsis is one character but three bytes in UTF-8, so the tests cut kDots.size() bytes, not
// one, to get at the text before it.
const std::string kDots = "\xe2\x80\xa6";

bool ends_with_dots(const std::string& s) {
    // The length is compared first because the subtraction is unsigned: for a shorter text it
    // would wrap round to a huge position and compare would throw.
    return s.size() >= kDots.size() && s.compare(s.size() - kDots.size(), kDots.size(), kDots) == 0;
}

// Every byte sequence is a whole UTF-8 code point.
bool valid_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length: 0xc3 >> 5 is 6, so two bytes; 0xe2 >> 4
        // is 14, so three; 0xf0 >> 3 is 30, so four. A continuation byte in first place matches
        // none of them and yields 0.
        const int n = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
        // Must come before the inner loop, which would otherwise read past the end when the text
        // stops inside a code point.
        if (n == 0 || i + n > s.size()) return false;
        for (int k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
        i += n;
    }
    return true;
}

using FaderText = DrawFixture;

TEST_F(FaderText, ValueTexts) {
    struct Case {
        int strip, which;
        float value;
        const char* want;
    };
    // Values that round to zero show a plus sign from either side: -0.04 becomes "+0.0 dB", not
    // "-0.0 dB", while -0.06 rounds to -0.1 and keeps its minus.
    const Case cases[] = {
        {8, 0, -0.06f, "-0.1 dB"}, {8, 0, 0.04f, "+0.0 dB"},   {8, 0, -0.04f, "+0.0 dB"},
        {8, 0, 6.0f, "+6.0 dB"},   {8, 0, -30.0f, "-30.0 dB"}, {8, 0, -12.5f, "-12.5 dB"},
        {8, 1, 0.25f, "25 %"},     {8, 1, 1.0f, "100 %"},      {3, 0, 0.0f, "0 %"},
        {3, 0, 0.47f, "47 %"},     {7, 0, 1.0f, "100 %"},
    };
    for (const Case& k : cases) {
        // Every case starts from the standard parameters, so a text taken from the wrong field
        // shows a standard value instead of one left by an earlier case.
        settings_.params = fx::standard_params();
        if (k.strip == 8 && k.which == 0)
            settings_.params.output_db = k.value;
        else if (k.strip == 8)
            settings_.params.amount = k.value;
        else
            settings_.params.modules[k.strip].mix = k.value;
        EXPECT_EQ(ui::fader_text(k.strip, k.which), k.want)
            << "strip " << k.strip << " which " << k.which << " value " << k.value;
    }
}

TEST_F(FaderText, ModuleStripsIgnoreTheSecondFader) {
    settings_.params.modules[2].mix = 0.3f;
    settings_.params.amount = 0.9f;
    // The amount is set to 0.9 so that a wrong reading of the second fader would show as "90 %".
    // Strip numbers outside 0 to 8 give an empty text.
    EXPECT_EQ(ui::fader_text(2, 1), "30 %");
    EXPECT_EQ(ui::fader_text(9, 0), "");
    EXPECT_EQ(ui::fader_text(-1, 0), "");
}

using Ellipsize = DrawFixture;

TEST_F(Ellipsize, TextThatFitsOrNoLimitStaysAsItIs) {
    const std::string t = "Studio";
    const float w = gfx::text_width(t.c_str(), 14);
    // The spare pixel keeps rounding in the measurement from deciding the case. A limit of zero or
    // below means no limit, not no room.
    EXPECT_EQ(ui::ellipsize(t, 14, w + 1, false), t);
    EXPECT_EQ(ui::ellipsize(t, 14, 0, false), t);
    EXPECT_EQ(ui::ellipsize(t, 14, -5, false), t);
    EXPECT_EQ(ui::ellipsize("", 14, 10, false), "");
}

TEST_F(Ellipsize, CutsWholeCodePointsAndEndsInAnEllipsis) {
    // Two-, three- and four-byte code points, so that a cut inside one would show.
    const std::string t =
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe2\x82\xac \xf0\x9f\x8e\xb5 Kopfh\xc3\xb6rer \xc3\x9c"
        "berall";
    const float full = gfx::text_width(t.c_str(), 12, true);
    // The fraction stays below 1, so the text is too wide in each round and must be cut. The small
    // steps move the cut through the text and past its multi-byte characters.
    for (float frac = 0.1f; frac < 1.0f; frac += 0.05f) {
        const float max = full * frac;
        const std::string e = ui::ellipsize(t, 12, max, true);
        SCOPED_TRACE(e);
        EXPECT_TRUE(ends_with_dots(e));
        EXPECT_TRUE(valid_utf8(e));
        // The limit applies to the result as a whole, with the ellipsis included.
        EXPECT_LE(gfx::text_width(e.c_str(), 12, true), max);
        const std::string kept = e.substr(0, e.size() - kDots.size());
        EXPECT_EQ(t.compare(0, kept.size(), kept), 0) << "not a prefix";
        // Spaces before the cut are dropped, so that no gap stands in front of the dots. With
        // nothing kept there is no last character to look at, and back() must not be called.
        if (!kept.empty()) {
            EXPECT_NE(kept.back(), ' ');
        }
    }
}

TEST_F(Ellipsize, KeepsAsMuchAsFits) {
    const std::string t = "abcdefghijklmnopqrstuvwxyz";
    // Room for thirteen letters and the ellipsis. The two are measured apart, and their sum may
    // differ a little from the joined text, so twelve letters are accepted below.
    const float max = gfx::text_width("abcdefghijklm", 14) + gfx::text_width(kDots.c_str(), 14);
    const std::string e = ui::ellipsize(t, 14, max, false);
    const std::string kept = e.substr(0, e.size() - kDots.size());
    // One more letter would not have fitted.
    EXPECT_GE(kept.size(), 12u);
    EXPECT_GT(gfx::text_width((t.substr(0, kept.size() + 1) + kDots).c_str(), 14), max);
}

TEST_F(Ellipsize, NothingFitsGivesTheEllipsisAlone) {
    // The ellipsis is wider than the one pixel allowed, so here the limit gives way: the result is
    // neither empty nor the full text.
    EXPECT_EQ(ui::ellipsize("Wide words", 14, 1, false), kDots);
}

using TextFit = DrawFixture;

// The text drawn by text_fit into r, and by gfx::text at a given size, on fresh surfaces.
struct Drawn {
    std::unique_ptr<Surface> fit, plain;
};

Drawn draw_both(const gfx::Rect& r, const std::string& fit_text, float size, float min,
                const std::string& plain_text, float plain_size) {
    Drawn d;
    // Each surface is made right before its own text is drawn, because the newest one is the
    // drawing target. Creating both first would send both texts to the second.
    d.fit = std::make_unique<Surface>(240, 40);
    ui::text_fit(r, fit_text, size, min, 0xffffffff, gfx::Align::Left, true);
    d.plain = std::make_unique<Surface>(240, 40);
    gfx::text(r, plain_text.c_str(), plain_size, 0xffffffff, gfx::Align::Left, true);
    return d;
}

TEST_F(TextFit, AFittingTextKeepsItsSize) {
    const gfx::Rect r{10, 8, 200, 22};
    Drawn d = draw_both(r, "Flanger", 12.5f, 8, "Flanger", 12.5f);
    // Two empty surfaces would also be equal, so something must have been painted for the
    // comparison to count.
    EXPECT_GT(d.fit->painted(), 0);
    EXPECT_TRUE(d.fit->same_pixels(*d.plain));
}

TEST_F(TextFit, AWideTextShrinksInQuarterSteps) {
    const std::string t = "Resonanzfrequenz";
    Surface probe(1, 1);
    const float full = gfx::text_width(t.c_str(), 12.5f, true);
    // Four fifths of the full width, which puts the answer near 12.5 * 0.8 = 10, well between
    // start size and minimum. The extra half pixel keeps the box off the exact edge of a step.
    const gfx::Rect r{10, 8, full * 0.8f + 0.5f, 22};
    // The size it should come out at: the largest quarter step that fits.
    float want = 0;
    // Quarters are exact in binary, so the loop meets the same sizes as written and ends on 8
    // itself.
    for (float s = 12.5f; s >= 8; s -= 0.25f) {
        if (gfx::text_width(t.c_str(), s, true) <= r.w) {
            want = s;
            break;
        }
    }
    ASSERT_GT(want, 8.0f);
    ASSERT_LT(want, 12.5f);
    int matches = 0;
    float got = 0;
    for (float s = 12.5f; s >= 8; s -= 0.25f) {
        Drawn d = draw_both(r, t, 12.5f, 8, t, s);
        if (d.fit->same_pixels(*d.plain)) {
            ++matches;
            got = s;
        }
    }
    // All 19 sizes from 12.5 down to 8 are tried. Exactly one match shows that neighbouring sizes
    // can be told apart by their pixels, and only then does the size found mean anything.
    EXPECT_EQ(matches, 1);
    EXPECT_FLOAT_EQ(got, want);
}

TEST_F(TextFit, BelowTheMinimumItIsEllipsizedAtTheMinimum) {
    const std::string t =
        "Raumgr\xc3\xb6\xc3\x9f"
        "e und Nachhallzeit";
    const gfx::Rect r{10, 8, 60, 22};
    Surface probe(1, 1);
    const std::string cut = ui::ellipsize(t, 8, r.w, true);
    // Makes sure the text really is too wide at size 8; if it fitted there, the test would only
    // repeat the shrinking case.
    ASSERT_TRUE(ends_with_dots(cut));
    Drawn d = draw_both(r, t, 12.5f, 8, cut, 8);
    EXPECT_GT(d.fit->painted(), 0);
    EXPECT_TRUE(d.fit->same_pixels(*d.plain));
}

}  // namespace
