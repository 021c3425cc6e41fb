// The informational runs of the executable, byte for byte, and the option helpers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "app/cmdline.h"

namespace {

struct RunResult {
    std::string out;
    int code = -1;
};

RunResult run(const std::string& args) {
    RunResult r;
    // No user input reaches the shell: the arguments are fixed strings of this test.
    const std::string cmd = std::string(ORVL_BINARY) + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const char kHelp[] =
    "Orvalune 1.0.4 (Build 1052)\n"
    "\n"
    "  Orvalune                 Fenster oeffnen\n"
    "  Orvalune --compact       in der Kompaktansicht oeffnen\n"
    "  Orvalune --devices       Ausgabegeraete auflisten\n"
    "  Orvalune --selftest      Effekte und Spektrum nachrechnen\n"
    "  Orvalune --version       Fassung ausgeben\n"
    "\n"
    "  --device <kennung>          fuer diesen Lauf auf dieses Geraet spielen\n"
    "  --no-takeover               Standardgeraet und fremde Tonstroeme NICHT\n"
    "                              anfassen (Testlaeufe)\n"
    "  --off                       mit ausgeschalteten Effekten starten\n"
    "\n"
    "  Startzustand fuer Aufnahmen (Store-Bilder; wird wie eine Einstellung gemerkt):\n"
    "  --size <B>x<H>              Fenstergroesse\n"
    "  --theme dark|light          Design\n"
    "  --preset <name>             Voreinstellung, z. B. studio, hall, canyon\n"
    "  --collapsed                 Regler eingeklappt\n"
    "  --settings                  mit geoeffneten Einstellungen (samt \"Ueber\")\n";

TEST(InformationalRuns, ExactOutputAndExitCodes) {
    const std::string version = "Orvalune 1.0.4 (Build 1052)\n";
    const std::string unknown_help = std::string("Unbekannter Schalter: --bogus\n\n") + kHelp;
    struct Case {
        const char* args;
        std::string out;
        int code;
    } cases[] = {
        {"--version", version, 0},
        {"--bogus --version", version, 0},  // the version wins over an unknown switch
        {"--help --version", version, 0},   // version is looked at first
        {"--help", kHelp, 0},
        {"-h", kHelp, 0},
        {"--off --bogus --help", kHelp, 0},
        {"--bogus", unknown_help, 2},
        {"--off --bogus --also-bad", unknown_help, 2},  // the first unknown one is reported
        {"--size=10x10", std::string("Unbekannter Schalter: --size=10x10\n\n") + kHelp, 2},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.code, c.code) << c.args;
    }
}

TEST(InformationalRuns, SelftestIgnoresUnknownSwitch) {
    const RunResult r = run("--selftest --bogus");
    EXPECT_EQ(r.out.find("Unbekannter Schalter"), std::string::npos);
    EXPECT_EQ(r.out.rfind("Alles aus: groesste Abweichung ", 0), 0u) << r.out;
    EXPECT_EQ(r.code, 0) << r.out;
}

TEST(Cmdline, ValuesAndUnknownOptions) {
    const cmdline::Args args = {"--size", "800x600", "--theme", "--preset"};
    EXPECT_EQ(cmdline::value(args, "--size"), "800x600");
    EXPECT_EQ(cmdline::value(args, "--theme"), "--preset");  // the next argument, whatever it is
    EXPECT_EQ(cmdline::value(args, "--preset"), "");         // last argument: no value
    EXPECT_EQ(cmdline::value(args, "--device"), "");
    EXPECT_TRUE(cmdline::has(args, "--theme"));
    EXPECT_FALSE(cmdline::has(args, "--them"));
    EXPECT_EQ(cmdline::first_unknown({"-x", "word", "--apo-status", "--off"}), "");
    EXPECT_EQ(cmdline::first_unknown({"--off", "--Off"}), "--Off");  // case-sensitive
}

}  // namespace
