/*
 * Checks that settings survive a save and load, and that damaged or malformed files still load as
 * usable values. settings_checks() makes a scratch directory, points the configuration there and
 * runs the checks one after another. They share one settings file, so those that load first save
 * or write what they need. Crafted text is sealed and written past settings::save(), while
 * destroyed_files() damages the sealed bytes themselves.
 */
#include "app/internal/selftest_settings.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/internal/selftest_checks.h"
#include "app/internal/selftest_scratch.h"
#include "fx/params.h"
#include "fx/signals.h"
#include "settings/savecrypt.h"
#include "settings/settings.h"
#include "support/console.h"
#include "support/paths.h"

namespace selftest {
namespace {

// foreign_names() compares the loaded names with these literals, so each must already have the
// form clean_name() leaves: at most 32 code points, single spaces, none at the ends.
const char* const kForeignNames[] = {
    "Abend am See",
    "Größe ÄÖÜ ß",
    "日本語の設定",
    "中文预设",
    "한국어 설정",
    "العربية",
    "עברית",
    "हिन्दी सेटिंग",
    "বাংলা",
    "ไทย",
    "Русский",
    "Ελληνικά",
    "Tiếng Việt",
    "Ş ğ ı İ",
    "\U0001F469\u200D\U0001F3A4 Bühne",  // woman, zero-width joiner, microphone
    "e\u0301 kombiniert",                // e and a combining acute accent
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Counts every byte except continuation bytes (10xxxxxx), so U+65E5, three bytes E6 97 A5, counts
// once. Correct for valid UTF-8 only.
std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

bool write_file(const std::string& path, const std::string& data) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        return false;
    }
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose() comes first so the file is closed even after a short write; its result counts
    // because buffered data may fail to reach the file only here.
    return fclose(f) == 0 && ok;
}

std::string read_file(const std::string& path, std::size_t max) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rbe");
    if (!f) return out;
    out.resize(max);
    out.resize(fread(out.data(), 1, max, f));
    fclose(f);
    return out;
}

// Puts arbitrary text under a valid seal, so that load() gets past decryption and has to judge the
// content itself.
bool write_sealed(const std::string& text) {
    return write_file(settings::file_path(), savecrypt::encrypt(text));
}

fx::Params preset_params(const char* key) {
    int i = fx::find_preset(key);
    return i >= 0 ? fx::presets()[static_cast<std::size_t>(i)].params : fx::standard_params();
}

int foreign_names() {
    Settings s;
    for (const char* n : kForeignNames)
        s.user_presets.push_back({settings::clean_name(n), preset_params("preset_hall")});
    s.params.modules[fx::kEcho].knob[0] = 0.123f;
    settings::save(s);
    Settings back = settings::load();
    const std::size_t count = std::size(kForeignNames);
    bool ok = back.user_presets.size() == count;
    for (std::size_t i = 0; ok && i < count; ++i)
        ok = back.user_presets[i].name == kForeignNames[i];
    ok = ok && std::fabs(back.params.modules[fx::kEcho].knob[0] - 0.123f) < 1e-5f;
    con::printf("Speichern/Laden: %zu Namen in fremden Schriften unveraendert zurueck", count);
    return verdict(ok);
}

int long_name() {
    std::string once = settings::clean_name(repeat("\u65E5", 500));
    std::size_t n = code_points(once);
    con::printf("Name aus 500 Zeichen: auf %zu Zeichen gekuerzt, gueltiges UTF-8", n);
    // Cleaning twice must change nothing: a cut through the middle of a character would leave
    // bytes that the second pass drops.
    return verdict(n == 32 && settings::clean_name(once) == once);
}

// What must go: the direction override U+202E, bytes 01 and 7F, a C3 without its second byte, a
// four-byte sequence cut after three, and the zero-width space. The "(" and "X" after the broken
// parts must stay.
int broken_characters() {
    const std::string in = "Normal\u202Egnp.exe\x01\x7f\xc3(\xf0\x9f\x98\u200BX";
    std::string out = settings::clean_name(in);
    con::printf("Steuer-, Richtungs- und kaputte Zeichen entfernt: \"%s\"", out.c_str());
    return verdict(out == "Normalgnp.exe(X");
}

int white_space() {
    bool ok = settings::clean_name("   \t  ").empty() && settings::clean_name("  a   b  ") == "a b";
    con::printf("Leerraum gestutzt und zusammengefasst");
    return verdict(ok);
}

int crafted_file() {
    // 4 + 7 * 4 + 3 = 35 fields, the count that many_presets() and old_file() expect to be
    // accepted, so the values and not the length are what is wrong here.
    std::string bad_params = "1,nan,0.5,0.5" + repeat(",1,0.5,1e999,-inf", 7) + ",0,1,0.5";
    std::string t = "params=" + bad_params + "\noff_saved=1\noff_params=" + bad_params +
                    "\nchannel=99999999999\nwin_x=1e300\nwin_w=-nan\nuser_presets=2147483647\n"
                    "theme=<script>\nlanguage=" +
                    repeat("A", 5000) + "\noutput=a\x1b\n";
    const std::string long_name = repeat("\u65E5", 500);
    for (int i = 0; i < 300; ++i) {
        std::string n = std::to_string(i);
        t += "up" + n + "_name=" + long_name + n + "\nup" + n + "=1,nan,0,0," + repeat("1", 70) +
             "\n";
    }
    bool ok = write_sealed(t);
    Settings s = settings::load();
    ok = ok && !s.off_saved;
    for (const fx::Module& m : s.params.modules)
        ok = ok && std::isfinite(m.mix) && std::isfinite(m.knob[0]) && std::isfinite(m.knob[1]);
    ok = ok && s.channel >= 0 && s.channel <= 2 && s.win_x == -1 && s.theme == "dark" &&
         s.language.size() <= 8 && s.output.empty() && s.user_presets.empty();
    con::printf(
        "Praeparierte Datei (NaN, 1e999, Riesenzahlen, 300 Saetze mit Muell): nichts davon "
        "uebernommen");
    return verdict(ok);
}

int many_presets() {
    const std::string params = repeat("0,0.5,0.5,0.5,", 8) + "0,1,1";
    const std::string long_name = repeat("\u65E5", 500);
    std::string t = "user_presets=150\n";
    for (int i = 0; i < 150; ++i) {
        std::string n = std::to_string(i);
        // i % 120 makes records 120 to 149 repeat the names of 0 to 29. The number stands in
        // front, so the cut to 32 characters keeps it and different numbers stay different names.
        t += "up" + n + "_name=" + std::to_string(i % 120) + long_name + "\nup" + n + "=" + params +
             "\n";
    }
    bool ok = write_sealed(t);
    Settings s = settings::load();
    std::set<std::string> names;
    for (const UserPreset& p : s.user_presets) {
        ok = ok && code_points(p.name) <= 32;
        names.insert(p.name);
    }
    ok = ok && s.user_presets.size() == 100 && names.size() == s.user_presets.size();
    con::printf(
        "150 Saetze mit 500-Zeichen-Namen: %zu uebernommen, alle <= 32 Zeichen, keine doppelt",
        s.user_presets.size());
    return verdict(ok);
}

int old_file() {
    // 8 groups of 4 fields and 3 more make 35; the -3 is the output level in dB.
    bool ok = write_sealed("params=" + repeat("0,0.5,0.5,0.5,", 8) + "-3,1,1");
    Settings s = settings::load();
    ok = ok && std::fabs(s.params.output_db + 3.0f) < 1e-4f && s.params.limiter;
    con::printf("Alte Datei (35 Felder) gelesen: Ausgang %+.1f dB, Limiter an", s.params.output_db);
    return verdict(ok);
}

int crash_while_saving() {
    Settings s;
    s.params.modules[fx::kReverb].mix = 0.77f;
    bool ok = settings::save(s);
    s.params.modules[fx::kReverb].mix = 0.33f;
    ok = settings::save(s) && ok;
    const std::string path = settings::file_path();
    // Stages a crash: no settings file, and a half-written .tmp beside it. 0.33 went with the
    // deleted file, so 0.77 has to come from the copy the second save() kept of the first.
    unlink(path.c_str());
    ok = write_file(path + ".tmp", "halb geschrieb") && ok;
    float mix = settings::load().params.modules[fx::kReverb].mix;
    con::printf("Absturz beim Speichern: Sicherung geladen (Hall-Mix %.2f)", mix);
    return verdict(ok && std::fabs(mix - 0.77f) < 1e-4f);
}

int destroyed_files() {
    const std::string path = settings::file_path();
    signals::Noise noise{4711};
    bool ok = true;
    for (int round = 0; round < 400; ++round) {
        const uint32_t x = noise.raw();
        // A fresh save each round, so that damage does not pile up from one round to the next.
        Settings s;
        s.params = fx::standard_params();
        settings::save(s);
        std::string data = read_file(path, 4096);
        int kind = round % 4;
        // An empty read would make the modulo in case 0 divide by zero; such a round takes the 2
        // MiB case instead.
        if (kind == 0 && data.empty()) kind = 3;
        switch (kind) {
            case 0:
                // The mask is 1 to 255, never 0, so the byte always changes: a top byte of 255
                // gives 255 % 255 + 1 = 1.
                data[x % data.size()] ^= static_cast<char>(((x >> 24) % 255) + 1);
                break;
            case 1:
                data.resize(x % (data.size() + 1));
                break;
            case 2:
                for (char& c : data) c = static_cast<char>(noise.raw() >> 24);
                break;
            default:
                data.assign(2u << 20, 'J');
                break;
        }
        write_file(path, data);
        for (const fx::Module& m : settings::load().params.modules) ok = ok && std::isfinite(m.mix);
    }
    con::printf(
        "400 zerstoerte Dateien (Bitfehler, abgeschnitten, Zufall, 2 MiB): sauber abgefangen");
    return verdict(ok);
}

}  // namespace

int settings_checks() {
    const std::string dir = make_scratch_dir("/tmp/orvl-selftest-XXXXXX");
    if (dir.empty()) {
        con::printf("Wegwerf-Ordner nicht anlegbar");
        return verdict(false);
    }
    // Must precede the first check: the checks overwrite and delete the file at
    // settings::file_path().
    paths::set_config_dir_for_selftest(dir);
    int fails = 0;
    fails += foreign_names();
    fails += long_name();
    fails += broken_characters();
    fails += white_space();
    fails += crafted_file();
    fails += many_presets();
    fails += old_file();
    fails += crash_while_saving();
    fails += destroyed_files();
    remove_scratch_dir();
    paths::set_config_dir_for_selftest("");
    return fails;
}

}  // namespace selftest
