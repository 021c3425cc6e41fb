// One strip of the rack: body, switch and title, knobs, the output strip's limiter switch, the
// faders' base parts and their texts.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fx/params.h"
#include "i18n/i18n.h"
#include "theme/theme.h"
#include "ui/internal/draw.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

// Paints one strip for the base picture. draw_strip condenses settings, theme and layout into a
// StripLook, paints the body first, and then hands the same record to the helpers for title,
// knobs, limiter and texts, so they agree on colour and on whether the strip is on. Index 8 is the
// output strip: it has one knob, a limiter switch and two faders, where a module strip has an on
// switch, two knobs and one fader. draw_strip checks S and the index once; the helpers rely on
// that.
constexpr int kOutput = 8;
constexpr std::uint32_t kWhite = 0xffffffff;
constexpr std::uint32_t kBlack = 0xff000000;

// What a strip's drawing depends on, worked out once.
struct StripLook {
    int i = 0;
    bool output = false;
    // The rack-wide switch, S->active. With it set but the module off, draw_knob uses a dimmed
    // strip colour for the arc instead of plain c[7].
    bool effects_on = false;
    // Needs effects_on as well as the module's own switch; the output strip has none and follows
    // effects_on alone.
    bool on = false;
    std::uint32_t color = 0;
    gfx::Rect body;
};

float right(const gfx::Rect& r) {
    return r.x + r.w;
}
float bottom(const gfx::Rect& r) {
    return r.y + r.h;
}

void draw_body(const StripLook& s) {
    const auto& c = theme::colors();
    const bool dark = theme::dark();
    const gfx::Rect& b = s.body;
    gfx::fill_round_rect({b.x, b.y + 3, b.w, b.h}, 9, 0x44000000);
    std::uint32_t top = dark ? 0xff1e2530 : 0xfffbfcfd;
    const std::uint32_t low = dark ? 0xff0d1117 : 0xffe4e9ef;
    if (s.on) top = theme::mix(top, s.color, dark ? 0.07f : 0.05f);
    gfx::fill_round_rect_vgrad(b, 9, top, low);
    const std::uint32_t rule = dark ? 0x07ffffff : 0x0a000000;
    for (float y = b.y + 6; y < bottom(b) - 6; y += 4)
        gfx::line(b.x + 3, y, right(b) - 3, y, rule, 1);
    gfx::stroke_round_rect(b, 9, s.on ? theme::with_alpha(s.color, 0.45f) : c[4], 1);
    const gfx::Rect accent{b.x + 12, b.y + 1, b.w - 24, 3};
    if (s.on) {
        gfx::fill_round_rect(accent, 1.5f, theme::with_alpha(s.color, 0.95f));
        gfx::fill_round_rect({b.x + 6, b.y, b.w - 12, 9}, 4.5f, theme::with_alpha(s.color, 0.1f));
    } else {
        gfx::fill_round_rect(accent, 1.5f, theme::with_alpha(s.color, 0.22f));
    }
    // The last argument depends on the strip index alone, 20 for strip 0 and 57 for strip 1, so
    // the screws differ between strips but not between redraws.
    screw(b.x + 8, bottom(b) - 8, 37.0f * s.i + 20);
    screw(right(b) - 8, bottom(b) - 8, 23.0f * s.i + 70);
}

void draw_switch(const StripLook& s) {
    const auto& c = theme::colors();
    const bool dark = theme::dark();
    const gfx::Rect& box = L.strip[s.i].switch_box;
    const float cx = box.x + box.w / 2, cy = box.y + box.h / 2;
    // Codes are spaced five to a strip: 100 + 5 * i is the switch, the next two are the knobs, and
    // 103 + 5 * i is the fader. Strip 3 has 115 to 118.
    const bool hover = g_hover == 100 + 5 * s.i;
    if (s.on) {
        gfx::fill_circle(cx, cy, 14, theme::with_alpha(s.color, 0.1f));
        gfx::fill_circle(cx, cy, 10.5f, theme::with_alpha(s.color, 0.22f));
        gfx::fill_circle(cx, cy, 7, s.color);
        gfx::fill_circle(cx - 2, cy - 2.2f, 2.2f, 0xb0ffffff);
    } else {
        gfx::fill_circle(cx, cy, 7, theme::mix(c[19], s.color, hover ? 0.35f : 0.12f));
        gfx::fill_circle(cx - 2, cy - 2.2f, 1.8f, dark ? 0x22ffffff : 0x66ffffff);
    }
    const std::uint32_t ring = hover  ? theme::with_alpha(s.color, 0.9f)
                               : dark ? 0xff05070a
                                      : 0xff8792a0;
    gfx::stroke_circle(cx, cy, 7, ring, 1.2f);
}

void draw_title(const StripLook& s) {
    const auto& c = theme::colors();
    const gfx::Rect& b = s.body;
    if (s.output) {
        text_fit({b.x + 8, b.y + 10, b.w - 16, 22}, i18n::T("master"), 12.5f, 9, c[8],
                 gfx::Align::Center, true);
        return;
    }
    draw_switch(s);
    const float sr = right(L.strip[s.i].switch_box);
    std::uint32_t color = c[7];
    if (s.on) color = theme::dark() ? theme::mix(s.color, kWhite, 0.25f) : s.color;
    text_fit({sr + 2, b.y + 10, right(b) - sr - 8, 22}, i18n::T(fx::module_key(s.i).c_str()), 12.5f,
             8, color, gfx::Align::Left, true);
}

// Degrees clockwise from 12 o'clock to a point on a circle.
void polar(float cx, float cy, float radius, float deg, float* x, float* y) {
    // sin goes with x and cos with y because 0 degrees is the top; the cosine is subtracted since
    // y grows downwards. 90 degrees gives (cx + radius, cy), and -135 a point at the lower left.
    const float a = deg * static_cast<float>(M_PI) / 180.0f;
    *x = cx + radius * std::sin(a);
    *y = cy - radius * std::cos(a);
}

void draw_knob(const StripLook& s, int k) {
    const auto& c = theme::colors();
    const bool dark = theme::dark();
    const float cx = L.strip[s.i].knob[k][0], cy = L.strip[s.i].knob[k][1];
    const float r = L.strip[s.i].knob[k][2];
    const int code = s.output ? 141 : 101 + 5 * s.i + k;
    const fx::Params& p = S->params;
    // A width of 2 is the full turn, so halving puts a width of 1, shown below as 100 %, in the
    // middle. Module knobs store their position directly.
    const float v = s.output ? p.width / 2 : p.modules[s.i].knob[k];
    const bool bipolar = s.output || fx::knob_bipolar(s.i, k);

    std::uint32_t kc = c[7];
    if (s.on)
        kc = s.color;
    else if (s.effects_on)
        kc = theme::mix(s.color, c[7], 0.6f);

    // Eleven dots 27 degrees apart cover the 270 degrees from -135 to 135; those at the ends and
    // in the middle are larger.
    for (int t = 0; t <= 10; ++t) {
        float x, y;
        polar(cx, cy, r + 9.5f, -135.0f + 27.0f * t, &x, &y);
        const bool major = t % 5 == 0;
        gfx::fill_circle(x, y, major ? 1.3f : 0.9f, major ? c[7] : theme::with_alpha(c[7], 0.55f));
    }

    gfx::stroke_arc(cx, cy, r + 4.5f, -135, 135, c[11], 3.2f);
    // Maps 0 to 1 onto the dotted range: 0.5 points straight up and 0.75 to 67.5 degrees. The
    // clamp keeps the pointer inside the scale when a setting lies outside it.
    const float angle = std::clamp(v * 270.0f - 135.0f, -135.0f, 135.0f);
    // A bipolar knob fills from the top towards the value, others from the left end. At 0.25 that
    // is -67.5 to 0 degrees against -135 to -67.5.
    const float ref = bipolar ? 0.0f : -135.0f;
    const float a0 = std::min(ref, angle), a1 = std::max(ref, angle);
    if (a1 - a0 > 0.5f || (bipolar && (v < 0 || v > 1))) {
        if (s.on) gfx::stroke_arc(cx, cy, r + 4.5f, a0, a1, theme::with_alpha(kc, 0.22f), 8);
        gfx::stroke_arc(cx, cy, r + 4.5f, a0, a1, kc, 3);
    }

    const bool lit = g_hover == code || g_drag == code;
    std::uint32_t top = dark ? 0xff4a5462 : 0xffffffff;
    const std::uint32_t low = dark ? 0xff151a21 : 0xffb9c3ce;
    if (lit) top = theme::mix(top, s.color, 0.25f);
    gfx::fill_circle(cx, cy + 2.5f, r, 0x66000000);
    // A rounded rectangle whose radius is half its side is a circle, which gives the disc a
    // vertical gradient. The inner disc runs the other way, darker at the top, and so looks
    // sunken.
    gfx::fill_round_rect_vgrad({cx - r, cy - r, 2 * r, 2 * r}, r, top, low);
    gfx::stroke_circle(cx, cy, r, dark ? 0xff0a0d12 : 0xff8792a0, 1);
    const float ri = 0.7f * r;
    gfx::fill_round_rect_vgrad({cx - ri, cy - ri, 2 * ri, 2 * ri}, ri, theme::mix(low, top, 0.35f),
                               dark ? theme::mix(top, kWhite, 0.06f) : top);
    gfx::stroke_circle(cx, cy, ri, theme::with_alpha(kBlack, dark ? 0.35f : 0.12f), 1);
    std::uint32_t pointer = c[7];
    if (s.on)
        pointer = s.color;
    else if (s.effects_on)
        pointer = dark ? 0xffd6dee8 : 0xff2a313b;
    float x0, y0, x1, y1;
    polar(cx, cy, 0.28f * r, angle, &x0, &y0);
    polar(cx, cy, 0.86f * r, angle, &x1, &y1);
    gfx::line(x0, y0, x1, y1, pointer, 2.4f);

    const gfx::Rect& b = s.body;
    const gfx::Rect label{b.x + 4, cy + r + 11, b.w - 8, 14};
    const std::string name = s.output ? "knob_width" : fx::knob_key(s.i, k);
    text_fit(label, i18n::T(name.c_str()), 10, 8, c[7], gfx::Align::Center, false);
    std::string value;
    if (s.output) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%.0f %%", double(p.width) * 100);
        value = buf;
    } else {
        value = fx::describe(s.i, k, v);
    }
    const bool dragged = g_drag == code;
    const std::uint32_t vc = dragged ? s.color : c[s.on ? 6 : 7];
    gfx::text({b.x + 4, label.y + 13, b.w - 8, 15}, value.c_str(), 11, vc, gfx::Align::Center,
              dragged);
}

void draw_limiter(const StripLook& s) {
    const auto& c = theme::colors();
    const bool dark = theme::dark();
    const gfx::Rect& r = L.limiter;
    const bool limiter = S->params.limiter;
    // Lit takes three things: the limiter switched on, effects running and g_lim_lit set. A flag
    // left set while bypassed therefore shows nothing.
    const bool lit = limiter && s.effects_on && g_lim_lit;
    const bool hover = g_hover == 140;
    if (lit) {
        gfx::fill_round_rect({r.x - 3, r.y - 3, r.w + 6, r.h + 6}, 8,
                             theme::with_alpha(c[25], 0.2f));
        gfx::fill_round_rect_vgrad(r, 6, theme::mix(c[25], kWhite, 0.15f), c[25]);
    } else {
        gfx::fill_round_rect_vgrad(r, 6, c[hover ? 23 : 22],
                                   theme::mix(c[22], kBlack, dark ? 0.3f : 0.05f));
    }
    gfx::stroke_round_rect(r, 6, hover ? theme::with_alpha(c[9], 0.7f) : c[4], 1);

    const float lx = r.x + 12, ly = r.y + r.h / 2;
    // The lamp has three states: switched off, on and working with a halo, and on but idle because
    // the effects are bypassed.
    if (!limiter) {
        gfx::fill_circle(lx, ly, 4, c[19]);
    } else if (s.effects_on) {
        gfx::fill_circle(lx, ly, 7, theme::with_alpha(c[20], 0.25f));
        gfx::fill_circle(lx, ly, 4, c[20]);
    } else {
        gfx::fill_circle(lx, ly, 4, c[7]);
    }
    gfx::stroke_circle(lx, ly, 4, dark ? 0xff05070a : 0xff8792a0, 1);

    const std::string label = ellipsize(i18n::T("limiter"), 10, r.w - 26, true);
    const std::uint32_t color = lit ? 0xff1b1300 : c[limiter ? 6 : 7];
    gfx::text({r.x + 20, r.y, r.w - 24, r.h}, label.c_str(), 10, color, gfx::Align::Center, true);
}

// The value text and the label under one fader.
void draw_fader_texts(const StripLook& s, int which) {
    const auto& c = theme::colors();
    const gfx::Rect& b = s.body;
    // Has to match the codes draw_strip passes to draw_fader: 143 and 144 for the output strip's
    // two faders, 103 + 5 * i for a module's.
    const int code = s.output ? 143 + which : 103 + 5 * s.i;
    const std::uint32_t color = g_drag == code ? s.color : c[s.on ? 8 : 7];
    const std::string value = fader_text(s.i, which);
    const float y = L.fader_bottom;
    if (!s.output) {
        gfx::text({b.x + 4, y + 12, b.w - 8, 16}, value.c_str(), 11.5f, color, gfx::Align::Center,
                  true);
        gfx::text({b.x + 4, y + 27, b.w - 8, 12}, i18n::T("mix"), 9, c[7], gfx::Align::Center);
        return;
    }
    // Two faders share this strip, so each text is centred on its own fader and not on the body.
    const float x = which == 0 ? L.strip[s.i].fader_x : L.strip[s.i].fader2_x;
    gfx::text({x - 40, y + 12, 80, 16}, value.c_str(), 11.5f, color, gfx::Align::Center, true);
    text_fit({x - 37, y + 27, 74, 12}, i18n::T(which == 0 ? "output" : "fx_amount"), 9, 7.5f, c[7],
             gfx::Align::Center, false);
}

}  // namespace

void draw_strip(int i) {
    if (S == nullptr || i < 0 || i > kOutput) return;
    StripLook s;
    s.i = i;
    s.output = i == kOutput;
    s.effects_on = S->active;
    s.on = s.effects_on && (s.output || S->params.modules[i].on);
    s.color = s.output ? theme::colors()[9] : theme::module_color(i);
    s.body = L.strip[i].body;

    draw_body(s);
    draw_title(s);
    draw_knob(s, 0);
    if (!s.output) draw_knob(s, 1);
    if (s.output) draw_limiter(s);

    const int fader_code = s.output ? 143 : 103 + 5 * i;
    // The track part returns before draw_fader looks at the hover and drag flags, so they change
    // nothing here; the texts below read g_drag themselves.
    draw_fader(i, 0, g_hover == fader_code, g_drag == fader_code, FaderPart::Track);
    if (s.output) draw_fader(i, 1, g_hover == 144, g_drag == 144, FaderPart::Track);
    draw_fader_texts(s, 0);
    if (s.output) draw_fader_texts(s, 1);
}

}  // namespace ui
