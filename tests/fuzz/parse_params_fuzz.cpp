#include <cstddef>
#include <cstdint>
#include <string>

#include "params_invariants.h"
#include "settings/text_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    fx::Params p;
    p.output_db = 123.0f;  // out of range: shows whether a failed parse touched the target
    if (!settings::parse_params(in, &p)) {
        FUZZ_CHECK(p.output_db == 123.0f);
        return 0;
    }
    check_params(p);
    // Six significant digits survive the trip through single precision unchanged.
    std::string line = settings::params_line(p);
    fx::Params again;
    FUZZ_CHECK(settings::parse_params(line, &again));
    FUZZ_CHECK(settings::params_line(again) == line);
    return 0;
}
