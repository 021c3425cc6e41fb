// Shared state of the drawing layer's files; not for use outside gfx.
#pragma once

#include <pango/pangocairo.h>

#include <cstdint>

namespace gfx::state {

// The target of the current frame, or null.
cairo_t* target();
// Null until init succeeds.
PangoContext* measuring();
// Follows i18n::effective_language; drops cached widths when it changes.
void sync_language();
PangoLanguage* language();
// Owned by the cache.
const PangoFontDescription* font(float size, bool bold);
// A single-line layout on the target (or on the measuring context), language already set; null
// when neither exists. The caller unrefs it.
PangoLayout* single_line(const char* text, float size, bool bold);
// A layout wrapping at word boundaries (inside a word only when it is longer than width), on the
// target when on_target and there is one, otherwise on the measuring context.
PangoLayout* wrapped(const char* text, float size, float width, bool on_target);
// A layout on the target with the current language, or on the measuring context when
// on_target is false.
PangoLayout* new_layout(bool on_target);

void set_source(cairo_t* cr, std::uint32_t color);
void add_stops(cairo_pattern_t* p, std::uint32_t top, std::uint32_t bottom);

// Hooks of the other files into init/shutdown and language changes.
void drop_widths();
void drop_images();

}  // namespace gfx::state
