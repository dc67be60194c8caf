#pragma once

// Scoped save-and-restore of one item of GL state, named by a graphic-state
// id (see engine::translate_graphic_state_to_gl).

#include <GL/glew.h>

#include <memory>

namespace kesh::gl {

// Graphic-state ids: 2..14 name capabilities, the others values.
using graphic_state = int;
inline constexpr graphic_state gs_blend = 2;
inline constexpr graphic_state gs_depth_test = 3;
inline constexpr graphic_state gs_scissor_test = 4;
inline constexpr graphic_state gs_line_smooth = 5;
inline constexpr graphic_state gs_polygon_smooth = 6;
inline constexpr graphic_state gs_point_smooth = 7;
inline constexpr graphic_state gs_texture_2d = 8;
inline constexpr graphic_state gs_texture_rectangle = 9;
inline constexpr graphic_state gs_polygon_offset_line = 10;
inline constexpr graphic_state gs_multisample = 11;
inline constexpr graphic_state gs_cull_face = 12;
inline constexpr graphic_state gs_lighting = 13;
inline constexpr graphic_state gs_line_stipple = 14;
inline constexpr graphic_state gs_current_color = 16;
inline constexpr graphic_state gs_color_clear_value = 17;
inline constexpr graphic_state gs_line_width = 18;
inline constexpr graphic_state gs_point_size = 19;
inline constexpr graphic_state gs_polygon_mode = 20;
inline constexpr graphic_state gs_line_stipple_pattern = 21;
inline constexpr graphic_state gs_blend_src = 22;
inline constexpr graphic_state gs_blend_dst = 23;
inline constexpr graphic_state gs_viewport = 24;
inline constexpr graphic_state gs_texture_min_filter = 25;
inline constexpr graphic_state gs_texture_mag_filter = 26;
inline constexpr graphic_state gs_nearest = 27;
inline constexpr graphic_state gs_linear = 28;
inline constexpr graphic_state gs_depth_func = 29;
inline constexpr graphic_state gs_color_writemask = 30;

// A GL capability and whether it was enabled.
struct gl_state_capability {
    GLenum capability = 0;  // 0 = nothing held
    bool enabled = false;
};
// Switches the capability back when it differs from the saved flag, and then
// clears the record; leaves the record as it is when nothing differs.
void gl_state_capability_restore(gl_state_capability& record);

// Saves one GL parameter's value and restores it.
class value_keeper {
public:
    value_keeper() = default;
    ~value_keeper() = default;  // does not restore: call release()
    value_keeper(const value_keeper&) = delete;
    value_keeper& operator=(const value_keeper&) = delete;

    // Releases what was held, then holds and saves the parameter. A
    // parameter it cannot save logs an ERROR under "gl.value_keeper" and
    // stays held without saved values.
    void fetch(GLenum parameter);
    // Restores the saved value and holds nothing.
    void release();

    GLenum parameter() const noexcept { return parameter_; }
    bool has_values() const noexcept { return parameter_values_ != nullptr; }

private:
    GLenum parameter_ = 0;
    std::unique_ptr<unsigned char[]> parameter_values_;
};

// Saves the state named by the id on construction, restores it on destruction.
class state_keeper {
public:
    explicit state_keeper(graphic_state id);
    ~state_keeper();
    state_keeper(const state_keeper&) = delete;
    state_keeper& operator=(const state_keeper&) = delete;

    graphic_state id() const noexcept { return id_; }

private:
    graphic_state id_;
    std::unique_ptr<gl_state_capability> capability_;
    std::unique_ptr<value_keeper> value_;
};

}  // namespace kesh::gl
