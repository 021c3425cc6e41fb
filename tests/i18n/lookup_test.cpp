/*
 * Checks how a language setting and the locale variables decide the effective language, and what
 * lookups then return. The chosen language is state of the process, shared by all cases, so each
 * test calls set_language first; the one about the initial state runs in a child process instead.
 * The fixture clears the locale variables before each test and restores them afterwards, and the
 * expected texts come straight from the i18n_data tables.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "i18n/i18n.h"
#include "i18n/i18n_data.h"

namespace {

const char* const kLocaleVars[] = {"ORVQ_LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Every case starts from an empty locale environment and gets the original one back.
class I18n : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : kLocaleVars) {
            const char* old = std::getenv(v);
            // The one-character string "\x01" marks a variable that was not set, which TearDown
            // must tell apart from one set to an empty value.
            saved_[v] = old ? std::string(old) : std::string("\x01");
            unsetenv(v);
        }
    }
    void TearDown() override {
        for (const char* v : kLocaleVars) {
            if (saved_[v] == "\x01") {
                unsetenv(v);
            } else {
                setenv(v, saved_[v].c_str(), 1);
            }
        }
    }
    std::map<std::string, std::string> saved_;
};

// Returns -1 for a key that is not in the table; callers use the result as an index, so they must
// pass an existing key.
int key_index(const char* key) {
    for (int i = 0; i < i18n_data::kKeyCount; ++i) {
        if (std::strcmp(i18n_data::KEYS[i], key) == 0) return i;
    }
    return -1;
}

TEST_F(I18n, ExplicitSettingResolves) {
    struct Case {
        const char* setting;
        const char* effective;
    };
    // A full code wins over its language part, so "zh_TW" keeps its own table while "zh_CN" falls
    // back to "zh". The comparison is exact: "zh_tw" misses "zh_TW" and also ends at "zh". A
    // region alone selects nothing, so "xx_DE" gives English.
    const Case cases[] = {
        {"de", "de"},       {"de_DE", "de"},    {"pt-BR", "pt"}, {"pt_BR", "pt"},
        {"zh_TW", "zh_TW"}, {"zh-TW", "zh_TW"}, {"zh_CN", "zh"}, {"zh", "zh"},
        {"sr", "sr"},       {"xx", "en"},       {"xx_DE", "en"}, {"DE", "en"},  // case-sensitive
        {"zh_tw", "zh"},    {"_de", "en"},      {"en_GB", "en"}, {"he_IL", "he"},
    };
    for (const auto& c : cases) {
        i18n::set_language(c.setting);
        EXPECT_EQ(i18n::effective_language(), c.effective) << c.setting;
        // The setting is kept as it was given, even when it resolved to another code or to
        // English.
        EXPECT_EQ(i18n::language(), c.setting);
    }
}

TEST_F(I18n, AutoFollowsTheLocaleEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* effective;
    };
    // A C or POSIX value is passed over rather than ending the search: LC_ALL=C.UTF-8 with
    // LANG=nl_NL.UTF-8 gives "nl". Encoding and modifier are ignored, and the first entry of
    // "fr:de" is taken.
    const Case cases[] = {
        {{}, "en"},
        {{{"LANG", "C"}}, "en"},
        {{{"LANG", "POSIX"}, {"LC_ALL", "C.UTF-8"}}, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LANGUAGE", "fr:de"}, {"LANG", "de_DE.UTF-8"}}, "fr"},
        {{{"LANG", "sr_RS@latin"}}, "sr"},
        {{{"LC_MESSAGES", "zh_TW.UTF-8"}}, "zh_TW"},
        {{{"LC_ALL", "C.UTF-8"}, {"LANG", "nl_NL.UTF-8"}}, "nl"},
        {{{"ORVQ_LANG", "it"}, {"LANGUAGE", "fr"}, {"LC_ALL", "de_DE"}, {"LANG", "es_ES"}}, "it"},
        {{{"ORVQ_LANG", "pt-BR"}}, "pt"},
        {{{"LANG", "tlh_XX"}}, "en"},  // nobody's code
    };
    for (const auto& c : cases) {
        // Variables left from the previous case would otherwise take part in this one.
        for (const char* v : kLocaleVars) unsetenv(v);
        std::string where;
        for (const auto& [k, v] : c.env) {
            setenv(k.c_str(), v.c_str(), 1);
            where += k + "=" + v + " ";
        }
        i18n::set_language("auto");
        EXPECT_EQ(i18n::effective_language(), c.effective) << where;
        EXPECT_EQ(i18n::language(), "auto");
    }
}

TEST_F(I18n, EmptySettingIsStoredAsAuto) {
    setenv("LANG", "fi_FI.UTF-8", 1);
    // Choosing "de" first shows that the empty setting replaces an earlier choice.
    i18n::set_language("de");
    i18n::set_language("");
    EXPECT_EQ(i18n::language(), "auto");
    EXPECT_EQ(i18n::effective_language(), "fi");
}

TEST_F(I18n, RightToLeftFollowsTheLanguage) {
    for (const char* code : {"ar", "fa", "he", "ps", "ur"}) {
        i18n::set_language(code);
        EXPECT_TRUE(i18n::rtl()) << code;
    }
    // The loop ended on a right-to-left language, so this also checks that the flag is cleared
    // again.
    i18n::set_language("en");
    EXPECT_FALSE(i18n::rtl());
    i18n::set_language("de");
    EXPECT_FALSE(i18n::rtl());
}

// State before the first choice can only be seen in a fresh process.
TEST_F(I18n, FirstLookupChoosesAutomatically) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // re-executes: no state inherited
    setenv("ORVQ_LANG", "uk", 1);
    // The child reports through its exit status: 0 only if the state was English, left to right
    // and "auto" before any lookup, and "uk" afterwards.
    EXPECT_EXIT(
        {
            const bool before =
                i18n::effective_language() == "en" && !i18n::rtl() && i18n::language() == "auto";
            // Even a lookup of no key makes the choice.
            const bool null_key = *i18n::T(nullptr) == '\0' && i18n::effective_language() == "uk";
            const char* text = i18n::T("cancel");
            const int i = key_index("cancel");
            const bool after = null_key && i18n::effective_language() == "uk" &&
                               std::strcmp(text, i18n_data::VALUES_uk[i]) == 0;
            _exit(before && after ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(I18n, LookupBisectsEveryKeyInEveryLanguage) {
    for (const auto& lang : i18n_data::LANGS) {
        i18n::set_language(lang.code);
        for (int i = 0; i < i18n_data::kKeyCount; ++i) {
            const std::string copy = i18n_data::KEYS[i];  // found by content, not address
            // Both sides are character pointers, so this compares addresses: the lookup must hand
            // out the table's own string, not a copy.
            ASSERT_EQ(i18n::T(copy.c_str()), lang.values[i]) << lang.code << " " << copy;
        }
    }
}

TEST_F(I18n, UnknownKeyComesBackAsItself) {
    i18n::set_language("de");
    for (const char* key :
         {"", "a", "zzz", "about", "channel_m", "third_party_", "about_disclaimerx"}) {
        // Again an address comparison: the caller's own pointer comes back, so the result lives
        // only as long as the key passed in.
        EXPECT_EQ(i18n::T(key), key) << key;
    }
    EXPECT_STREQ(i18n::T(nullptr), "");
}

TEST_F(I18n, LanguagesListMirrorsTheTable) {
    const auto& list = i18n::languages();
    ASSERT_EQ(list.size(), static_cast<size_t>(i18n_data::kLangCount));
    // Repeated calls must return the same list object.
    EXPECT_EQ(&list, &i18n::languages());
    for (int i = 0; i < i18n_data::kLangCount; ++i) {
        EXPECT_EQ(list[i].code, i18n_data::LANGS[i].code);
        EXPECT_EQ(list[i].name, i18n_data::LANGS[i].name);
        EXPECT_EQ(list[i].rtl, i18n_data::LANGS[i].rtl);
    }
    // These fixed positions pin the order of the table; a language added ahead of "zh_TW" shifts
    // index 81. Note that "zh_TW" comes before "zh", unlike in plain string order.
    EXPECT_EQ(list.front().code, "af");
    EXPECT_EQ(list[81].code, "zh_TW");
    EXPECT_EQ(list.back().code, "zh");
}

}  // namespace
