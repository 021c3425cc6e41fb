// The window's life and the small facade the interface calls. Main thread only, except
// ticks_ms, which any thread of the interface may read.
#pragma once

#include <cstdint>
#include <string>

struct Settings;

// Runs the window until the user quits: 0 after a normal end, 1 when start-up failed.
int run_gui(Settings* s);

namespace platform {

// One 64-bit millisecond clock for every timer of the window and the interface.
std::uint64_t ticks_ms();
void quit();
// The compact window never has a system frame.
bool compact_framed();
void open_uri(const std::string& uri);

void set_compact(bool compact, bool on_top);
// The geometry to store; unchanged outputs when there is no window.
void window_pos(int* x, int* y);
void window_size(int* w, int* h);
// 1 when maximized.
int window_state();
void resize_window(int w, int h, int min_w, int min_h);

}  // namespace platform
