// X11 workarounds: an error guard, the aspect hint and the true client position, through libX11
// loaded at run time so that the program also runs where it is missing.

// The engine first: Xlib defines common words such as Status as macros.
#include "audio/engine.h"
#include "audio/guard.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/internal/shared.h"
#include "support/logger.h"

namespace platform {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IOErrorHandler = int (*)(Display*);
using SetErrorHandlerFn = ErrorHandler (*)(ErrorHandler);
using SetIOErrorHandlerFn = IOErrorHandler (*)(IOErrorHandler);
using GetWMNormalHintsFn = Status (*)(Display*, Window, XSizeHints*, long*);
using SetWMNormalHintsFn = void (*)(Display*, Window, XSizeHints*);
using FlushFn = int (*)(Display*);
using DefaultRootWindowFn = Window (*)(Display*);
using TranslateCoordinatesFn = Bool (*)(Display*, Window, Window, int, int, int*, int*, Window*);
using QueryExtensionFn = Bool (*)(Display*, const char*, int*, int*, int*);

constexpr int kLoggedErrors = 10;

int g_x_errors = 0;

void* x11_library() {
    static bool tried = false;
    static void* lib = nullptr;
    if (!tried) {
        tried = true;
        lib = dlopen("libX11.so.6", RTLD_LAZY);
    }
    return lib;
}

template <typename Fn>
Fn x11_fn(const char* name) {
    void* lib = x11_library();
    return lib ? reinterpret_cast<Fn>(dlsym(lib, name)) : nullptr;
}

// The window's X display and id, only while SDL runs it on X11.
bool x11_window(Display** display, Window* window) {
    if (!g_win) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    if (!info.info.x11.display) return false;
    *display = info.info.x11.display;
    *window = info.info.x11.window;
    return true;
}

int on_x_error(Display*, XErrorEvent* e) {
    ++g_x_errors;
    if (g_x_errors <= kLoggedErrors) {
        char id[32];
        std::snprintf(id, sizeof id, "%lx", static_cast<unsigned long>(e->resourceid));
        logger::warn("X11 error " + std::to_string(e->error_code) + " (request " +
                     std::to_string(e->request_code) + ", resource 0x" + id + ") ignored");
    }
    // Xlib's own handler would end the process over a stale window id.
    return 0;
}

int on_x_io_error(Display*) {
    logger::warn("X connection lost - shutting down");
    // Xlib ends the process after this returns: hand the sound back first.
    audio::stop();
    guard::stop();
    logger::info("Quit (X connection lost)");
    return 0;
}

}  // namespace

void x11_install_guard() {
    Display* display = nullptr;
    Window window = 0;
    if (!x11_window(&display, &window)) return;
    auto set_error = x11_fn<SetErrorHandlerFn>("XSetErrorHandler");
    auto set_io_error = x11_fn<SetIOErrorHandlerFn>("XSetIOErrorHandler");
    if (set_error) set_error(on_x_error);
    if (set_io_error) set_io_error(on_x_io_error);
}

void x11_aspect_hint(int w, int h) {
    if (w <= 0 || h <= 0) return;
    Display* display = nullptr;
    Window window = 0;
    if (!x11_window(&display, &window)) return;
    auto get_hints = x11_fn<GetWMNormalHintsFn>("XGetWMNormalHints");
    auto set_hints = x11_fn<SetWMNormalHintsFn>("XSetWMNormalHints");
    auto flush = x11_fn<FlushFn>("XFlush");
    if (!get_hints || !set_hints || !flush) return;
    // Keep SDL's minimum size and other hints; add only the aspect.
    XSizeHints hints{};
    long supplied = 0;
    if (!get_hints(display, window, &hints, &supplied)) hints = XSizeHints{};
    hints.flags |= PAspect;
    hints.min_aspect.x = hints.max_aspect.x = w;
    hints.min_aspect.y = hints.max_aspect.y = h;
    set_hints(display, window, &hints);
    flush(display);
}

bool x11_true_pos(int* x, int* y) {
    Display* display = nullptr;
    Window window = 0;
    if (!x11_window(&display, &window)) return false;
    auto root_of = x11_fn<DefaultRootWindowFn>("XDefaultRootWindow");
    auto translate = x11_fn<TranslateCoordinatesFn>("XTranslateCoordinates");
    if (!root_of || !translate) return false;
    int rx = 0, ry = 0;
    Window child = 0;
    if (!translate(display, window, root_of(display), 0, 0, &rx, &ry, &child)) return false;
    *x = rx;
    *y = ry;
    return true;
}

int x11_direct_rendering() {
    Display* display = nullptr;
    Window window = 0;
    if (!x11_window(&display, &window)) return -1;
    auto query = x11_fn<QueryExtensionFn>("XQueryExtension");
    if (!query) return -1;
    int op = 0, event = 0, error = 0;
    return query(display, "DRI3", &op, &event, &error) ||
                   query(display, "DRI2", &op, &event, &error)
               ? 1
               : 0;
}

}  // namespace platform
