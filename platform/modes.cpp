// Window modes, placement, the aspect snap and the borderless window's hit test.
#include "platform/internal/shared.h"
#include "platform/platform.h"

namespace platform {

void apply_mode(bool, bool) {}
void place(int, int, int, int) {}
void restore_state() {}
void aspect_tick() {}
void aspect_size_changed() {}
SDL_HitTestResult on_hit_test(SDL_Window*, const SDL_Point*, void*) {
    return SDL_HITTEST_NORMAL;
}
int edge_cursor(int, int, int, int) {
    return -1;
}
void reset_modes() {}
void set_compact(bool, bool) {}
void window_pos(int*, int*) {}
void window_size(int*, int*) {}
int window_state() {
    return 0;
}
void resize_window(int, int, int, int) {}

}  // namespace platform

namespace compat {
void always_on_top(SDL_Window*, bool) {}
}  // namespace compat
