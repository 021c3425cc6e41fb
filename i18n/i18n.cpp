/*
 * Picks the language in use from a setting or the system and looks window texts up in the
 * compiled-in tables. The raw setting and the effective code are kept apart, and T() chooses a
 * language by itself when none has been set.
 */
#include "i18n/i18n.h"

#include <cstring>

#include "i18n/i18n_data.h"
#include "support/paths.h"

namespace i18n {
namespace {

std::string g_setting = "auto";
std::string g_effective = "en";
const i18n_data::Lang* g_lang = nullptr;

const i18n_data::Lang* find_code(const std::string& code) {
    for (const auto& l : i18n_data::LANGS) {
        if (code == l.code) return &l;
    }
    return nullptr;
}

// Tries the full code, then the part before the first '_': "de-AT" becomes "de_AT", and failing
// that "de".
const i18n_data::Lang* resolve(std::string s) {
    if (s.empty()) return nullptr;
    for (char& c : s) {
        if (c == '-') c = '_';
    }
    if (const auto* l = find_code(s)) return l;
    const auto cut = s.find('_');
    if (cut == std::string::npos) return nullptr;
    return find_code(s.substr(0, cut));
}

}  // namespace

void set_language(const std::string& setting) {
    g_setting = setting.empty() ? "auto" : setting;
    const auto* l = resolve(g_setting == "auto" ? paths::system_language() : g_setting);
    // The tables must hold "en": this last fallback has to yield an entry.
    if (l == nullptr) l = find_code("en");
    g_lang = l;
    g_effective = l->code;
}

const std::string& language() {
    return g_setting;
}

const std::string& effective_language() {
    return g_effective;
}

bool rtl() {
    return g_lang != nullptr && g_lang->rtl;
}

const char* T(const char* key) {
    if (g_lang == nullptr) set_language("auto");
    if (key == nullptr) return "";
    int lo = 0;
    int hi = i18n_data::kKeyCount - 1;
    // Relies on KEYS being in strcmp order; the index found is also the index into values.
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = std::strcmp(key, i18n_data::KEYS[mid]);
        if (c == 0) return g_lang->values[mid];
        if (c < 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return key;
}

const std::vector<Language>& languages() {
    // Built once, on the first call.
    static const std::vector<Language> list = [] {
        std::vector<Language> v;
        v.reserve(i18n_data::kLangCount);
        for (const auto& l : i18n_data::LANGS) v.push_back({l.code, l.name, l.rtl});
        return v;
    }();
    return list;
}

}  // namespace i18n
