// The cached base picture of the current view.
#include "theme/theme.h"
#include "ui/internal/draw.h"
#include "ui/internal/layout.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

void draw_base(int w, int h) {
    if (!gfx::begin()) return;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    if (compact_view()) {
        draw_compact(fw, fh);
    } else {
        const auto& c = theme::colors();
        gfx::fill_rect_vgrad({0, 0, fw, fh}, c[0], c[1]);
        // Before init there is no settings record to draw from.
        if (S != nullptr) {
            layout_full(w, h);
            draw_full();
        }
    }
    gfx::end();
}

}  // namespace ui
