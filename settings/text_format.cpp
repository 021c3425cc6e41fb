/*
 * Writes Settings as key=value lines and reads them back. serialize puts each field on a line of
 * its own; deserialize first splits the text into a map and then looks up each key by name, so the
 * order of lines does not matter and unknown keys are ignored. A bad value does not fail the whole
 * read: the field keeps what it had, or a text becomes empty. User presets are spread over
 * numbered keys, up0_name and up0 for the first, with their number under user_presets. Keys are
 * spelled out in both functions and must match.
 */
#include "settings/text_format.h"

#include <unordered_map>
#include <unordered_set>

#include "settings/internal/number_text.h"

namespace settings {
namespace {

// Room for the longest user preset id in bytes: "u:" and 32 code points of up to 4 bytes each, 2 +
// 32 * 4 = 130.
constexpr std::size_t kMaxPresetId = 130;
constexpr std::size_t kMaxDevice = 256;
constexpr std::size_t kMaxLanguage = 8;
constexpr int kMaxDeclaredPresets = 200;
// A float holds every whole number up to 16777216 exactly, so within this limit narrowing changes
// no whole value.
constexpr float kIntLimit = 100000.0f;

using Lines = std::unordered_map<std::string_view, std::string_view>;

void put(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += '=';
    // A line feed inside a value would start a line of its own and could set any key that follows;
    // the unit separator instead makes the reader reject the value, as it rejects every control
    // byte.
    std::size_t at = out.size();
    out += value;
    for (std::size_t lf = out.find('\n', at); lf != std::string::npos; lf = out.find('\n', lf))
        out[lf] = '\x1f';
    out += '\n';
}

void put_switch(std::string& out, std::string_view key, bool b) {
    put(out, key, b ? "1" : "0");
}

void put_int(std::string& out, std::string_view key, long v) {
    put(out, key, std::to_string(v));
}

// Null means the key is absent; a line such as "output=" gives a pointer to an empty value
// instead.
const std::string_view* find(const Lines& lines, std::string_view key) {
    auto it = lines.find(key);
    return it == lines.end() ? nullptr : &it->second;
}

void read_switch(const Lines& lines, std::string_view key, bool* field) {
    // An absent key leaves the field alone, but a present value other than exactly "1" turns it
    // off.
    if (const std::string_view* v = find(lines, key)) *field = *v == "1";
}

// Accepts `value` within lo..hi after narrowing to float; truncated toward zero.
bool number_in(std::string_view value, float lo, float hi, int* field) {
    double d = 0;
    if (!read_number(value, &d)) return false;
    float f = to_float(d);
    // Also refuses the infinity that to_float gives for huge numbers. For channel, 1.9 passes and
    // becomes 1, while 2.1 and -0.5 are refused rather than cut to 2 and 0.
    if (!(f >= lo && f <= hi)) return false;
    *field = static_cast<int>(f);
    return true;
}

void read_int(const Lines& lines, std::string_view key, float lo, float hi, int* field) {
    // The result is ignored on purpose: number_in writes the field only on success, so a bad
    // number leaves the earlier value.
    if (const std::string_view* v = find(lines, key)) number_in(*v, lo, hi, field);
}

// An absent key reads as the empty value, which passes.
void read_text(const Lines& lines, std::string_view key, std::size_t max_len,
               std::string_view fallback, std::string* field) {
    const std::string_view* v = find(lines, key);
    *field = plain_or(v ? *v : std::string_view(), max_len, fallback);
}

void read_user_presets(const Lines& lines, Settings* s) {
    int count = 0;
    if (const std::string_view* v = find(lines, "user_presets")) {
        // A count outside 0..200 drops all user presets: with 201 declared, none is read.
        if (!number_in(*v, 0.0f, static_cast<float>(kMaxDeclaredPresets), &count)) count = 0;
    }
    std::unordered_set<std::string> names;
    std::string key;
    for (int i = 0; i < count; ++i) {
        key = "up" + std::to_string(i);
        const std::string_view* params = find(lines, key);
        key += "_name";
        const std::string_view* name = find(lines, key);
        // A gap or a broken entry is skipped and does not end the list, so up2 is still read when
        // up1 is missing.
        if (!params || !name || params->empty()) continue;
        UserPreset up;
        // Cleaned before the duplicate check, so two stored names that differ only in what
        // clean_name removes count as the same; the first one is kept.
        up.name = clean_name(std::string(*name));
        if (up.name.empty()) continue;
        if (!parse_params(*params, &up.params)) continue;
        if (names.count(up.name)) continue;
        if (static_cast<int>(s->user_presets.size()) >= kMaxUserPresets) continue;
        // The name is noted only for an entry that is really kept, so a preset with unreadable
        // params does not block a later one of the same name.
        names.insert(up.name);
        s->user_presets.push_back(std::move(up));
    }
}

}  // namespace

std::string plain_or(std::string_view value, std::size_t max_len, std::string_view fallback) {
    if (value.size() > max_len) return std::string(fallback);
    for (char c : value) {
        // Without the cast, a signed char would make every byte from 0x80 negative and thus below
        // 0x20, and all names with UTF-8 letters beyond ASCII would be refused.
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return std::string(fallback);
    }
    return std::string(value);
}

std::string serialize(const Settings& s) {
    std::string out;
    out.reserve(1024 + s.user_presets.size() * 256);
    put(out, "params", params_line(s.params));
    put(out, "preset", s.preset);
    put_int(out, "user_presets", static_cast<long>(s.user_presets.size()));
    for (std::size_t i = 0; i < s.user_presets.size(); ++i) {
        std::string n = std::to_string(i);
        put(out, "up" + n + "_name", s.user_presets[i].name);
        put(out, "up" + n, params_line(s.user_presets[i].params));
    }
    put_switch(out, "off_saved", s.off_saved);
    put(out, "off_params", params_line(s.off_params));
    put(out, "off_preset", s.off_preset);
    put_switch(out, "active", s.active);
    put_switch(out, "active_on_start", s.active_on_start);
    put_switch(out, "compact", s.compact);
    put_switch(out, "compact_on_top", s.compact_on_top);
    put(out, "output", s.output);
    put(out, "last_default", s.last_default);
    put_int(out, "channel", s.channel);
    put(out, "language", s.language);
    put(out, "theme", s.theme);
    put_int(out, "win_x", s.win_x);
    put_int(out, "win_y", s.win_y);
    put_int(out, "win_w", s.win_w);
    put_int(out, "win_h", s.win_h);
    put_switch(out, "collapsed", s.collapsed);
    put_int(out, "mini_x", s.mini_x);
    put_int(out, "mini_y", s.mini_y);
    put_int(out, "mini_w", s.mini_w);
    put_int(out, "mini_h", s.mini_h);
    put_int(out, "win_state", s.win_state);
    return out;
}

void deserialize(std::string_view text, Settings* s) {
    Lines lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(pos, end - pos);
        std::size_t eq = line.find('=');
        // Split at the first '=', so a value may contain more of them; when a key comes twice, the
        // later line wins. The map holds views into text, which must stay alive and unchanged
        // until the end of this function.
        if (eq != std::string_view::npos) lines[line.substr(0, eq)] = line.substr(eq + 1);
        pos = end + 1;
    }

    // parse_params writes only on success, so a broken line leaves the params that *s came with.
    if (const std::string_view* v = find(lines, "params"); v && !v->empty())
        parse_params(*v, &s->params);
    // The fallback is a view of the very string being assigned. This works because plain_or builds
    // a new string before the assignment touches the old one.
    read_text(lines, "preset", kMaxPresetId, s->preset, &s->preset);
    read_user_presets(lines, s);
    read_switch(lines, "off_saved", &s->off_saved);
    // off_saved promises usable off_params, so it is taken back when they are absent, empty or
    // unreadable.
    if (s->off_saved) {
        const std::string_view* v = find(lines, "off_params");
        if (!v || v->empty() || !parse_params(*v, &s->off_params)) s->off_saved = false;
    }
    read_text(lines, "off_preset", kMaxPresetId, "", &s->off_preset);
    read_switch(lines, "active", &s->active);
    read_switch(lines, "active_on_start", &s->active_on_start);
    read_switch(lines, "compact", &s->compact);
    read_switch(lines, "compact_on_top", &s->compact_on_top);
    read_text(lines, "output", kMaxDevice, "", &s->output);
    read_text(lines, "last_default", kMaxDevice, "", &s->last_default);
    read_int(lines, "channel", 0.0f, 2.0f, &s->channel);
    read_text(lines, "language", kMaxLanguage, s->language, &s->language);
    // Other words are ignored, so s->theme keeps its earlier value.
    if (const std::string_view* v = find(lines, "theme"); v && (*v == "light" || *v == "dark"))
        s->theme = std::string(*v);
    read_int(lines, "win_x", -kIntLimit, kIntLimit, &s->win_x);
    read_int(lines, "win_y", -kIntLimit, kIntLimit, &s->win_y);
    read_int(lines, "win_w", -kIntLimit, kIntLimit, &s->win_w);
    read_int(lines, "win_h", -kIntLimit, kIntLimit, &s->win_h);
    read_switch(lines, "collapsed", &s->collapsed);
    read_int(lines, "mini_w", -kIntLimit, kIntLimit, &s->mini_w);
    read_int(lines, "mini_h", -kIntLimit, kIntLimit, &s->mini_h);
    read_int(lines, "win_state", -kIntLimit, kIntLimit, &s->win_state);
    read_int(lines, "mini_x", -kIntLimit, kIntLimit, &s->mini_x);
    read_int(lines, "mini_y", -kIntLimit, kIntLimit, &s->mini_y);
}

}  // namespace settings
