// The current preset identifier resolved into its parameters, and the label the header button
// and the compact title show for it.
#include "ui/internal/presets.h"

#include "i18n/i18n.h"
#include "ui/internal/state.h"

namespace ui {

bool selected_params(fx::Params* out, std::string* text) {
    if (S == nullptr) return false;
    const std::string& id = S->preset;
    if (id.rfind("b:", 0) == 0) {
        const int i = fx::find_preset(id.substr(2));
        if (i < 0) return false;
        const fx::Preset& p = fx::presets()[static_cast<std::size_t>(i)];
        if (out != nullptr) *out = p.params;
        if (text != nullptr) *text = i18n::T(p.key.c_str());
        return true;
    }
    if (id.rfind("u:", 0) == 0) {
        const std::string name = id.substr(2);
        for (const UserPreset& u : S->user_presets) {
            if (u.name != name) continue;
            if (out != nullptr) *out = u.params;
            if (text != nullptr) *text = u.name;
            return true;
        }
    }
    return false;
}

std::string preset_label() {
    fx::Params p;
    std::string label;
    if (!selected_params(&p, &label)) return i18n::T("preset_custom");
    // While gliding the current values are still on their way to the preset.
    if (!g_glide.running && !fx::same(p, S->params)) {
        label += " \xC2\xB7 ";
        label += i18n::T("preset_modified");
    }
    return label;
}

}  // namespace ui
