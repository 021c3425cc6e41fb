// The oscilloscope's self-checks, switched on by the environment: each runs once, on its due
// call, reports no difference between the batched and SDL's own drawing on the software
// renderer, and leaves the frame it interrupts exactly as it would have been.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/internal/shared.h"
#include "support/logger.h"
#include "tests/platform/soft_renderer.h"
#include "tests/ui/live_state.h"

namespace {

std::vector<std::string> lines_with(const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& l : logger::tail(500))
        if (l.find(part) != std::string::npos) out.push_back(l.substr(l.find(' ') + 1));
    return out;
}

TEST(ScopeCheck, RunsOnceOnItsDueCallAndFindsNoDifference) {
    setenv("ORVL_SCOPE_CHECK", "1", 1);
    ASSERT_TRUE(gfx::init());
    ASSERT_TRUE(SoftRenderer::start_dummy_video()) << SDL_GetError();
    {
        SoftRenderer screen(400, 140, 1, SoftRenderer::Kind::Window);
        ASSERT_NE(screen.ren, nullptr);
        std::vector<float> left(live_state::kScopeFrames), right(live_state::kScopeFrames);
        for (int i = 0; i < live_state::kScopeFrames; ++i) {
            left[i] = 0.8f * std::sin(i * 0.021f);
            right[i] = 0.5f * std::sin(i * 0.013f + 1);
        }
        live_state::set_scope(left, right, true);
        // 300 units at k = 1: 200 columns per channel, two channels, three lines each. The
        // envelope check is due on its 1200th mesh and the line check on its 3600th line, both
        // in frame 600.
        const gfx::Rect r{10, 20, 300, 100};
        std::vector<std::uint32_t> before;
        for (int frame = 1; frame <= 600; ++frame) {
            screen.clear();
            platform::draw_scope(r);
            if (frame == 599) {
                before = screen.pixels();
                EXPECT_TRUE(lines_with("Oszillogramm-Pruefung").empty());
            }
        }
        EXPECT_TRUE(screen.pixels() == before);

        const auto envelope = lines_with("Oszillogramm-Pruefung Ausschnitte: ");
        const auto lines = lines_with("Oszillogramm-Pruefung Linien: ");
        ASSERT_EQ(envelope.size(), 1u);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(envelope[0].rfind("INFO  Oszillogramm-Pruefung Ausschnitte: 200 Stueck, ", 0), 0u)
            << envelope[0];
        EXPECT_EQ(lines[0].rfind("INFO  Oszillogramm-Pruefung Linien: 200 Stueck, ", 0), 0u)
            << lines[0];
        for (const std::string& l : {envelope[0], lines[0]}) {
            const std::size_t at = l.find(" Pixel gezeichnet, ");
            ASSERT_NE(at, std::string::npos) << l;
            EXPECT_GT(std::atoi(l.c_str() + l.rfind(' ', at - 1) + 1), 100) << l;
            EXPECT_NE(l.find(" Pixel gezeichnet, 0 abweichend, groesste Abweichung 0"),
                      std::string::npos)
                << l;
        }

        for (int frame = 0; frame < 700; ++frame) platform::draw_scope(r);
        EXPECT_EQ(lines_with("Oszillogramm-Pruefung").size(), 2u);
    }
    SDL_Quit();
}

}  // namespace
