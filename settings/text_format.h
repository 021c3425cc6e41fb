// The settings text (one key=value line per key) and the params line inside it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fx/params.h"
#include "settings/settings.h"

namespace settings {

std::string serialize(const Settings& s);
// Applies the lines of `text` to `*s` (normally a fresh default record); never fails as a whole.
void deserialize(std::string_view text, Settings* s);

// 36 comma-separated numbers: per module on, mix, knob0, knob1; then output_db, width, amount,
// limiter.
std::string params_line(const fx::Params& p);
// Writes `*out` only on success; 35 numbers (no limiter) are the older format.
bool parse_params(std::string_view text, fx::Params* out);

// `fallback` when `value` is longer than `max_len` or holds a control byte, else `value`.
std::string plain_or(std::string_view value, std::size_t max_len, std::string_view fallback);

}  // namespace settings
