// The top layer: popups, the save dialog, the settings panel, the status and crash notes and the
// value bubble, each drawn into the overlay.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gfx/gfx.h"

namespace ui {

// Popup list shared by the preset, device and language menus.
void open_popup(const gfx::Rect& anchor, std::vector<std::string> items, int selected,
                std::function<void(int)> on_pick);
void close_popup();
void open_presets();
void open_devices();
void open_languages();
void popup_press(float x, float y);
void popup_move(float x, float y);
void popup_wheel(int dir);
void draw_popup(float w, float h);

// Save dialog.
void open_save();
void commit_save();
void close_save();
void draw_save(float w, float h);

// Settings panel: its hit codes 13..22 and 36 (0 when none), its actions, its drawing.
int settings_hit(float x, float y);
void settings_press(int code);
void draw_settings(float w, float h);

// Notes.
void crash_action(int code);
void status_note_action();
void draw_status_note(float w, float h);
bool status_note_present();
void draw_crash(float w, float h);
void draw_bubble();
// Whether a dragged strip control has a value bubble in the current view.
bool bubble_present();
// Where the value bubble of the dragged control is drawn, shadow and pointer included.
bool bubble_rect(gfx::Rect* r);

}  // namespace ui
