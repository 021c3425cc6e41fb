// Where the configuration lives, how the program was packaged, which language the system asks for.
#pragma once

#include <string>

namespace paths {

// Created (mode 0700) if missing; computed anew on every call.
std::string config_dir();
void set_config_dir_for_selftest(const std::string& dir);
// "snap", "flatpak", "appimage" or "plain".
const char* package_kind();
// For example "de_DE"; "en" when nothing usable is set.
std::string system_language();

}  // namespace paths
