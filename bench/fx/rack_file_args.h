// Command line of the rack-file tool.
#pragma once

#include <string>

#include "fx/params.h"

namespace rack_file {

struct Options {
    std::string input;  // a file name, or "-" for stdin
    fx::Params params;
    bool baseline = false;  // the baseline x86-64 loops even where AVX2/FMA is present
};

// False with a message in `error` for a bad command line.
bool parse(int argc, char** argv, Options& out, std::string& error);

extern const char* const kUsage;

}  // namespace rack_file
