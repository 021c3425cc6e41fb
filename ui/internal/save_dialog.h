// Typing into the save dialog's name field.
#pragma once

namespace ui {

// Adds one text input event's piece to the name, or refuses all of it.
void save_dialog_type(const char* piece);

}  // namespace ui
