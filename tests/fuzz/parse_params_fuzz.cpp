#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "params_invariants.h"
#include "settings/internal/number_text.h"
#include "settings/text_format.h"

namespace {

// The number reader takes a faster road than strtod; it must still agree with it everywhere.
void check_number(const std::string& in) {
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string field = in.substr(0, in.find(','));
    if (field.size() > 32 || field.find('\0') != std::string::npos) return;
    char* end = nullptr;
    double want = strtod_l(field.c_str(), &end, c);
    bool want_ok = !field.empty() && end != field.c_str() && std::isfinite(want);
    double got = 0;
    bool ok = settings::read_number(field, &got);
    FUZZ_CHECK(ok == want_ok);
    FUZZ_CHECK(!ok || got == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    check_number(in);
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
