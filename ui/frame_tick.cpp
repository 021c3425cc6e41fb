// Everything in the interface that moves by itself, once per pass of the main loop, and the
// writing of the settings with the window geometry.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "analyzer/analyzer.h"
#include "audio/engine.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "support/autostart.h"
#include "ui/internal/frame_steps.h"
#include "ui/internal/layout.h"
#include "ui/internal/panels.h"
#include "ui/internal/presets.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

namespace {

constexpr int kPeakFrom = kScopeFrames - 4800;  // the last 100 ms at 48 kHz
constexpr int kTriggerFirst = kScopeFrames - kScopeWindow;
constexpr int kTriggerLast = kTriggerFirst - 2399;
constexpr float kSilence = 0.0001f;
constexpr std::uint64_t kCaretPhase = 530;
constexpr std::uint64_t kLampHold = 500;
constexpr std::uint64_t kSaveDelay = 1200;

int g_test_step = 0;

// Opens a menu or panel at start when asked to, for screenshots and manual checks.
void test_open() {
    if (g_test_step >= 2 || !(L.preset.w > 0 || compact_view())) return;
    const char* env = std::getenv("ORVL_TEST_OPEN");
    const std::string what = env != nullptr ? env : "";
    if (g_test_step == 0) {
        if (what == "save") {
            open_save();
        } else if (what == "presets") {
            open_presets();
        } else if (what == "devices") {
            open_devices();
        } else if (what == "languages") {
            set_compact(false);
            close_popup();
            g_settings_open = true;
            g_autostart = autostart::enabled();
            g_dirty = true;
        }
        g_test_step = what == "languages" ? 1 : 2;
    } else if (L.set_language.w > 0) {
        open_languages();
        g_test_step = 2;
    }
}

void watch_all_off(std::uint64_t now) {
    if (S == nullptr || !S->off_saved || g_glide.running) return;
    bool changed = S->preset != "b:preset_clean";
    for (const fx::Module& m : S->params.modules) changed = changed || m.on;
    if (!changed) return;
    S->off_saved = false;
    g_dirty = true;
    g_save_at = now + kSaveDelay;
}

void caret(std::uint64_t now) {
    if (!g_save.open) return;
    const bool on = (now / kCaretPhase) % 2 == 0;
    if (on != g_caret_on) g_dirty = true;
    g_caret_on = on;
}

// True when the new status changes what is shown.
bool poll_status(std::uint64_t now) {
    audio::Status st = audio::status();
    const audio::Status& o = g_status;
    const bool changed =
        st.state != o.state || st.active != o.active || st.output_desc != o.output_desc ||
        st.no_device != o.no_device || st.muted != o.muted || st.select_output != o.select_output ||
        st.setup_needed != o.setup_needed || st.permission_needed != o.permission_needed ||
        st.snap_no_sink != o.snap_no_sink;
    g_status = std::move(st);
    if (S != nullptr && !g_status.follow.empty() && g_status.follow != S->last_default) {
        S->last_default = g_status.follow;
        audio::set_restore_hint(S->last_default);
        g_save_at = now + kSaveDelay;
    }
    return changed;
}

// True when new sound arrived that changes the picture. The engine delivers blocks also in
// silence, and silence draws the same flat line every frame: only blocks that show a signal, and
// the first one after it (which flattens the line), keep the window on fast frames.
bool scope(float dt) {
    float rate = 0;
    std::uint64_t serial = 0;
    if (!audio::tap(g_scope_l, g_scope_r, kScopeFrames, &rate, &serial)) return false;
    if (serial == g_serial) return false;
    g_serial = serial;
    const bool was_live = g_scope_live;
    scope_step(g_scope_l, g_scope_r, dt);
    return was_live || g_scope_live;
}

void meters(float dt) {
    float l = 0, r = 0;
    audio::take_peaks(&l, &r);
    g_meter_l.update(analyzer::to_db(l), dt);
    g_meter_r.update(analyzer::to_db(r), dt);
    float levels[fx::kModuleCount] = {};
    audio::take_module_levels(levels);
    for (int i = 0; i < fx::kModuleCount; ++i)
        g_strip_meter[i].update(analyzer::to_db(levels[i]), dt);
}

void limiter_lamp(std::uint64_t now) {
    const std::uint64_t blocks = audio::limiter_blocks();
    if (blocks != g_lim_seen) {
        g_lim_seen = blocks;
        g_lim_until = now + kLampHold;
    }
    const bool lit = now < g_lim_until;
    if (lit != g_lim_lit) g_dirty = true;
    g_lim_lit = lit;
}

bool meters_moving() {
    bool moving = g_meter_l.peak > kMeterFloor || g_meter_r.peak > kMeterFloor;
    for (const analyzer::PeakMeter& m : g_strip_meter) moving = moving || m.peak > kMeterFloor;
    return moving;
}

}  // namespace

void scope_step(const float* left, const float* right, float dt) {
    float peak = 0;
    for (int i = kPeakFrom; i < kScopeFrames; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    const float threshold = 0.05f * peak;

    const int channel = S != nullptr ? S->channel : 0;
    auto signal = [&](int i) {
        if (channel == 1) return left[i];
        if (channel == 2) return right[i];
        return 0.5f * (left[i] + right[i]);
    };
    // The newest rising zero crossing keeps a periodic sound standing still on screen.
    g_scope_start = kTriggerFirst;
    for (int i = kTriggerFirst; i >= kTriggerLast; --i) {
        if (signal(i - 1) <= 0 && signal(i) > 0 && signal(i + 8) > threshold) {
            g_scope_start = i;
            break;
        }
    }

    // Quiet sound is magnified up to four times; loud sound is never shrunk below 1.
    const float target = peak < kSilence ? 4.0f : std::clamp(0.85f / peak, 1.0f, 4.0f);
    if (g_scope_gain > target)
        g_scope_gain += (target - g_scope_gain) * 0.5f;
    else
        g_scope_gain += (target - g_scope_gain) * std::min(1.0f, 0.5f * dt);
    g_scope_live = peak > kSilence;
}

bool frame_tick(std::uint64_t now) {
    test_open();
    const float dt =
        now > g_last_frame ? std::min(0.2f, static_cast<float>(now - g_last_frame) / 1000.0f) : 0;
    g_last_frame = now;
    glide_step(now);
    watch_all_off(now);
    caret(now);
    const bool status_changed = poll_status(now);
    const bool fresh = scope(dt);
    meters(dt);
    limiter_lamp(now);
    if (status_changed) g_dirty = true;
    if (g_save_at != 0 && now >= g_save_at) {
        g_save_at = 0;
        persist();
    }
    return meters_moving() || fresh || g_scope_live || g_lim_lit || g_glide.running;
}

bool on_frame() {
    return frame_tick(platform::ticks_ms());
}

void persist() {
    if (S == nullptr) return;
    if (g_glide.running) {
        S->params = g_glide.to;
        g_glide.running = false;
        // The engine would otherwise keep the values of the glide's last step.
        audio::set_params(S->params);
        g_dirty = true;
    }
    int x = -1, y = -1;
    platform::window_pos(&x, &y);
    if (S->compact) {
        if (x >= 0 || y >= 0) {
            S->mini_x = x;
            S->mini_y = y;
        }
        platform::window_size(&S->mini_w, &S->mini_h);
    } else {
        if (x >= 0 || y >= 0) {
            S->win_x = x;
            S->win_y = y;
        }
        platform::window_size(&S->win_w, &S->win_h);
    }
    settings::save(*S);
}

}  // namespace ui
