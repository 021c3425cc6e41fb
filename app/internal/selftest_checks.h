// The self-test's groups of checks; each prints its lines and returns its number of failures.
#pragma once

namespace selftest {

// Prints "  OK\n" or "  FEHLER\n" after a check's message; returns 1 for a failure.
int verdict(bool ok);
// Prints the closing line for the number of failures; returns the exit code.
int summary(int fails);

int effect_checks();  // all off, amount, pitch, low-pass, echo, reverb, full, limiter off, presets
int soft_clip_check();  // the output clipper
int spectrum_checks();  // full-scale sines in the right band at the right level

}  // namespace selftest
