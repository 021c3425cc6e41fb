#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "settings/internal/dir_lock.h"
#include "settings/savecrypt.h"
#include "settings/sealed_file.h"
#include "settings/settings.h"
#include "settings/text_format.h"
#include "support/logger.h"
#include "support/paths.h"

namespace settings {
namespace {

constexpr char kMainName[] = "settings.dat";

void sync_dir(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The old main file becomes the backup only if it reads as good settings: a file that could not
// be read must never push out a backup that still can.
void keep_as_backup(const std::string& main, const std::string& bak) {
    struct stat st {};
    if (lstat(main.c_str(), &st) != 0) return;
    const FileState state = read_sealed(main, nullptr);
    if (state == FileState::Missing) return;  // empty, or a link into nothing
    if (state != FileState::Read) {
        logger::warn(std::string("Einstellungen ") + state_text(state) +
                     ", nicht zur Sicherung gemacht: " + main);
        return;
    }
    if (rename(main.c_str(), bak.c_str()) != 0) logger::warn("Sicherung nicht anlegbar: " + bak);
}

// Temporary files of saves that were killed before their rename. Only under the lock, which
// every writer holds from creating its file to renaming it, so none of them is in use.
void remove_stale_temps(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d))
        if (is_temp_name(kMainName, e->d_name)) unlinkat(dirfd(d), e->d_name, 0);
    closedir(d);
}

bool save_locked(const std::string& dir, const std::string& main, const std::string& sealed,
                 bool locked) {
    std::string tmp;
    if (!write_new(main, sealed, &tmp)) {
        logger::error("Einstellungen nicht schreibbar: " + tmp);
        return false;
    }
    keep_as_backup(main, main + ".bak");
    if (rename(tmp.c_str(), main.c_str()) != 0) {
        logger::error("Einstellungen nicht ersetzbar");
        return false;
    }
    sync_dir(dir);
    if (locked) remove_stale_temps(dir);
    return true;
}

void set_aside(const std::string& main) {
    const std::string aside = main + ".manipuliert";
    if (rename(main.c_str(), aside.c_str()) == 0)
        logger::warn("Einstellungen beschaedigt — beiseitegelegt als " + aside);
    else
        logger::warn("Einstellungen beschaedigt — nicht beiseitegelegt: " + main);
}

Settings load_locked(const std::string& main) {
    Settings s;
    const FileState state = read_sealed(main, &s);
    if (state == FileState::Read) return s;
    if (state == FileState::Damaged)
        set_aside(main);
    else if (state != FileState::Missing)
        logger::warn(std::string("Einstellungen ") + state_text(state) + ", uebergangen: " + main);

    const std::string bak = main + ".bak";
    Settings b;
    const FileState backup = read_sealed(bak, &b);
    if (backup == FileState::Read) {
        logger::warn("Einstellungen aus der Sicherung geladen");
        return b;
    }
    // A damaged backup is left as it is and not reported; one that cannot even be opened is.
    if (backup == FileState::Unreadable || backup == FileState::NotRegular)
        logger::warn(std::string("Einstellungen ") + state_text(backup) + ", uebergangen: " + bak);
    return Settings{};
}

}  // namespace

std::string file_path() {
    return paths::config_dir() + "/" + kMainName;
}

bool save(const Settings& s) {
    const std::string sealed = savecrypt::encrypt(serialize(s));
    const std::string dir = paths::config_dir();
    const int lock = lock_dir(dir);
    const bool ok = save_locked(dir, dir + "/" + kMainName, sealed, lock >= 0);
    unlock_dir(lock);
    return ok;
}

Settings load() {
    const std::string dir = paths::config_dir();
    const int lock = lock_dir(dir);
    Settings s = load_locked(dir + "/" + kMainName);
    unlock_dir(lock);
    return s;
}

}  // namespace settings
