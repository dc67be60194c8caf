/*
 * Draws a thin bar centred in its item rectangle and turns left-button drags on it into
 * incremental movement events. One helper computes the bar for both the vertex buffer and the
 * batched quad, so the two agree. The buffer must be sized by init_draw first; until then updating
 * and drawing do nothing with it. Between press and release, the drag flag and the last pointer
 * position carry the drag from one mouse event to the next.
 */
#include "kesh/gl/ui/kglui/line.h"

#include <GL/glew.h>

#include <array>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/look_digest.h"

namespace kesh::kglui {

line::line(const std::string& name, int id) : item(name, id) {
    set_size(120, 8);
}

// Setting manipulable_ later makes such a line draggable but still without dots, as grip_dots_ is
// off here.
line::line(int width, int height, float line_width, bool vertical, int id)
    : item("", id), vertical_(vertical), line_width_(line_width), grip_dots_(false) {
    set_size(width, height);
}

line::~line() = default;

void line::init_draw() {
    // Vertices 0 to 3 are the bar's strip and 4 to 6 the grip dots.
    geometry_.resize(7, GL_STREAM_DRAW);
}

// A 120 x 8 horizontal line of thickness 1 at (10, 20) gives y0 = 20 + 3.5, so the bar is 10,
// 23.5, 130, 24.5. A thickness above the item's extent sticks out equally on both sides.
std::array<float, 4> line::bar(const vector2i& position) const {
    const float x = static_cast<float>(position.x());
    const float y = static_cast<float>(position.y());
    const float w = static_cast<float>(size_.x());
    const float h = static_cast<float>(size_.y());
    const float t = line_width_;
    if (vertical_) {
        const float x0 = x + (w - t) / 2.0f;
        return {x0, y, x0 + t, y + h};
    }
    const float y0 = y + (h - t) / 2.0f;
    return {x, y0, x + w, y0 + t};
}

void line::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    if (geometry_.count() < 7) return;
    const std::array<float, 4> b = bar(position);
    gl::vertex_v2f* v = geometry_.map_buffer();
    v[0] = {b[0], b[1]};
    v[1] = {b[0], b[3]};
    v[2] = {b[2], b[1]};
    v[3] = {b[2], b[3]};
    // For that same line the dots lie at x 66, 70 and 74, y 26.5. A vertical line leaves these
    // three vertices unwritten, and on_draw must not draw them.
    if (!vertical_) {
        const float t = line_width_;
        const float centre = static_cast<float>(position.x()) + static_cast<float>(size_.x() / 2);
        v[4] = {centre - 4.0f, b[1] + t + 2.0f};
        v[5] = {centre, b[1] + t + 2.0f};
        v[6] = {centre + 4.0f, b[1] + t + 2.0f};
    }
    geometry_.unmap_buffer();
}

void line::add_look(look_hasher& h) const {
    h.add(vertical_);
    h.add(line_width_);
    // Combined, so switching the dots on a line that can't be dragged doesn't count as a new look.
    h.add(manipulable_ && grip_dots_);
}

void line::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("line::on_draw()");
    if (geometry_.count() < 7) return;
    kglui_interface* ui = kglui_interface::instance();
    ui->set_program_mode(program_mode::texture_2d);
    if (auto_colours_) ui->set_draw_colour(draw_mode::colour, opacity, 0.65f, false);
    else ui->set_colour(colour_, draw_mode::colour, opacity, 1.0f, false);
    const float scale = ui->get_zoom() * ui->get_ui_scale();
    glLineWidth(scale * line_width_);
    const std::array<float, 4> b = bar(position);
    // The line's own buffer is drawn only when the quad was not batched; the dots below come from
    // the buffer either way, so it must be filled in both cases.
    if (!ui->batch_colour_quad(b[0], b[1], b[2], b[3])) geometry_.draw_arrays(GL_TRIANGLE_STRIP, 0, 4);
    // The grip dots of a horizontal line that can be dragged.
    if (manipulable_ && !vertical_ && grip_dots_) {
        // Point smoothing is shared GL state, so it is put back as found.
        const GLboolean smooth = glIsEnabled(GL_POINT_SMOOTH);
        glEnable(GL_POINT_SMOOTH);
        glPointSize(2.0f * scale);
        geometry_.draw_arrays(GL_POINTS, 4, 3);
        if (!smooth) glDisable(GL_POINT_SMOOTH);
    }
}

bool line::on_mouse(const item_mouse_event& m) {
    if (m.button != mouse_button_left) return false;
    switch (m.state) {
        case mouse_pressed:
            if (manipulable_) {
                dragging_ = true;
                // Kept in window coordinates, the space in which send_drag_event takes its
                // difference.
                last_pointer_position_ = kglui_interface::instance()->ui_to_window(m.position);
            }
            return true;
        case mouse_double_clicked:
            if (manipulable_) {
                event e;
                e.type = item_type_line;
                e.event_type = event_kind::double_pressed;
                e.id = id_;
                e.string_id = string_id_;
                send_event(std::move(e));
            }
            return true;
        case mouse_released:
            if (dragging_) {
                // Sends the remaining movement before the drag ends, so the steps add up to the
                // whole distance from press to release.
                send_drag_event(m);
                dragging_ = false;
            }
            return true;
        case mouse_dragged:
            if (dragging_) send_drag_event(m);
            return true;
        default:
            return false;
    }
}

void line::send_drag_event(const item_mouse_event& m) {
    const vector2i now = kglui_interface::instance()->ui_to_window(m.position);
    const vector2i moved = now - last_pointer_position_;
    // Moving the reference point makes each event a step, not a total: a press at y 100, then
    // drags to 104 and 110, report 4 and 6.
    last_pointer_position_ = now;
    event e;
    e.type = item_type_line;
    e.event_type = event_kind::line_dragged;
    e.id = id_;
    e.string_id = string_id_;
    e.a_data = vertical_ ? moved.x() : 0.0;
    e.b_data = vertical_ ? 0.0 : moved.y();
    send_event(std::move(e));
}

}  // namespace kesh::kglui
