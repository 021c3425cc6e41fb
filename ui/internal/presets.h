// The selected preset resolved into parameters, its label, and gliding towards a parameter set.
#pragma once

#include <string>

#include "fx/params.h"

namespace ui {

// Resolves S->preset; the preset's text (translated key or user name) through text.
bool selected_params(fx::Params* out, std::string* text);
std::string preset_label();
// Switches change at once; continuous values move in the frame tick.
void glide_to(const fx::Params& target);
void stop_glide();

}  // namespace ui
