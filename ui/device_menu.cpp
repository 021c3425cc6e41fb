// The output device and language menus: the first row follows the system, the others name one
// device or language each.
#include "audio/engine.h"
#include "i18n/i18n.h"
#include "ui/internal/panels.h"
#include "ui/internal/state.h"

namespace ui {

void open_devices() {
    if (S == nullptr) return;
    std::vector<audio::Device> devices = audio::devices();
    std::vector<std::string> rows;
    rows.emplace_back(i18n::T("device_follow"));
    int selected = 0;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        rows.push_back(devices[i].description);
        // An empty output follows the system even if a device should carry an empty name.
        if (!S->output.empty() && devices[i].name == S->output) selected = static_cast<int>(i) + 1;
    }
    // The pick refers to the list the user saw, not to whatever the engine reports by then.
    open_popup(L.device, std::move(rows), selected, [devices](int k) {
        if (S == nullptr || k < 0 || k > static_cast<int>(devices.size())) return;
        S->output = k == 0 ? std::string() : devices[static_cast<std::size_t>(k) - 1].name;
        audio::set_output(S->output);
        schedule_save();
        g_dirty = true;
    });
}

void open_languages() {
    if (S == nullptr) return;
    const std::vector<i18n::Language>& langs = i18n::languages();
    std::vector<std::string> rows;
    rows.emplace_back(i18n::T("language_auto"));
    int selected = 0;
    for (std::size_t i = 0; i < langs.size(); ++i) {
        rows.push_back(langs[i].name);
        if (langs[i].code == S->language) selected = static_cast<int>(i) + 1;
    }
    open_popup(L.set_language, std::move(rows), selected, [](int k) {
        const std::vector<i18n::Language>& list = i18n::languages();
        if (S == nullptr || k < 0 || k > static_cast<int>(list.size())) return;
        S->language = k == 0 ? std::string("auto") : list[static_cast<std::size_t>(k) - 1].code;
        i18n::set_language(S->language);
        schedule_save();
        g_dirty = true;
    });
}

}  // namespace ui
