/*
 * Version and build strings; the command-line tests repeat both values literally.
 */
#pragma once

namespace version {

constexpr const char* kVersion = "1.0.4";
constexpr const char* kBuild = "1052";

}  // namespace version
