/*
 * Runs the groups of checks one after another, adds up their failures and turns the sum into an
 * exit code.
 */
#include "app/selftest.h"

#include "app/internal/selftest_checks.h"
#include "app/internal/selftest_settings.h"
#include "support/console.h"

namespace selftest {

int verdict(bool ok) {
    con::printf("  %s\n", ok ? "OK" : "FEHLER");
    return ok ? 0 : 1;
}

int summary(int fails) {
    if (fails != 0)
        con::printf("\n%d FEHLER\n", fails);
    else
        con::printf("\nAlles in Ordnung.\n");
    // Not the count itself: an exit status keeps 8 bits, so 256 failures would read as success.
    return fails != 0 ? 1 : 0;
}

int run() {
    int fails = 0;
    fails += effect_checks();
    fails += settings_checks();
    fails += soft_clip_check();
    fails += spectrum_checks();
    fails += seal_check();
    return summary(fails);
}

}  // namespace selftest
