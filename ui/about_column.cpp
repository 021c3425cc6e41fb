// The about column: logo, name, version, tagline, the maker's notice and addresses, the outside
// component and the disclaimer, stacked in the order the panel's height was computed for.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gfx/gfx.h"
#include "i18n/i18n.h"
#include "i18n/product.h"
#include "support/version.h"
#include "theme/theme.h"
#include "ui/internal/about.h"
#include "ui/internal/icon_data.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

constexpr const char* kComponents = "libsodium \xe2\x80\x94 ISC";
constexpr float kOneLine = 4000;
constexpr float kSmall = 12, kTiny = 10.5f;
constexpr float kMinReport = 9;

float line_height(const char* text, float size, float at_least) {
    return std::max(at_least, std::ceil(gfx::wrapped_height(text, size, kOneLine) + 2));
}

float linux_height(float cw) {
    const float h = std::ceil(gfx::wrapped_height(i18n::T("about_linux_packages"), kSmall, cw) + 2);
    return h > 18 ? h + 2 : 20;
}

// The heights of the stacked pieces, shared by the measuring and the drawing.
struct Heights {
    float version, tagline, notice, report, linux_line, heading, title, disclaimer;
};

Heights measure(float cw) {
    Heights h{};
    h.version = line_height(version_line().c_str(), kSmall, 18);
    h.tagline = gfx::wrapped_height(i18n::T("about_tagline"), kSmall, cw - 20);
    h.notice = line_height(ORVL_PRODUCT_NOTICE, kSmall, 20);
    const std::string report = std::string(i18n::T("about_report_bug")) + " " + ORVL_PRODUCT_MAIL;
    h.report = line_height(report.c_str(), kSmall, 20);
    h.linux_line = linux_height(cw);
    h.heading = line_height(i18n::T("third_party"), kTiny, 18);
    h.title = line_height(i18n::T("about_disclaimer_title"), kTiny, 18);
    h.disclaimer = gfx::wrapped_height(i18n::T("about_disclaimer"), kTiny, cw);
    return h;
}

bool plausible_revision(const char* rev) {
    const std::size_t n = std::strlen(rev);
    return n >= 1 && n <= 11 && std::strspn(rev, "0123456789x") == n;
}

// Fills the first two "%s" of a translated pattern; anything else in it stays as it is.
std::string fill_pattern(const char* pattern, const std::string& a, const std::string& b) {
    std::string out = pattern;
    const std::string* values[] = {&a, &b};
    std::size_t at = 0;
    for (const std::string* v : values) {
        at = out.find("%s", at);
        if (at == std::string::npos) break;
        out.replace(at, 2, *v);
        at += v->size();
    }
    return out;
}

}  // namespace

std::string build_text() {
    std::string text = version::kBuild;
    const char* rev = std::getenv("SNAP_REVISION");
    if (rev != nullptr && plausible_revision(rev)) text += std::string(", Snap Rev. ") + rev;
    return text;
}

std::string version_line() {
    return fill_pattern(i18n::T("about_version"), version::kVersion, build_text());
}

float about_height(float cw) {
    const Heights h = measure(cw);
    return 100 + h.version + 14 + h.tagline + 16 + h.notice + h.report + 20 + h.linux_line + 16 +
           18 + h.heading + 16 + h.title + h.disclaimer;
}

void draw_about(float x, float top, float cw, float bottom) {
    const auto& c = theme::colors();
    const Heights h = measure(cw);
    constexpr auto kCenter = gfx::Align::Center;

    // A window too low for the column must not spill it over the close button.
    gfx::push_clip({x, top, cw, bottom - top});
    gfx::image_png(icon_data::kPng, icon_data::kPngSize, {x + (cw - 64) / 2, top, 64, 64});
    gfx::text({x, top + 74, cw, 26}, "Orvalune", 19, c[8], kCenter, true);
    float y = top + 100;
    gfx::text({x, y, cw, h.version}, version_line().c_str(), kSmall, c[7], kCenter);
    y += h.version + 14;
    // Marks below the line (Lao, Khmer) reach past the measured height: the gap below is
    // theirs to use.
    gfx::text_wrapped({x + 10, y, cw - 20, h.tagline + 16}, i18n::T("about_tagline"), kSmall, c[6],
                      kCenter);
    y += h.tagline + 16;
    gfx::text({x, y, cw, h.notice}, ORVL_PRODUCT_NOTICE, kSmall, c[7], kCenter);
    y += h.notice;

    // The label and the address are centred as one piece. In a narrow column the pair gets
    // smaller, and at the smallest size the address alone remains: it must stay whole.
    const char* label = i18n::T("about_report_bug");
    float size = kSmall, lw = 0, mw = 0;
    for (;; size -= 0.25f) {
        lw = gfx::text_width(label, size);
        mw = gfx::text_width(ORVL_PRODUCT_MAIL, size);
        if (lw + 6 + mw <= cw || size <= kMinReport) break;
    }
    const bool with_label = lw + 6 + mw <= cw;
    const float pair = with_label ? lw + 6 + mw : mw;
    const float left = x + std::max(0.0f, (cw - pair) / 2);
    // A right-to-left label reads first from the right, so the address goes to its left.
    const bool rtl = i18n::rtl();
    const float label_x = rtl ? left + mw + 6 : left;
    const float mail_x = with_label && !rtl ? left + lw + 6 : left;
    if (with_label) gfx::text({label_x, y, lw, h.report}, label, size, c[7]);
    L.set_mail = {mail_x, y, std::min(mw, cw), h.report};
    gfx::text(L.set_mail, ORVL_PRODUCT_MAIL, size, c[g_hover == 20 ? 8 : 9]);
    y += h.report;

    const float ww = std::min(cw, gfx::text_width(ORVL_PRODUCT_WEB, kSmall) + 4);
    L.set_web = {x + (cw - ww) / 2, y, ww, 18};
    gfx::text({x, y, cw, 18}, ORVL_PRODUCT_WEB, kSmall, c[g_hover == 21 ? 8 : 9], kCenter);
    y += 20;

    const char* linux_text = i18n::T("about_linux_packages");
    const float xw = std::min(cw, gfx::text_width(linux_text, kSmall) + 4);
    L.set_linux = {x + (cw - xw) / 2, y, xw, h.linux_line};
    gfx::text_wrapped({x, y, cw, h.linux_line}, linux_text, kSmall, c[g_hover == 22 ? 8 : 9],
                      kCenter);
    y += h.linux_line + 16;

    gfx::text({x, y, cw, h.heading}, i18n::T("third_party"), kTiny, c[7], kCenter, true);
    y += h.heading;
    gfx::text({x, y, cw, 18}, kComponents, kSmall, c[6], kCenter);
    y += 34;

    gfx::text({x, y, cw, h.title}, i18n::T("about_disclaimer_title"), kTiny, c[7], kCenter, true);
    y += h.title;
    const float room = bottom - y;
    if (room > 0)
        gfx::text_wrapped({x, y, cw, room}, i18n::T("about_disclaimer"), kTiny, c[7], kCenter);
    gfx::pop_clip();
}

}  // namespace ui
