/*
 * Turns the rack-file command line into Options, or into a German error message. parse() first
 * sorts the arguments into a preset, a list of overrides and the inputs, and only then builds the
 * settings: clean parameters, the preset over them, the overrides last. Small helpers check each
 * value as a whole and leave their target alone when it is bad. On failure the Options may already
 * be partly filled, so they are to be used only after a true result.
 */
#include "bench/fx/rack_file_args.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace rack_file {

// The ranges in this text are written out again in parse() and its messages, so a changed limit
// has to be changed in each place.
const char* const kUsage =
    "Aufruf: rack-file [Optionen] EINGABE|-\n"
    "  Liest rohes float32 Stereo (48 kHz) und schreibt es bearbeitet auf stdout.\n"
    "  --preset KEY            von einer eingebauten Voreinstellung ausgehen\n"
    "  --module I:AN,MIX,K0,K1 Modul I (0-7) setzen, AN 0|1, sonst 0..1 (wiederholbar)\n"
    "  --amount A              Effekt-Anteil 0..1\n"
    "  --output-db D           Ausgangspegel -30..6 dB\n"
    "  --width W               Stereobreite 0..2\n"
    "  --limiter 0|1           Limiter aus/an\n"
    "  --baseline              nur die Grundbefehle von x86-64 (ohne AVX2/FMA), zum Vergleich\n";

namespace {

// Accepts text only if strtod uses up all of it, so "0.5x" fails. Empty text is refused first,
// since strtod would stop at its terminator and it would pass as 0. NaN needs the isfinite test
// because both range comparisons are false for it.
bool number(const std::string& text, double lo, double hi, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool switch_value(const std::string& text, bool& out) {
    if (text != "0" && text != "1") return false;
    out = text == "1";
    return true;
}

// Reads one module setting: "2:1,0.5,0.3,0.8" switches module 2 on with mix 0.5 and knobs 0.3 and
// 0.8. The module is built aside and stored only when every field is valid, so a bad text leaves p
// unchanged.
bool module_spec(const std::string& text, fx::Params& p) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    double index;
    // The range check alone would let an index like 1.5 through, so it must also equal its floor.
    if (!number(text.substr(0, colon), 0, fx::kModuleCount - 1, index) ||
        index != std::floor(index))
        return false;
    std::vector<std::string> fields;
    std::stringstream rest(text.substr(colon + 1));
    for (std::string f; std::getline(rest, f, ',');) fields.push_back(f);
    // getline yields no empty field after a final comma, so "2:1,0.5,0.3,0.8," would still count
    // as four fields; the look at the last character catches it.
    if (fields.size() != 4 || text.back() == ',') return false;
    fx::Module m;
    double mix, k0, k1;
    if (!switch_value(fields[0], m.on) || !number(fields[1], 0, 1, mix) ||
        !number(fields[2], 0, 1, k0) || !number(fields[3], 0, 1, k1))
        return false;
    m.mix = static_cast<float>(mix);
    m.knob[0] = static_cast<float>(k0);
    m.knob[1] = static_cast<float>(k1);
    p.modules[static_cast<int>(index)] = m;
    return true;
}

}  // namespace

bool parse(int argc, char** argv, Options& out, std::string& error) {
    std::string preset;
    std::vector<std::pair<std::string, std::string>> overrides;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option listed here also needs a branch in the overrides loop below, where the last
        // else takes whatever is left as --limiter.
        const bool takes_value = arg == "--preset" || arg == "--module" || arg == "--amount" ||
                                 arg == "--output-db" || arg == "--width" || arg == "--limiter";
        if (arg == "--baseline") {
            out.baseline = true;
        } else if (takes_value) {
            if (i + 1 >= argc) {
                error = "Option " + arg + " braucht einen Wert";
                return false;
            }
            // The next argument is taken as it is, even with a leading dash, so "--output-db -6"
            // works.
            const std::string value = argv[++i];
            if (arg == "--preset") {
                preset = value;
            } else {
                // Kept for later so that an override beats the preset wherever it stands: "--width
                // 1 --preset KEY" still ends with width 1.
                overrides.emplace_back(arg, value);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "Unbekannte Option: " + arg;
            return false;
        } else {
            inputs.push_back(arg);
        }
    }
    if (inputs.size() != 1) {
        error = inputs.empty()
                    ? "Keine Eingabe angegeben (Datei oder -)"
                    : "Nur eine Eingabe erlaubt, angegeben: " + std::to_string(inputs.size());
        return false;
    }
    out.input = inputs[0];
    out.params = fx::clean_params();
    if (!preset.empty()) {
        const int index = fx::find_preset(preset);
        if (index < 0) {
            error = "Unbekannte Voreinstellung: " + preset;
            return false;
        }
        out.params = fx::presets()[index].params;
    }
    // Applied in command-line order, so of two settings for the same value the later one wins.
    for (const auto& [option, value] : overrides) {
        double v;
        bool ok;
        const char* expected;
        if (option == "--module") {
            ok = module_spec(value, out.params);
            expected = "I:AN,MIX,K0,K1 mit I 0-7, AN 0|1, MIX/K0/K1 0..1";
        } else if (option == "--amount") {
            ok = number(value, 0, 1, v);
            if (ok) out.params.amount = static_cast<float>(v);
            expected = "eine Zahl 0..1";
        } else if (option == "--output-db") {
            ok = number(value, -30, 6, v);
            if (ok) out.params.output_db = static_cast<float>(v);
            expected = "eine Zahl -30..6";
        } else if (option == "--width") {
            ok = number(value, 0, 2, v);
            if (ok) out.params.width = static_cast<float>(v);
            expected = "eine Zahl 0..2";
        } else {
            ok = switch_value(value, out.params.limiter);
            expected = "0 oder 1";
        }
        if (!ok) {
            error = "Ungueltiger Wert fuer " + option + ": \"" + value + "\" (erwartet " +
                    expected + ")";
            return false;
        }
    }
    return true;
}

}  // namespace rack_file
