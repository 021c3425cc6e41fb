/*
 * Keeps the arguments as plain strings and answers questions about them by whole-string
 * comparison. Nothing is parsed up front: callers ask has for switches and value for the argument
 * behind an option, and first_unknown catches misspelt ones. An option written as one word with
 * its value, such as --size=800x600, therefore counts as unknown.
 */
#include "app/cmdline.h"

#include <cstdio>
#include <cstring>

#include "support/version.h"

namespace cmdline {

// The size is repeated in the header. A shorter list would leave null pointers at the end, which
// first_unknown would compare with. Switches that main answers before the unknown check, such as
// --version, are not listed.
const char* const kKnown[13] = {
    "--compact",     "--devices",       "--device",     "--no-takeover", "--off",
    "--size",        "--theme",         "--preset",     "--collapsed",   "--settings",
    "--apo-install", "--apo-uninstall", "--apo-status",
};

namespace {

const char kHelp[] =
    "Orvalune %s (Build %s)\n"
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

}  // namespace

Args from_argv(int argc, char** argv) {
    Args args;
    // Starts at 1 to skip the program name.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

bool has(const Args& args, const std::string& option) {
    for (const auto& a : args)
        if (a == option) return true;
    return false;
}

std::string value(const Args& args, const std::string& option) {
    // The following argument is returned as it stands, even if it begins with two dashes.
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i] == option) return i + 1 < args.size() ? args[i + 1] : std::string();
    return std::string();
}

std::string first_unknown(const Args& args) {
    for (const auto& a : args) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Plain words and single-dash arguments pass unreported.
        if (a.rfind("--", 0) != 0) continue;
        bool known = false;
        for (const char* k : kKnown) known = known || a == k;
        if (!known) return a;
    }
    return std::string();
}

std::string help_text() {
    // kHelp serves as the format, so a literal percent sign in it must be doubled. The 64 extra
    // bytes are room for the version strings; longer ones would cut off the end of the text.
    char buf[sizeof kHelp + 64];
    snprintf(buf, sizeof buf, kHelp, version::kVersion, version::kBuild);
    return buf;
}

}  // namespace cmdline
