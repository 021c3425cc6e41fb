// Preloaded into the program: its own lookup of the X11 client library fails, as on a system
// without it, while SDL (which needs the library to open its window) still gets it. Each refusal
// is counted in the file named by ORVL_NO_X11_LOG, so a test can tell the shim really acted.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

typedef void* (*DlopenFn)(const char*, int);

static int from_main_program(const void* caller) {
    Dl_info who, main_program;
    if (!dladdr(caller, &who)) return 0;
    if (!dladdr((const void*)getauxval(AT_PHDR), &main_program)) return 0;
    return who.dli_fbase == main_program.dli_fbase;
}

static void note_refusal(void) {
    const char* path = getenv("ORVL_NO_X11_LOG");
    if (!path || !*path) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, "refused\n", 8) < 0) {
        // Nothing to do: the count only goes missing, and the test then fails on it.
    }
    close(fd);
}

void* dlopen(const char* name, int flags) {
    static DlopenFn real = NULL;
    if (!real) real = (DlopenFn)dlsym(RTLD_NEXT, "dlopen");
    if (name && strcmp(name, "libX11.so.6") == 0 &&
        from_main_program(__builtin_return_address(0))) {
        note_refusal();
        return NULL;
    }
    return real(name, flags);
}
