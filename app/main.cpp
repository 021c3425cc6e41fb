/*
 * Chooses between the short runs that only print or test something and the normal start with sound
 * engine and window. The short ones come before any service is started, so they leave settings and
 * watchdog alone. In a normal start one Settings object is loaded, changed by the command line,
 * given to the engine, edited by the interface and saved at the end.
 */
#include "app/cmdline.h"
#include "app/internal/device_list.h"
#include "app/internal/overrides.h"
#include "app/internal/single_instance.h"
#include "app/normal_start.h"
#include "app/selftest.h"
#include "audio/engine.h"
#include "audio/guard.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "support/console.h"
#include "support/crash_handler.h"
#include "support/logger.h"
#include "support/paths.h"
#include "support/version.h"
#include "ui/ui.h"

namespace {

int normal_start_run(const cmdline::Args& args) {
    // Lives until the end: the interface edits it in place.
    Settings s;
    normal_start::services(args, s);
    // Comes before the instance check, so listing works while another instance is running.
    if (cmdline::has(args, "--devices")) return device_list::run();
    if (!single_instance::acquire(paths::config_dir())) {
        con::print("Orvalune laeuft bereits \xE2\x80\x94 Fenster nach vorn geholt.\n");
        // services has already started the watchdog, so this early return has to stop it.
        guard::stop();
        return 0;
    }
    overrides::apply(args, s);
    std::string report;
    if (normal_start::crash_report(&report)) {
        // The note is shown in the full window only.
        s.compact = false;
        ui::set_crash_report(report);
    }
    // Must follow the overrides, since the engine takes its parameters and active state from s.
    normal_start::configure_engine(args, s);
    const int rc = run_gui(&s);
    audio::stop();
    guard::stop();
    settings::save(s);
    logger::info("Beendet");
    logger::shutdown();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    crash_handler::install();
    const cmdline::Args args = cmdline::from_argv(argc, argv);
    if (cmdline::has(args, "--version")) {
        con::printf("Orvalune %s (Build %s)\n", version::kVersion, version::kBuild);
        return 0;
    }
    if (cmdline::has(args, "--help") || cmdline::has(args, "-h")) {
        con::print(cmdline::help_text());
        return 0;
    }
    if (cmdline::has(args, "--selftest")) return selftest::run();
    const std::string unknown = cmdline::first_unknown(args);
    // Checked after --version, --help and --selftest, which therefore win over an unknown switch
    // beside them.
    if (!unknown.empty()) {
        con::printf("Unbekannter Schalter: %s\n\n", unknown.c_str());
        con::print(cmdline::help_text());
        return 2;
    }
    return normal_start_run(args);
}
