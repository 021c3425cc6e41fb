/*
 * Manages one login entry in the user's autostart directory, with the file itself as the only
 * state: the path is worked out from the environment on each call. Writing runs from the launch
 * command, quoted where it is a file path, through the assembled entry text to a descriptor opened
 * without following links. Reading goes the other way: the Exec value is fetched raw, then
 * unescaped and unquoted back to a path. The start-up repair joins both halves.
 */
#include "support/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/logger.h"
#include "support/regular_file.h"

namespace autostart {
namespace {

constexpr const char* kFileName = "Orvalune.desktop";
// An entry is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t kMaxRead = 64 * 1024;

const char* env_nonempty(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

std::string entry_path() {
    const std::string dir = directory();
    return dir.empty() ? std::string() : dir + "/" + kFileName;
}

// Errors (most often: it exists already) are ignored; the open that follows reports them.
void make_dirs(const std::string& path) {
    // The prefix grows only after the mkdir, so for "/a/b" the calls are "/a" and then "/a/b"; i >
    // 0 skips the empty prefix before a leading slash.
    std::string prefix;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        const bool end = i == path.size();
        if ((end || path[i] == '/') && i > 0) mkdir(prefix.c_str(), 0755);
        if (!end) prefix += path[i];
    }
}

// APPIMAGE must be asked before /proc/self/exe: inside a running AppImage that link points into a
// temporary mount that is gone by the next login. The snap and Flatpak branches name a package,
// not a file path, so they skip quoted().
std::string launch_command() {
    if (const char* snap = env_nonempty("SNAP_NAME")) return snap;
    if (const char* flatpak = env_nonempty("FLATPAK_ID"))
        return std::string("flatpak run ") + flatpak;
    if (const char* appimage = env_nonempty("APPIMAGE")) return quoted(appimage);
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "Orvalune";
    return quoted(std::string(buf, static_cast<std::size_t>(n)));
}

std::string icon() {
    if (const char* snap = env_nonempty("SNAP_NAME"))
        return std::string("/snap/") + snap + "/current/meta/gui/icon.png";
    if (const char* flatpak = env_nonempty("FLATPAK_ID")) return flatpak;
    return "orvalune";
}

std::string content(const std::string& args) {
    std::string exec = launch_command();
    // args goes in as it stands, so a caller must already have escaped it for an Exec value.
    if (!args.empty()) exec += " " + args;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Orvalune\n"
           "Comment=Live-Effekte fuer das ganze System\n"
           "Exec=" +
           exec + "\nIcon=" + icon() +
           "\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Audio;Mixer;\n"
           "X-GNOME-Autostart-Delay=3\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The string-level escapes of a desktop entry value.
std::string unescape_value(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        switch (c) {
            case 's':
                out += ' ';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

// Ignores ASCII case, so "X.AppImage" matches; the length check keeps the index from wrapping on
// shorter paths.
bool ends_with_appimage(const std::string& path) {
    static constexpr char kSuffix[] = ".appimage";
    constexpr std::size_t n = sizeof kSuffix - 1;
    if (path.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = path[path.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kSuffix[i]) return false;
    }
    return true;
}

}  // namespace

std::string directory() {
    const char* home = nullptr;
    if (env_nonempty("SNAP")) {
        // Inside a snap HOME is the snap's private home, which is where its session looks.
        home = env_nonempty("HOME");
    } else {
        home = env_nonempty("SNAP_REAL_HOME");
        if (!home) home = env_nonempty("HOME");
    }
    return home ? std::string(home) + "/.config/autostart" : std::string();
}

// Escapes for two readers at once: the quoted-argument level adds one backslash, and the string
// level doubles each one. A file name a$b thus comes out as "a\\$b", a single backslash in it as
// four, and % as %% because a lone one would start a field code.
std::string quoted(const std::string& path) {
    std::string out = "\"";
    for (const char c : path) {
        if (c == '\\')
            out += "\\\\\\\\";
        else if (c == '"' || c == '$' || c == '`')
            out += std::string("\\\\") + c;
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out + "\"";
}

// Undoes quoted() in reverse order: string escapes first, then the quotes and their backslashes,
// then %%. For "a\\$b" the first step leaves "a\$b" and the second a$b. Whatever follows the
// closing quote or, unquoted, the first space is ignored; a missing closing quote gives an empty
// path.
std::string program_path(const std::string& exec) {
    const std::string s = unescape_value(exec);
    std::string path;
    if (!s.empty() && s[0] == '"') {
        bool closed = false;
        for (std::size_t i = 1; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 1 < s.size()) {
                path += s[++i];
            } else if (s[i] == '"') {
                closed = true;
                break;
            } else {
                path += s[i];
            }
        }
        if (!closed) path.clear();
    } else {
        path = s.substr(0, s.find(' '));
    }
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        out += path[i];
        if (path[i] == '%' && i + 1 < path.size() && path[i + 1] == '%') ++i;
    }
    return out;
}

// stat follows links, so a dangling link counts as not enabled, whereas command() refuses a link
// and returns empty.
bool enabled() {
    const std::string path = entry_path();
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool set(bool on, const std::string& args) {
    const std::string dir = directory();
    if (dir.empty()) return false;
    const std::string path = dir + "/" + kFileName;
    if (!on) {
        unlink(path.c_str());
        logger::info("Autostart entfernt");
        return true;
    }
    make_dirs(dir);
    // A link planted under the entry's name would have us write wherever it points.
    const int fd = regular_file::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW, 0644, nullptr);
    // Emptied only after the open has accepted the file; without this a shorter entry would keep
    // the tail of the old one.
    if (fd < 0 || ftruncate(fd, 0) != 0) {
        if (fd >= 0) close(fd);
        logger::error("Autostart nicht schreibbar: " + path);
        logger::info("Autostart NICHT eingetragen");
        return false;
    }
    write_all(fd, content(args));
    close(fd);
    logger::info("Autostart eingetragen");
    return true;
}

std::string command() {
    const std::string path = entry_path();
    if (path.empty()) return {};
    const int fd = regular_file::open(path.c_str(), O_RDONLY | O_NOFOLLOW, 0, nullptr);
    if (fd < 0) return {};
    std::string data;
    char buf[4096];
    while (data.size() < kMaxRead) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        // The first matching line wins, and its value is returned still escaped, as program_path()
        // expects.
        if (data.compare(start, 5, "Exec=") == 0) return data.substr(start + 5, end - start - 5);
        start = end + 1;
    }
    return {};
}

void migrate() {
    if (!enabled()) return;
    if (!env_nonempty("APPIMAGE")) return;
    const std::string old = program_path(command());
    // Either sign marks an AppImage entry: a path inside a runtime mount, or the file suffix. An
    // entry whose program still exists is left alone, as is one without a slash, which stat would
    // look up in the working directory.
    const bool appimage = old.find("/.mount_") != std::string::npos || ends_with_appimage(old);
    struct stat st {};
    if (!appimage || old.find('/') == std::string::npos || stat(old.c_str(), &st) == 0) return;
    if (set(true, ""))
        logger::info("Autostart neu eingetragen, das Programm war nicht mehr da: " + old);
}

}  // namespace autostart
