// The record that survives a restart, and moving it to and from the sealed file.
#pragma once

#include <string>
#include <vector>

#include "fx/params.h"

struct UserPreset {
    std::string name;  // already cleaned by settings::clean_name
    fx::Params params;
};

struct Settings {
    fx::Params params = fx::standard_params();
    std::string preset = "b:preset_studio";  // "b:" + built-in key, "u:" + user name, or empty
    std::vector<UserPreset> user_presets;
    bool off_saved = false;
    fx::Params off_params{};
    std::string off_preset;
    bool active = true;
    bool active_on_start = true;
    bool compact = false;
    bool compact_on_top = true;
    std::string output;
    std::string last_default;
    int channel = 0;  // 0 both, 1 left, 2 right
    std::string language = "auto";
    std::string theme = "dark";
    int win_x = -1, win_y = -1;
    int win_w = 0, win_h = 0;
    bool collapsed = false;
    int mini_x = -1, mini_y = -1;
    int mini_w = 0, mini_h = 0;
    int win_state = 0;  // 1 maximized
};

namespace settings {

constexpr int kMaxUserPresets = 100;
constexpr int kMaxNameCodePoints = 32;

// paths::config_dir() + "/settings.dat".
std::string file_path();
// The one cleaner of user preset names: valid UTF-8, at most 32 code points, white space folded.
std::string clean_name(const std::string& name);
// Never fails: the main file, else the backup, else the defaults. Sets a damaged main file aside.
Settings load();
// True when the new main file is in place. The old one becomes the backup only if it reads well.
// Loads and saves of all processes on one directory wait for each other (settings/dir_lock.h).
bool save(const Settings& s);

}  // namespace settings
