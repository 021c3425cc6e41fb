/*
 * Reads and writes one sealed file, telling the caller why a read was refused. read_sealed opens
 * the file, checks its size, loads it whole, has savecrypt open it and parses the result.
 * write_new only produces a finished temporary file beside the main one; renaming it into place is
 * left to the caller, so the main file is never seen half written. is_temp_name recognises the
 * names write_new gives, so the two must change together.
 */
#include "settings/sealed_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "settings/savecrypt.h"
#include "settings/text_format.h"
#include "support/regular_file.h"

namespace settings {
namespace {

constexpr off_t kMaxFileSize = 1 << 20;
constexpr int kSuffixLen = 6;
constexpr int kNameTries = 16;
constexpr char kSuffixChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string random_suffix() {
    unsigned char bytes[kSuffixLen] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Uniqueness is what counts here, and O_EXCL guards it; this only avoids collisions.
        struct timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        unsigned long long x = static_cast<unsigned long long>(ts.tv_nsec) ^
                               (static_cast<unsigned long long>(getpid()) << 32);
        for (unsigned char& b : bytes) {
            // One step of a linear congruential generator; the top byte is taken because the low
            // bits of such a generator repeat after short periods.
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            b = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string s;
    // sizeof counts the terminating zero, hence - 1, which leaves 62 characters: byte 61 gives '9'
    // and byte 62 wraps round to 'A'.
    for (unsigned char b : bytes) s += kSuffixChars[b % (sizeof kSuffixChars - 1)];
    return s;
}

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // write may take only part of the data, so the loop goes on from done; a return of 0
        // counts as failure, or the loop could spin forever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

const char* state_text(FileState state) {
    switch (state) {
        case FileState::Unreadable:
            return "nicht lesbar";
        case FileState::NotRegular:
            return "keine gewoehnliche Datei";
        case FileState::Damaged:
            return "beschaedigt";
        default:
            return "";
    }
}

FileState read_sealed(const std::string& path, Settings* out) {
    regular_file::Refusal why;
    const int fd = regular_file::open(path.c_str(), O_RDONLY, 0, &why);
    if (fd < 0) {
        switch (why) {
            case regular_file::Refusal::Missing:
                return FileState::Missing;
            case regular_file::Refusal::Link:
            case regular_file::Refusal::NotRegular:
                return FileState::NotRegular;
            default:
                return FileState::Unreadable;
        }
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return FileState::Unreadable;
    }
    // An empty file counts as missing, so load_locked goes on to the backup without setting it
    // aside or logging it.
    if (st.st_size <= 0) {
        close(fd);
        return FileState::Missing;
    }
    // Checked before the buffer is allocated, so a huge file costs no memory; exactly 1048576
    // bytes still passes.
    if (st.st_size > kMaxFileSize) {
        close(fd);
        return FileState::Damaged;
    }
    std::string sealed(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < sealed.size()) {
        ssize_t n = pread(fd, sealed.data() + done, sealed.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // If the file ends before the size fstat gave, done stays short and the file counts as
        // damaged.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    if (done != sealed.size()) return FileState::Damaged;
    std::string plain;
    if (savecrypt::decrypt(sealed, &plain) != 0) return FileState::Damaged;
    if (out) {
        // Parsed into a fresh record, so a key absent from the file does not keep a value the
        // caller had in *out.
        Settings s;
        deserialize(plain, &s);
        *out = std::move(s);
    }
    return FileState::Read;
}

bool write_new(const std::string& main, const std::string& data, std::string* tmp) {
    int fd = -1;
    for (int i = 0; i < kNameTries && fd < 0; ++i) {
        *tmp = main + ".tmp." + random_suffix();
        fd = open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another try; other errors would most likely come
        // again with the next name.
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // A strict umask may have taken bits away; best effort, as some mounts refuse every chmod.
    (void)fchmod(fd, 0600);
    // The data must be on the disk before the caller renames the file, or a power cut could leave
    // the new name pointing at incomplete content.
    bool ok = write_all(fd, data) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (!ok) unlink(tmp->c_str());
    return ok;
}

bool is_temp_name(const std::string& main_name, const std::string& name) {
    const std::string base = main_name + ".tmp";
    if (name == base) return true;
    // For "settings.dat" the base has 16 characters, so a match has 16 + 1 + 6 = 23. Which six
    // characters follow the dot is not checked.
    return name.size() == base.size() + 1 + kSuffixLen && name.compare(0, base.size(), base) == 0 &&
           name[base.size()] == '.';
}

}  // namespace settings
