#pragma once

// An entry of the menu bar (type 25), built by menu::add_sub_menu: named
// after its drop-down, checked while the drop-down is open. Draws a filled
// rectangle in the draw colour darkened to 40 % while open (the label stays
// readable on it), a light overlay while under the pointer, its label and a down arrow at
// its right end, beside the label.

#include <string>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/menu_toggle.h"

namespace kesh::kglui {

class sub_menu_toggle : public menu_toggle {
public:
    // invalid_id, not checked (closed).
    explicit sub_menu_toggle(const std::string& name);
    sub_menu_toggle(const sub_menu_toggle&) = delete;
    sub_menu_toggle& operator=(const sub_menu_toggle&) = delete;
    ~sub_menu_toggle() override;

    int get_type() const override { return item_type_sub_menu_toggle; }
    // The size of menu_toggle, widened by the room of the arrow so that the
    // arrow never covers the label.
    void update_size() override;
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;

    // value_changed with the drop-down's index as id and the open state.
    virtual void send_value_event();

    bool is_open() const { return checked_; }

    int sub_menu_index_ = -1;  // the drop-down's index in the bar
    // Two coloured quads: the open fill and the hover overlay (the geometry
    // of menu_toggle is not used).
    gl::gl_vertex_array<gl::vertex_c4f_v2f> geometry_;
    button arrow_;
};

}  // namespace kesh::kglui
