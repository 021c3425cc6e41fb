/*
 * Writes text straight to the standard descriptors with write(2), past the stdio buffers;
 * formatted output is first built as one string and then takes the same path.
 */
#include "support/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace con {

namespace {

int write_all(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    ssize_t last = 0;
    while (left > 0) {
        last = write(fd, p, left);
        if (last <= 0) break;
        p += last;
        left -= static_cast<std::size_t>(last);
    }
    return static_cast<int>(last);
}

}  // namespace

int print(const std::string& text) {
    return write_all(STDOUT_FILENO, text);
}

int print_error(const std::string& text) {
    return write_all(STDERR_FILENO, text);
}

int printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list copy;
    va_copy(copy, ap);
    // This pass only measures. It uses up the list it is given, so it gets the copy and ap stays
    // fresh for the real pass.
    int len = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (len < 1) {
        va_end(ap);
        return 0;
    }
    std::string text(static_cast<std::size_t>(len), '\0');
    vsnprintf(text.data(), text.size() + 1, format, ap);
    va_end(ap);
    return print(text);
}

}  // namespace con
