#include "support/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace regular_file {
namespace {

Refusal from_errno(int err, int flags) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return Refusal::Missing;
        case ELOOP:
            // Without O_NOFOLLOW this is a loop of links, which is no file either.
            return (flags & O_NOFOLLOW) ? Refusal::Link : Refusal::NotRegular;
        case EISDIR:  // a directory opened for writing
        case ENXIO:   // a FIFO without a reader, or a device without a driver
        case ENODEV:
            return Refusal::NotRegular;
        case EACCES:
        case EPERM:
        case EROFS:
            return Refusal::Denied;
        default:
            return Refusal::Other;
    }
}

}  // namespace

int open(const char* path, int flags, mode_t mode, Refusal* why) {
    Refusal dummy;
    if (!why) why = &dummy;
    // Opening a device can have effects of its own: look first. The check on the descriptor
    // below is the one that counts, since the name may change in between.
    struct stat st;
    const bool nofollow = (flags & O_NOFOLLOW) != 0;
    if ((nofollow ? lstat(path, &st) : stat(path, &st)) == 0 && !S_ISREG(st.st_mode)) {
        *why = S_ISLNK(st.st_mode) ? Refusal::Link : Refusal::NotRegular;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *why = from_errno(errno, flags);
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int saved = errno;
        close(fd);
        *why = Refusal::NotRegular;
        errno = saved;
        return -1;
    }
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    *why = Refusal::None;
    return fd;
}

const char* describe(Refusal why, const char* otherwise) {
    if (why == Refusal::Link) return "ist ein symbolischer Verweis";
    if (why == Refusal::NotRegular) return "keine gewoehnliche Datei";
    return otherwise;
}

}  // namespace regular_file
