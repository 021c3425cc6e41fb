// The note over the oscilloscope when the engine cannot do its work; some of them can be clicked
// to get help.
#include <algorithm>

#include "audio/engine.h"
#include "i18n/i18n.h"
#include "i18n/product.h"
#include "platform/platform.h"
#include "theme/theme.h"
#include "ui/internal/panels.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

struct Note {
    const char* key = nullptr;
    bool clickable = false;
};

// The first match wins, so the order is the priority. Only state 1 goes on to the individual
// flags; the other known states have a note of their own, and an unknown state shows none.
Note current_note() {
    const audio::Status& st = g_status;
    switch (st.state) {
        case 0:
            return {"status_connecting", false};
        case 2:
            return {"status_no_server", false};
        case 3:
            return {"status_other_instance", false};
        case 1:
            break;
        default:
            return {};
    }
    if (st.snap_no_sink) return {"status_snap_no_sink", true};
    if (S != nullptr && S->active && st.select_output) return {"status_select_output", false};
    if (st.setup_needed) return {"status_setup_needed", true};
    if (st.permission_needed) return {"status_permission_needed", true};
    return {};
}

}  // namespace

bool status_note_present() {
    return current_note().key != nullptr;
}

void draw_status_note(float, float) {
    const Note note = current_note();
    // Cleared before any return, so a note that has gone or no longer fits leaves no clickable
    // area behind.
    g_note_click = {};
    if (note.key == nullptr) return;
    const auto& c = theme::colors();
    const gfx::Rect area = compact_view() ? L.c_scope : L.scope_panel;
    const char* text = i18n::T(note.key);
    // The box is 40 wider than the text, but wrapping takes off only 32, so a text of 300 gets 308
    // and stays on one line. In a narrow area the cap applies and the text wraps.
    const float nw = std::min(gfx::text_width(text, 14) + 40, area.w - 40);
    // With 32 or less, no width would remain for the text between the side margins.
    if (nw <= 32) return;
    const float th = gfx::wrapped_height(text, 14, nw - 32);
    const float nh = th + 18;
    const gfx::Rect r{area.x + (area.w - nw) / 2, area.y + (area.h - nh) / 2, nw, nh};
    std::uint32_t fill = c[27];
    if (note.clickable) {
        g_note_click = r;
        if (g_hover == 37) fill = theme::with_alpha(c[9], 0.35f);
    }
    gfx::fill_round_rect(r, 8, fill);
    gfx::text_wrapped({r.x + 16, r.y + 9, nw - 32, th + 2}, text, 14, c[6]);
}

// Tests snap_no_sink first, as current_note does, so the action fits the note shown. The other
// clickable notes, setup and permission, both lead to the device setup.
void status_note_action() {
    if (g_status.snap_no_sink)
        platform::open_uri(ORVL_PRODUCT_LINUX_PAGE);
    else
        audio::setup_devices();
}

}  // namespace ui
