/*
 * Runs the command ORVL_I18N_DUMP and compares its output with the language tables. The output is
 * read to its end, cut into lines, and each line is split at its two tabs into language code, key
 * and escaped text. Rows must follow the order of LANGS and, within a language, that of KEYS.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "i18n/i18n_data.h"

namespace {

// An escaped character other than n, t or r stands for itself, so two backslashes give one; a lone
// backslash at the end is kept.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

TEST(I18nDump, ListsEveryTextOfEveryLanguageOnce) {
    FILE* p = popen(ORVL_I18N_DUMP, "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ASSERT_EQ(pclose(p), 0);

    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(out.substr(start, nl - start));
    }
    EXPECT_EQ(start, out.size()) << "output does not end with a newline";
    // Has to stop the test on a mismatch, because lines[row] below is indexed without a check.
    ASSERT_EQ(lines.size(), static_cast<size_t>(i18n_data::kLangCount * i18n_data::kKeyCount));

    size_t row = 0;
    for (const auto& lang : i18n_data::LANGS) {
        for (int k = 0; k < i18n_data::kKeyCount; ++k, ++row) {
            const std::string& line = lines[row];
            const size_t t1 = line.find('\t');
            const size_t t2 = line.find('\t', t1 + 1);
            ASSERT_NE(t2, std::string::npos) << line;
            ASSERT_EQ(line.find('\t', t2 + 1), std::string::npos) << "unescaped tab: " << line;
            EXPECT_EQ(line.substr(0, t1), lang.code);
            EXPECT_EQ(line.substr(t1 + 1, t2 - t1 - 1), i18n_data::KEYS[k]);
            EXPECT_EQ(unescape(line.substr(t2 + 1)), lang.values[k]) << line;
        }
    }
}

}  // namespace
