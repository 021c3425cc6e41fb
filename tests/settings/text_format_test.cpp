/*
 * Checks the key=value text form of the settings in both directions, and the parser for a single
 * parameter line. Most tests build their input with line_of or as literal text, pass it through
 * read() or parse_params, and then compare single fields or, by way of settings_diff, whole
 * records. Several expectations spell out defaults, the key order and limits as literals, so a
 * change to any of these in the format has to be made here as well.
 */
#include "settings/text_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "settings_compare.h"

namespace {

using settings::deserialize;
using settings::params_line;
using settings::parse_params;
using settings::serialize;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Eight modules of "on,mix,k0,k1" then the tail (output_db,width,amount[,limiter]).
std::string line_of(const std::string& module, const std::string& tail) {
    return repeat(module + ",", 8) + tail;
}

// Starts from a default record, so a refused value shows up in the tests as the default.
Settings read(const std::string& text) {
    Settings s;
    deserialize(text, &s);
    return s;
}

// The plain fields are set away from the defaults spelled out in WritesKeysInTheirFixedOrder. A
// key that the writer or the reader forgets therefore shows up as a difference instead of matching
// by chance.
Settings odd_record() {
    Settings s;
    s.params.modules[fx::kEcho] = {true, 0.25f, {0.123f, 0.9f}};
    s.params.output_db = -7.5f;
    s.params.width = 1.75f;
    s.params.amount = 0.3f;
    s.params.limiter = false;
    s.preset = "u:Mein Klang";
    s.user_presets.push_back({"Mein Klang", fx::Params{}});
    // The name holds multi-byte characters and an equals sign, so the reader must split the line
    // at the first "=" and keep the rest.
    s.user_presets.push_back({"日本語 = gut", s.params});
    s.off_saved = true;
    s.off_params.modules[fx::kReverb].on = true;
    s.off_preset = "b:preset_clean";
    s.active = false;
    s.active_on_start = false;
    s.compact = true;
    s.compact_on_top = false;
    s.output = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    s.last_default = "bluez_sink.00_11";
    s.channel = 2;
    s.language = "pt_BR";
    s.theme = "light";
    s.win_x = -30;
    s.win_y = 40;
    s.win_w = 1180;
    s.win_h = 780;
    s.collapsed = true;
    s.mini_x = 5;
    s.mini_y = 6;
    s.mini_w = 420;
    s.mini_h = 132;
    s.win_state = 1;
    return s;
}

TEST(SettingsText, RecordsSurviveARoundTrip) {
    EXPECT_EQ(settings_diff(read(serialize(Settings{})), Settings{}), "");
    Settings odd = odd_record();
    // Floats are written with six significant digits, so this record gets a small tolerance, while
    // the default record above must come back exactly.
    EXPECT_EQ(settings_diff(read(serialize(odd)), odd, 1e-6f), "");
}

TEST(SettingsText, WritesKeysInTheirFixedOrder) {
    Settings s;
    // The expected line p spells out fx::Params{}, so the field is set to that rather than left at
    // whatever Settings starts with.
    s.params = fx::Params{};
    s.user_presets.push_back({"A", fx::Params{}});
    s.user_presets.push_back({"B", fx::Params{}});
    const std::string p = line_of("0,0.5,0.5,0.5", "0,1,1,1");
    const std::string want = "params=" + p +
                             "\npreset=b:preset_studio\nuser_presets=2\nup0_name=A\nup0=" + p +
                             "\nup1_name=B\nup1=" + p + "\noff_saved=0\noff_params=" + p +
                             "\noff_preset=\nactive=1\nactive_on_start=1\ncompact=0\n"
                             "compact_on_top=1\noutput=\nlast_default=\nchannel=0\nlanguage=auto\n"
                             "theme=dark\nwin_x=-1\nwin_y=-1\nwin_w=0\nwin_h=0\ncollapsed=0\n"
                             "mini_x=-1\nmini_y=-1\nmini_w=0\nmini_h=0\nwin_state=0\n";
    EXPECT_EQ(serialize(s), want);
}

TEST(SettingsText, NumbersUseSixSignificantDigits) {
    fx::Params p{};
    p.modules[0].mix = 1.0f / 3.0f;
    p.modules[0].knob[0] = 1e-5f;
    p.modules[0].knob[1] = 1.0f;
    p.output_db = -12.25f;
    p.width = 1234567.0f;  // out of range, but the writer does not judge
    // The first 19 characters are exactly the four fields of module 0 with their commas. One third
    // is rounded to 0.333333, and 1234567 below becomes 1.23457e+06.
    EXPECT_EQ(params_line(p).substr(0, 19), "0,0.333333,1e-05,1,");
    EXPECT_NE(params_line(p).find(",-12.25,1.23457e+06,1,1"), std::string::npos);
}

// A German numeric locale writes "0,5" with printf and stops strtod at ".".
TEST(SettingsText, LocaleDoesNotChangeNumbers) {
    // Copied into a string, because the next setlocale call may overwrite the text behind the
    // returned pointer.
    std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "locale de_DE.UTF-8 missing (scripts/install-deps.sh generates it)";
    Settings odd = odd_record();
    std::string text = serialize(odd);
    Settings back = read(text);
    fx::Params parsed;
    bool ok = parse_params(line_of("1,0.25,0.5,0.75", "-2.5,1.5,0.5,1"), &parsed);
    // The locale is put back before any check, so a failing ASSERT cannot leave later tests
    // running with German number rules.
    std::setlocale(LC_ALL, old.c_str());

    EXPECT_NE(text.find("up0=0,0.5,0.5,0.5,"), std::string::npos);
    EXPECT_NE(text.find(",-7.5,1.75,0.3,0\n"), std::string::npos);
    EXPECT_EQ(settings_diff(back, odd, 1e-6f), "");
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(parsed.modules[3].mix, 0.25f);
    EXPECT_FLOAT_EQ(parsed.modules[3].knob[1], 0.75f);
    EXPECT_FLOAT_EQ(parsed.output_db, -2.5f);
    EXPECT_FLOAT_EQ(parsed.width, 1.5f);
}

TEST(SettingsParams, FieldCountAndBadFieldsRejectTheLine) {
    // Four fields per module make 32 for the eight modules. With the tail a line has 36 fields, or
    // 35 in the older format; "-3,1" reaches only 34.
    const std::string m = "1,0.25,0.5,0.75";
    struct Case {
        std::string text;
        bool ok;
    };
    // One trailing comma is forgiven, but two leave an empty 37th field and the line fails. An
    // empty field, one without a number, a NaN or an infinity rejects the whole line, and 1e999
    // counts as infinity because it overflows even a double.
    const Case kCases[] = {
        {line_of(m, "-3,1,1,0"), true},
        {line_of(m, "-3,1,1,0,"), true},  // one trailing comma yields no field
        {line_of(m, "-3,1,1"), true},     // older format without the limiter
        {line_of(m, "-3,1"), false},      // 34
        {line_of(m, "-3,1,1,0,1"), false},
        {line_of(m, "-3,1,1,0,,"), false},
        {line_of(m, "-3,1,nan,0"), false},
        {line_of(m, "-3,1,-inf,0"), false},
        {line_of(m, "-3,1,1e999,0"), false},
        {line_of(m, "-3,,1,0"), false},
        {line_of(m, "-3,1,1,0.0000000000000000000000000000001"), false},  // 33 characters
        {line_of(m, "-3,1,1,0.000000000000000000000000000001"), true},    // 32 characters
        {line_of(m, "-3,1,x,0"), false},
        {"", false},
        {",", false},
    };
    for (const Case& c : kCases) {
        // The 4.0 set here and the default knob value 0.5 act as sentinels. A bad field near the
        // end must leave the target as it was, so values cannot be stored while the line is still
        // being read.
        fx::Params target{};
        target.output_db = 4.0f;
        bool ok = parse_params(c.text, &target);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok) {
            EXPECT_FLOAT_EQ(target.output_db, -3.0f) << c.text;
            // This is the last field before the tail, so a slip in the field offsets would show
            // here.
            EXPECT_FLOAT_EQ(target.modules[7].knob[1], 0.75f) << c.text;
        } else {
            EXPECT_FLOAT_EQ(target.output_db, 4.0f) << "target touched: " << c.text;
            EXPECT_FLOAT_EQ(target.modules[7].knob[1], 0.5f) << "target touched: " << c.text;
        }
    }
    // The target starts with the limiter off to prove that a 35-field line switches it on instead
    // of keeping the old value.
    fx::Params old{};
    old.limiter = false;
    ASSERT_TRUE(parse_params(line_of(m, "-3,1,1"), &old));
    EXPECT_TRUE(old.limiter);
}

// Finite numbers outside a range are pulled to it instead of rejecting the line: mix, knobs and
// amount to 0..1, output_db to -30..6 and width to 0..2. Switches are on above 0.5, so 0.5 reads
// as off and 0.51 as on.
TEST(SettingsParams, ValuesAreClamped) {
    // One module's four fields and the tail, with what each must read as.
    struct Case {
        std::string module, tail;
        bool on;
        float mix, k0, k1, out_db, width, amount;
        bool limiter;
    };
    // In the third case 1e300 is finite as a double but too large for a float, and such a value
    // reads as the lower bound whatever its sign: mix becomes 0 and output_db -30. 1e38 still fits
    // a float and is clamped to 1 as usual. The last case shows that a leading blank, a plus sign
    // and letters after the number are accepted.
    const Case kCases[] = {
        {"0.5,1.5,-0.2,0.3", "-99,3,2,0.5", false, 1, 0, 0.3f, -30, 2, 1, false},
        {"0.51,0.2,0.4,1", "9,-1,-0.5,0.51", true, 0.2f, 0.4f, 1, 6, 0, 0, true},
        {"1,1e300,-1e300,1e38", "1e300,1e300,1e300,1", true, 0, 0, 1, -30, 0, 0, true},
        {" 1, 0.25,0.5abc,+0.75", "-1e300,1.999,0.999,2", true, 0.25f, 0.5f, 0.75f, -30, 1.999f,
         0.999f, true},
    };
    for (const Case& c : kCases) {
        fx::Params p;
        ASSERT_TRUE(parse_params(line_of(c.module, c.tail), &p)) << c.module << " | " << c.tail;
        for (const fx::Module& mod : p.modules) {
            EXPECT_EQ(mod.on, c.on) << c.module;
            EXPECT_FLOAT_EQ(mod.mix, c.mix) << c.module;
            EXPECT_FLOAT_EQ(mod.knob[0], c.k0) << c.module;
            EXPECT_FLOAT_EQ(mod.knob[1], c.k1) << c.module;
        }
        EXPECT_FLOAT_EQ(p.output_db, c.out_db) << c.tail;
        EXPECT_FLOAT_EQ(p.width, c.width) << c.tail;
        EXPECT_FLOAT_EQ(p.amount, c.amount) << c.tail;
        EXPECT_EQ(p.limiter, c.limiter) << c.tail;
    }
}

TEST(SettingsText, IntegersAndSwitchesFollowTheirRules) {
    // The start values differ from the defaults, so a refused line that keeps the old value can be
    // told from one that resets the field.
    Settings start;
    start.channel = 2;
    start.win_x = 11;
    start.win_w = 22;
    start.mini_h = 33;
    start.compact = true;
    start.theme = "light";
    struct Case {
        std::string line;
        int channel, win_x, win_w, mini_h;
        bool compact;
        const char* theme;
    };
    // Unlike effect parameters, integers out of range are refused and the old value stays: window
    // positions may reach 100000 either way, and 100001 is ignored. Fractions are cut toward zero,
    // so -7.9 gives -7 and 1.9 gives 1. Text after the number is ignored, hexadecimal is read, and
    // 33 characters are too many. A switch does not keep its old value: "true", "0" and an empty
    // value all turn compact off.
    const Case kCases[] = {
        {"channel=99999999999", 2, 11, 22, 33, true, "light"},
        {"win_x=1e300", 2, 11, 22, 33, true, "light"},
        {"win_w=-nan", 2, 11, 22, 33, true, "light"},
        {"theme=<script>", 2, 11, 22, 33, true, "light"},
        {"theme=dark", 2, 11, 22, 33, true, "dark"},
        {"theme=dark\r", 2, 11, 22, 33, true, "light"},
        {"win_x=-100000", 2, -100000, 22, 33, true, "light"},
        {"win_x=100000", 2, 100000, 22, 33, true, "light"},
        {"win_x=100001", 2, 11, 22, 33, true, "light"},
        {"win_x=-100001", 2, 11, 22, 33, true, "light"},
        {"win_w=640px", 2, 11, 640, 33, true, "light"},
        {"win_w=-7.9", 2, 11, -7, 33, true, "light"},
        {"win_w=", 2, 11, 22, 33, true, "light"},
        {"mini_h=" + std::string(33, '1'), 2, 11, 22, 33, true, "light"},
        {"channel=1.9", 1, 11, 22, 33, true, "light"},
        {"channel=0", 0, 11, 22, 33, true, "light"},
        {"channel=-1", 2, 11, 22, 33, true, "light"},
        {"channel=0x1", 1, 11, 22, 33, true, "light"},
        {"compact=true", 2, 11, 22, 33, false, "light"},
        {"compact=0", 2, 11, 22, 33, false, "light"},
        {"compact=", 2, 11, 22, 33, false, "light"},
        {"compact=1", 2, 11, 22, 33, true, "light"},
        {"compact", 2, 11, 22, 33, true, "light"},  // no "=": not a line
    };
    for (const Case& c : kCases) {
        Settings s = start;
        deserialize(c.line + "\n", &s);
        EXPECT_EQ(s.channel, c.channel) << c.line;
        EXPECT_EQ(s.win_x, c.win_x) << c.line;
        EXPECT_EQ(s.win_w, c.win_w) << c.line;
        EXPECT_EQ(s.mini_h, c.mini_h) << c.line;
        EXPECT_EQ(s.compact, c.compact) << c.line;
        EXPECT_EQ(s.theme, c.theme) << c.line;
    }
}

TEST(SettingsText, TextValuesAreLimitedAndPlain) {
    // A missing key is not the same as a refused value. Without their lines, preset and language
    // end up empty, while a refused value reads as the default, "b:preset_studio" or "auto".
    EXPECT_EQ(read("theme=dark\n").preset, "");
    EXPECT_EQ(read("theme=dark\n").language, "");
    EXPECT_EQ(read("preset=" + std::string(130, 'p')).preset, std::string(130, 'p'));
    // One byte over the limit of 130 refuses the whole value; it is not cut to fit. Device names
    // below follow the same rule with a limit of 256.
    EXPECT_EQ(read("preset=" + std::string(131, 'p')).preset, "b:preset_studio");
    EXPECT_EQ(read("preset=b:preset_clean\r\n").preset, "b:preset_studio");  // CR stays in value
    EXPECT_EQ(read("off_preset=" + std::string(131, 'p')).off_preset, "");
    // Control characters refuse the value, here escape and further down DEL and tab, while UTF-8
    // text passes.
    EXPECT_EQ(read("output=a\x1b").output, "");
    EXPECT_EQ(read("output=" + std::string(256, 'o')).output, std::string(256, 'o'));
    EXPECT_EQ(read("output=" + std::string(257, 'o')).output, "");
    EXPECT_EQ(read("last_default=x\x7fy").last_default, "");
    EXPECT_EQ(read("output=Gerät – Kopfhörer").output, "Gerät – Kopfhörer");
    EXPECT_EQ(read("language=" + std::string(5000, 'A')).language, "auto");
    EXPECT_EQ(read("language=zh_Hant").language, "zh_Hant");
    EXPECT_EQ(read("language=de\tDE").language, "auto");
}

TEST(SettingsText, LastOccurrenceWinsAndEqualsSignsStay) {
    // win_x is given three times, the last time after the user presets, and that one must win.
    Settings s = read("win_x=5\nwin_x=6\npreset=u:a=b\nuser_presets=1\nup0_name=x=y\nup0=" +
                      line_of("1,1,1,1", "0,1,1,1") + "\nwin_x=7\n");
    EXPECT_EQ(s.win_x, 7);
    EXPECT_EQ(s.preset, "u:a=b");
    ASSERT_EQ(s.user_presets.size(), 1u);
    EXPECT_EQ(s.user_presets[0].name, "x=y");
}

TEST(SettingsText, OffSavedNeedsGoodOffParams) {
    // off_saved stays true only if the switch is 1 and the off_params line parses; either one
    // alone reads as false.
    const std::string good = line_of("1,0.1,0.2,0.3", "-1,1,1,1");
    EXPECT_FALSE(read("off_saved=1\n").off_saved);
    EXPECT_FALSE(read("off_saved=1\noff_params=\n").off_saved);
    EXPECT_FALSE(read("off_saved=1\noff_params=1,nan," + good + "\n").off_saved);
    EXPECT_FALSE(read("off_saved=0\noff_params=" + good + "\n").off_saved);
    Settings s = read("off_saved=1\noff_params=" + good + "\n");
    EXPECT_TRUE(s.off_saved);
    EXPECT_FLOAT_EQ(s.off_params.modules[5].knob[1], 0.3f);
}

TEST(SettingsUserPresets, CountLimitsAndSkips) {
    // The three-value tail is the older format, so the limiter of a loaded preset must come out
    // on.
    const std::string p = line_of("0,0.5,0.5,0.5", "0,1,1");
    auto entry = [&](int i, const std::string& name, const std::string& params) {
        return "up" + std::to_string(i) + "_name=" + name + "\nup" + std::to_string(i) + "=" +
               params + "\n";
    };
    // A count above 200 drops the whole list, even though entry 0 is well formed. A missing, zero
    // or negative count does the same.
    EXPECT_TRUE(read("user_presets=2147483647\n" + entry(0, "a", p)).user_presets.empty());
    EXPECT_TRUE(read("user_presets=201\n" + entry(0, "a", p)).user_presets.empty());
    EXPECT_TRUE(read("user_presets=0\n" + entry(0, "a", p)).user_presets.empty());
    EXPECT_TRUE(read("user_presets=-1\n" + entry(0, "a", p)).user_presets.empty());
    EXPECT_TRUE(read(entry(0, "a", p)).user_presets.empty());
    // The count 1.9 is cut to 1, so entry "b" is never read.
    EXPECT_EQ(read("user_presets=1.9\n" + entry(0, "a", p) + entry(1, "b", p)).user_presets.size(),
              1u);

    // Of the seven counted entries only 0 and 6 survive. Entry 1 has a blank name after cleaning,
    // 2 has too few fields, 3 has no parameters, 4 repeats the trimmed name "Eins", and 5 has an
    // empty line. Entry 7 lies beyond the count. A skipped entry does not end the reading.
    std::string text = "user_presets=7\n" + entry(0, "  Eins  ", p) + entry(1, "\t\x01 ", p) +
                       entry(2, "Zwei", "1,2,3") + "up3_name=Drei\n" + entry(4, "Eins", p) +
                       entry(5, "Vier", "") + entry(6, "Fünf", p) + entry(7, "Sechs", p);
    Settings s = read(text);
    ASSERT_EQ(s.user_presets.size(), 2u);
    EXPECT_EQ(s.user_presets[0].name, "Eins");
    EXPECT_EQ(s.user_presets[1].name, "Fünf");
    EXPECT_TRUE(s.user_presets[0].params.limiter);

    std::string many = "user_presets=150\n";
    // The number comes first, so the names stay different if their long ends are cut. Entries 120
    // to 149 repeat the names of 0 to 29.
    for (int i = 0; i < 150; ++i) many += entry(i, std::to_string(i % 120) + repeat("日", 500), p);
    Settings m = read(many);
    // 150 is an accepted count, but no more than 100 presets are kept.
    ASSERT_EQ(m.user_presets.size(), 100u);
    for (std::size_t i = 0; i < m.user_presets.size(); ++i) {
        const std::string& n = m.user_presets[i].name;
        // Cleaning a stored name again must change nothing, or it would differ after the next save
        // and load.
        EXPECT_EQ(settings::clean_name(n), n);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(m.user_presets[j].name, n);
    }
    // Entries 0..99 are all different; the first hundred win, nothing later replaces them.
    EXPECT_EQ(m.user_presets[99].name.substr(0, 2), "99");
}

TEST(SettingsText, LineFeedInAValueCannotSetOtherKeys) {
    Settings s;
    // Written out raw, this value would add lines of its own that set params and theme, and as the
    // last occurrence wins, theme would override the real one if it came later.
    s.output = "evil\nparams=" + line_of("1,1,1,1", "6,2,1,0") + "\ntheme=light";
    s.language = "de\nwin_x=5";
    Settings back = read(serialize(s));
    EXPECT_TRUE(same_params(back.params, s.params, 1e-6f));
    EXPECT_EQ(back.output, "");
    EXPECT_EQ(back.theme, "dark");
    EXPECT_EQ(back.language, "auto");
    EXPECT_EQ(back.win_x, -1);
}

}  // namespace
