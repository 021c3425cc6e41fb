// Window texts by key in the chosen language, and the list of languages for the language menu.
#pragma once

#include <string>
#include <vector>

namespace i18n {

struct Language {
    std::string code;
    std::string name;  // in the language itself
    bool rtl;
};

// "auto" (or empty) follows the system's locale environment; otherwise a language code.
void set_language(const std::string& setting);
// The setting as last given: "auto" or a code.
const std::string& language();
// The code in use; "en" before any choice.
const std::string& effective_language();
bool rtl();
// Never null; valid for the life of the process. An unknown key comes back as itself.
const char* T(const char* key);
// All languages in table order; safe from any thread.
const std::vector<Language>& languages();

}  // namespace i18n
