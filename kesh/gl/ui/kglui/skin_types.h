#pragma once

// The skin's picture kinds (skin types) and states, one name per value. The
// numbers are the ones stored in state files (an item's "st") and the keys
// of the skin's pictures (skin.h); they never change. A skin type stays an
// int: a state file may carry any number, and one without a picture draws
// the item's own look or nothing.

namespace kesh::kglui {

// Picture kind of an item (1 to 262) and its state.
using skin_type = int;
using skin_state = int;
inline constexpr skin_state skin_state_free = 1;      // normal
inline constexpr skin_state skin_state_hover = 2;     // mouse over
inline constexpr skin_state skin_state_selected = 3;  // pressed, switched on or active

// The types the toolkit and the application name, with the picture or the
// look each stands for.
inline constexpr skin_type skin_type_button = 1;              // "button_*.png"
inline constexpr skin_type skin_type_combo = 3;               // "combo_free.png"
inline constexpr skin_type skin_type_slider = 4;              // no picture: the slider's filled bar
inline constexpr skin_type skin_type_scroll_bar = 6;          // "widget_scroll*.png"
inline constexpr skin_type skin_type_title_bar = 7;           // "widget_bar_rectangle_*.png"
inline constexpr skin_type skin_type_minimize = 10;           // title-bar minimize button
inline constexpr skin_type skin_type_maximize = 11;           // title-bar maximize button
inline constexpr skin_type skin_type_close = 12;              // title-bar close button
inline constexpr skin_type skin_type_pin = 13;                // title-bar pin of a floating tab page
inline constexpr skin_type skin_type_clip_label = 15;         // "button_clip_*.png"; flat label and toggle
inline constexpr skin_type skin_type_label_error = 16;        // "error.png"; red flat label
inline constexpr skin_type skin_type_label_warning = 18;      // "warning.png"; amber flat label
inline constexpr skin_type skin_type_resize_grip = 41;        // "resize_*.png"
inline constexpr skin_type skin_type_plain = 46;              // no picture: text only, plain entries
inline constexpr skin_type skin_type_transparent = 57;        // "transparent.png"; entry shown when selected
inline constexpr skin_type skin_type_new = 60;                // "new_*.png"
inline constexpr skin_type skin_type_up_arrow = 73;           // "up_arrow.png": sort up
inline constexpr skin_type skin_type_down_arrow = 74;         // "down_arrow.png": sort down, drop-down arrows
inline constexpr skin_type skin_type_scroll_left = 75;        // tab bar
inline constexpr skin_type skin_type_scroll_right = 76;       // tab bar
inline constexpr skin_type skin_type_new_tab = 77;            // tab bar
inline constexpr skin_type skin_type_tab = 78;                // no picture: a tab's own look
inline constexpr skin_type skin_type_label_95 = 95;           // no picture: a label that shows its text
inline constexpr skin_type skin_type_pin_docked = 101;        // "close_pin.png"
inline constexpr skin_type skin_type_pin_floating = 102;      // "free_pin.png"
inline constexpr skin_type skin_type_minus = 103;             // "minus_*.png"
inline constexpr skin_type skin_type_label_sound_only = 108;  // "warning_soundonly.png"; green flat label
inline constexpr skin_type skin_type_check = 113;             // "skin_check*.png": a check box entry
inline constexpr skin_type skin_type_invalid_title_bar = 122; // "widget_invalid_bar_rectangle_*.png"
inline constexpr skin_type skin_type_list_entry = 123;        // no picture: a list entry underlined
inline constexpr skin_type skin_type_lock_tab = 171;          // "lock_widget_tab.png"; flat
inline constexpr skin_type skin_type_rounded_left = 181;      // no picture: rounded on the left
inline constexpr skin_type skin_type_rounded_right = 182;     // no picture: rounded on the right
inline constexpr skin_type skin_type_search_clear = 183;      // "cancel_search_*.png"
inline constexpr skin_type skin_type_search_icon = 184;       // "search_*.png"
inline constexpr skin_type skin_type_search_field = 185;      // no picture: a search field
inline constexpr skin_type skin_type_rounded_corners = 207;   // a container with rounded corners
inline constexpr skin_type skin_type_help = 229;              // "help_icon.png": title-bar third button

}  // namespace kesh::kglui
