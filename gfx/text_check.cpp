/*
 * Finds drawn text that is cut by its clip or lies over other text, and appends a line for each
 * case to the file named by an environment variable. Ink boxes gather in one list from new_frame()
 * on; each new box is compared with those before it, and occlude() takes out the ones that meet a
 * given rectangle. Without that file nothing is recorded.
 */
#include "gfx/internal/text_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace gfx {
namespace {

FILE* g_out = nullptr;
// Set even when the variable is missing or the open fails, so the environment is read once.
bool g_decided = false;
std::vector<check::Ink> g_inks;

FILE* out() {
    if (!g_decided) {
        g_decided = true;
        const char* path = std::getenv("ORVL_TEXTCHECK");
        // Close-on-exec: programs the window starts (browser, mail) must not inherit it.
        if (path != nullptr && *path != '\0') g_out = std::fopen(path, "ae");
    }
    return g_out;
}

}  // namespace

namespace check {

bool on() {
    return out() != nullptr;
}

void new_frame() {
    g_inks.clear();
}

void record(double x, double y, double w, double h, const Rect& clip, const char* text) {
    FILE* f = out();
    // Negated comparisons also turn away NaN sizes.
    if (f == nullptr || !(w > 0) || !(h > 0)) return;
    if (text == nullptr) text = "";
    Ink ink{x, y, x + w, y + h, text};
    const double cx1 = clip.x + clip.w;
    const double cy1 = clip.y + clip.h;
    if (ink.x0 < clip.x - 1 || ink.y0 < clip.y - 1 || ink.x1 > cx1 + 1 || ink.y1 > cy1 + 1) {
        std::fprintf(f, "CLIP\t%.0f,%.0f %.0fx%.0f\ttinte %.0f,%.0f..%.0f,%.0f\t%s\n",
                     static_cast<double>(clip.x), static_cast<double>(clip.y),
                     static_cast<double>(clip.w), static_cast<double>(clip.h), ink.x0, ink.y0,
                     ink.x1, ink.y1, text);
    }
    // Only the visible part can collide with other texts.
    ink.x0 = std::max(ink.x0, static_cast<double>(clip.x));
    ink.y0 = std::max(ink.y0, static_cast<double>(clip.y));
    ink.x1 = std::min(ink.x1, cx1);
    ink.y1 = std::min(ink.y1, cy1);
    if (!(ink.x1 > ink.x0) || !(ink.y1 > ink.y0)) {
        std::fflush(f);  // a CLIP line may be pending
        return;
    }
    for (const Ink& o : g_inks) {
        const double ow = std::min(ink.x1, o.x1) - std::max(ink.x0, o.x0);
        const double oh = std::min(ink.y1, o.y1) - std::max(ink.y0, o.y0);
        // Contact of one unit or less is tolerated: 0..50 against 49.5..90 shares 0.5 and passes.
        if (ow > 1 && oh > 1) {
            std::fprintf(f, "OVERLAP\t%s\t<->\t%s\t(%.0fx%.0f px)\n", text, o.text.c_str(), ow, oh);
        }
    }
    g_inks.push_back(std::move(ink));
    std::fflush(f);
}

}  // namespace check

void note_ellipsized(const char* text) {
    FILE* f = out();
    if (f == nullptr) return;
    std::fprintf(f, "ELLIPSIS\t%s\n", text != nullptr ? text : "");
    std::fflush(f);
}

void occupy(const Rect& r) {
    // The clip is a unit larger on each side, so this box is stored whole and not reported as cut.
    check::record(r.x, r.y, r.w, r.h, Rect{r.x - 1, r.y - 1, r.w + 2, r.h + 2}, "[Symbol]");
}

void occlude(const Rect& r) {
    if (!check::on()) return;
    const double x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    // Partly covered texts go too; a shared edge alone does not count.
    std::erase_if(g_inks, [&](const check::Ink& i) {
        return i.x0 < x1 && x0 < i.x1 && i.y0 < y1 && y0 < i.y1;
    });
}

}  // namespace gfx
