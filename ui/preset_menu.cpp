// The preset menu: built-in presets under one heading, the user's own under another, each of
// those with a delete cross.
#include <algorithm>

#include "fx/params.h"
#include "i18n/i18n.h"
#include "ui/internal/panels.h"
#include "ui/internal/presets.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

using Ids = std::vector<std::string>;

const std::string* id_at(const Ids& ids, int row) {
    if (row < 0 || row >= static_cast<int>(ids.size())) return nullptr;
    return &ids[static_cast<std::size_t>(row)];
}

// Headings carry an empty identifier, so picking one does nothing. The preset is stored first
// because selected_params resolves whatever S->preset holds.
void pick_preset(const Ids& ids, int row) {
    const std::string* id = id_at(ids, row);
    if (id == nullptr || id->empty() || S == nullptr) return;
    S->preset = *id;
    fx::Params target;
    if (selected_params(&target, nullptr)) glide_to(target);
    schedule_save();
    g_dirty = true;
}

void delete_preset(const Ids& ids, int row) {
    const std::string* id = id_at(ids, row);
    // The identifier has a two-character prefix in front of the name, so anything shorter cannot
    // be cut and is ignored.
    if (id == nullptr || id->size() < 2 || S == nullptr) return;
    const std::string name = id->substr(2);
    std::erase_if(S->user_presets, [&](const UserPreset& u) { return u.name == name; });
    // The sound stays as it is; it is simply no longer a named preset.
    if (S->preset == "u:" + name) S->preset.clear();
    schedule_save();
    g_dirty = true;
}

}  // namespace

// Builds rows and ids in parallel, one identifier per row, so a row index from the popup leads
// straight to its preset. Every push to one needs a push to the other.
void open_presets() {
    if (S == nullptr) return;
    std::vector<std::string> rows;
    Ids ids;
    rows.emplace_back(i18n::T("presets_builtin"));
    ids.emplace_back();
    for (const fx::Preset& p : fx::presets()) {
        rows.emplace_back(i18n::T(p.key.c_str()));
        ids.push_back("b:" + p.key);
    }
    // The heading's row index, or -1 without user presets. With 5 built-in presets it is 6, and
    // the user's rows start at 7.
    const int user_heading = S->user_presets.empty() ? -1 : static_cast<int>(rows.size());
    if (user_heading >= 0) {
        rows.emplace_back(i18n::T("presets_user"));
        ids.emplace_back();
        for (const UserPreset& u : S->user_presets) {
            rows.push_back(u.name);
            ids.push_back("u:" + u.name);
        }
    }
    int selected = -1;
    // An empty preset would otherwise match the empty identifier of the first heading and mark
    // that as selected.
    if (!S->preset.empty()) {
        const auto it = std::find(ids.begin(), ids.end(), S->preset);
        if (it != ids.end()) selected = static_cast<int>(it - ids.begin());
    }
    // The callbacks hold their own copy of ids, because the local list is gone by the time a row
    // is pressed.
    open_popup(L.preset, std::move(rows), selected, [ids](int r) { pick_preset(ids, r); });
    // The flags can be set only now, since open_popup resets them to the new row count.
    g_popup.header[0] = true;
    if (user_heading < 0) return;
    g_popup.header[static_cast<std::size_t>(user_heading)] = true;
    for (std::size_t r = static_cast<std::size_t>(user_heading) + 1; r < ids.size(); ++r)
        g_popup.deletable[r] = true;
    g_popup.on_delete = [ids](int r) { delete_preset(ids, r); };
}

}  // namespace ui
