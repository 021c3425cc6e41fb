// The oscilloscope's channel choice and colours, its column envelope over the sample window, and
// the gradient image read back from cairo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/gfx/surface.h"
#include "theme/theme.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace {

constexpr std::uint32_t kPurple = 0xffb98cff;
constexpr std::uint32_t kCyan = 0xff35dcff;

class ScopeData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gfx::init()); }
    void SetUp() override {
        settings = Settings{};
        ui::S = &settings;
        // Left: the sample's index / 10000; right: its negative.
        for (int i = 0; i < ui::kScopeFrames; ++i) {
            ui::g_scope_l[i] = i / 10000.0f;
            ui::g_scope_r[i] = -i / 10000.0f;
        }
        ui::g_scope_start = ui::kScopeFrames - ui::kScopeWindow;
        ui::g_scope_gain = 1;
        ui::g_scope_live = true;
    }
    void TearDown() override { ui::S = nullptr; }

    struct Columns {
        std::vector<float> lo, hi, mid;
        bool live = false;
        int last = -1;
    };
    Columns run(int channel_index, int n) {
        Columns c;
        c.lo.assign(n, 99);
        c.hi.assign(n, 99);
        c.mid.assign(n, 99);
        c.live = ui::scope_data(channel_index, n, c.lo.data(), c.hi.data(), c.mid.data(), &c.last);
        return c;
    }
    Settings settings;
};

TEST_F(ScopeData, ChannelsAndColours) {
    struct Case {
        int channel, count;
        std::uint32_t first, second;
        float first_sign;  // +1 when index 0 reads the left buffer
    };
    const Case cases[] = {
        {0, 2, kPurple, kCyan, 1},
        {1, 1, kPurple, kPurple, 1},
        {2, 1, kCyan, kCyan, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        settings.channel = c.channel;
        EXPECT_EQ(ui::scope_channels(), c.count);
        EXPECT_EQ(ui::scope_color(0), c.first);
        EXPECT_EQ(ui::scope_color(1), c.second);
        EXPECT_GT(run(0, 8).hi[0] * c.first_sign, 0);
    }
    settings.channel = 0;
    EXPECT_LT(run(1, 8).hi[0], 0);  // stereo index 1 is the right buffer
}

TEST_F(ScopeData, ColumnsSplitTheWindowEvenly) {
    const int start = ui::g_scope_start;
    const int n = 7;
    const Columns c = run(0, n);
    EXPECT_TRUE(c.live);
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        const int a = start + 1200 * k / n;
        const int b = start + 1200 * (k + 1) / n;
        EXPECT_FLOAT_EQ(c.lo[k], a / 10000.0f);
        EXPECT_FLOAT_EQ(c.hi[k], (b - 1) / 10000.0f);
        EXPECT_NEAR(c.mid[k], (a + b - 1) / 2.0 / 10000.0, 1e-6);
    }
    EXPECT_EQ(c.last, start + 1200 - (start + 1200 * 6 / 7));

    // Gain scales every value and the result stays within -1 ... 1.
    ui::g_scope_gain = 1.3f;
    const Columns g = run(0, n);
    EXPECT_FLOAT_EQ(g.lo[0], 1.3f * (start / 10000.0f));
    EXPECT_FLOAT_EQ(g.hi[6], 1.0f);
    EXPECT_FLOAT_EQ(g.mid[6], 1.0f);
    ui::g_scope_gain = 200;
    const Columns r = run(1, n);
    for (int k = 0; k < n; ++k) {
        EXPECT_FLOAT_EQ(r.lo[k], -1.0f);
        EXPECT_FLOAT_EQ(r.hi[k], -1.0f);
    }

    ui::g_scope_live = false;
    EXPECT_FALSE(run(0, n).live);
}

TEST_F(ScopeData, EveryColumnHasASampleAndNoneReadsPastTheBuffer) {
    // More columns than samples: each column still gets one.
    const int start = ui::g_scope_start;
    const Columns many = run(0, 5000);
    EXPECT_EQ(many.last, 1);
    for (int k = 0; k < 5000; ++k) {
        SCOPED_TRACE(k);
        ASSERT_FLOAT_EQ(many.lo[k], (start + 1200 * k / 5000) / 10000.0f);
        ASSERT_EQ(many.hi[k], many.lo[k]);
        ASSERT_EQ(many.mid[k], many.lo[k]);
    }
    // A window starting late is cut at the buffer's last sample.
    ui::g_scope_l[ui::kScopeFrames - 1] = 0.9f;
    ui::g_scope_start = 8000;
    const Columns late = run(0, 1);
    EXPECT_EQ(late.last, ui::kScopeFrames - 8000);
    EXPECT_FLOAT_EQ(late.hi[0], 0.9f);
    ui::g_scope_start = ui::kScopeFrames + 50;
    const Columns past = run(0, 4);
    EXPECT_EQ(past.last, 1);
    EXPECT_FLOAT_EQ(past.hi[3], 0.9f);
    ui::g_scope_start = -300;
    EXPECT_FLOAT_EQ(run(0, 1).lo[0], 0.0f);
    // No columns asked for: nothing written.
    const Columns none = run(0, 0);
    EXPECT_EQ(none.last, 0);
}

// Band k of 48 over 96 pixels covers rows 2k and 2k + 1 alone (its 0.5 overlap reaches only
// into row 2k + 2), so row 2k + 1 shows exactly its colour.
TEST_F(ScopeData, GradientBrightensAndThickensTowardsTheEdges) {
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        Surface s(10, 96);
        ui::paint_scope(channel, 10, 96);
        const std::uint32_t base = ui::scope_color(channel);
        int last_alpha = 256;
        for (int k = 0; k < 24; ++k) {
            const float c = std::fabs((k + 0.5f) / 48 - 0.5f) * 2;
            const std::uint32_t want = theme::mix(base, 0xffffffff, c * c * 0.55f);
            const int a = s.alpha(5, 2 * k + 1);
            EXPECT_NEAR(a, std::round(255 * (0.55 + 0.4 * c)), 1) << k;
            EXPECT_LT(a, last_alpha) << k;  // from the top edge inwards, ever thinner
            last_alpha = a;
            // Unpremultiplied green channel against the blended colour.
            const double g = ((s.px(5, 2 * k + 1) >> 8) & 0xff) * 255.0 / a;
            EXPECT_NEAR(g, (want >> 8) & 0xff, 2.5) << k;
        }
        // Symmetric about the middle.
        EXPECT_EQ(s.px(5, 1), s.px(5, 95));
        EXPECT_EQ(s.px(5, 47), s.px(5, 49));
        EXPECT_GT(s.alpha(0, 1), 0);
        EXPECT_GT(s.alpha(9, 1), 0);
    }
}

}  // namespace
