// Opening links and mail addresses with the desktop's handler, and the SDL library handle for
// functions a given SDL may lack.
#include <SDL.h>
#include <SDL_loadso.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/internal/launch.h"
#include "platform/internal/shared.h"
#include "platform/platform.h"
#include "support/logger.h"

namespace platform {

// Detached through a second fork so that a handler that stays running leaves no zombie behind.
bool launch_xdg_open(const char* uri) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (fork() == 0) {
            // The address is one argument; no shell ever sees it.
            execlp("xdg-open", "xdg-open", uri, static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace platform

namespace compat {

void* sdl_library() {
    static bool tried = false;
    static void* lib = nullptr;
    if (!tried) {
        tried = true;
        lib = SDL_LoadObject("libSDL2-2.0.so.0");
    }
    return lib;
}

}  // namespace compat

namespace platform {

void open_uri(const std::string& uri) {
    using OpenUrlFn = int(SDLCALL*)(const char*);
    static bool looked = false;
    static OpenUrlFn open_url = nullptr;
    if (!looked) {
        looked = true;
        if (void* lib = compat::sdl_library())
            open_url = reinterpret_cast<OpenUrlFn>(SDL_LoadFunction(lib, "SDL_OpenURL"));
    }
    const bool ok = open_url ? open_url(uri.c_str()) == 0 : launch_xdg_open(uri.c_str());
    if (!ok) logger::warn("Adresse nicht zu oeffnen: " + uri);
}

}  // namespace platform
