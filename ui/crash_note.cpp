// The note about a crash of the previous run: it offers to mail the saved report or to discard
// it, and takes every click until one of the two is chosen.
#include <algorithm>

#include "i18n/i18n.h"
#include "i18n/product.h"
#include "platform/platform.h"
#include "support/crash_handler.h"
#include "support/logger.h"
#include "support/version.h"
#include "theme/theme.h"
#include "ui/internal/crash_mail.h"
#include "ui/internal/draw.h"
#include "ui/internal/panels.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

namespace {

// Shows one modal note backed by g_crash, which holds the report text, the open flag and the
// rectangles of the last drawing. set_crash_report fills it and opens it, draw_crash paints it and
// stores where the box and buttons landed, and crash_action takes the code of the chosen button.
// Sending builds a mailto link from the report and the log's tail; both choices end in discard,
// which closes the note and clears the stored report.
constexpr std::size_t kLogLines = 40;
// Keeps the link within what mail programs take; encoding can triple the body.
constexpr std::size_t kMaxBody = 6000;

// The unreserved set of RFC 3986; other bytes, including the newline and each byte of a multi-byte
// character, become %XX in url_encode.
bool unreserved(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
           b == '.' || b == '_' || b == '~';
}

// A cut inside a multi-byte character would leave the mail with invalid text.
std::size_t cut_at_character(const std::string& s, std::size_t n) {
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80) --n;
    // n is now the start of a character or 0, so the prefix before it holds whole characters. If a
    // three-byte character fills bytes 5999 to 6001, a cut at 6000 steps back to 5999.
    return n;
}

void discard() {
    g_crash.open = false;
    g_crash.report.clear();
    crash_handler::clear_report();
    g_dirty = true;
}

}  // namespace

std::string url_encode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // char may be signed, and a negative value shifted right would index outside kHex. As
        // unsigned, 0xC3 splits into 12 and 3 and becomes %C3.
        const auto b = static_cast<unsigned char>(ch);
        if (unreserved(b)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0f];
        }
    }
    return out;
}

std::string crash_mail_link(const std::string& report) {
    const std::string subject = std::string("Orvalune ") + version::kVersion + " (Build " +
                                version::kBuild + ") crash report";
    std::string body = report + "\n--- Log ---\n";
    for (const std::string& line : logger::tail(kLogLines)) body += line + "\n";
    // The limit counts bytes before encoding. The log comes last in the body, so a cut takes log
    // text first and reaches the report if that alone exceeds 6000 bytes.
    if (body.size() > kMaxBody) {
        body.resize(cut_at_character(body, kMaxBody));
        body += "\n[...]";
    }
    return std::string("mailto:") + ORVL_PRODUCT_MAIL + "?subject=" + url_encode(subject) +
           "&body=" + url_encode(body);
}

void set_crash_report(const std::string& text) {
    g_crash.report = text;
    g_crash.open = true;
    g_dirty = true;
}

void crash_action(int code) {
    if (!g_crash.open) return;
    if (code == 33) {
        // The link must be built before discard, which empties g_crash.report.
        platform::open_uri(crash_mail_link(g_crash.report));
        discard();
    } else if (code == 34) {
        discard();
    }
}

void draw_crash(float w, float h) {
    const auto& c = theme::colors();
    gfx::fill_rect({0, 0, w, h}, c[27]);

    const char* title = i18n::T("crash_title");
    const char* text = i18n::T("crash_text");
    const float bw = std::min(w - 30, 520.0f);
    const float th = gfx::wrapped_height(text, 14, bw - 48);
    // The extra 154 units hold 66 above the text, the button row starting 60 above the lower edge,
    // and 28 between them.
    const float bh = th + 154;
    const gfx::Rect box{(w - bw) / 2, (h - bh) / 2, bw, bh};
    g_crash.box = box;

    gfx::fill_round_rect({box.x, box.y + 6, box.w, box.h}, 14, 0x66000000);
    gfx::fill_round_rect_vgrad(box, 14, c[2], theme::mix(c[3], c[2], 0.5f));
    gfx::occlude(box);
    gfx::stroke_round_rect(box, 14, theme::with_alpha(c[26], 0.7f), 1.5f);

    gfx::fill_circle(box.x + 34, box.y + 39, 10, c[26]);
    gfx::text({box.x + 28, box.y + 29, 12, 20}, "!", 14, 0xffffffff, gfx::Align::Center, true);
    text_fit({box.x + 54, box.y + 24, bw - 78, 30}, title, 17, 12, c[8], gfx::Align::Left, true);
    gfx::text_wrapped({box.x + 24, box.y + 66, bw - 48, th + 4}, text, 14, c[6]);

    const char* send = i18n::T("crash_send");
    const char* discard_text = i18n::T("crash_discard");
    const float by = box.y + box.h - 60;
    const float sw = gfx::text_width(send, 14, true) + 40;
    const gfx::Rect send_r{box.x + box.w - 24 - sw, by, sw, 36};
    const float dw = gfx::text_width(discard_text, 14) + 36;
    const gfx::Rect discard_r{send_r.x - 10 - dw, by, dw, 36};
    g_crash.send_button = send_r;
    g_crash.discard_button = discard_r;

    gfx::fill_round_rect(send_r, 8, theme::with_alpha(c[9], g_hover == 33 ? 1.0f : 0.85f));
    gfx::text(send_r, send, 14, 0xffffffff, gfx::Align::Center, true);
    button_bg(discard_r, g_hover == 34);
    gfx::text(discard_r, discard_text, 14, c[6], gfx::Align::Center);
}

}  // namespace ui
