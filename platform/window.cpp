// The window's life: start-up, the event loop with its frame pacing, the two cached layers, the
// scale, the event dispatch, signals, cursors and shut-down.
#include <SDL.h>
#include <SDL_syswm.h>
#include <cairo.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>

#include "gfx/gfx.h"
#include "platform/internal/icon.h"
#include "platform/internal/shared.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "support/logger.h"
#include "ui/ui.h"

namespace platform {

Settings* g_settings = nullptr;
SDL_Window* g_win = nullptr;
SDL_Renderer* g_ren = nullptr;
Layer g_base, g_over;
float g_view[3] = {1, 0, 0};
double g_scale = 1;
double g_k = 1;

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");

constexpr int kIdleFullMs = 20;
constexpr int kIdleCompactMs = 50;
constexpr std::uint64_t kFocusedFrameMs = 16;
constexpr std::uint64_t kUnfocusedFrameMs = 33;
// The full view is presented at least this often even when nothing reports a change.
constexpr std::uint64_t kForcePresentMs = 49;
// Changed parts of the picture drawn again on their own; with more, all of it is.
constexpr int kParts = 4;

bool g_running = true;
std::atomic<bool> g_sig_quit{false};
std::atomic<bool> g_sig_raise{false};
bool g_gpu_lost = false;

SDL_Cursor* g_cursors[4] = {};
SDL_Cursor* g_resize[4] = {};
int g_cursor_current = -1;
bool g_cursor_forced = false;
// Until then every wake-up presents (0: none).
std::uint64_t g_present_until = 0;

void on_signal(int sig) {
    if (sig == SIGUSR1)
        g_sig_raise.exchange(true);
    else
        g_sig_quit.exchange(true);
}

int idle_timeout() {
    return compact_now() ? kIdleCompactMs : kIdleFullMs;
}

void create_cursors() {
    g_cursors[0] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    g_cursors[1] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    g_cursors[2] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL);
    g_cursors[3] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    g_resize[0] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENWSE);
    g_resize[1] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENESW);
    g_resize[2] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE);
    g_resize[3] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS);
    g_cursor_current = -1;
    g_cursor_forced = false;
}

void free_cursors() {
    for (SDL_Cursor*& c : g_cursors) {
        if (c) SDL_FreeCursor(c);
        c = nullptr;
    }
    for (SDL_Cursor*& c : g_resize) {
        if (c) SDL_FreeCursor(c);
        c = nullptr;
    }
}

void set_hints() {
    SDL_SetHint("SDL_NO_SIGNAL_HANDLERS", "1");
    SDL_SetHint("SDL_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR", "0");
    SDL_SetHint("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");
}

bool on_x11() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return g_win && SDL_GetWindowWMInfo(g_win, &info) && info.subsystem == SDL_SYSWM_X11;
}

// SDL would fall back to drivers that show nothing, and a window nobody sees must not pass for
// a start; unless the user names a driver, only those with a screen are tried.
bool init_default_video() {
    static const char* const kHeadless[] = {"offscreen", "dummy", "evdev"};
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        bool headless = false;
        for (const char* h : kHeadless) headless = headless || SDL_strcasecmp(name, h) == 0;
        if (headless) continue;
        if (!list.empty()) list += ",";
        list += name;
    }
    if (!list.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Prefers X11 where a display is named, since the window's workarounds are written for it.
bool init_video() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool chosen = driver && *driver;
    const char* display = std::getenv("DISPLAY");
    if (!chosen && display && *display) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            logger::warn(std::string("X11 nicht erreichbar (") + SDL_GetError() +
                         "), versuche die Vorgabe von SDL");
            unsetenv("SDL_VIDEODRIVER");
            SDL_Quit();
            // SDL_Quit forgets every hint.
            set_hints();
        }
    }
    auto attempt = [chosen] {
        return chosen ? SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 : init_default_video();
    };
    if (!SDL_WasInit(SDL_INIT_VIDEO)) attempt();
    if (SDL_WasInit(SDL_INIT_VIDEO) || attempt()) return true;
    logger::error(std::string("SDL_Init: ") + SDL_GetError());
    return false;
}

void destroy_layers() {
    destroy_layer(g_base);
    destroy_layer(g_over);
}

// A new renderer after the old one lost its device; false when none can be made.
bool recover_renderer() {
    logger::warn("Grafikgeraet zurueckgesetzt \xE2\x80\x94 Renderer wird neu angelegt");
    clear_cache();
    destroy_layers();
    if (g_ren) SDL_DestroyRenderer(g_ren);
    g_ren = create_renderer();
    if (!g_ren) return false;
    // Forces the scale update to empty the cache and re-scale.
    g_k = 0;
    update_scale();
    return true;
}

void set_ui_cursor(float lx, float ly) {
    const int code = ui::cursor_at(lx, ly);
    if (code == g_cursor_current || code < 0 || code > 3 || !g_cursors[code]) return;
    SDL_SetCursor(g_cursors[code]);
    g_cursor_current = code;
}

void on_motion(int x, int y) {
    const float s = g_view[0];
    ui::on_mouse_move(x / s, y / s);
    if (compact_now()) {
        int w = 0, h = 0;
        SDL_GetWindowSize(g_win, &w, &h);
        const int c = edge_cursor(x, y, w, h);
        if (c >= 0) {
            if (g_resize[c]) SDL_SetCursor(g_resize[c]);
            g_cursor_forced = true;
            return;
        }
    }
    if (g_cursor_forced) {
        // Let the interface's cursor come back once the pointer leaves the edges.
        g_cursor_forced = false;
        g_cursor_current = -1;
    }
    set_ui_cursor(x / s, y / s);
}

void on_window_event(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_LEAVE:
            ui::on_mouse_leave();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            aspect_size_changed();
            update_scale();
            invalidate_base();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            update_scale();
            invalidate_base();
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MOVED:
            // Without a compositor a window placed or moved by the window manager can come up
            // empty without an expose, and a present made while the manager is still placing it
            // can be lost. Presenting on every wake-up for a second puts the cached picture back;
            // the compact view, not presented on a timer, would otherwise stay black until it
            // changes.
            g_present_until = ticks_ms() + 1000;
            break;
        default:
            break;
    }
}

void on_key_down(SDL_Keycode key) {
    switch (key) {
        case SDLK_BACKSPACE:
            ui::on_key(ui::Key::Backspace);
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            ui::on_key(ui::Key::Enter);
            break;
        case SDLK_ESCAPE:
            ui::on_key(ui::Key::Escape);
            break;
        default:
            break;
    }
}

void handle(const SDL_Event& ev) {
    const float s = g_view[0];
    switch (ev.type) {
        case SDL_QUIT:
            g_running = false;
            break;
        case SDL_WINDOWEVENT:
            on_window_event(ev.window);
            break;
        case SDL_KEYDOWN:
            on_key_down(ev.key.keysym.sym);
            break;
        case SDL_TEXTINPUT:
            ui::on_text(ev.text.text);
            break;
        case SDL_MOUSEMOTION:
            on_motion(ev.motion.x, ev.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (ev.button.button != SDL_BUTTON_LEFT) break;
            // A double click replaces the press; the interface never sees both.
            if (ev.button.clicks < 2)
                ui::on_mouse_down(ev.button.x / s, ev.button.y / s);
            else
                ui::on_double_click(ev.button.x / s, ev.button.y / s);
            break;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.button == SDL_BUTTON_LEFT) ui::on_mouse_up();
            break;
        case SDL_MOUSEWHEEL: {
            if (ev.wheel.y == 0) break;
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            ui::on_wheel(mx / s, my / s, ev.wheel.y > 0 ? -1 : 1);
            break;
        }
        case SDL_RENDER_TARGETS_RESET:
            invalidate_base();
            break;
        case SDL_RENDER_DEVICE_RESET:
            g_gpu_lost = true;
            break;
        default:
            break;
    }
}

bool hidden_now() {
    return SDL_GetWindowFlags(g_win) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED);
}

void bring_to_front() {
    // Restoring a maximized window would unmaximize it; only a minimized one needs it.
    if (SDL_GetWindowFlags(g_win) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(g_win);
    SDL_RaiseWindow(g_win);
}

void run_loop(std::uint64_t start) {
    bool anim = true, first = true, was_hidden = false;
    std::uint64_t last_present = 0;
    int timeout = 1;
    for (;;) {
        SDL_Event ev;
        if (SDL_WaitEventTimeout(&ev, timeout)) {
            handle(ev);
            while (SDL_PollEvent(&ev)) handle(ev);
        }
        if (g_sig_quit.load()) g_running = false;
        restore_state();
        if (g_sig_raise.exchange(false)) bring_to_front();
        if (!g_running) break;
        if (g_gpu_lost) {
            g_gpu_lost = false;
            if (!recover_renderer()) break;
        }

        const bool hidden = hidden_now();
        if (hidden != was_hidden) {
            logger::info(hidden ? "Fenster nicht sichtbar \xE2\x80\x94 Anzeige ruht"
                                : "Fenster wieder sichtbar");
            was_hidden = hidden;
        }
        if (hidden) {
            // Saving and status polling go on; nothing is drawn.
            ui::on_frame();
            if (!g_running) break;
            anim = false;
            timeout = idle_timeout();
            continue;
        }

        const bool focused = SDL_GetWindowFlags(g_win) & SDL_WINDOW_INPUT_FOCUS;
        const std::uint64_t interval = focused ? kFocusedFrameMs : kUnfocusedFrameMs;
        if (anim) {
            const std::uint64_t since = ticks_ms() - last_present;
            if (since < interval) SDL_Delay(static_cast<Uint32>(interval - since));
        }
        anim = ui::on_frame();
        aspect_tick();
        const bool force = !compact_now() && ticks_ms() - last_present > kForcePresentMs;
        update_scale();
        const int w = static_cast<int>(std::ceil(g_view[1]));
        const int h = static_cast<int>(std::ceil(g_view[2]));
        bool rerender = ui::take_dirty() || !g_base.flag;
        gfx::Rect damaged[kParts];
        const int changed = rerender ? 0 : ui::take_damage(damaged, kParts);
        SDL_Rect parts[kParts];
        int n_parts = 0;
        if (changed < 0) rerender = true;
        if (changed > 0) {
            int ow = 0, oh = 0;
            SDL_GetRendererOutputSize(g_ren, &ow, &oh);
            const SDL_Rect screen{0, 0, ow, oh};
            // Only the changed parts of the layers are drawn again where that can be done.
            for (int i = 0; i < changed && !rerender; ++i) {
                const SDL_Rect cover = device_cover(damaged[i]);
                if (!SDL_IntersectRect(&cover, &screen, &parts[n_parts])) continue;
                if (render_layers_part(w, h, parts[n_parts]))
                    ++n_parts;
                else
                    rerender = true;
            }
        }
        const bool in_part = !rerender && n_parts > 0;
        if (rerender) render_layers(w, h);
        const bool settling = g_present_until != 0 && ticks_ms() < g_present_until;
        if (!rerender && !in_part && !force && !anim && !settling) {
            if (!g_running) break;
            timeout = idle_timeout();
            continue;
        }

        // A frame over new layers, or while the window manager may still lose presents, goes
        // out whole; otherwise only the live parts that changed are drawn and presented.
        if (rerender || settling || first)
            compose();
        else
            compose_changes(parts, in_part ? n_parts : 0);
        last_present = ticks_ms();
        if (first) logger::info("Erstes Bild nach " + std::to_string(last_present - start) + " ms");
        if (!g_running) break;
        first = false;
        timeout = anim ? 1 : idle_timeout();
    }
}

void shut_down() {
    ui::persist();
    clear_cache();
    destroy_layers();
    free_cursors();
    ui::shutdown();
    gfx::shutdown();
    if (g_ren) SDL_DestroyRenderer(g_ren);
    if (g_win) SDL_DestroyWindow(g_win);
    g_ren = nullptr;
    g_win = nullptr;
    SDL_Quit();
}

// Start-up failed after the window exists.
int give_up() {
    if (g_ren) SDL_DestroyRenderer(g_ren);
    if (g_win) SDL_DestroyWindow(g_win);
    g_ren = nullptr;
    g_win = nullptr;
    SDL_Quit();
    return 1;
}

}  // namespace

void update_scale() {
    if (!g_win) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(g_win, &ww, &wh);
    int ow = ww, oh = wh;
    if (g_ren) SDL_GetRendererOutputSize(g_ren, &ow, &oh);
    g_scale = ww > 0 ? static_cast<double>(ow) / ww : 1.0;
    const ui::View v = ui::view_for(ww, wh);
    g_view[0] = v.scale;
    g_view[1] = v.w;
    g_view[2] = v.h;
    const double k = v.scale * g_scale;
    if (std::fabs(k - g_k) > 0.0001) {
        g_k = k;
        // Cached images are rasterised at g_k.
        clear_cache();
    }
    ui::set_pixel_scale(static_cast<float>(g_k));
}

void invalidate_base() {
    g_base.flag = false;
}

bool compact_now() {
    return g_settings && g_settings->compact;
}

void quit() {
    g_running = false;
}

bool compact_framed() {
    return false;
}

}  // namespace platform

int run_gui(Settings* s) {
    using namespace platform;
    g_settings = s;
    const std::uint64_t start = ticks_ms();
    g_running = true;
    g_sig_quit = false;
    g_sig_raise = false;
    g_gpu_lost = false;
    g_view[0] = 1;
    g_view[1] = g_view[2] = 0;
    g_scale = 1;
    g_k = 1;
    reset_modes();

    SDL_SetHint("SDL_NO_SIGNAL_HANDLERS", "1");
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::signal(SIGUSR1, on_signal);

    setenv("SDL_VIDEO_X11_WMCLASS", "orvalune", 0);
    set_hints();

    if (!init_video()) return 1;

    g_win = SDL_CreateWindow("Orvalune", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1180,
                             780, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!g_win) {
        logger::error(std::string("SDL_CreateWindow: ") + SDL_GetError());
        SDL_Quit();
        return 1;
    }
    if (on_x11()) x11_install_guard();
    g_ren = create_renderer();
    if (!g_ren) return give_up();
    if (!gfx::init()) {
        logger::error("Cairo/Pango nicht verfuegbar");
        return give_up();
    }
    create_cursors();
    ui::init(s, false);
    set_window_icon();

    const bool compact = s && s->compact;
    const bool on_top = s && s->compact_on_top;
    apply_mode(compact, on_top);
    SDL_ShowWindow(g_win);
    // Again on the shown window: some window managers ignore geometry set before mapping.
    apply_mode(compact, on_top);

    run_loop(start);
    shut_down();
    return 0;
}
