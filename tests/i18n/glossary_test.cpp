// Each language's glossary (i18n/glossary/<code>.md, a table of term, English, note) fixes the
// word for an audio term. A label whose English text is exactly that term must use the glossary's
// spelling, so that e.g. the drive effect and its knob, or the feedback of echo and flanger, never
// drift apart between translators.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/i18n_data.h"

namespace {

struct Entry {
    std::string term;
    std::string english;    // without its qualifier
    std::string qualifier;  // "knob", "effect", ... or empty
};

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string fold(const std::string& s) {
    gchar* f = g_utf8_casefold(s.c_str(), -1);
    std::string out(f);
    g_free(f);
    return out;
}

// Rows of the first table; a row that names several concepts at once ("Off / bypass") is a note
// for the translator, not a label.
std::vector<Entry> parse(std::istream& in) {
    std::vector<Entry> out;
    std::string line;
    int row = 0;
    while (std::getline(in, line)) {
        if (line.rfind("|", 0) != 0) {
            if (row > 0) break;
            continue;
        }
        if (row++ < 2) continue;  // header and rule
        std::vector<std::string> cells;
        std::size_t p = 1;
        for (std::size_t q; (q = line.find('|', p)) != std::string::npos; p = q + 1) {
            cells.push_back(trim(line.substr(p, q - p)));
        }
        if (cells.size() < 2 || cells[0].empty() || cells[1].find('/') != std::string::npos) {
            continue;
        }
        Entry e{cells[0], cells[1], ""};
        const auto open = e.english.find(" (");
        if (open != std::string::npos && e.english.back() == ')') {
            e.qualifier = e.english.substr(open + 2, e.english.size() - open - 3);
            e.english.resize(open);
        }
        out.push_back(e);
    }
    return out;
}

const char* const* table(const std::string& code) {
    for (const auto& l : i18n_data::LANGS) {
        if (code == l.code) return l.values;
    }
    return nullptr;
}

// A qualifier that names the control narrows the term to those keys.
bool applies(const Entry& e, const std::string& key) {
    if (e.qualifier.find("knob") != std::string::npos) return key.rfind("knob_", 0) == 0;
    if (e.qualifier.find("effect") != std::string::npos ||
        e.qualifier.find("module") != std::string::npos) {
        return key.rfind("fx_", 0) == 0;
    }
    return true;
}

// Describes every label that spells a glossary term differently from the glossary.
std::vector<std::string> deviations(const std::vector<Entry>& glossary, const char* const* values) {
    const char* const* en = table("en");
    std::map<int, std::set<std::string>> allowed;  // key index -> folded terms
    std::map<int, std::string> shown;
    for (const auto& e : glossary) {
        for (int k = 0; k < i18n_data::kKeyCount; ++k) {
            if (g_ascii_strcasecmp(en[k], e.english.c_str()) != 0) continue;
            if (!applies(e, i18n_data::KEYS[k])) continue;
            allowed[k].insert(fold(e.term));
            shown[k] += (shown[k].empty() ? "" : " or ") + e.term;
        }
    }
    std::vector<std::string> out;
    for (const auto& [k, terms] : allowed) {
        if (terms.count(fold(values[k])) == 0) {
            out.push_back(std::string(i18n_data::KEYS[k]) + " is \"" + values[k] +
                          "\", glossary says \"" + shown[k] + "\"");
        }
    }
    return out;
}

TEST(I18nGlossary, RowsAreRead) {
    std::istringstream in(
        "# X glossary\n\n| Term | English | Note |\n|---|---|---|\n"
        "| Gain | Drive (knob) | the knob |\n| Aus / Umgehung | Off / bypass | |\n"
        "| Rückkopplung | Feedback | |\n\nAddress: du\n| Later | Table | |\n");
    const auto g = parse(in);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].term, "Gain");
    EXPECT_EQ(g[0].english, "Drive");
    EXPECT_EQ(g[0].qualifier, "knob");
    EXPECT_EQ(g[1].term, "Rückkopplung");
    EXPECT_EQ(g[1].qualifier, "");
}

// Guards the check itself: a label spelled differently from its glossary entry is reported, the
// qualifier keeps the knob's term off the effect's name, and case does not count.
TEST(I18nGlossary, DeviatingLabelIsReported) {
    std::istringstream in(
        "| Term | English | Note |\n|---|---|---|\n| Verzerrung | Drive (effect) | |\n"
        "| Gain | Drive (knob) | |\n| rückkopplung | Feedback | |\n");
    const auto g = parse(in);
    std::vector<std::string> values(i18n_data::kKeyCount, "x");
    auto set = [&](const char* key, const char* v) {
        for (int k = 0; k < i18n_data::kKeyCount; ++k) {
            if (std::strcmp(i18n_data::KEYS[k], key) == 0) values[k] = v;
        }
    };
    set("fx_drive", "Verzerrung");
    set("knob_drive", "Gain");
    set("knob_feedback", "Rückkopplung");
    std::vector<const char*> ptrs;
    for (const auto& v : values) ptrs.push_back(v.c_str());
    EXPECT_TRUE(deviations(g, ptrs.data()).empty());
    set("fx_drive", "Gain");
    set("knob_feedback", "Feedback");
    ptrs.clear();
    for (const auto& v : values) ptrs.push_back(v.c_str());
    EXPECT_EQ(deviations(g, ptrs.data()).size(), 2u);
}

TEST(I18nGlossary, LabelsUseTheGlossaryTerms) {
    int read = 0;
    for (const auto& f : std::filesystem::directory_iterator(ORVL_GLOSSARY_DIR)) {
        if (f.path().extension() != ".md") continue;
        const std::string code = f.path().stem().string();
        const char* const* values = table(code);
        if (values == nullptr) {
            ADD_FAILURE() << f.path() << " names no language";
            continue;
        }
        std::ifstream in(f.path());
        const auto glossary = parse(in);
        EXPECT_FALSE(glossary.empty()) << f.path();
        ++read;
        for (const auto& d : deviations(glossary, values)) ADD_FAILURE() << code << ": " << d;
    }
    EXPECT_GT(read, 0);
}

}  // namespace
