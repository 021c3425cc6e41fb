#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "settings/savecrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    std::string plain = "stale";
    int rc = savecrypt::decrypt(in, &plain);
    // Forging a tag is out of reach, so nothing the fuzzer makes may open.
    FUZZ_CHECK(rc == (in.empty() ? 1 : 2));
    FUZZ_CHECK(plain.empty());

    std::string sealed = savecrypt::encrypt(in);
    FUZZ_CHECK(sealed.size() == in.size() + savecrypt::kHeaderSize);
    FUZZ_CHECK(savecrypt::decrypt(sealed, &plain) == 0 && plain == in);
    return 0;
}
