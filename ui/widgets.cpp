// The small pieces the views are built from: button backgrounds, the mute button, screws, the
// corner icon, and the two ways of making a text fit its box.
#include <cmath>

#include "theme/theme.h"
#include "ui/internal/draw.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

constexpr std::uint32_t kWhite = 0xffffffff;
constexpr std::uint32_t kBlack = 0xff000000;
constexpr const char* kEllipsis = "\xe2\x80\xa6";

// Byte index of the start of the last code point, or 0.
std::size_t last_code_point(const std::string& s) {
    std::size_t i = s.size();
    while (i > 0) {
        --i;
        // Bytes of the form 10xxxxxx continue a UTF-8 code point, so the scan stops at the first
        // byte that is not one. For a letter followed by a three-byte character it returns 1.
        if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) break;
    }
    return i;
}

}  // namespace

void button_bg(const gfx::Rect& r, bool hover) {
    const auto& c = theme::colors();
    const bool dark = theme::dark();
    const std::uint32_t base = c[hover ? 23 : 22];
    const std::uint32_t top = dark ? theme::mix(base, kWhite, 0.04f) : base;
    const std::uint32_t bottom = theme::mix(base, kBlack, dark ? 0.25f : 0.05f);
    gfx::fill_round_rect_vgrad(r, 8, top, bottom);
    gfx::stroke_round_rect(r, 8, hover ? theme::with_alpha(c[9], 0.6f) : c[4], 1);
}

// The mute state comes from g_status, not from the caller; only the hover state is passed in.
void mute_button(const gfx::Rect& r, bool hover) {
    const auto& c = theme::colors();
    const bool muted = g_status.muted;
    std::uint32_t icon;
    if (muted) {
        gfx::fill_round_rect(r, 7, theme::with_alpha(c[26], hover ? 0.95f : 0.85f));
        icon = kWhite;
    } else {
        gfx::fill_round_rect(r, 7, c[hover ? 23 : 24]);
        icon = c[hover ? 8 : 7];
    }
    // The muted icon runs from cx - 8 to cx + 10, so its middle lies at cx + 1; the shift by 1
    // centres it in the button.
    const float cx = r.x + r.w / 2 - 1;
    const float cy = r.y + r.h / 2;
    gfx::fill_rect({cx - 8, cy - 3, 4, 6}, icon);
    // The cone as two triangles of one quadrilateral.
    gfx::fill_triangle(cx - 5, cy - 3, cx + 1, cy - 8, cx + 1, cy + 8, icon);
    gfx::fill_triangle(cx - 5, cy - 3, cx + 1, cy + 8, cx - 5, cy + 3, icon);
    if (muted) {
        gfx::line(cx + 4, cy + 4, cx + 10, cy - 4, icon, 1.8f);
        gfx::line(cx + 4, cy - 4, cx + 10, cy + 4, icon, 1.8f);
    } else {
        gfx::stroke_arc(cx + 1, cy, 5, 55, 125, icon, 1.6f);
        gfx::stroke_arc(cx + 1, cy, 9, 50, 130, icon, 1.6f);
    }
}

// angle is in degrees and turns only the slot, whose half length of 2.4 keeps it inside the head's
// radius of 3.2.
void screw(float x, float y, float angle) {
    const bool dark = theme::dark();
    gfx::fill_round_rect_vgrad({x - 3.2f, y - 3.2f, 6.4f, 6.4f}, 3.2f,
                               dark ? 0xff59636fu : 0xfff4f6f8u, dark ? 0xff1b2028u : 0xff9aa5b2u);
    const float a = angle * static_cast<float>(M_PI) / 180.0f;
    const float dx = 2.4f * std::cos(a), dy = 2.4f * std::sin(a);
    gfx::line(x - dx, y - dy, x + dx, y + dy, dark ? 0xff0a0d12u : 0xff6b7784u, 1);
}

void icon_corners(float cx, float cy, bool inward, std::uint32_t color) {
    // Outward the strokes point from the corners towards the centre lines; inward away from them.
    const float hx = inward ? 3.5f : 9, hy = inward ? 3 : 7;
    const float reach = inward ? 5 : -5;
    for (int sx = -1; sx <= 1; sx += 2) {
        for (int sy = -1; sy <= 1; sy += 2) {
            const float px = cx + sx * hx, py = cy + sy * hy;
            // One stroke per corner with its bend at the middle point. Outward, the lower right
            // one runs (cx + 4, cy + 7), (cx + 9, cy + 7), (cx + 9, cy + 2).
            const float pts[6] = {px + sx * reach, py, px, py, px, py + sy * reach};
            gfx::polyline(pts, 3, color, 1.8f);
        }
    }
}

// A max_width of zero or less means no limit: the text comes back whole.
std::string ellipsize(const std::string& text, float size, float max_width, bool bold) {
    if (max_width <= 0 || gfx::text_width(text.c_str(), size, bold) <= max_width) return text;
    const float dots = gfx::text_width(kEllipsis, size, bold);
    std::string cut = text;
    // Drops whole code points, so the result never ends in half a character. If nothing fits
    // beside the ellipsis, the ellipsis is returned alone, even when it is wider than max_width.
    while (!cut.empty() && gfx::text_width(cut.c_str(), size, bold) + dots > max_width)
        cut.resize(last_code_point(cut));
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    // Passes on the full text, not the cut one, and only when something was really shortened.
    gfx::note_ellipsized(text.c_str());
    return cut + kEllipsis;
}

void text_fit(const gfx::Rect& r, const std::string& text, float size, float min_size,
              std::uint32_t color, gfx::Align align, bool bold) {
    const float width = gfx::text_width(text.c_str(), size, bold);
    float use = size;
    if (width > r.w) {
        use = min_size;
        // Starts from the size that proportional scaling predicts, rounded down to a quarter: size
        // 16, width 130 and a box of 100 give 12.3, so 12.25. Real widths need not scale exactly,
        // hence the measuring at each step. If no size above min_size fits, min_size stays.
        for (float s = std::floor(size * r.w / width * 4) / 4; s > min_size; s -= 0.25f) {
            if (gfx::text_width(text.c_str(), s, bold) <= r.w) {
                use = s;
                break;
            }
        }
    }
    // Leaves the text as it is when the chosen size fits; it is cut only when min_size is still
    // too wide.
    gfx::text(r, ellipsize(text, use, r.w, bold).c_str(), use, color, align, bold);
}

}  // namespace ui
