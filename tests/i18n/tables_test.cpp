/*
 * Checks the translation tables themselves, without going through the lookup. The English table,
 * found by english(), is the reference: the other languages are held to its printf conversions,
 * its product name and a limit on identical texts. Keys and values are parallel arrays, so one
 * index k names the same text in every language.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "i18n/i18n_data.h"
#include "i18n/product.h"

namespace {

// The printf conversions of a text in order, e.g. {"%s", "%d", "%%"}; a lone "%" is kept as is so
// that it never matches a real conversion.
std::vector<std::string> conversions(const char* s) {
    std::vector<std::string> out;
    for (const char* p = s; *p; ++p) {
        if (*p != '%') continue;
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0123456789.*'$", *q)) ++q;
        while (*q && std::strchr("hlLqjzt", *q)) ++q;
        // At the end of the string q points at the terminator, which must not be counted in;
        // otherwise the conversion letter is included. For "%-3ld" the loops skip "-3" and then
        // "l", and q stops at "d".
        out.emplace_back(p, *q ? q + 1 : q);
        if (!*q) break;
        // Continues after the conversion letter, so the second "%" of "%%" does not start a
        // conversion of its own.
        p = q;
    }
    return out;
}

// Returns null if there is no "en" entry, so each test asserts the result before indexing it.
const char* const* english() {
    for (const auto& l : i18n_data::LANGS) {
        if (std::strcmp(l.code, "en") == 0) return l.values;
    }
    return nullptr;
}

TEST(I18nTables, KeysAreStrictlySorted) {
    for (int i = 1; i < i18n_data::kKeyCount; ++i) {
        // Strictly less also rules out duplicate keys. The order is by byte value, in which "_"
        // comes before lowercase letters.
        EXPECT_LT(std::strcmp(i18n_data::KEYS[i - 1], i18n_data::KEYS[i]), 0)
            << i18n_data::KEYS[i - 1] << " / " << i18n_data::KEYS[i];
    }
}

TEST(I18nTables, ConversionsAreRecognised) {
    EXPECT_EQ(conversions("Version %s (Build %s)"), (std::vector<std::string>{"%s", "%s"}));
    EXPECT_EQ(conversions("100 %% %d%"), (std::vector<std::string>{"%%", "%d", "%"}));
    EXPECT_EQ(conversions("%1$s %-3ld"), (std::vector<std::string>{"%1$s", "%-3ld"}));
    EXPECT_TRUE(conversions("none").empty());
}

TEST(I18nTables, LanguageListIsComplete) {
    std::set<std::string> codes;
    std::set<std::string> rtl;
    // Holds addresses, so two languages that point to the same table make the count below fall
    // short.
    std::set<const void*> tables;
    for (const auto& l : i18n_data::LANGS) {
        ASSERT_NE(l.code, nullptr);
        ASSERT_NE(l.values, nullptr) << l.code;
        EXPECT_NE(l.name[0], '\0') << l.code;
        codes.insert(l.code);
        tables.insert(l.values);
        if (l.rtl) rtl.insert(l.code);
    }
    EXPECT_EQ(codes.size(), static_cast<size_t>(i18n_data::kLangCount));
    EXPECT_EQ(tables.size(), static_cast<size_t>(i18n_data::kLangCount));
    EXPECT_EQ(rtl, (std::set<std::string>{"ar", "fa", "he", "ps", "ur"}));
    EXPECT_TRUE(codes.count("en"));
    ASSERT_NE(english(), nullptr);
}

TEST(I18nTables, EveryTextIsPresentWithTheEnglishConversions) {
    const char* const* en = english();
    ASSERT_NE(en, nullptr);
    for (const auto& l : i18n_data::LANGS) {
        for (int k = 0; k < i18n_data::kKeyCount; ++k) {
            const char* text = l.values[k];
            ASSERT_NE(text, nullptr) << l.code << " " << i18n_data::KEYS[k];
            EXPECT_NE(text[0], '\0') << l.code << " " << i18n_data::KEYS[k];
            // The order counts too: a translation that turns "%s %d" into "%d %s" fails, since the
            // arguments are passed in a fixed order.
            EXPECT_EQ(conversions(text), conversions(en[k]))
                << l.code << " " << i18n_data::KEYS[k] << ": " << text;
        }
    }
}

TEST(I18nTables, ProductNameAndWebAddressAreKept) {
    const char* const* en = english();
    ASSERT_NE(en, nullptr);
    int snap = -1;
    for (int k = 0; k < i18n_data::kKeyCount; ++k) {
        if (std::strcmp(i18n_data::KEYS[k], "status_snap_no_sink") == 0) snap = k;
    }
    ASSERT_GE(snap, 0);
    for (const auto& l : i18n_data::LANGS) {
        EXPECT_NE(std::strstr(l.values[snap], ORVL_PRODUCT_WEB), nullptr) << l.code;
        for (int k = 0; k < i18n_data::kKeyCount; ++k) {
            // The English text decides which keys must carry the name; a translation may add it
            // elsewhere.
            if (std::strstr(en[k], "Orvalune") == nullptr) continue;
            EXPECT_NE(std::strstr(l.values[k], "Orvalune"), nullptr)
                << l.code << " " << i18n_data::KEYS[k];
        }
    }
}

// Loan words ("Chorus", "Stereo", "Limiter", "Version %s (Build %s)") may stay as they are, but a
// table with more than a quarter of its texts in English has not been translated.
TEST(I18nTables, NoLanguageIsACopyOfEnglish) {
    // Integer division rounds down, so 10 keys would allow 2 identical texts.
    constexpr int kMaxSameAsEnglish = i18n_data::kKeyCount / 4;
    const char* const* en = english();
    ASSERT_NE(en, nullptr);
    for (const auto& l : i18n_data::LANGS) {
        // Comparing the table pointers is enough to skip English, because english() returns the
        // pointer stored in LANGS.
        if (l.values == en) continue;
        int same = 0;
        for (int k = 0; k < i18n_data::kKeyCount; ++k) {
            if (std::strcmp(l.values[k], en[k]) == 0) ++same;
        }
        EXPECT_LE(same, kMaxSameAsEnglish) << l.code << " (" << l.name << "): " << same << " of "
                                           << i18n_data::kKeyCount << " texts are the English ones";
    }
}

}  // namespace
