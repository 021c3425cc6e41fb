// The pieces of the normal start that the program and the engine probe share.
#pragma once

#include <string>

#include "app/cmdline.h"
#include "settings/settings.h"

namespace normal_start {

// Watchdog, settings, language and theme, log, crash-report paths and the first log line, in this
// order. The watchdog is forked first, while the process still has a single thread.
void services(const cmdline::Args& args, Settings& s);
// Whether the last run left a crash report; logs it and fills text (may be null).
bool crash_report(std::string* text);
// Configures the engine from the settings and the run's options, starts it and registers the
// exit handler that hands the sound back on any exit. False when the engine could not start.
bool configure_engine(const cmdline::Args& args, const Settings& s);

}  // namespace normal_start
