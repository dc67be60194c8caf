#pragma once

// What the value sliders (slider, slider_2d, slider_ltc) do alike: the key
// that opens their value editor and the pointer's place after a drag. Each
// slider keeps its own drag rules.

#include <algorithm>

#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui::slider_shared {

inline constexpr int vk_f2 = 0x71;
inline constexpr int key_pressed = 1;
inline constexpr int key_repeated = 2;

// F2 pressed or repeated with no modifier held: the key that opens the
// value editor.
inline bool is_value_editor_key(int key, const int* key_action) {
    const int action = key_action != nullptr ? *key_action : 0;
    if (key != vk_f2 || (action != key_pressed && action != key_repeated)) return false;
    const key_modifiers_state held = get_key_modifiers_state();
    return !held.ctrl && !held.alt && !held.shift;
}

// Pixels from the start of a bar `length` long to where `value` lies in a
// range starting at `min_value` and `range` wide (0..length; 0 when the
// range has no width): where the pointer shows again after a drag.
inline int value_offset(double value, double min_value, double range, int length) {
    int offset = 0;
    if (range > 0.0) offset = to_int_truncated((value - min_value) / range * length);
    return clamp_to_range(offset, 0, std::max(length, 0));
}

}  // namespace kesh::kglui::slider_shared
