// The dialog that stores the current parameters as a user preset under a typed name: the
// proposal, the checks of a typed piece, saving, and its drawing on the overlay.
#include <algorithm>
#include <cstdio>
#include <string>

#include "i18n/i18n.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/internal/draw.h"
#include "ui/internal/panels.h"
#include "ui/internal/save_dialog.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

constexpr std::size_t kMaxPresets = static_cast<std::size_t>(settings::kMaxUserPresets);
constexpr std::size_t kMaxCodePoints = static_cast<std::size_t>(settings::kMaxNameCodePoints);

// Needs S to be set; the callers check that first. The pointer refers into the preset vector, so
// adding or removing presets can invalidate it.
UserPreset* find_user(const std::string& name) {
    for (UserPreset& u : S->user_presets)
        if (u.name == name) return &u;
    return nullptr;
}

// The number goes in by text replacement: a translation is data, never a format string.
std::string numbered(const char* pattern, int i) {
    std::string s = pattern;
    // A pattern without the placeholder comes back unchanged, whatever the number.
    const std::size_t at = s.find("%d");
    if (at != std::string::npos) s.replace(at, 2, std::to_string(i));
    return s;
}

// With a user preset selected its own name is proposed, so saving again updates it. Otherwise the
// first free number wins: if 1 and 2 are taken, the result carries 3. When all 999 tries are taken
// the name is empty and must be typed.
std::string proposal() {
    if (S->preset.rfind("u:", 0) == 0) return S->preset.substr(2);
    const char* pattern = i18n::T("preset_default_name");
    for (int i = 1; i <= 999; ++i) {
        const std::string name = settings::clean_name(numbered(pattern, i));
        if (find_user(name) == nullptr) return name;
    }
    return {};
}

bool list_full() {
    return S->user_presets.size() >= kMaxPresets;
}

// The end of a long name stays visible: whole code points go from the front.
std::string shown_text(const std::string& text, float max_width) {
    std::size_t from = 0;
    // Measures the rest again after each code point removed. The inner loop skips continuation
    // bytes, so the text never starts in the middle of a character.
    while (from < text.size() && gfx::text_width(text.c_str() + from, 14) > max_width) {
        ++from;
        while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
            ++from;
    }
    return text.substr(from);
}

// A code point is every byte that is not a continuation byte.
std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (const char ch : s) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
}

// Framed by letters, a piece that cleaning would change holds something a name cannot keep:
// control or invisible characters, white space other than single blanks, invalid UTF-8.
bool piece_ok(const std::string& piece) {
    if (piece.size() > 64) return false;
    const std::string framed = "x" + piece + "x";
    return settings::clean_name(framed) == framed;
}

}  // namespace

// Takes a piece whole or not at all; a piece that would exceed the limit is not cut to fit.
void save_dialog_type(const char* piece) {
    if (!g_save.open || piece == nullptr) return;
    // The proposal goes even when the piece is then refused.
    if (g_save.all_selected) {
        g_save.name.clear();
        g_save.all_selected = false;
        g_dirty = true;
    }
    const std::string p = piece;
    // The name was cleared above if it was still the selected proposal, so only text that stays
    // counts towards the limit.
    if (!piece_ok(p) || code_points(g_save.name) + code_points(p) > kMaxCodePoints) return;
    g_save.name += p;
    g_caret_on = true;
    g_dirty = true;
}

// Starts from a fresh dialog with the proposal marked as selected, so the first typed piece
// replaces it. Without settings the dialog opens with an empty name.
void open_save() {
    close_popup();
    g_save = SaveDialog{};
    g_save.all_selected = true;
    g_save.open = true;
    if (S != nullptr) g_save.name = proposal();
    g_dirty = true;
}

// Overwrites the preset of the same name or appends a new one, then makes it the current preset. A
// refused save returns early and leaves the dialog open.
void commit_save() {
    if (!g_save.open || S == nullptr) return;
    // The comparison and the stored preset both use the cleaned name, which can be empty even if
    // something was typed.
    const std::string name = settings::clean_name(g_save.name);
    if (name.empty()) return;
    bool found = false;
    for (UserPreset& u : S->user_presets) {
        if (u.name != name) continue;
        u.params = S->params;
        found = true;
    }
    if (!found) {
        // The limit applies only to new names, so a full list still allows overwriting.
        if (list_full()) return;
        S->user_presets.push_back(UserPreset{name, S->params});
    }
    // The prefix marks a user preset; selected_params and the preset menu look it up in this form.
    S->preset = "u:" + name;
    close_save();
    g_dirty = true;
    schedule_save();
}

// Only the open flag changes; the name stays until open_save starts over.
void close_save() {
    if (g_save.open) g_dirty = true;
    g_save.open = false;
}

void draw_save(float w, float h) {
    if (S == nullptr) return;
    const auto& c = theme::colors();
    gfx::fill_rect({0, 0, w, h}, c[27]);

    const float dw = std::min(w - 30, 460.0f);
    const std::string& text = g_save.name;
    const char* note = nullptr;
    // Overwriting comes first, because an existing name can be saved even when the list is full.
    if (find_user(text) != nullptr)
        note = i18n::T("preset_overwrite");
    else if (list_full())
        note = i18n::T("preset_full");
    float dh = 206, nh = 0;
    if (note != nullptr) {
        // The base height already allows 20 units for the note. A note 44 high adds 24, giving
        // 230, and the buttons, placed from the bottom edge, move down with it.
        nh = gfx::wrapped_height(note, 12, dw - 48);
        dh += std::max(0.0f, nh - 20);
    }

    const gfx::Rect box{(w - dw) / 2, (h - dh) / 2, dw, dh};
    g_save.box = box;
    gfx::fill_round_rect({box.x, box.y + 6, box.w, box.h}, 14, 0x66000000);
    gfx::fill_round_rect_vgrad(box, 14, c[2], theme::mix(c[3], c[2], 0.5f));
    gfx::occlude(box);
    gfx::stroke_round_rect(box, 14, c[4], 1);

    gfx::text({box.x + 24, box.y + 20, dw - 48, 26}, i18n::T("save_preset"), 17, c[8],
              gfx::Align::Left, true);
    gfx::text({box.x + 24, box.y + 56, dw - 48, 18}, i18n::T("preset_name"), 12, c[7]);

    const gfx::Rect field{box.x + 24, box.y + 76, dw - 48, 36};
    g_save.field = field;
    gfx::fill_round_rect(field, 8, c[24]);
    gfx::stroke_round_rect(field, 8, c[9], 1.5f);

    // Text starts 12 units into the field, so this limit keeps 58 free on the right for the caret
    // and the counter.
    const std::string shown = shown_text(text, field.w - 70);
    const float sw = gfx::text_width(shown.c_str(), 14);
    if (g_save.all_selected && !text.empty())
        gfx::fill_round_rect({field.x + 9, field.y + 7, sw + 6, field.h - 14}, 4,
                             theme::with_alpha(c[9], 0.35f));
    gfx::text({field.x + 12, field.y, field.w - 20, field.h}, shown.c_str(), 14, c[6]);
    if (g_caret_on) {
        // The caret follows the end of the shown text, which is also the end of the name because
        // shortening happens at the front.
        const float x = field.x + 12 + sw + 1;
        gfx::line(x, field.y + 9, x, field.y + field.h - 9, c[9], 1.6f);
    }

    const std::size_t count = code_points(text);
    char counter[48];
    std::snprintf(counter, sizeof counter, "%zu/%zu", count, kMaxCodePoints);
    gfx::text({field.x, field.y, field.w - 10, field.h}, counter, 10.5f,
              count > kMaxCodePoints - 1 ? c[25] : c[7], gfx::Align::Right);

    if (note != nullptr)
        gfx::text_wrapped({box.x + 24, box.y + 118, dw - 48, nh + 4}, note, 12, c[25]);

    const char* save = i18n::T("save");
    const char* cancel = i18n::T("cancel");
    const float by = box.y + box.h - 56;
    const float save_w = gfx::text_width(save, 14, true) + 40;
    // Save is placed from the right edge and cancel from save's left edge, so a longer translation
    // of either label grows to the left and the gap of 10 remains.
    const gfx::Rect save_r{box.x + box.w - 24 - save_w, by, save_w, 36};
    const float cancel_w = gfx::text_width(cancel, 14) + 36;
    const gfx::Rect cancel_r{save_r.x - 10 - cancel_w, by, cancel_w, 36};
    g_save.save_button = save_r;
    g_save.cancel_button = cancel_r;

    // This only decides the colour; commit_save makes its own checks when it is called.
    const bool unavailable = text.empty() || (find_user(text) == nullptr && list_full());
    const std::uint32_t save_bg =
        unavailable ? c[21] : theme::with_alpha(c[9], g_hover == 27 ? 1.0f : 0.85f);
    gfx::fill_round_rect(save_r, 8, save_bg);
    gfx::text(save_r, save, 14, 0xffffffff, gfx::Align::Center, true);
    button_bg(cancel_r, g_hover == 28);
    gfx::text(cancel_r, cancel, 14, c[6], gfx::Align::Center);
}

}  // namespace ui
