#pragma once

// What the value sliders (slider, slider_2d, slider_ltc) do alike: the key
// that opens their value editor, the pointer's place after a drag and the
// strips of their bars and how a clip-label bar is drawn. Each slider keeps
// its own drag rules.

#include <algorithm>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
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

// Pixels of an inner length n that a value fills (0..n): all of them from
// the maximum on, and when the range has no width.
inline int fill_pixels(double value, double min_value, double max_value, int n) {
    if (value >= max_value || max_value <= min_value) return n;
    const int fill = to_int_truncated((value - min_value) / (max_value - min_value) * n);
    return clamp_to_range(fill, 0, std::max(n, 0));
}

// A box at `position` of `size`, as the floats its geometry takes.
struct box_f {
    float x, y, w, h;
};
inline box_f float_box(const vector2i& position, const vector2i& size) {
    return {static_cast<float>(position.x()), static_cast<float>(position.y()), static_cast<float>(size.x()),
            static_cast<float>(size.y())};
}

inline void set_corner(gl::vertex_v2f& v, float x, float y) { v = {x, y}; }
inline void set_corner(gl::vertex_t2f_v2f& v, float x, float y) { v = {0.0f, 0.0f, x, y}; }

// The four vertices of a triangle strip filling (x0, y0)..(x1, y1).
template <typename Vertex>
void quad(Vertex* v, float x0, float y0, float x1, float y1) {
    set_corner(v[0], x0, y0);
    set_corner(v[1], x0, y1);
    set_corner(v[2], x1, y0);
    set_corner(v[3], x1, y1);
}

// The three strips of a filled bar w by h at (x, y): the frame, the track
// one pixel inside it and the first `fill` pixels of the track.
template <typename Vertex>
void bar_quads(Vertex* v, float x, float y, float w, float h, float fill) {
    quad(v, x, y, x + w, y + h);
    quad(v + 4, x + 1, y + 1, x + w - 1, y + h - 1);
    quad(v + 8, x + 1, y + 1, x + 1 + fill, y + h - 1);
}

// Draws the strips bar_quads laid down at the start of `geometry` as a
// clip-label bar: a black frame, a white track lit by hovering and pressing,
// and the fill in the draw colour a little brighter.
template <typename Vertex>
void draw_clip_bar(kglui_interface& ui, const gl::gl_vertex_array<Vertex>& geometry, bool hovered, bool pressed,
                   float opacity) {
    constexpr colour4d black{0.0, 0.0, 0.0, 1.0};
    constexpr colour4d white{1.0, 1.0, 1.0, 1.0};
    float e = hovered ? 0.45f : 0.35f;
    if (pressed) e += 0.1f;
    ui.set_colour(black, draw_mode::pure_colour, opacity, 1.0f, false);
    geometry.draw_arrays(GL_TRIANGLE_STRIP, 0, 4);
    ui.set_colour(white, draw_mode::pure_colour, opacity, e, false);
    geometry.draw_arrays(GL_TRIANGLE_STRIP, 4, 4);
    ui.set_draw_colour(draw_mode::pure_colour, opacity, e + 0.2f, false);
    geometry.draw_arrays(GL_TRIANGLE_STRIP, 8, 4);
}

}  // namespace kesh::kglui::slider_shared
