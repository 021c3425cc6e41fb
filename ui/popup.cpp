// The one popup list behind the preset, device and language menus: opening, placement above or
// below its anchor, scrolling, and the pointer while it is open.
#include <algorithm>
#include <cmath>
#include <utility>

#include "theme/theme.h"
#include "ui/internal/draw.h"
#include "ui/internal/panels.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

constexpr float kRowH = 28;
constexpr float kMargin = 4;
constexpr float kDeleteZone = 34;
constexpr float kMaxWidth = 380;

int item_count() {
    return static_cast<int>(g_popup.items.size());
}

// An index outside the vector counts as not set, so callers need no range check of their own.
bool flag(const std::vector<bool>& flags, int r) {
    return r >= 0 && r < static_cast<int>(flags.size()) && flags[static_cast<std::size_t>(r)];
}

// Zero when the whole list fits, so it can serve as the upper bound of a clamp that starts at 0.
// With 20 items and 8 visible it gives 12.
int max_scroll(int visible) {
    return std::max(item_count() - visible, 0);
}

// Tests x alone, so the row has to come from item_at or from the hover. A cross sits 20 units left
// of the box edge with a halo of radius 10, which keeps it within this zone.
bool in_delete_zone(float x) {
    const gfx::Rect& b = g_popup.box;
    return x >= b.x + b.w - kDeleteZone;
}

// The item under a point, or -1; the margins around the rows belong to no item.
int item_at(float x, float y) {
    const gfx::Rect& b = g_popup.box;
    if (!inside(b, x, y)) return -1;
    // Rounding down matters in the top margin: 2 units below the box edge gives (2 - 4) / 28,
    // which floor turns into row -1, while a plain cast would cut it to row 0.
    const int row = static_cast<int>(std::floor((y - b.y - kMargin) / kRowH));
    if (row < 0 || row >= g_popup.rows) return -1;
    const int r = row + g_popup.scroll;
    return r < item_count() ? r : -1;
}

void draw_cross(float cx, float cy, std::uint32_t color) {
    constexpr float h = 4;
    gfx::line(cx - h, cy - h, cx + h, cy + h, color, 1.6f);
    gfx::line(cx - h, cy + h, cx + h, cy - h, color, 1.6f);
}

void draw_row(int r, const gfx::Rect& row, bool first_visible) {
    const auto& c = theme::colors();
    const std::string& item = g_popup.items[static_cast<std::size_t>(r)];
    if (flag(g_popup.header, r)) {
        if (!first_visible) gfx::line(row.x + 8, row.y + 2, row.x + row.w - 8, row.y + 2, c[4], 1);
        gfx::text({row.x + 10, row.y + 4, row.w - 16, 24}, item.c_str(), 10.5f, c[7],
                  gfx::Align::Left, true);
        return;
    }
    const bool del = flag(g_popup.deletable, r);
    const bool hovered = r == g_popup.hover;
    if (hovered) gfx::fill_round_rect(row, 6, theme::with_alpha(c[9], 0.25f));
    const bool selected = r == g_popup.selected;
    if (selected) gfx::fill_circle(row.x + 12, row.y + 14, 3.5f, c[9]);
    // These widths belong with those in draw_popup. A box of text width + 44 loses 8 to the
    // margins and 34 here, so the name that set the width fits with 2 units to spare; for a
    // deletable row it is 72 - 8 - 62.
    const std::string shown = ellipsize(item, 14, row.w - (del ? 62 : 34), false);
    gfx::text({row.x + 24, row.y, row.w - (del ? 58 : 30), kRowH}, shown.c_str(), 14,
              selected ? c[8] : c[6]);
    if (!del) return;
    const float cx = row.x + row.w - 16, cy = row.y + 14;
    // popup_move stores the pointer's x, so the highlighted cross matches the zone popup_press
    // tests.
    if (hovered && in_delete_zone(g_popup_x)) {
        gfx::fill_circle(cx, cy, 10, theme::with_alpha(c[26], 0.25f));
        draw_cross(cx, cy, c[26]);
    } else {
        draw_cross(cx, cy, c[7]);
    }
}

}  // namespace

// Replaces any popup already there, along with its flags and callbacks. Header and delete flags
// start out false, so a menu that wants them has to set them after this call.
void open_popup(const gfx::Rect& anchor, std::vector<std::string> items, int selected,
                std::function<void(int)> on_pick) {
    g_popup = Popup{};
    g_popup.anchor = anchor;
    g_popup.items = std::move(items);
    g_popup.selected = selected;
    g_popup.on_pick = std::move(on_pick);
    g_popup.open = true;
    // The size comes from g_popup.items because the parameter has already been moved from.
    g_popup.header.assign(g_popup.items.size(), false);
    g_popup.deletable.assign(g_popup.items.size(), false);
    // The current choice shows with up to four rows above it.
    g_popup.scroll = std::max(selected - 4, 0);
    g_dirty = true;
}

void close_popup() {
    if (g_popup.open) g_dirty = true;
    g_popup = Popup{};
}

// A press outside the items closes the popup, one on a heading leaves it open, one on a delete
// cross removes the entry and rebuilds the list, and any other press picks the item.
void popup_press(float x, float y) {
    g_dirty = true;
    const int r = item_at(x, y);
    if (r < 0) {
        close_popup();
        return;
    }
    if (flag(g_popup.header, r)) return;
    if (flag(g_popup.deletable, r) && in_delete_zone(x)) {
        // Rebuilding replaces the popup and its functions, so the call runs on a copy.
        const std::function<void(int)> on_delete = g_popup.on_delete;
        // open_presets starts a fresh popup scrolled to the current choice, so the old position is
        // kept here and put back. If the list got shorter, the next draw clamps it.
        const int scroll = g_popup.scroll;
        if (on_delete) on_delete(r);
        // The rebuild is tied to the preset menu: deletable rows in another menu would turn it
        // into this one.
        open_presets();
        g_popup.scroll = scroll;
        return;
    }
    // The callback is moved out and the popup closed before it runs, so a popup opened by the
    // callback stays open.
    const std::function<void(int)> pick = std::move(g_popup.on_pick);
    close_popup();
    if (pick) pick(r);
}

void popup_move(float x, float y) {
    const int hover = item_at(x, y);
    // Compared before g_popup_x is overwritten. Moving onto the cross within one row leaves the
    // hover unchanged but still needs a redraw.
    const bool zone_changed = in_delete_zone(x) != in_delete_zone(g_popup_x);
    if (hover != g_popup.hover || zone_changed) g_dirty = true;
    g_popup.hover = hover;
    g_popup_x = x;
}

void popup_wheel(int dir) {
    // Drawing clamps to the rows it fits; this keeps a burst of notches from running ahead.
    g_popup.scroll = std::clamp(g_popup.scroll + dir, 0, max_scroll(g_popup.rows));
    g_dirty = true;
}

// Also stores the box, row count and clamped scroll that item_at and popup_wheel work with until
// the next draw.
void draw_popup(float w, float h) {
    if (!g_popup.open) return;
    const auto& c = theme::colors();
    const gfx::Rect& a = g_popup.anchor;
    const int count = item_count();

    float width = a.w;
    for (int r = 0; r < count; ++r) {
        const float tw = gfx::text_width(g_popup.items[static_cast<std::size_t>(r)].c_str(), 14);
        width = std::max(width, tw + (flag(g_popup.deletable, r) ? 72.0f : 44.0f));
    }
    width = std::min({width, std::max(kMaxWidth, a.w), w - 20});

    const float content = static_cast<float>(count) * kRowH + 2 * kMargin;
    const float below = h - (a.y + a.h) - 12;
    const float above = a.y - 12;
    // The list opens upward only if the room below is short and there is more above. Three items
    // need 92 units, so 80 below and 300 above sends them up, while 150 below keeps them down.
    const bool upward = below < std::min(content, 200.0f) && above > below;
    const float space = upward ? above : below;
    int visible = std::min(count, static_cast<int>(std::floor((space - 2 * kMargin) / kRowH)));
    float box_h = static_cast<float>(visible) * kRowH + 2 * kMargin;
    // Even without room for a full row one is shown, so the row count never drops to 0 or below.
    if (visible <= 1) {
        visible = 1;
        box_h = kRowH + 2 * kMargin;
    }
    g_popup.rows = visible;
    g_popup.scroll = std::clamp(g_popup.scroll, 0, max_scroll(visible));

    // Since width is at most w - 20, moving the box left to keep 10 units free on the right still
    // leaves at least 10 on the left.
    const float bx = std::min(a.x, w - 10 - width);
    const float by = upward ? a.y - 4 - box_h : a.y + a.h + 4;
    const gfx::Rect box{bx, by, width, box_h};
    g_popup.box = box;

    gfx::fill_round_rect({box.x, box.y + 4, box.w, box.h}, 10, 0x66000000);
    gfx::fill_round_rect(box, 10, theme::mix(c[2], c[3], 0.3f));
    gfx::occlude(box);
    gfx::stroke_round_rect(box, 10, c[4], 1);

    for (int k = 0; k < visible; ++k) {
        const int r = g_popup.scroll + k;
        if (r >= count) break;
        const gfx::Rect row{box.x + kMargin, box.y + kMargin + kRowH * static_cast<float>(k),
                            box.w - 2 * kMargin, kRowH};
        draw_row(r, row, k == 0);
    }

    if (count > visible) {
        const float track = box.h - 2 * kMargin;
        // The thumb's share of the track is the visible share of the list. With 8 of 20 rows the
        // track is 224 and the thumb 89.6; at scroll 12, t is 1 and the thumb ends exactly at the
        // track's end.
        const float len = static_cast<float>(visible) / static_cast<float>(count) * track;
        const float t = static_cast<float>(g_popup.scroll) / static_cast<float>(count - visible);
        gfx::fill_round_rect({box.x + box.w - 6, box.y + kMargin + (track - len) * t, 3, len}, 1.5f,
                             c[7]);
    }
}

}  // namespace ui
