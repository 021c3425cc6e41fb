// X11 workarounds through libX11 loaded at run time.
#include "platform/internal/shared.h"

namespace platform {
void x11_install_guard() {}
void x11_aspect_hint(int, int) {}
bool x11_true_pos(int*, int*) {
    return false;
}
}  // namespace platform
