#pragma once

// A horizontal or vertical bar of a given thickness, centred across its item
// rectangle (type 22): menu separators and table column separators. A
// manipulable line reports how far the pointer dragged it across its
// direction (line_dragged, incremental steps) and, when horizontal, shows
// three grip dots under the bar. It never moves itself.

#include <array>
#include <string>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

class line : public item {
public:
    // 120 x 8, horizontal, thickness 1, grip dots on.
    line(const std::string& name, int id);
    // Unnamed; not manipulable, no grip dots.
    line(int width, int height, float line_width, bool vertical, int id);
    line(const line& other) = default;
    ~line() override;

    int get_type() const override { return item_type_line; }
    void read_state(std::istream& in) override;                     // line_state_impl.cpp
    void write_state(std::ostream& out) const override;             // line_state_impl.cpp
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;
    bool on_mouse(const item_mouse_event& record) override;
    // The direction, the thickness and the grip dots.
    void add_look(look_hasher& h) const override;

    // One drag step: the pointer's window movement since the last step
    // across the line's direction.
    void send_drag_event(const item_mouse_event& record);

    bool vertical_ = false;
    float line_width_ = 1.0f;
    bool manipulable_ = false;
    bool grip_dots_ = true;
    bool dragging_ = false;
    vector2i last_pointer_position_{0, 0};
    gl::gl_vertex_array<gl::vertex_v2f> geometry_;

private:
    // The bar drawn at the position: x0, y0, x1, y1 in toolkit points.
    std::array<float, 4> bar(const vector2i& position) const;
};

}  // namespace kesh::kglui
