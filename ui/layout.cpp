// The rectangles of the full and compact views, the view scale, and the switches between views.
#include "ui/internal/layout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "i18n/i18n.h"
#include "platform/platform.h"
#include "support/logger.h"
#include "ui/internal/panels.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

namespace {

// Works out a view scale from the window size, places the controls in logical units and switches
// between the full, collapsed and compact views. view_for yields the scale and logical size;
// layout_full and layout_compact take a logical size and write the shared record L, which
// title_view and bar_view then read, so a layout has to run before them. S->compact and
// S->collapsed choose the view; set_compact and toggle_collapse change them, mark g_dirty and
// schedule a save.
constexpr int kFullW = 1180, kFullH = 780;
constexpr int kCollapsedH = 330;
constexpr int kCompactW = 420, kCompactH = 132;
// Below this floor the logical size drops under the reference: a 200x100 full window gives 800x400
// units, not 1180x780.
constexpr float kMinScale = 0.25f;
constexpr const char* kProduct = "Orvalune";

// Takes the larger width of both texts, so a button does not change size when it toggles between
// them.
float wider(const char* a, const char* b, float size, bool bold) {
    return std::max(gfx::text_width(i18n::T(a), size, bold),
                    gfx::text_width(i18n::T(b), size, bold));
}

// A fader's hit rectangle around its centre line.
gfx::Rect fader_hit(float x) {
    // Reads L.fader_top and L.fader_bottom, so layout_strips must set both before it asks for a
    // fader.
    return {x - 22, L.fader_top - 14, 44, (L.fader_bottom - L.fader_top) + 28};
}

void layout_header(float w) {
    L.settings = {w - 60, 16, 42, 38};
    L.compact = {L.settings.x - 8 - 42, 16, 42, 38};
    L.save = {L.compact.x - 10 - 42, 16, 42, 38};
    // The two buttons share 352 units, so a long on/off word takes room from the preset name.
    const float tw = wider("power_off", "power_on", 14, true);
    // A text 100 wide gives a power button of 150 and a preset field of 202; the clamp keeps the
    // preset field between 180 and 240.
    const float power_w = std::clamp(tw + 50, 112.0f, 172.0f);
    const float preset_w = 240 - (power_w - 112);
    L.preset = {L.save.x - 6 - preset_w, 16, preset_w, 38};
    L.power = {L.preset.x - 12 - power_w, 16, power_w, 38};
    L.title = {72, 14, 300, 38};
}

void layout_scope(float w, float h, bool collapsed) {
    L.scope_panel = {18, 70, w - 36, collapsed ? h - 100 : 170};
    L.scope = {34, 110, w - 142, collapsed ? h - 154 : 116};
    L.meter = {w - 64, 114, 30, collapsed ? h - 170 : 100};
    L.collapse =
        collapsed ? gfx::Rect{w / 2 - 34, h - 25, 68, 18} : gfx::Rect{w / 2 - 34, 241, 68, 16};
    static const char* const kChannelKeys[3] = {"channel_stereo", "channel_left", "channel_right"};
    // This is the scope's right edge, 34 + (w - 142). The channel buttons are placed from right to
    // left because their widths follow the translated texts, and they touch without a gap.
    float right = w - 108;
    for (int i = 2; i >= 0; --i) {
        const float cw = gfx::text_width(i18n::T(kChannelKeys[i]), 12, true) + 22;
        L.channel[i] = {right - cw, 80, cw, 24};
        right -= cw;
    }
    L.mute = {L.channel[0].x - 42, 80, 34, 24};
}

// Starts below L.scope_panel, so layout_scope must run first. When collapsed, the panel height
// comes out as -50 whatever h is, so the strip rectangles are of no use in that view.
void layout_strips(float w, float h) {
    const float y0 = L.scope_panel.y + L.scope_panel.h + 18;
    const gfx::Rect& p = L.strips_panel = {18, y0, w - 36, h - y0 - 62};
    const float tw2 = wider("all_restore", "all_off", 12, true);
    L.all_off = {p.x + p.w - 12 - (tw2 + 24), p.y + 9, tw2 + 24, 24};

    const float top = p.y + 42;
    const float bottom = p.y + p.h - 10;
    // Takes off two margins of 12 and eight gaps of 8, then shares the rest among eight strips of
    // width sw and the output strip of 1.75 sw. At w = 1180 that is 1056 / 9.75, about 108.
    const float sw = (p.w - 24 - 64) / 9.75f;
    const float r = std::clamp(0.17f * sw, 13.0f, 19.0f);
    const float knob0_y = top + 50 + r;
    const float knob1_y = knob0_y + 2 * r + 50;
    L.fader_top = knob1_y + r + 56;
    L.fader_bottom = bottom - 46;

    float x = p.x + 12;
    for (int i = 0; i < fx::kModuleCount; ++i) {
        StripRects& s = L.strip[i];
        // Clearing first leaves fader2 empty on these strips, as it belongs to the output strip
        // alone.
        s = StripRects{};
        s.body = {x, top, sw, bottom - top};
        s.switch_box = {x + 8, top + 11, 18, 20};
        for (int k = 0; k < 2; ++k) {
            s.knob[k][0] = x + sw / 2;
            s.knob[k][1] = k == 0 ? knob0_y : knob1_y;
            s.knob[k][2] = r;
        }
        s.fader_x = x + 0.45f * sw;
        s.fader = fader_hit(s.fader_x);
        s.level = {s.fader_x + std::min(0.36f * sw, 36.0f) / 2 + 5, L.fader_top - 6, 5,
                   (L.fader_bottom - L.fader_top) + 12};
        x += sw + 8;
    }

    const float w8 = 1.75f * sw;
    StripRects& o = L.strip[8];
    o = StripRects{};
    o.body = {x, top, w8, bottom - top};
    o.switch_box = {x + 8, top + 11, 18, 20};
    o.knob[0][0] = x + w8 / 2;
    o.knob[0][1] = knob0_y;
    o.knob[0][2] = r;
    // The limiter is centred on the height of the other strips' second knob, which the output
    // strip lacks.
    L.limiter = {x + w8 / 2 - 0.34f * w8, knob1_y - 12, 0.68f * w8, 24};
    o.fader_x = x + 0.78f * w8;
    o.fader = fader_hit(o.fader_x);
    o.fader2_x = x + 0.36f * w8;
    o.fader2 = fader_hit(o.fader2_x);
}

void layout_bottom(float w, float h) {
    const float dw = gfx::text_width(i18n::T("device"), 12, false) + 12;
    L.device_label = {18, h - 50, dw, 36};
    // At w = 1180 the cap of 440 applies; below about 1048 the box shrinks with the window. The
    // status takes what is left up to the right margin of 18.
    L.device = {dw + 18, h - 50, std::min(0.42f * w, 440.0f), 36};
    const float sx = L.device.x + L.device.w + 16;
    L.status = {sx, h - 50, w - 18 - sx, 36};
}

}  // namespace

void layout_full(int w, int h) {
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const bool collapsed = collapsed_view();
    layout_header(fw);
    layout_scope(fw, fh, collapsed);
    layout_strips(fw, fh);
    layout_bottom(fw, fh);
}

void layout_compact(float w, float h) {
    L.c_logo = {12, 9, 18, 18};
    L.c_title = {36, 6, w - 152, 22};
    L.c_mute = {w - 108, 6, 30, 24};
    L.c_full = {w - 72, 6, 30, 24};
    L.c_close = {w - 38, 6, 28, 24};
    L.c_power = {10, 42, 44, 44};
    L.c_power_label = {4, 90, 56, 16};
    L.c_scope = {66, 36, w - 110, h - 48};
    L.c_meter = {w - 34, 36, 22, h - 52};
}

void reference_size(int* w, int* h) {
    *w = compact_view() ? kCompactW : kFullW;
    *h = compact_view() ? kCompactH : collapsed_view() ? kCollapsedH : kFullH;
}

// The tighter side sets the scale and the other gains logical room: 1770x780 in the full view
// gives scale 1 and 1770x780 units, while 1770x1170 gives 1.5 and 1180x780. Without settings or
// with an empty size, the size is returned undivided.
View view_for(int w, int h) {
    View v;
    v.w = static_cast<float>(w);
    v.h = static_cast<float>(h);
    if (S == nullptr || w <= 0 || h <= 0) return v;
    int rw = 0, rh = 0;
    reference_size(&rw, &rh);
    v.scale =
        std::max(kMinScale, std::min(v.h / static_cast<float>(rh), v.w / static_cast<float>(rw)));
    v.w /= v.scale;
    v.h /= v.scale;
    return v;
}

void set_compact(bool compact) {
    if (S == nullptr || S->compact == compact) return;
    // Position and size are read before platform::set_compact runs and stored for the view being
    // left, which S->compact still names at this point.
    int x = -1, y = -1, w = 0, h = 0;
    platform::window_pos(&x, &y);
    platform::window_size(&w, &h);
    if (S->compact) {
        S->mini_x = x;
        S->mini_y = y;
        S->mini_w = w;
        S->mini_h = h;
    } else {
        S->win_x = x;
        S->win_y = y;
        S->win_w = w;
        S->win_h = h;
        S->win_state = platform::window_state();
    }
    logger::info("Window: leaving " + std::string(S->compact ? "compact" : "normal") +
                 " view, kept " + std::to_string(w) + "x" + std::to_string(h) + " at " +
                 std::to_string(x) + "," + std::to_string(y));
    // The first compact window appears at the top right of where the normal one was.
    if (compact && S->mini_x == -1 && S->win_x >= 0) {
        // Aligns the right edges: a window at x 100 and 1180 wide puts the compact one at 860. A
        // normal window narrower than 420 keeps its own x.
        S->mini_x = S->win_x + std::max(0, S->win_w - kCompactW);
        S->mini_y = S->win_y;
    }
    S->compact = compact;
    close_popup();
    // draw_overlay merely hides the settings panel in the compact view, so without this it would
    // reappear on the way back.
    g_settings_open = false;
    platform::set_compact(S->compact, S->compact_on_top);
    g_dirty = true;
    schedule_save();
}

void toggle_collapse() {
    if (S == nullptr) return;
    int w = 0, h = 0;
    platform::window_size(&w, &h);
    // The scale has to be taken before the flag flips, since the reference height depends on it. A
    // 2360x1170 window has scale 1.5 and collapses to 495 high; measured after the flip it would
    // be 2 and give 660.
    const float scale = view_for(w, h).scale;
    S->collapsed = !S->collapsed;
    const int ref_h = S->collapsed ? kCollapsedH : kFullH;
    // 590, 165 and 390 are half of the reference width and of the two reference heights.
    platform::resize_window(w, static_cast<int>(std::round(ref_h * scale)), 590,
                            S->collapsed ? 165 : 390);
    g_dirty = true;
    schedule_save();
}

namespace {

// The title view as last built, and what it was built for.
struct TitleCache {
    TitleView view;
    bool built = false;
    gfx::Rect at;
    float px = 0;
    std::string lang;
};
TitleCache g_title;

}  // namespace

// The returned reference points into the cache, so its contents change with the next rebuild.
const TitleView& title_view() {
    TitleCache& c = g_title;
    TitleView& t = c.view;
    const bool shown = !compact_view() && L.title.w > 0;
    // Shaping, and with it the widths, depends on the language.
    const std::string& lang = i18n::effective_language();
    // A hidden title needs no other comparison; showing it again differs in visible and so forces
    // a rebuild.
    if (c.built && shown == t.visible &&
        (!shown || (c.at.x == L.title.x && c.at.y == L.title.y && c.at.w == L.title.w &&
                    c.at.h == L.title.h && c.px == g_px && c.lang == lang)))
        return t;
    c.built = true;
    c.at = L.title;
    c.px = g_px;
    c.lang = lang;
    t = TitleView{};
    if (!shown) return t;
    t.visible = true;
    t.x = L.title.x;
    t.y = L.title.y;
    t.h = L.title.h;
    const std::string name = kProduct;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t n = 1;
        while (i + n < name.size() && (static_cast<unsigned char>(name[i + n]) & 0xC0) == 0x80) ++n;
        // Measuring whole prefixes instead of single characters keeps the spacing between
        // neighbours as it is in the complete word. The loop above keeps the bytes of one UTF-8
        // character together.
        const float offset = gfx::text_width(name.substr(0, i).c_str(), t.font_size, true);
        const float upto = gfx::text_width(name.substr(0, i + n).c_str(), t.font_size, true);
        t.chars.push_back(name.substr(i, n));
        t.offsets.push_back(offset);
        t.advances.push_back(std::max(1.0f, upto - offset));
        i += n;
    }
    return t;
}

BarView bar_view() {
    BarView b;
    if (compact_view()) {
        b.scope = L.c_scope;
        b.meter = L.c_meter;
        return b;
    }
    b.scope = L.scope;
    b.meter = L.meter;
    b.glass = {L.scope.x, L.scope.y, L.scope.w, 0.42f * L.scope.h};
    b.glass_on = true;
    // Strip levels are listed only in the full view, because their rectangles have negative
    // heights when collapsed.
    if (!collapsed_view()) {
        for (int i = 0; i < fx::kModuleCount; ++i) b.strips.push_back({L.strip[i].level, i});
    }
    return b;
}

}  // namespace ui
