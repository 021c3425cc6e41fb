// The command line as a list of whole-string options.
#pragma once

#include <string>
#include <vector>

namespace cmdline {

using Args = std::vector<std::string>;

extern const char* const kKnown[13];

Args from_argv(int argc, char** argv);
bool has(const Args& args, const std::string& option);
// The argument after the first occurrence of the option; empty if absent or last.
std::string value(const Args& args, const std::string& option);
// First argument starting with "--" that is not in kKnown, or empty.
std::string first_unknown(const Args& args);
std::string help_text();

}  // namespace cmdline
