// Prints every language's table as "code<TAB>key<TAB>text" lines, for review and for checks.
// Backslash, newline, carriage return and tab inside a text are escaped so that one line is one
// text.
#include <cstdio>
#include <string>

#include "i18n/i18n_data.h"

namespace {

std::string escape(const char* s) {
    std::string out;
    for (; *s; ++s) {
        switch (*s) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += *s;
        }
    }
    return out;
}

}  // namespace

int main() {
    for (const auto& lang : i18n_data::LANGS) {
        for (int k = 0; k < i18n_data::kKeyCount; ++k) {
            const std::string text = escape(lang.values[k] ? lang.values[k] : "");
            std::printf("%s\t%s\t%s\n", lang.code, i18n_data::KEYS[k], text.c_str());
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
