/*
 * Turns one fx::Params into a comma-separated line and back. params_line writes four fields for
 * each module and then the four global ones; parse_params reads them purely by position, so both
 * must keep the same order. The number of fields is checked strictly, while values out of range
 * are pulled into it.
 */
#include <cmath>

#include "settings/internal/number_text.h"
#include "settings/text_format.h"

namespace settings {
namespace {

constexpr int kFields = 36;
constexpr int kOldFields = 35;  // before the limiter switch existed

float unit(float v) {
    if (!std::isfinite(v) || v < 0.0f) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Infinity goes to the low end as well: 1e39 in the text narrows to infinity and gives -30 for
// output_db, while 7 gives 6.
float clamp_or_low(float v, float lo, float hi) {
    if (!std::isfinite(v) || v < lo) return lo;
    return v > hi ? hi : v;
}

void append_switch(std::string& out, bool b) {
    out += b ? '1' : '0';
}

}  // namespace

std::string params_line(const fx::Params& p) {
    std::string out;
    out.reserve(kFields * 9);
    for (const fx::Module& m : p.modules) {
        append_switch(out, m.on);
        out += ',';
        append_number(out, m.mix);
        out += ',';
        append_number(out, m.knob[0]);
        out += ',';
        append_number(out, m.knob[1]);
        out += ',';
    }
    append_number(out, p.output_db);
    out += ',';
    append_number(out, p.width);
    out += ',';
    append_number(out, p.amount);
    out += ',';
    append_switch(out, p.limiter);
    return out;
}

bool parse_params(std::string_view text, fx::Params* out) {
    float v[kFields];
    int n = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t comma = text.find(',', pos);
        std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        if (n == kFields) return false;
        double d = 0;
        if (!read_number(text.substr(pos, end - pos), &d)) return false;
        v[n++] = to_float(d);
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    // A line of 35 fields ends at amount, so the limiter counts as on.
    if (n == kOldFields)
        v[n++] = 1.0f;
    else if (n != kFields)
        return false;

    // The fixed indexes from 32 need eight modules: 8 * 4 + 4 = 36. *out is written only after
    // everything has parsed.
    fx::Params p;
    for (int i = 0; i < fx::kModuleCount; ++i) {
        fx::Module& m = p.modules[i];
        m.on = v[i * 4] > 0.5f;
        m.mix = unit(v[i * 4 + 1]);
        m.knob[0] = unit(v[i * 4 + 2]);
        m.knob[1] = unit(v[i * 4 + 3]);
    }
    p.output_db = clamp_or_low(v[32], -30.0f, 6.0f);
    p.width = clamp_or_low(v[33], 0.0f, 2.0f);
    p.amount = clamp_or_low(v[34], 0.0f, 1.0f);
    p.limiter = v[35] > 0.5f;
    *out = p;
    return true;
}

}  // namespace settings
