// The oscilloscope's channels, their colours, the per-column envelope of the sample window and
// the gradient image the envelope bars are cut from.
#include <algorithm>
#include <cmath>

#include "theme/theme.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

namespace {

constexpr std::uint32_t kLeftColor = 0xffb98cff;
constexpr std::uint32_t kRightColor = 0xff35dcff;
constexpr int kBands = 48;

int channel_setting() {
    return S != nullptr ? S->channel : 0;
}

// Channel index i as left (true) or right.
bool shows_left(int i) {
    const int c = channel_setting();
    if (c == 1) return true;
    if (c == 2) return false;
    return i == 0;
}

float limit(float v) {
    return std::clamp(v * g_scope_gain, -1.0f, 1.0f);
}

}  // namespace

int scope_channels() {
    return channel_setting() == 0 ? 2 : 1;
}

std::uint32_t scope_color(int channel_index) {
    return shows_left(channel_index) ? kLeftColor : kRightColor;
}

bool scope_data(int channel_index, int n, float* lo, float* hi, float* mid, int* last_count) {
    *last_count = 0;
    const float* src = shows_left(channel_index) ? g_scope_l : g_scope_r;
    // A start outside the buffer would read past it; keep every column inside.
    const long long start = std::clamp(g_scope_start, 0, kScopeFrames - 1);
    for (int k = 0; k < n; ++k) {
        long long a = start + static_cast<long long>(kScopeWindow) * k / n;
        long long b = start + static_cast<long long>(kScopeWindow) * (k + 1) / n;
        a = std::min<long long>(a, kScopeFrames - 1);
        b = std::clamp<long long>(b, a + 1, kScopeFrames);
        float mn = src[a], mx = src[a];
        double sum = 0;
        for (long long j = a; j < b; ++j) {
            mn = std::min(mn, src[j]);
            mx = std::max(mx, src[j]);
            sum += src[j];
        }
        lo[k] = limit(mn);
        hi[k] = limit(mx);
        mid[k] = limit(static_cast<float>(sum / static_cast<double>(b - a)));
        *last_count = static_cast<int>(b - a);
    }
    return g_scope_live;
}

void paint_scope(int channel_index, float w, float h) {
    const std::uint32_t base = scope_color(channel_index);
    for (int k = 0; k < kBands; ++k) {
        const float y0 = h * k / kBands;
        const float y1 = h * (k + 1) / kBands + 0.5f;
        // 0 in the middle, 1 at the edges: the envelope brightens towards the peaks.
        const float c = std::fabs((k + 0.5f) / kBands - 0.5f) * 2;
        const std::uint32_t color =
            theme::with_alpha(theme::mix(base, 0xffffffff, c * c * 0.55f), 0.55f + 0.4f * c);
        gfx::fill_rect({0, y0, w, y1 - y0}, color);
    }
}

}  // namespace ui
