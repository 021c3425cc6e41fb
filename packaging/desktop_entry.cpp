// Build step: writes the installed desktop entry from its template, taking localized values from
// the program's own translation tables, so that menus show the same words as the window.
//
// A value may name translation keys as @key@. Such a line is written with the English texts, then
// once per language as Key[code]=... wherever that language's result differs from the English.
// Keys whose type is a list (Keywords) get ';' inside a text escaped.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "i18n/i18n_data.h"

namespace {

int key_index(const std::string& key) {
    for (int k = 0; k < i18n_data::kKeyCount; ++k) {
        if (key == i18n_data::KEYS[k]) return k;
    }
    return -1;
}

const i18n_data::Lang* find_lang(const char* code) {
    for (const auto& lang : i18n_data::LANGS) {
        if (std::strcmp(lang.code, code) == 0) return &lang;
    }
    return nullptr;
}

// Escapes of the desktop entry format for string values; a list also escapes its separator.
std::string escape(const char* s, bool list) {
    std::string out;
    for (; *s; ++s) {
        switch (*s) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ';':
                out += list ? "\\;" : ";";
                break;
            default:
                out += *s;
        }
    }
    return out;
}

// The value with every @key@ replaced by the language's text. False when the language has no
// text for one of them (the line is then not localized for it); a key that the tables do not
// know at all is reported through `unknown`.
bool expand(const std::string& value, const i18n_data::Lang& lang, bool list, std::string* out,
            std::string* unknown) {
    out->clear();
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = value.find('@', pos);
        const std::size_t close = open == std::string::npos ? open : value.find('@', open + 1);
        if (close == std::string::npos) break;
        out->append(value, pos, open - pos);
        const std::string key = value.substr(open + 1, close - open - 1);
        const int k = key_index(key);
        if (k < 0) {
            *unknown = key;
            return false;
        }
        const char* text = lang.values[k];
        if (text == nullptr || *text == '\0') return false;
        *out += escape(text, list);
        pos = close + 1;
    }
    out->append(value, pos, std::string::npos);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: desktop-entry TEMPLATE OUT.desktop\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "desktop-entry: cannot read %s\n", argv[1]);
        return 1;
    }
    const i18n_data::Lang* english = find_lang("en");
    if (english == nullptr) return 1;

    std::string result;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || line[0] == '#' || line.find('@') == std::string::npos) {
            result += line + "\n";
            continue;
        }
        const std::string name = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        const bool list = name == "Keywords";
        std::string base, unknown;
        if (!expand(value, *english, list, &base, &unknown)) {
            if (unknown.empty())
                std::fprintf(stderr, "desktop-entry: no English text for %s\n", name.c_str());
            else
                std::fprintf(stderr, "desktop-entry: %s names the unknown key '%s'\n", name.c_str(),
                             unknown.c_str());
            return 1;
        }
        result += name + "=" + base + "\n";
        for (const auto& lang : i18n_data::LANGS) {
            if (&lang == english) continue;
            std::string localized;
            if (expand(value, lang, list, &localized, &unknown) && localized != base)
                result += name + "[" + lang.code + "]=" + localized + "\n";
        }
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << result;
    out.close();
    if (!out) {
        std::fprintf(stderr, "desktop-entry: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
