/*
 * Wraps OpenGL 1.x matrix, state and primitive calls and keeps the process-wide state that goes
 * with them. The engine's primitives pass a short vertex list to draw_plain_vertex_list, while
 * make_arc_vertices only fills a caller's list and its ranges. A single before-draw hook lets held
 * drawing go out ahead of a new draw. scissor_state keeps the rectangle and flags a caller asked
 * for apart from what GL gets, so that a temporary bound can be laid over them and lifted again.
 */
#include "kesh/gl/gl_impl.h"

#include <algorithm>
#include <cmath>

#include "kesh/config_singleton.h"
#include "kesh/log.h"

namespace kesh::gl {

// ---------------------------------------------------------------------------
// engine

engine& engine::instance() {
    static engine* e = new engine();  // lives until the process ends
    return *e;
}

void engine::clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void engine::push_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(left, right, bottom, top, near_plane, far_plane);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void engine::pop_projection() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

void engine::pop_modelview() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void engine::pop_matrices() {
    pop_projection();
    pop_modelview();
}

void engine::enable_blend(bool on) { on ? glEnable(GL_BLEND) : glDisable(GL_BLEND); }
void engine::enable_depth_test(bool on) { on ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST); }
void engine::enable_line_smooth(bool on) { on ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH); }
void engine::set_color(float r, float g, float b, float a) {
    // What a collecting drawer holds was set up with the colour before.
    run_before_draw_hook();
    glColor4f(r, g, b, a);
}
void engine::set_line_width(float width) { glLineWidth(width); }

// The ids map to different kinds of enum: 2 to 14 give capabilities for glEnable, 25 and 26
// texture parameter names, 27 and 28 filter values, and the other cases names for glGet. A caller
// has to know the kind before passing the result on.
GLenum engine::translate_graphic_state_to_gl(graphic_state id) const {
    switch (id) {
    case 2: return GL_BLEND;
    case 3: return GL_DEPTH_TEST;
    case 4: return GL_SCISSOR_TEST;
    case 5: return GL_LINE_SMOOTH;
    case 6: return GL_POLYGON_SMOOTH;
    case 7: return GL_POINT_SMOOTH;
    case 8: return GL_TEXTURE_2D;
    case 9: return GL_TEXTURE_RECTANGLE;
    case 10: return GL_POLYGON_OFFSET_LINE;
    case 11: return GL_MULTISAMPLE;
    case 12: return GL_CULL_FACE;
    case 13: return GL_LIGHTING;
    case 14: return GL_LINE_STIPPLE;
    case 16: return GL_CURRENT_COLOR;
    case 17: return GL_COLOR_CLEAR_VALUE;
    case 18: return GL_LINE_WIDTH;
    case 19: return GL_POINT_SIZE;
    case 20: return GL_POLYGON_MODE;
    case 21: return GL_LINE_STIPPLE_PATTERN;
    case 22: return GL_BLEND_SRC;
    case 23: return GL_BLEND_DST;
    case 24: return GL_VIEWPORT;
    case 25: return GL_TEXTURE_MIN_FILTER;
    case 26: return GL_TEXTURE_MAG_FILTER;
    case 27: return GL_NEAREST;
    case 28: return GL_LINEAR;
    case 29: return GL_DEPTH_FUNC;
    case 30: return GL_COLOR_WRITEMASK;
    default:
        log_warning("graphics") << "engine::translate_graphic_state_to_gl() : graphic state not translated yet : "
                                << id;
        return GL_INVALID_ENUM;
    }
}

void engine::draw_filled_rect_corners(float x1, float y1, float x2, float y2) {
    // A strip shares its middle two points between both triangles, so the corners go in zigzag
    // order; listed around the edge they would leave part of the rectangle unfilled.
    draw_plain_vertex_list({{x1, y1}, {x1, y2}, {x2, y1}, {x2, y2}}, GL_TRIANGLE_STRIP);
}

void engine::draw_filled_rect(float x, float y, float w, float h) {
    draw_plain_vertex_list({{x, y}, {x, y + h}, {x + w, y}, {x + w, y + h}}, GL_TRIANGLE_STRIP);
}

void engine::draw_rect_outline(float x, float y, float w, float h) {
    draw_plain_vertex_list({{x, y + h}, {x, y}, {x + w, y}, {x + w, y + h}}, GL_LINE_LOOP);
}

void engine::draw_line(float x1, float y1, float x2, float y2) {
    draw_plain_vertex_list({{x1, y1}, {x2, y2}}, GL_LINES);
}

void engine::draw_triangle(float x1, float y1, float x2, float y2, float x3, float y3) {
    draw_plain_vertex_list({{x1, y1}, {x2, y2}, {x3, y3}}, GL_TRIANGLES);
}

void engine::draw_arc(int cx, int cy, int radius, int steps, float angle1, float angle2) {
    draw_plain_vertex_list(arc_fan_points(cx, cy, radius, steps, angle1, angle2), GL_TRIANGLE_FAN);
}

// With angles 0 and 90 and 2 steps, step is 45 and the points lie at 0, 45 and 90 degrees, which
// makes four with the centre. The sine is subtracted, so where y grows downwards a growing angle
// turns anticlockwise.
std::vector<vertex_v2f> arc_fan_points(int cx, int cy, int radius, int steps, float angle1, float angle2) {
    std::vector<vertex_v2f> points;
    points.push_back({static_cast<float>(cx), static_cast<float>(cy)});
    if (!std::isfinite(angle1) || !std::isfinite(angle2)) return points;
    if (steps < 1) steps = 1;

    float start = std::min(angle1, angle2);
    const float end = std::max(angle1, angle2);
    const float step = (end - start) / static_cast<float>(steps);
    constexpr double deg = 3.14159265358979323846 / 180.0;
    // The accumulated angle reaches the end only when the sums land on it; the
    // count bound ends the loop for equal angles (step 0) and for steps too
    // small to move a large angle.
    for (int i = 0; i <= steps && start <= end; ++i) {
        const double a = static_cast<double>(start) * deg;
        points.push_back({static_cast<float>(cx + radius * std::cos(a)), static_cast<float>(cy - radius * std::sin(a))});
        if (step <= 0.0f) break;  // equal angles: one point
        start += step;
    }
    return points;
}

// ---------------------------------------------------------------------------
// draw_counters

draw_counters& gl_draw_counters() {
    static draw_counters counters;
    return counters;
}

namespace {
before_draw_hook g_before_draw = nullptr;
void* g_before_draw_context = nullptr;
}  // namespace

void set_before_draw_hook(before_draw_hook hook, void* context) {
    g_before_draw = hook;
    g_before_draw_context = context;
}

// The hook is cleared before it is called because its own drawing may come back here; that inner
// call then finds null and returns instead of recursing. The hook thus runs once per installation,
// and a new one may be installed while it runs.
void run_before_draw_hook() {
    if (g_before_draw == nullptr) return;
    const before_draw_hook hook = g_before_draw;
    void* context = g_before_draw_context;
    g_before_draw = nullptr;
    hook(context);
}

// ---------------------------------------------------------------------------
// scissor_state

scissor_state& scissor_state::instance() {
    static scissor_state* s = new scissor_state();
    return *s;
}

void scissor_state::get(rect& out, bool& enabled) const {
    out = {x_, y_, width_, height_};
    enabled = enabled_;
}

// The rectangle is stored as asked, not as cut to a bound, so that clear_bound can put the full
// one back.
void scissor_state::set_rect(int x, int y, int width, int height) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    if (bounded_)
        apply();
    else
        glScissor(x, y, width, height);
    ++gl_draw_counters().scissor_changes;
}

void scissor_state::enable(bool on) {
    enabled_ = on;
    if (bounded_) {
        apply();
    } else if (enabled_ && !suspended_) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    ++gl_draw_counters().scissor_changes;
}

void scissor_state::set_bound(const rect& bound) {
    bounded_ = true;
    bound_ = bound;
    apply();
}

void scissor_state::clear_bound() {
    if (!bounded_) return;
    bounded_ = false;
    glScissor(x_, y_, width_, height_);
    if (enabled_ && !suspended_)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    ++gl_draw_counters().scissor_changes;
}

// Sends the overlap of the bound with the stored rectangle, or the bound alone while the stored
// one is disabled or suspended. A bound of 100 by 50 at (0, 0) and a stored 50 by 50 at (80, 40)
// give x 80 to 100 and y 40 to 50, so 20 by 10.
void scissor_state::apply() {
    int x0 = bound_.x, y0 = bound_.y, x1 = bound_.x + bound_.width, y1 = bound_.y + bound_.height;
    if (enabled_ && !suspended_) {
        x0 = std::max(x0, x_);
        y0 = std::max(y0, y_);
        x1 = std::min(x1, x_ + width_);
        y1 = std::min(y1, y_ + height_);
    }
    // Rectangles that do not meet give a negative difference; it becomes 0, which lets no pixel
    // through, whereas glScissor rejects a negative size and would keep the previous rectangle.
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    glEnable(GL_SCISSOR_TEST);
}

// Only the flag changes here. Besides enable(), set_bound and clear_bound read it, and so does
// set_rect while a bound is in place.
void scissor_state::set_suspended(bool suspended) { suspended_ = suspended; }

// ---------------------------------------------------------------------------
// Debug groups

namespace {
bool debug_groups_on() { return config_singleton::instance()->get_context_settings().debug_groups; }
}  // namespace

void push_debug_group(const char* text, GLuint id) {
    if (!debug_groups_on() || !glPushDebugGroup || !text) return;
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, id, -1, text);
}

void push_debug_group(const std::string& text, GLuint id) { push_debug_group(text.c_str(), id); }

void push_debug_group_text(const std::string& text) { push_debug_group(text.c_str(), 0); }

void pop_debug_group() {
    // The switch is read anew here, so it has to keep its value from a push to its pop for the
    // group stack to stay balanced.
    if (!debug_groups_on() || !glPopDebugGroup) return;
    glPopDebugGroup();
}

// ---------------------------------------------------------------------------
// Arc vertices

int make_arc_vertices(int segments, int start_offset, float r, float g, float b, float a, float cx, float cy,
                      float radius, float rect_x, float rect_y, float rect_w, float rect_h,
                      std::vector<vertex_c4f_v2f>& vertices, int first_index, std::vector<draw_range>& ranges) {
    if (segments < 1 || first_index < 0) return 0;
    const int written = segments + 1 + 4;
    const std::size_t needed = static_cast<std::size_t>(first_index) + static_cast<std::size_t>(written);
    if (vertices.size() < needed) vertices.resize(needed);

    constexpr double pi = 3.14159265358979323846;
    vertex_c4f_v2f* v = vertices.data() + first_index;
    for (int j = 0; j <= segments; ++j) {
        // The offset turns the half-disc by whole segments: with 4 segments and offset 2, theta
        // runs from pi / 2 to 3 pi / 2, the half left of the centre.
        const double theta = static_cast<double>(j + start_offset) / segments * pi;
        v[j] = {r, g, b, a, static_cast<float>(cx + radius * std::cos(theta)),
                static_cast<float>(cy - radius * std::sin(theta))};
    }
    vertex_c4f_v2f* q = v + segments + 1;
    q[0] = {r, g, b, a, rect_x, rect_y};
    q[1] = {r, g, b, a, rect_x, rect_y + rect_h};
    q[2] = {r, g, b, a, rect_x + rect_w, rect_y};
    q[3] = {r, g, b, a, rect_x + rect_w, rect_y + rect_h};

    // The first arc point serves as the fan's hub, which fills the half-disc without a centre
    // vertex because the shape is convex. The ranges count from the start of the list: 8 segments
    // at index 13 give a fan of 9 from 13 and a strip of 4 from 22.
    ranges.push_back({first_index, segments + 1, GL_TRIANGLE_FAN});
    ranges.push_back({first_index + segments + 1, 4, GL_TRIANGLE_STRIP});
    return written;
}

}  // namespace kesh::gl
