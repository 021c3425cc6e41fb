/*
 * Brings up the services of a normal start and then the sound engine. services must run first,
 * because it fills the settings that configure_engine passes on and sets the paths the crash
 * handler uses.
 */
#include "app/normal_start.h"

#include <cstdlib>

#include "audio/engine.h"
#include "audio/guard.h"
#include "i18n/i18n.h"
#include "support/autostart.h"
#include "support/crash_handler.h"
#include "support/logger.h"
#include "support/paths.h"
#include "support/version.h"
#include "theme/theme.h"

namespace normal_start {
namespace {

bool g_exit_handler = false;

// Runs on a normal exit, but not after abort or a fatal signal. A regular run has already stopped
// both by then, so the two calls must bear being repeated.
void on_exit() {
    audio::stop();
    guard::stop();
}

}  // namespace

void services(const cmdline::Args&, Settings& s) {
    guard::start();
    s = settings::load();
    i18n::set_language(s.language);
    // Any value other than "light" means dark.
    theme::set_dark(s.theme != "light");
    const std::string dir = paths::config_dir();
    logger::init(dir, "Orvalune");
    // The log path can be asked for only after the logger has been initialised.
    crash_handler::set_log_path(logger::file_path());
    crash_handler::set_report_path(dir + "/crash_report.txt");
    autostart::migrate();
    const char* rev = std::getenv("SNAP_REVISION");
    logger::info(std::string("Orvalune ") + version::kVersion + " (Build " + version::kBuild +
                 ", " + paths::package_kind() + (rev ? std::string(" rev ") + rev : std::string()) +
                 ")");
}

bool crash_report(std::string* text) {
    if (!crash_handler::pending_report(text)) return false;
    logger::warn("Absturzbericht vom letzten Lauf gefunden: " + crash_handler::report_path());
    return true;
}

bool configure_engine(const cmdline::Args& args, const Settings& s) {
    audio::set_restore_hint(s.last_default);
    const std::string device = cmdline::value(args, "--device");
    // A missing or empty --device falls back to the saved output; s stays unchanged, so the choice
    // lasts for this run only.
    audio::set_output(device.empty() ? s.output : device);
    audio::set_params(s.params);
    audio::set_active(s.active);
    bool started = audio::start(!cmdline::has(args, "--no-takeover"));
    // Registers the handler once, however often the engine is configured, and also when the start
    // failed.
    if (!g_exit_handler) {
        g_exit_handler = true;
        std::atexit(on_exit);
    }
    return started;
}

}  // namespace normal_start
