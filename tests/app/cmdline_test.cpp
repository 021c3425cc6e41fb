// The informational runs of the executable, byte for byte, and the option helpers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>

#include "app/cmdline.h"

namespace {

// What one run gave back. The code stays at -1 if popen() fails, which cannot be mistaken for the
// 0 or 2 the tests expect.
struct RunResult {
    std::string out;
    int code = -1;
};

// Runs the program through the shell and collects its standard output; standard error is dropped.
// The path goes into the command unquoted, so it must hold no spaces or shell characters. There is
// no time limit, so args must make the program end by itself.
RunResult run(const std::string& args) {
    RunResult r;
    // No user input reaches the shell: the arguments are fixed strings of this test.
    const std::string cmd = std::string(ORVL_BINARY) + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Comes after the output has been read to its end: pclose() waits for the process, and closing
    // the pipe earlier could stop a program that is still writing.
    const int status = pclose(p);
    // This is the status of the shell. If the shell waits for a program that dies of a signal, it
    // reports 128 plus the signal number as a normal exit.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Compared byte for byte, spaces included. The first line carries the version and build, so it
// changes together with support/version.h.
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
    // Message and help are both expected on standard output, with a blank line between them, since
    // run() discards standard error.
    const std::string unknown_help = std::string("Unbekannter Schalter: --bogus\n\n") + kHelp;
    // The rows fix the order of precedence: version, then help, then the complaint with exit code
    // 2. In the last row --size joined to its value by an equals sign counts as unknown, because
    // the value belongs in the next argument.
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
    // rfind() with position 0 can match only at the start, so this asks whether the output begins
    // with that text.
    EXPECT_EQ(r.out.rfind("Alles aus: groesste Abweichung ", 0), 0u) << r.out;
    EXPECT_EQ(r.code, 0) << r.out;

    // Every line in order and in its exact format; measured values only by their shape.
    const std::string e = R"(\d\.\d\de[+-]\d\d)", f1 = R"(\d+\.\d)", s1 = R"([+-]\d+\.\d)";
    // Each entry is a regular expression for one whole line, so literal dots, brackets and plus
    // signs are escaped. Neighbouring literals without a comma between them join into one entry; a
    // stray or lost comma would shift every later comparison. The empty entry stands for the blank
    // line before the closing sentence.
    const std::string lines[] = {
        "Alles aus: groesste Abweichung " + e + "  OK",
        "Effekt-Anteil 0 % bei vollem Hall/Echo/Chorus: groesste Abweichung " + e + "  OK",
        R"(Tonhoehe \+12 Halbtoene: 440 Hz -> )" + f1 + R"( Hz \(erwartet 880\.0\)  OK)",
        R"(Tonhoehe -12 Halbtoene: 440 Hz -> )" + f1 + R"( Hz \(erwartet 220\.0\)  OK)",
        R"(Tonhoehe \+7 Halbtoene: 440 Hz -> )" + f1 + R"( Hz \(erwartet 659\.3\)  OK)",
        "Tiefpass 2 kHz: 200 Hz " + s1 + " dB, 8 kHz " + s1 + " dB  OK",
        "Echo: erstes Echo nach " + f1 + R"( ms \(erwartet 307\.8, Anzeige [^)]+\)  OK)",
        R"(Hall: nach 3 s um -?\d+ dB abgeklungen  OK)",
        R"(        Hall voll \(Mix 100 %\) gegen Original: )" + s1 + " dB",
        R"(Alles voll, Rauschen 0 dBFS, 10 s: Spitze \d\.\d{4}, endlich ja  OK)",
        R"(Dasselbe mit Limiter AUS: Spitze \d\.\d{4} \(weiche Kappung\), endlich ja  OK)",
        R"(Voreinstellungen \(15\) mit lautem Ton: 0 auffaellig  OK)",
        R"(Speichern/Laden: 16 Namen in fremden Schriften unveraendert zurueck  OK)",
        R"(Name aus 500 Zeichen: auf 32 Zeichen gekuerzt, gueltiges UTF-8  OK)",
        R"(Steuer-, Richtungs- und kaputte Zeichen entfernt: "Normalgnp\.exe\(X"  OK)",
        R"(Leerraum gestutzt und zusammengefasst  OK)",
        R"(Praeparierte Datei \(NaN, 1e999, Riesenzahlen, 300 Saetze mit Muell\): )"
        R"(nichts davon uebernommen  OK)",
        R"(150 Saetze mit 500-Zeichen-Namen: 100 uebernommen, alle <= 32 Zeichen, )"
        R"(keine doppelt  OK)",
        R"(Alte Datei \(35 Felder\) gelesen: Ausgang -3\.0 dB, Limiter an  OK)",
        R"(Absturz beim Speichern: Sicherung geladen \(Hall-Mix 0\.77\)  OK)",
        R"(400 zerstoerte Dateien \(Bitfehler, abgeschnitten, Zufall, 2 MiB\): )"
        R"(sauber abgefangen  OK)",
        R"(Begrenzer: 3\.0 -> 0\.\d{3}, 0\.5 unveraendert  OK)",
        R"(Spektrum  1000 Hz Vollaussteuerung: staerkstes Band  1000 Hz bei  [+-]\d\.\d dB )"
        R"(\(erwartet  \+0\.0\)  OK)",
        R"(Spektrum   100 Hz Vollaussteuerung: staerkstes Band   100 Hz bei  -\d\.\d dB )"
        R"(\(erwartet  -5\.0\)  OK)",
        R"(Spektrum  8000 Hz Vollaussteuerung: staerkstes Band  8000 Hz bei  \+\d\.\d dB )"
        R"(\(erwartet  \+4\.5\)  OK)",
        R"(Versiegeln: hin und zurueck OK, geaendertes Byte erkannt OK  OK)",
        "",
        R"(Alles in Ordnung\.)",
    };
    std::size_t pos = 0;
    for (const std::string& line : lines) {
        const std::size_t end = r.out.find('\n', pos);
        // Must end the test: with end at npos, end + 1 would wrap to 0 and the walk would start
        // again at the top of the output.
        ASSERT_NE(end, std::string::npos) << "missing: " << line;
        const std::string got = r.out.substr(pos, end - pos);
        EXPECT_TRUE(std::regex_match(got, std::regex(line))) << got << "\n  against " << line;
        pos = end + 1;
    }
    // Holds only if nothing follows the last expected line, so additional output fails too.
    EXPECT_EQ(pos, r.out.size()) << r.out.substr(pos);
}

TEST(Cmdline, ValuesAndUnknownOptions) {
    const cmdline::Args args = {"--size", "800x600", "--theme", "--preset"};
    EXPECT_EQ(cmdline::value(args, "--size"), "800x600");
    EXPECT_EQ(cmdline::value(args, "--theme"), "--preset");  // the next argument, whatever it is
    EXPECT_EQ(cmdline::value(args, "--preset"), "");         // last argument: no value
    // An absent option gives the same empty string as one without a value, so value() alone cannot
    // tell the two apart.
    EXPECT_EQ(cmdline::value(args, "--device"), "");
    EXPECT_TRUE(cmdline::has(args, "--theme"));
    // Names must match in full; a mere beginning of a given option does not count.
    EXPECT_FALSE(cmdline::has(args, "--them"));
    // Neither a single-dash argument nor a plain word is reported, and --apo-status is accepted
    // although the help text does not list it.
    EXPECT_EQ(cmdline::first_unknown({"-x", "word", "--apo-status", "--off"}), "");
    EXPECT_EQ(cmdline::first_unknown({"--off", "--Off"}), "--Off");  // case-sensitive
}

}  // namespace
