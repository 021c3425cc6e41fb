#include "app/cmdline.h"
#include "app/selftest.h"
#include "app/version.h"
#include "support/console.h"

namespace {

int normal_start(const cmdline::Args& args) {
    (void)args;
    con::print("Orvalune: das Fenster ist in dieser Fassung noch nicht gebaut.\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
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
    return normal_start(args);
}
