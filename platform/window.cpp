// The window's life: start-up, the event loop, the scale and shut-down.
#include "platform/internal/shared.h"
#include "platform/platform.h"

namespace platform {

Settings* g_settings = nullptr;
SDL_Window* g_win = nullptr;
SDL_Renderer* g_ren = nullptr;
Layer g_base, g_over;
float g_view[3] = {1, 0, 0};
double g_scale = 1;
double g_k = 1;

void update_scale() {}
void invalidate_base() {
    g_base.flag = false;
}
bool compact_now() {
    return false;
}
void quit() {}
bool compact_framed() {
    return false;
}

}  // namespace platform

int run_gui(Settings*) {
    return 1;
}
