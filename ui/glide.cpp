// Gliding from one parameter set to another: the modules follow one another from left to right,
// the output stage last, each with a slight overshoot before it settles.
#include <algorithm>

#include "platform/platform.h"
#include "ui/internal/frame_steps.h"
#include "ui/internal/presets.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

constexpr double kLength = 560;       // ms per value
constexpr double kModuleDelay = 34;   // ms between neighbouring modules
constexpr double kOutputDelay = 272;  // ms before the output stage starts

// Eased fraction of the way at x (0..1 is the moving part).
double ease(double x) {
    if (x < 0) return 0;
    if (x > 1) return 1;
    const double u = x - 1;
    return 1 + u * u * (2.2 * u + 1.2);
}

float between(float from, float to, double f, float lo, float hi) {
    return std::clamp(static_cast<float>(from + (to - from) * f), lo, hi);
}

}  // namespace

void glide_to(const fx::Params& target) {
    if (S == nullptr) return;
    g_glide.from = S->params;
    g_glide.to = target;
    g_glide.start = platform::ticks_ms();
    g_glide.running = true;
    for (int i = 0; i < fx::kModuleCount; ++i) S->params.modules[i].on = target.modules[i].on;
    S->params.limiter = target.limiter;
    g_dirty = true;
}

void stop_glide() {
    if (!g_glide.running) return;
    g_glide.running = false;
    g_dirty = true;
    // The values stay where the glide left them, so they are what should be kept.
    schedule_save();
}

bool glide_step(std::uint64_t now) {
    if (!g_glide.running || S == nullptr) return false;
    const double t = static_cast<double>(static_cast<std::int64_t>(now - g_glide.start));
    const fx::Params& a = g_glide.from;
    const fx::Params& b = g_glide.to;
    fx::Params& p = S->params;
    bool moving = false;
    for (int i = 0; i < fx::kModuleCount; ++i) {
        const double x = (t - kModuleDelay * i) / kLength;
        moving = moving || x < 1;
        const double f = ease(x);
        p.modules[i].mix = between(a.modules[i].mix, b.modules[i].mix, f, 0, 1);
        for (int k = 0; k < 2; ++k)
            p.modules[i].knob[k] = between(a.modules[i].knob[k], b.modules[i].knob[k], f, 0, 1);
    }
    const double x = (t - kOutputDelay) / kLength;
    moving = moving || x < 1;
    const double f = ease(x);
    p.output_db = between(a.output_db, b.output_db, f, -30, 6);
    p.width = between(a.width, b.width, f, 0, 2);
    p.amount = between(a.amount, b.amount, f, 0, 1);
    if (!moving) {
        p = b;
        g_glide.running = false;
        g_save_at = now + 1200;
    }
    audio::set_params(p);
    g_dirty = true;
    return moving;
}

}  // namespace ui
