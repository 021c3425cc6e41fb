#include <gtest/gtest.h>

#include <string>

#include "settings/settings.h"

namespace {

using settings::clean_name;

std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(CleanName, DecodingRules) {
    struct Case {
        std::string in, want;
    };
    const Case kCases[] = {
        {"Normal\u202Egnp.exe\x01\x7f\xc3(\xf0\x9f\x98\u200BX", "Normalgnp.exe(X"},
        {"a\xc3", "a"},          // cut two-byte sequence ends the cleaning
        {"a\xe6\x97", "a"},      // cut three-byte sequence
        {"a\xe6\x97zb", "azb"},  // wrong continuation: dropped byte by byte
        {"a\xc0\xaf"
         "b",
         "ab"},  // overlong "/"
        {"a\xe0\x80\xaf"
         "b",
         "ab"},  // overlong in three bytes
        {"a\xf0\x82\x82\xac"
         "b",
         "ab"},  // overlong in four bytes
        {"a\xed\xa0\x80"
         "b",
         "ab"},  // surrogate U+D800
        {"a\xf4\x90\x80\x80"
         "b",
         "ab"},  // beyond U+10FFFF
        {"a\xf8\x88\x80\x80\x80z", "az"},
        {"a\x80\xbf\xfe\xffz", "az"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},  // U+10FFFF itself is kept
        {"a\xc2\xad\u200C\u200E\u200F\u202A\u2060\u206F\uFEFF\uFFF9\uFFFB\U000E0001\U000E007Fb",
         "ab"},
        {"a\xc2\x80\xc2\x9f\x1f\x7fz", "az"},
        {"\U0001F469\u200D\U0001F3A4 B\u00FChne", "\U0001F469\u200D\U0001F3A4 B\u00FChne"},
        {"e\u0301 kombiniert", "e\u0301 kombiniert"},
        {"\u65E5\u672C\u8A9E\u306E\u8A2D\u5B9A", "\u65E5\u672C\u8A9E\u306E\u8A2D\u5B9A"},
    };
    for (const Case& c : kCases) EXPECT_EQ(clean_name(c.in), c.want) << c.in;
    EXPECT_EQ(clean_name(std::string("a\0b", 3)), "ab");
}

TEST(CleanName, WhiteSpaceIsTrimmedAndFolded) {
    struct Case {
        std::string in, want;
    };
    const Case kCases[] = {
        {"   \t  ", ""},       {"\t\x01\u3000\u00A0\u200B", ""},
        {"  a   b  ", "a b"},  {"a \t\u00A0\u3000 b", "a b"},
        {"a \u200B b", "a b"},  // invisible characters neither make nor end a blank
        {"a\u200B b", "a b"},  {"a\u202E\u200Bb", "ab"},
    };
    for (const Case& c : kCases) EXPECT_EQ(clean_name(c.in), c.want) << c.in;
}

TEST(CleanName, LengthIsLimitedTo32CodePoints) {
    std::string long_name = clean_name(repeat("\u65E5", 500));
    EXPECT_EQ(long_name, repeat("\u65E5", 32));
    EXPECT_EQ(clean_name(long_name), long_name);
    EXPECT_EQ(clean_name(repeat("ab", 40)), repeat("ab", 16));
    // A blank that would be the 32nd code point ends the name without it.
    EXPECT_EQ(clean_name(repeat("x", 31) + " y"), repeat("x", 31));
    EXPECT_EQ(clean_name(repeat("x", 30) + " yz"), repeat("x", 30) + " y");
    EXPECT_EQ(clean_name(repeat("x", 32) + " "), repeat("x", 32));
    std::string emoji = clean_name(repeat("\U0001F469\u200D", 20));
    EXPECT_EQ(code_points(emoji), 32u);
}

}  // namespace
