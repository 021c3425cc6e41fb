/*
 * Writes test values straight into the globals of the ui namespace, with no copy of its own. The
 * resets replace whole records and the setters overwrite single parts of them, so a reset comes
 * first and the values a test needs follow it.
 */
#include "tests/ui/live_state.h"

#include <algorithm>
#include <iterator>

#include "ui/internal/state.h"

namespace live_state {

// The length is stated in two headers; a mismatch stops the build before a copy could run past the
// ui arrays.
static_assert(kScopeFrames == ui::kScopeFrames);

void reset_layout() {
    ui::S = nullptr;
    ui::L = ui::Layout{};
}

void reset_live() {
    ui::g_scope_live = false;
    ui::g_scope_start = 0;
    ui::g_scope_gain = 1;
    std::fill(std::begin(ui::g_scope_l), std::end(ui::g_scope_l), 0.0f);
    std::fill(std::begin(ui::g_scope_r), std::end(ui::g_scope_r), 0.0f);
    ui::g_meter_l = ui::g_meter_r = analyzer::PeakMeter{};
    for (analyzer::PeakMeter& m : ui::g_strip_meter) m = analyzer::PeakMeter{};
}

void set_scope(const std::vector<float>& left, const std::vector<float>& right, bool live) {
    // Copies at most kScopeFrames samples. A shorter vector leaves the tail alone: 100 samples
    // replace entries 0 to 99 and keep the rest.
    std::copy_n(left.begin(), std::min<std::size_t>(left.size(), kScopeFrames), ui::g_scope_l);
    std::copy_n(right.begin(), std::min<std::size_t>(right.size(), kScopeFrames), ui::g_scope_r);
    ui::g_scope_live = live;
    ui::g_scope_gain = 1;
}

void set_meters(float value_l, float peak_l, float value_r, float peak_r) {
    ui::g_meter_l.value = value_l;
    ui::g_meter_l.peak = peak_l;
    ui::g_meter_r.value = value_r;
    ui::g_meter_r.peak = peak_r;
}

void set_strip_meter(int module, float value, float peak) {
    ui::g_strip_meter[module].value = value;
    ui::g_strip_meter[module].peak = peak;
}

void set_scope_start(int first) {
    ui::g_scope_start = first;
}

void knob_centre(int s, int k, float* x, float* y) {
    *x = ui::L.strip[s].knob[k][0];
    *y = ui::L.strip[s].knob[k][1];
}

void place_meter(const gfx::Rect& r) {
    ui::L.meter = r;
}

void place_strip_level(int module, const gfx::Rect& r) {
    ui::L.strip[module].level = r;
}

void place_title(const gfx::Rect& r) {
    ui::L.title = r;
}

}  // namespace live_state
