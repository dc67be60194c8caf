#pragma once

// The drawing engine: thin OpenGL 1.x wrappers and the toolkit's drawing
// primitives, the process-wide scissor state, GL debug groups and the arc
// vertex builders. UI thread only, with the window's GL context current.

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/state_keeper.h"

namespace kesh::gl {

class engine {
public:
    static engine& instance();

    void clear();
    // Projection: push, identity, glOrtho; then modelview: push, identity.
    // Leaves the matrix mode on modelview.
    void push_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane);
    // Pops the projection stack; the mode stays on projection.
    void pop_projection();
    // Pops the modelview stack; the mode stays on modelview.
    void pop_modelview();
    // Pops the projection stack, then the modelview stack (mode left on modelview).
    void pop_matrices();

    void enable_blend(bool on);
    void enable_depth_test(bool on);
    void enable_line_smooth(bool on);
    void set_color(float r, float g, float b, float a);
    void set_line_width(float width);

    // The GL enum of a graphic-state id; GL_INVALID_ENUM (and a WARNING
    // under "graphics") for an id without translation.
    GLenum translate_graphic_state_to_gl(graphic_state id) const;

    // Primitives: each builds its points and draws them at once with the
    // current colour, texture and program.
    void draw_filled_rect_corners(float x1, float y1, float x2, float y2);
    void draw_filled_rect(float x, float y, float w, float h);
    void draw_rect_outline(float x, float y, float w, float h);
    void draw_line(float x1, float y1, float x2, float y2);
    void draw_triangle(float x1, float y1, float x2, float y2, float x3, float y3);
    // Triangle fan of the centre and the arc points from the smaller to the
    // larger angle (degrees) in `steps` steps.
    void draw_arc(int cx, int cy, int radius, int steps, float angle1, float angle2);

private:
    engine() = default;
};

// The fan draw_arc draws: the centre, then the points at start, start + step,
// ... while the accumulated angle stays at or below the end. Equal angles give
// the centre and one point; a step count below 1 counts as 1; the number of
// arc points never exceeds steps + 1.
std::vector<vertex_v2f> arc_fan_points(int cx, int cy, int radius, int steps, float angle1, float angle2);

// What the GL layer has sent to GL since the process started: draw calls
// (every glDrawArrays and glDrawElements of the layer's drawers) and scissor
// changes (glScissor, and switching GL_SCISSOR_TEST on or off). UI thread
// only; a frame's counts are the differences across it.
struct draw_counters {
    std::uint64_t draw_calls = 0;
    std::uint64_t scissor_changes = 0;
};
draw_counters& gl_draw_counters();
inline void count_draw_call() { ++gl_draw_counters().draw_calls; }

// A function the layer's drawers run before they set up a draw (and callers
// that set GL state of their own before drawing run it first): the toolkit's
// batch of collected cell drawing installs it while it holds something, and
// draws what it holds there, so that whatever is drawn at once lands over
// what was collected before it. Removed (null) while it runs. UI thread only.
using before_draw_hook = void (*)(void* context);
void set_before_draw_hook(before_draw_hook hook, void* context);
void run_before_draw_hook();

// The process-wide scissor rectangle (window pixels as glScissor takes them).
class scissor_state {
public:
    struct rect {
        int x = 0, y = 0, width = 0, height = 0;
    };

    static scissor_state& instance();

    void get(rect& out, bool& enabled) const;
    // Stores and applies (glScissor) the rectangle.
    void set_rect(int x, int y, int width, int height);
    // Stores the flag; GL_SCISSOR_TEST is on when enabled and not suspended.
    void enable(bool on);
    // Stores the suspended flag; it takes effect at the next enable().
    void set_suspended(bool suspended);
    bool suspended() const noexcept { return suspended_; }

    // A rectangle that bounds all drawing until it is cleared (a frame that
    // redraws only the part of the window that changed): GL_SCISSOR_TEST
    // stays on and every rectangle set is cut to the bound. Applied at once.
    void set_bound(const rect& bound);
    void clear_bound();
    bool has_bound() const noexcept { return bounded_; }

private:
    scissor_state() = default;
    // Applies the stored rectangle and flag together with the bound.
    void apply();
    int x_ = 0, y_ = 0, width_ = 10, height_ = 10;
    bool enabled_ = false;
    bool suspended_ = false;
    bool bounded_ = false;
    rect bound_;
};

// GL debug groups around drawing steps; both do nothing unless the
// debug-group switch of the GL context settings is on (off by default).
void push_debug_group(const std::string& text, GLuint id = 0);
void push_debug_group(const char* text, GLuint id = 0);
void push_debug_group_text(const std::string& text);
void pop_debug_group();

// Opens a debug group for its lifetime.
class debug_group_scope {
public:
    explicit debug_group_scope(const char* text, GLuint id = 0) { push_debug_group(text, id); }
    ~debug_group_scope() { pop_debug_group(); }
    debug_group_scope(const debug_group_scope&) = delete;
    debug_group_scope& operator=(const debug_group_scope&) = delete;
};

// Writes, from `first_index` on, N + 1 points of a half-disc (point j at
// theta = (j + k) / N * pi: x = cx + r cos theta, y = cy - r sin theta)
// followed by the four rectangle corners (x, y), (x, y + h), (x + w, y),
// (x + w, y + h), all in the colour; grows the list when needed. Appends the
// two ranges (a fan of N + 1, a strip of 4) to `ranges`. Returns N + 1 + 4.
int make_arc_vertices(int segments, int start_offset, float r, float g, float b, float a, float cx, float cy,
                      float radius, float rect_x, float rect_y, float rect_w, float rect_h,
                      std::vector<vertex_c4f_v2f>& vertices, int first_index, std::vector<draw_range>& ranges);

}  // namespace kesh::gl
