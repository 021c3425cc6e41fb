/*
 * Feeds arbitrary bytes to clean_name and aborts if the result breaks a check_name rule.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "name_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    check_name(settings::clean_name(in));
    return 0;
}
