// Hit codes and the value mapping of the faders and knobs.
#pragma once

namespace ui {

int hit(float x, float y);
// Fader position 0..1 (not limited) of strip's fader which (0 fader / level, 1 amount).
float fader_get(int strip, int which);
void fader_set(int strip, int which, float p);
void drag_to(float y);
void apply_params();

}  // namespace ui
