// The oscilloscope drawn straight with the renderer: per channel an envelope of bars cut from a
// gradient image and sent as one mesh, and a glowing line through the column means. SDL's own
// line drawing may cost one call per segment, so lines are batched here; an optional self-check
// proves once per run that both batched paths match SDL's pixels.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/internal/scope.h"
#include "platform/internal/shared.h"
#include "support/logger.h"
#include "ui/ui.h"

namespace platform {

namespace {

using GeometryFn = int (*)(SDL_Renderer*, SDL_Texture*, const SDL_Vertex*, int, const int*, int);

constexpr int kEnvelope = 0;
constexpr int kLines = 1;
constexpr int kCheckAt[2] = {1200, 3600};
// Fewer parts than this say little about the mesh.
constexpr std::size_t kCheckMinParts = 50;
constexpr std::uint32_t kOpaqueBlack = 0xff000000;

bool g_geometry_looked = false;
GeometryFn g_geometry = nullptr;
bool g_geometry_failed = false;
// The renderer last asked whether it copies the envelope part by part, and its answer.
SDL_Renderer* g_copies_for = nullptr;
bool g_copies = false;
int g_batched_lines = -1;  // -1 not decided yet
int g_check_enabled = -1;

struct CheckDue {
    int count[2] = {0, 0};
    bool done[2] = {false, false};
};
CheckDue g_check_due;

// Grown to the largest column count seen, then reused every frame.
std::vector<float> g_lo, g_hi, g_mid;
std::vector<SDL_FPoint> g_pts, g_shifted;
PartBatch g_batch;
std::vector<SDL_FRect> g_rects;
std::vector<SDL_FPoint> g_points;

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != 0;
}

GeometryFn geometry_fn() {
    if (!g_geometry_looked) {
        g_geometry_looked = true;
        // Looked up at run time so that an SDL without it still runs.
        if (!env_set("ORVL_NO_GEOMETRY"))
            g_geometry = reinterpret_cast<GeometryFn>(dlsym(RTLD_DEFAULT, "SDL_RenderGeometry"));
        logger::info(g_geometry != nullptr ? "Oszillogramm: ein Netz je Kanal (SDL_RenderGeometry)"
                                           : "Oszillogramm: Einzelkopien");
    }
    return g_geometry;
}

bool mesh_available() {
    return !g_geometry_failed && geometry_fn() != nullptr;
}

// SDL's software renderer turns every quad of a mesh back into a copy, at about twice the cost
// of the copy itself.
bool prefer_copies() {
    if (g_ren != g_copies_for) {
        g_copies_for = g_ren;
        SDL_RendererInfo info{};
        g_copies = SDL_GetRendererInfo(g_ren, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
        if (g_copies && mesh_available())
            logger::info("Oszillogramm: Software-Renderer, Ausschnitte als Einzelkopien");
    }
    return g_copies;
}

// SDL from 2.0.20 draws lines as points and rectangles unless told otherwise; only then does
// the batched rasterisation match it.
bool batched_lines() {
    if (g_batched_lines < 0) {
        SDL_version v;
        SDL_GetVersion(&v);
        bool ok = !env_set("ORVL_NO_GEOMETRY") && v.major == 2 &&
                  v.major * 1000 + v.minor * 100 + v.patch > 2019;
        const char* method = SDL_GetHint("SDL_RENDER_LINE_METHOD");
        if (method != nullptr && method[0] != 0) {
            const long m = std::strtol(method, nullptr, 10);
            ok = ok && (m == 0 || m == 1);
        }
        g_batched_lines = ok ? 1 : 0;
    }
    return g_batched_lines == 1;
}

// Counts one call of check `which`; true exactly once, on its due call.
bool check_due(int which) {
    if (g_check_enabled < 0) g_check_enabled = env_set("ORVL_SCOPE_CHECK") ? 1 : 0;
    if (g_check_enabled == 0 || g_check_due.done[which]) return false;
    if (++g_check_due.count[which] < kCheckAt[which]) return false;
    g_check_due.done[which] = true;
    return true;
}

// Draws pass 1 (SDL's own method) and pass 2 (the batched one) on a cleared black target each
// and logs how far they differ.
template <class Own, class Batched>
void self_check(const char* name, std::size_t pieces, Own own, Batched batched) {
    SDL_Rect clip{};
    SDL_RenderGetClipRect(g_ren, &clip);
    const bool clipped = SDL_RenderIsClipEnabled(g_ren) == SDL_TRUE;
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRenderDrawColor(g_ren, &r, &g, &b, &a);
    SDL_Texture* previous = SDL_GetRenderTarget(g_ren);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(g_ren, &w, &h);

    SDL_Texture* target = w > 0 && h > 0 ? SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_ARGB8888,
                                                             SDL_TEXTUREACCESS_TARGET, w, h)
                                         : nullptr;
    std::vector<std::uint32_t> pixels[2];
    bool ok = target != nullptr;
    for (int pass = 0; ok && pass < 2; ++pass) {
        if (SDL_SetRenderTarget(g_ren, target) != 0) {
            ok = false;
            break;
        }
        SDL_RenderSetClipRect(g_ren, clipped ? &clip : nullptr);
        SDL_SetRenderDrawColor(g_ren, 0, 0, 0, 255);
        SDL_RenderClear(g_ren);
        SDL_SetRenderDrawColor(g_ren, r, g, b, a);
        if (pass == 0)
            own();
        else
            batched();
        pixels[pass].assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        SDL_RenderReadPixels(g_ren, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels[pass].data(), w * 4);
        SDL_SetRenderTarget(g_ren, previous);
    }
    if (target != nullptr) SDL_DestroyTexture(target);
    SDL_RenderSetClipRect(g_ren, clipped ? &clip : nullptr);
    SDL_SetRenderDrawColor(g_ren, r, g, b, a);
    if (!ok) {
        logger::warn("Oszillogramm-Pruefung: keine Zieltextur");
        return;
    }

    std::size_t drawn = 0, differing = 0;
    int largest = 0;
    for (std::size_t i = 0; i < pixels[0].size(); ++i) {
        const std::uint32_t p = pixels[0][i], q = pixels[1][i];
        drawn += p != kOpaqueBlack;
        if (p == q) continue;
        ++differing;
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = std::abs(static_cast<int>((p >> shift) & 0xff) -
                                   static_cast<int>((q >> shift) & 0xff));
            largest = std::max(largest, d);
        }
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "Oszillogramm-Pruefung %s: %zu Stueck, %zu Pixel gezeichnet, %zu abweichend, "
                  "groesste Abweichung %d",
                  name, pieces, drawn, differing, largest);
    logger::info(line);
}

// Texture coordinate of texel edge px. Renderers that turn a quad back into a copy truncate
// u x size, so a quotient that rounded one ulp low would start the copy a texel early.
float texel_edge(int px, int size) {
    const float fsize = static_cast<float>(size);
    float u = static_cast<float>(px) / fsize;
    if (u * fsize < static_cast<float>(px)) u = std::nextafter(u, 2.0f);
    return u;
}

void grow(std::size_t n) {
    if (g_lo.size() >= n) return;
    g_lo.resize(n);
    g_hi.resize(n);
    g_mid.resize(n);
    g_pts.resize(n);
    g_shifted.resize(n);
}

void scope_painter(void* ctx, float w, float h) {
    ui::paint_scope(*static_cast<const int*>(ctx), w, h);
}

void shifted_line(int n, float dy) {
    for (int k = 0; k < n; ++k) g_shifted[k] = {g_pts[k].x, g_pts[k].y + dy};
    polyline(g_shifted.data(), n);
}

void mean_line(int channel, int n) {
    const std::uint32_t c = ui::scope_color(channel);
    const int r = static_cast<int>((c >> 16) & 0xff);
    const int g = static_cast<int>((c >> 8) & 0xff);
    const int b = static_cast<int>(c & 0xff);
    SDL_SetRenderDrawBlendMode(g_ren, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(g_ren, r, g, b, 60);
    shifted_line(n, -1);
    shifted_line(n, 1);
    SDL_SetRenderDrawColor(g_ren, std::min(255, r + 70), std::min(255, g + 70),
                           std::min(255, b + 70), 255);
    // Blending an opaque colour gives the colour itself; without it the software renderer
    // writes the points instead of mixing each one.
    SDL_SetRenderDrawBlendMode(g_ren, SDL_BLENDMODE_NONE);
    polyline(g_pts.data(), n);
    SDL_SetRenderDrawBlendMode(g_ren, SDL_BLENDMODE_BLEND);
}

void envelope(int channel, const gfx::Rect& r, int n) {
    const double k = g_k;
    const double cw = static_cast<double>(r.w) / n;
    const double half = r.h / 2.0;
    const double amp = r.h / 2.0 - 2;
    const double min_h = 1.6 / k;
    for (int i = 0; i < n; ++i) {
        double top = half - g_hi[i] * amp;
        double height = (half - g_lo[i] * amp) - top;
        if (height < min_h) {
            top += (height - min_h) / 2;
            height = min_h;
        }
        const double x = cw * i;
        const SDL_Rect src{round_px(x * k), round_px(top * k), round_px((cw + 0.6) * k),
                           round_px(height * k)};
        const SDL_Rect dst{round_px((x + r.x) * k), round_px((top + r.y) * k), src.w, src.h};
        g_batch.add(src, dst);
        g_pts[i] = {static_cast<float>((cw * (i + 0.5) + r.x) * k),
                    static_cast<float>((half + r.y - g_mid[i] * amp) * k)};
    }

    SDL_Texture* tex = cached_image("scope", channel, r.w, r.h, 0, scope_painter, &channel);
    if (tex != nullptr && !g_batch.src.empty()) {
        if (mesh_available() && g_batch.src.size() >= kCheckMinParts && check_due(kEnvelope)) {
            PartBatch copy = g_batch;
            self_check(
                "Ausschnitte", g_batch.src.size(), [&] { g_batch.draw_copies(tex); },
                [&] { copy.draw_geometry(tex); });
        }
        if (prefer_copies() || !g_batch.draw_geometry(tex)) g_batch.draw_copies(tex);
    }
    g_batch.clear();
}

}  // namespace

void PartBatch::add(const SDL_Rect& s, const SDL_Rect& d) {
    src.push_back(s);
    dst.push_back(d);
}

void PartBatch::clear() {
    vertices.clear();
    src.clear();
    dst.clear();
}

void PartBatch::draw_copies(SDL_Texture* tex) const {
    for (std::size_t i = 0; i < src.size(); ++i) SDL_RenderCopy(g_ren, tex, &src[i], &dst[i]);
}

bool PartBatch::draw_geometry(SDL_Texture* tex) {
    if (g_geometry_failed) return false;
    const GeometryFn fn = geometry_fn();
    int tw = 0, th = 0;
    if (fn == nullptr || SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0 || tw <= 0 ||
        th <= 0)
        return false;

    vertices.clear();
    const SDL_Color white{255, 255, 255, 255};
    for (std::size_t i = 0; i < src.size(); ++i) {
        const SDL_Rect& s = src[i];
        const SDL_Rect& d = dst[i];
        const int x0 = std::max(0, s.x), x1 = std::min(s.x + s.w, tw);
        const int y0 = std::max(0, s.y), y1 = std::min(s.y + s.h, th);
        if (x1 <= x0 || y1 <= y0) continue;
        const float l = static_cast<float>(d.x), t = static_cast<float>(d.y);
        const float rr = static_cast<float>(d.x + d.w), b = static_cast<float>(d.y + d.h);
        const float u0 = texel_edge(x0, tw), u1 = texel_edge(x1, tw);
        const float v0 = texel_edge(y0, th), v1 = texel_edge(y1, th);
        vertices.push_back({{l, t}, white, {u0, v0}});
        vertices.push_back({{rr, t}, white, {u1, v0}});
        vertices.push_back({{rr, b}, white, {u1, v1}});
        vertices.push_back({{l, b}, white, {u0, v1}});
    }
    const std::size_t quads = vertices.size() / 4;
    for (std::size_t q = indices.size() / 6; q < quads; ++q) {
        const int v = static_cast<int>(4 * q);
        indices.insert(indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
    }
    if (quads == 0) {
        clear();
        return true;
    }
    if (fn(g_ren, tex, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
           static_cast<int>(6 * quads)) != 0) {
        g_geometry_failed = true;
        logger::warn(std::string("SDL_RenderGeometry abgelehnt, zurueck auf Einzelkopien: ") +
                     SDL_GetError());
        return false;
    }
    clear();
    return true;
}

int scope_columns(float w) {
    const double by_units = std::floor(w / 1.5);
    const double by_pixels = std::floor(w * g_k / 3);
    return static_cast<int>(std::max({8.0, by_units, by_pixels}));
}

namespace {

// Fills the column buffers of channel c for n columns; silence is a flat line.
void columns(int c, int n) {
    int last = 0;
    if (!ui::scope_data(c, n, g_lo.data(), g_hi.data(), g_mid.data(), &last)) {
        std::fill_n(g_lo.begin(), n, 0.0f);
        std::fill_n(g_hi.begin(), n, 0.0f);
        std::fill_n(g_mid.begin(), n, 0.0f);
    }
}

std::uint64_t mix_in(std::uint64_t h, const void* data, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 1099511628211ULL;
    return h;
}

}  // namespace

std::uint64_t scope_look(const gfx::Rect& r) {
    std::uint64_t h = 1469598103934665603ULL;
    if (g_ren == nullptr || !(r.w > 0) || !(r.h > 0)) return h;
    const int n = scope_columns(r.w);
    grow(static_cast<std::size_t>(n));
    const int channels = ui::scope_channels();
    h = mix_in(h, &channels, sizeof channels);
    for (int c = 0; c < channels; ++c) {
        const std::uint32_t colour = ui::scope_color(c);
        h = mix_in(h, &colour, sizeof colour);
        columns(c, n);
        const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(float);
        h = mix_in(h, g_lo.data(), bytes);
        h = mix_in(h, g_hi.data(), bytes);
        h = mix_in(h, g_mid.data(), bytes);
    }
    return h;
}

void draw_scope(const gfx::Rect& r) {
    if (g_ren == nullptr || !(r.w > 0) || !(r.h > 0)) return;
    const int n = scope_columns(r.w);
    grow(static_cast<std::size_t>(n));

    const double k = g_k;
    const int x0 = round_px(r.x * k), y0 = round_px(r.y * k);
    SDL_Rect clip{x0, y0, round_px((r.x + static_cast<double>(r.w)) * k) - x0,
                  round_px((r.y + static_cast<double>(r.h)) * k) - y0};
    // Inside a clip already set (a frame drawn in parts), and that clip back afterwards.
    SDL_Rect outer{};
    const bool clipped = SDL_RenderIsClipEnabled(g_ren) == SDL_TRUE;
    if (clipped) {
        SDL_RenderGetClipRect(g_ren, &outer);
        if (!SDL_IntersectRect(&clip, &outer, &clip)) return;
    }
    SDL_RenderSetClipRect(g_ren, &clip);

    const int channels = ui::scope_channels();
    for (int c = 0; c < channels; ++c) {
        columns(c, n);
        envelope(c, r, n);
        mean_line(c, n);
    }
    SDL_RenderSetClipRect(g_ren, clipped ? &outer : nullptr);
}

void polyline(const SDL_FPoint* p, int n) {
    if (!batched_lines()) {
        SDL_RenderDrawLinesF(g_ren, p, n);
        return;
    }
    if (check_due(kLines)) {
        self_check(
            "Linien", static_cast<std::size_t>(n), [&] { SDL_RenderDrawLinesF(g_ren, p, n); },
            [&] { polyline_batched(p, n); });
    }
    polyline_batched(p, n);
}

void polyline_batched(const SDL_FPoint* p, int n) {
    if (n < 2) return;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(g_ren, &w, &h);
    g_rects.clear();
    g_points.clear();
    bool drew = false;
    for (int i = 0; i + 1 < n; ++i) {
        const SDL_FPoint a = p[i], b = p[i + 1];
        const bool same_x = a.x == b.x, same_y = a.y == b.y;
        // Each segment leaves its end point to the next one; only the last may draw it, and
        // not when it closes the line onto its own start.
        bool with_end = false;
        if (i == n - 2) {
            with_end = !drew || b.x != p[0].x || b.y != p[0].y;
        } else if (same_x && same_y) {
            continue;
        }
        const float end = with_end ? 1.0f : 0.0f;
        if (same_x) {
            SDL_FRect rect{a.x, std::min(a.y, b.y), 1, std::fabs(b.y - a.y) + end};
            if (!with_end && b.y < a.y) rect.y += 1;
            g_rects.push_back(rect);
        } else if (same_y) {
            SDL_FRect rect{std::min(a.x, b.x), a.y, std::fabs(b.x - a.x) + end, 1};
            if (!with_end && b.x < a.x) rect.x += 1;
            g_rects.push_back(rect);
        } else {
            const int ax = static_cast<int>(std::round(a.x)),
                      ay = static_cast<int>(std::round(a.y));
            const int bx = static_cast<int>(std::round(b.x)),
                      by = static_cast<int>(std::round(b.y));
            // SDL clips such a segment to the viewport first, which moves its start: only its
            // own drawing gives the same pixels then.
            if (std::min(ax, bx) < 0 || std::min(ay, by) < 0 || std::max(ax, bx) >= w ||
                std::max(ay, by) >= h) {
                SDL_RenderDrawLinesF(g_ren, p, n);
                return;
            }
            const int dx = std::abs(bx - ax), dy = std::abs(by - ay);
            const int sx = bx > ax ? 1 : -1, sy = by > ay ? 1 : -1;
            const bool flat = dx >= dy;
            const int major = flat ? dx : dy, minor = flat ? dy : dx;
            int d = 2 * minor - major;
            int x = ax, y = ay;
            const int count = major + (with_end ? 1 : 0);
            for (int j = 0; j < count; ++j) {
                g_points.push_back({static_cast<float>(x), static_cast<float>(y)});
                if (d < 0) {
                    d += 2 * minor;
                    if (flat)
                        x += sx;
                    else
                        y += sy;
                } else {
                    d += 2 * (minor - major);
                    x += sx;
                    y += sy;
                }
            }
        }
        drew = true;
    }
    if (!g_rects.empty())
        SDL_RenderFillRectsF(g_ren, g_rects.data(), static_cast<int>(g_rects.size()));
    if (!g_points.empty())
        SDL_RenderDrawPointsF(g_ren, g_points.data(), static_cast<int>(g_points.size()));
}

}  // namespace platform
