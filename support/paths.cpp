#include "support/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "support/console.h"
#include "support/logger.h"

namespace paths {
namespace {

std::string g_selftest_dir;
std::atomic<bool> g_unusable_reported{false};

const char* env_nonempty(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

// Every error (most often: it exists already) is ignored; the caller finds out on first use.
void make_dirs(const std::string& path) {
    std::string prefix;
    for (size_t i = 0; i <= path.size(); ++i) {
        bool end = i == path.size();
        if (end || path[i] == '/') {
            if (prefix.size() > 1) mkdir(prefix.c_str(), 0700);
        }
        if (!end) prefix += path[i];
    }
}

// A directory left behind by a run under another user (sudo) makes every file in it fail, and the
// log with them: the console is the only place left to say so. Once per process.
void report_if_unusable(const std::string& path) {
    struct stat st {};
    const bool is_dir = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (is_dir && faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) == 0) return;
    if (g_unusable_reported.exchange(true)) return;
    std::string text = "Konfigurationsordner nicht benutzbar: " + path;
    if (is_dir && st.st_uid != geteuid()) text += " (gehoert einem anderen Benutzer)";
    text += " — Einstellungen und Protokoll werden nicht gespeichert";
    con::print_error(text + "\n");
    logger::warn(text);
}

}  // namespace

std::string config_dir() {
    if (!g_selftest_dir.empty()) return g_selftest_dir;
    std::string path;
    if (const char* xdg = env_nonempty("XDG_CONFIG_HOME"))
        path = std::string(xdg) + "/Orvalune";
    else if (const char* home = env_nonempty("HOME"))
        path = std::string(home) + "/.config/Orvalune";
    else
        path = ".Orvalune";
    make_dirs(path);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    report_if_unusable(path);
    return path;
}

void set_config_dir_for_selftest(const std::string& dir) {
    g_selftest_dir = dir;
}

const char* package_kind() {
    if (env_nonempty("SNAP")) return "snap";
    if (env_nonempty("FLATPAK_ID")) return "flatpak";
    if (env_nonempty("APPDIR")) return "appimage";
    return "plain";
}

std::string system_language() {
    static const char* const kVars[] = {"ORVQ_LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* var : kVars) {
        const char* v = env_nonempty(var);
        if (!v) continue;
        std::string s(v);
        for (char cut : {':', '.', '@'}) {
            size_t p = s.find(cut);
            if (p != std::string::npos) s.resize(p);
        }
        if (s.size() > 1 && s != "C" && s != "POSIX") return s;
    }
    return "en";
}

}  // namespace paths
