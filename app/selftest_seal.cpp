/*
 * Seals a text with control and non-ASCII characters, opens it again, then damages the sealed form
 * and expects decrypt() to answer 2.
 */
#include "app/internal/selftest_checks.h"
#include "app/internal/selftest_settings.h"
#include "settings/savecrypt.h"
#include "support/console.h"

namespace selftest {

int seal_check() {
    const std::string text = "Orvalune settings \x01\x02 \u00C4\u00D6\u00DC";
    std::string sealed = savecrypt::encrypt(text);
    std::string back;
    bool round_trip = savecrypt::decrypt(sealed, &back) == 0 && back == text;
    // XOR with 1 changes the byte whatever its value.
    sealed.back() = static_cast<char>(sealed.back() ^ 1);
    bool tamper_seen = savecrypt::decrypt(sealed, nullptr) == 2;
    con::printf("Versiegeln: hin und zurueck %s, geaendertes Byte erkannt %s",
                round_trip ? "OK" : "FEHLER", tamper_seen ? "OK" : "FEHLER");
    return verdict(round_trip && tamper_seen);
}

}  // namespace selftest
