// The command line's changes to the loaded settings for this run (most are remembered at exit).
#pragma once

#include "app/cmdline.h"
#include "settings/settings.h"

namespace overrides {

// Effects state at start, views, window size, theme and preset, in this order. "--settings"
// also asks the interface to open its settings panel.
void apply(const cmdline::Args& args, Settings& s);

}  // namespace overrides
