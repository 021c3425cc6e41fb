// Standard output for the command-line runs.
#pragma once

#include <string>

namespace con {

int print(const std::string& text);
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace con
