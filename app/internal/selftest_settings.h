// The self-test's settings block (save/load round trips, name cleaning, hostile and destroyed
// files, in a scratch directory) and its sealing check; each returns its number of failures.
#pragma once

namespace selftest {

int settings_checks();
int seal_check();

}  // namespace selftest
