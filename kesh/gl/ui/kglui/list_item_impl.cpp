/*
 * Implements a list row that takes left-button input, reports it as events and draws itself. Mouse
 * handling arms and tracks the side button and can open the label editor, but leaves value_
 * unchanged. The send methods build on one shared event layout, so a receiver can tell rows apart
 * the same way for every kind. Drawing takes two steps that share geometry_: draw_decoration
 * writes the vertex ranges and draw_content renders them, so the decoration must be prepared
 * first.
 */
#include "kesh/gl/ui/kglui/list_item.h"

#include <utility>

#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/kglui_draw.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"

namespace kesh::kglui {

// The toggle gets invalid_id because the entry is identified by index_ and custom_id_ in its
// events. Until index_ is assigned it stays -1.
list_item::list_item(const std::string& name, int custom_id) : toggle(name, invalid_id, false), custom_id_(custom_id) {
    action_on_mouse_down_ = true;
    forward_mouse_ = true;
    text_alignment_[0] = 1;
    apply_skin_type(skin_type_list_entry);
}

void list_item::set_label(const std::string& text) {
    item::set_label(text);
    if (label_as_tooltip_) set_tooltip(label_);
}

// Two flags follow the side button: armed means the press began on it, pressed means the pointer
// is still over it. Buttons other than the left one are refused before any flag changes.
bool list_item::on_mouse(const item_mouse_event& record) {
    if (record.button != mouse_button_left) return false;
    const vector2i& p = record.local_position;
    switch (record.state) {
        case mouse_pressed:
            pressed_ = side_button_pressed_ = side_button_armed_ = false;
            if (hits_side_button(p)) side_button_pressed_ = side_button_armed_ = true;
            // The list selects and drags.
            return false;
        case mouse_double_clicked:
            pressed_ = side_button_pressed_ = side_button_armed_ = false;
            if (hits_side_button(p)) {
                // A second quick press on the side button counts as a press, so its release sends
                // another click. The label editor opens only away from the button.
                side_button_pressed_ = side_button_armed_ = true;
            } else if (editable_) {
                open_label_editor();
            }
            return true;
        case mouse_released:
            // Releasing outside sends nothing, because the last drag cleared side_button_pressed_.
            // Dragging back over the button before release restores it.
            if (side_button_armed_ && side_button_pressed_) send_side_button_event();
            pressed_ = side_button_pressed_ = side_button_armed_ = false;
            return true;
        case mouse_dragged:
            if (side_button_armed_) side_button_pressed_ = hits_side_button(p);
            return true;
        default:
            return false;
    }
}

// The entry at index 3 with custom id 42 sends id 3 and caller_id 42.
event list_item::make_entry_event(event_kind::kind kind) const {
    event e;
    e.type = item_type_list_item;
    e.id = index_;
    e.caller_id = custom_id_;
    e.string_id = string_id_;
    e.caller_string_id = string_id_;
    e.event_type = kind;
    return e;
}

void list_item::send_value_event() {
    event e = make_entry_event(event_kind::value_changed);
    e.b_value = value_;
    send_event(std::move(e));
}

void list_item::send_label_event() {
    event e = make_entry_event(event_kind::text_edited);
    e.s_value = label_;
    e.s_data = saved_text_;
    send_event(std::move(e));
}

void list_item::send_side_button_event() {
    send_event(make_entry_event(event_kind::clicked));
}

// Returns false without touching the geometry for skins that have no body quad, such as
// skin_type_check.
bool list_item::draw_decoration(const vector2i& position, float opacity) {
    const int t = skin_type_;
    if (t != skin_type_plain && t != skin_type_transparent && t != skin_type_list_entry) return false;
    const double a = opacity;
    const float inset = t == skin_type_list_entry ? 1.0f : 0.0f;
    colour4d body;
    if (auto_colours_) {
        // Selection wins over the alternating row shades. An index of -1 gives -1 % 2 == -1, so it
        // takes the odd shade.
        if (value_) body = {0.5372, 0.2313, 0.2313, a};
        else if (index_ % 2 != 0) body = {0.1764, 0.1764, 0.1764, a};
        else body = {0.1176, 0.1176, 0.1176, a};
    } else {
        body = value_ ? second_colour_ : colour_;
        body[3] *= a;
    }
    // A list entry of 100 by 20 at (10, 40) gets a body from (11, 41) to (109, 59), while the
    // overlay below covers the full rectangle.
    const float x1 = static_cast<float>(position.x()) + inset, y1 = static_cast<float>(position.y()) + inset;
    const float x2 = static_cast<float>(position.x() + size_.x()) - inset;
    const float y2 = static_cast<float>(position.y() + size_.y()) - inset;
    gl::vertex_c4f_v2f* v = geometry_.map_buffer();
    auto quad = [&](int first, float ax, float ay, float bx, float by, const colour4d& c) {
        const float r = static_cast<float>(c[0]), g = static_cast<float>(c[1]), b = static_cast<float>(c[2]),
                    al = static_cast<float>(c[3]);
        // The corners zigzag so that four vertices form two triangles as a strip.
        v[first + 0] = {r, g, b, al, ax, ay};
        v[first + 1] = {r, g, b, al, ax, by};
        v[first + 2] = {r, g, b, al, bx, ay};
        v[first + 3] = {r, g, b, al, bx, by};
    };
    quad(0, x1, y1, x2, y2, body);
    set_draw_ranges(0, draw_range{0, 4, GL_TRIANGLE_STRIP});
    const bool pressed_focused = pressed_ && focused_;
    if (hovered_ || drop_highlight_ || pressed_focused) {
        // Hover and focused press add up to 0.5, whereas a drop highlight replaces both with 0.6.
        // Opacity then scales the result.
        const double overlay = drop_highlight_ ? 0.6 : (hovered_ ? 0.25 : 0.0) + (pressed_focused ? 0.25 : 0.0);
        quad(4, static_cast<float>(position.x()), static_cast<float>(position.y()),
             static_cast<float>(position.x() + size_.x()), static_cast<float>(position.y() + size_.y()),
             colour4d{1, 1, 1, overlay * a});
        set_draw_ranges(1, draw_range{4, 4, GL_TRIANGLE_STRIP});
    }
    // Both quads must be written before this, as v is invalid once the buffer is unmapped.
    geometry_.unmap_buffer();
    return true;
}

bool list_item::draw_content(const vector2i& position, float opacity) {
    kglui_interface* ui = kglui_interface::instance();
    const int t = skin_type_;
    const bool overlay = hovered_ || (pressed_ && focused_);
    // Index 0 is the body and 1 the overlay, matching the ranges set in draw_decoration.
    auto part = [&](int index, draw_mode::mode mode) {
        ui->set_program_mode(program_mode::none);
        ui->set_draw_colour(mode, opacity, 1.0f, false);
        draw_item_vertex_ranges_c4f(*this, geometry_, index);
    };
    if (t == skin_type_list_entry || t == skin_type_plain || t == skin_type_transparent) {
        part(0, auto_colours_ ? draw_mode::pure_colour : draw_mode::colour);
        if (overlay || (t == skin_type_transparent && drop_highlight_)) part(1, draw_mode::pure_colour);
        return true;
    }
    if (t == skin_type_check) {
        gl::texture* picture = nullptr;
        const skin_state state = value_ ? skin_state_selected : skin_state_free;
        // Without a usable texture nothing is drawn, yet the skin still counts as handled.
        if (ui->get_skin_texture(picture, skin_type_check, state) && picture != nullptr && picture->is_valid()) {
            ui->select_program(picture);
            if (auto_colours_) {
                if (value_) ui->set_colour(colour4d{1, 1, 1, 1}, draw_mode::tint_keeping_white, opacity, 1.0f, false);
                else ui->set_draw_colour(draw_mode::texture, opacity, 1.0f, false);
            } else {
                ui->set_colour(pressed_ ? second_colour_ : colour_, draw_mode::tint_keeping_white, opacity, opacity,
                               false);
            }
            // The row height serves as both width and height, so a 200 by 20 row shows a 20 by 20
            // picture at its left edge.
            picture->draw(static_cast<float>(position.x()), static_cast<float>(position.y()),
                          static_cast<float>(size_.y()), static_cast<float>(size_.y()));
            ui->set_program_mode(program_mode::none);
        }
        return true;
    }
    return false;
}

}  // namespace kesh::kglui
