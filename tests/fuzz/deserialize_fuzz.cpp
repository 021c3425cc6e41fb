/*
 * Reads arbitrary bytes as a settings text and aborts if the resulting record breaks a limit. The
 * record is then serialized, read into a fresh Settings and serialized again, and the two texts
 * must be identical.
 */
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "name_invariants.h"
#include "params_invariants.h"
#include "settings/text_format.h"

namespace {

void check_record(const Settings& s) {
    check_params(s.params);
    check_params(s.off_params);
    FUZZ_CHECK(s.user_presets.size() <= static_cast<std::size_t>(settings::kMaxUserPresets));
    std::set<std::string> names;
    for (const UserPreset& up : s.user_presets) {
        FUZZ_CHECK(!up.name.empty());
        check_name(up.name);
        check_params(up.params);
        // insert reports false for a name already in the set, so two presets sharing a name stop
        // the run.
        FUZZ_CHECK(names.insert(up.name).second);
    }
    FUZZ_CHECK(s.channel >= 0 && s.channel <= 2);
    for (int v :
         {s.win_x, s.win_y, s.win_w, s.win_h, s.mini_x, s.mini_y, s.mini_w, s.mini_h, s.win_state})
        FUZZ_CHECK(v >= -100000 && v <= 100000);
    FUZZ_CHECK(s.theme == "dark" || s.theme == "light");
    FUZZ_CHECK(s.language.size() <= 8 && s.preset.size() <= 130 && s.off_preset.size() <= 130);
    FUZZ_CHECK(s.output.size() <= 256 && s.last_default.size() <= 256);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    Settings s;
    settings::deserialize(in, &s);
    // This runs whatever deserialize made of the input, so malformed text must leave a valid
    // record too.
    check_record(s);
    // What was read is written so that it reads back the same.
    std::string text = settings::serialize(s);
    Settings again;
    settings::deserialize(text, &again);
    FUZZ_CHECK(settings::serialize(again) == text);
    return 0;
}
