#include "app/cmdline.h"
#include "app/device_list.h"
#include "app/normal_start.h"
#include "app/selftest.h"
#include "app/version.h"
#include "audio/guard.h"
#include "settings/settings.h"
#include "support/console.h"
#include "support/crash_handler.h"
#include "support/logger.h"

namespace {

int normal_start_run(const cmdline::Args& args) {
    Settings s;
    normal_start::services(args, s);
    if (cmdline::has(args, "--devices")) return device_list::run();
    // The window is not part of this build yet; say so instead of pretending to run.
    con::print("Orvalune: das Fenster ist in dieser Fassung noch nicht gebaut.\n");
    guard::stop();
    logger::info("Beendet");
    logger::shutdown();
    return 1;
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
    if (!unknown.empty()) {
        con::printf("Unbekannter Schalter: %s\n\n", unknown.c_str());
        con::print(cmdline::help_text());
        return 2;
    }
    return normal_start_run(args);
}
