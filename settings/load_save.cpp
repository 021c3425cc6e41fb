#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "settings/savecrypt.h"
#include "settings/settings.h"
#include "settings/text_format.h"
#include "support/logger.h"
#include "support/paths.h"

namespace settings {
namespace {

constexpr off_t kMaxFileSize = 1 << 20;

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_file(const std::string& path, const std::string& data) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A leftover file keeps its old mode through O_TRUNC. Best effort only: FAT and some FUSE
    // mounts refuse every chmod, and that must not stop the save.
    (void)fchmod(fd, 0600);
    bool ok = write_all(fd, data) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    return ok;
}

void sync_dir(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// 0 read, 1 missing or empty, 2 unusable. `*out` changes only on 0.
int read_sealed(const std::string& path, Settings* out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 2;
    }
    if (st.st_size <= 0) {
        close(fd);
        return 1;
    }
    if (st.st_size > kMaxFileSize) {
        close(fd);
        return 2;
    }
    std::string sealed(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < sealed.size()) {
        ssize_t n = pread(fd, sealed.data() + done, sealed.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    if (done != sealed.size()) return 2;
    std::string plain;
    if (savecrypt::decrypt(sealed, &plain) != 0) return 2;
    Settings s;
    deserialize(plain, &s);
    *out = std::move(s);
    return 0;
}

}  // namespace

std::string file_path() {
    return paths::config_dir() + "/settings.dat";
}

bool save(const Settings& s) {
    const std::string sealed = savecrypt::encrypt(serialize(s));
    const std::string dir = paths::config_dir();
    const std::string main = dir + "/settings.dat";
    const std::string tmp = main + ".tmp";
    const std::string bak = main + ".bak";

    if (!write_file(tmp, sealed)) {
        logger::error("Einstellungen nicht schreibbar: " + tmp);
        unlink(tmp.c_str());
        return false;
    }
    struct stat st {};
    if (stat(main.c_str(), &st) == 0) rename(main.c_str(), bak.c_str());
    if (rename(tmp.c_str(), main.c_str()) != 0) {
        logger::error("Einstellungen nicht ersetzbar");
        return false;
    }
    sync_dir(dir);
    return true;
}

Settings load() {
    const std::string main = file_path();
    Settings s;
    int rc = read_sealed(main, &s);
    if (rc == 0) return s;
    if (rc == 2) {
        const std::string aside = main + ".manipuliert";
        rename(main.c_str(), aside.c_str());
        logger::warn("Einstellungen beschaedigt — beiseitegelegt als " + aside);
    }
    Settings b;
    if (read_sealed(main + ".bak", &b) == 0) {
        logger::warn("Einstellungen aus der Sicherung geladen");
        return b;
    }
    return Settings{};
}

}  // namespace settings
