// Standard output for the command-line runs, and standard error for the few warnings that must
// reach the user when the log cannot.
#pragma once

#include <string>

namespace con {

int print(const std::string& text);
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int print_error(const std::string& text);

}  // namespace con
