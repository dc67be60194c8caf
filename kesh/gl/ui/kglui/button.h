#pragma once

// The toolkit's push button (type 2).
//
// A click sends one action event (clicked); with the item's
// confirmation flag a "Confirmation Box" asks first. The action can fire on
// the press instead of the release, and can repeat on every draw while the
// button is held with the pointer inside. The look follows the skin type: a
// three-slice picture (1, drawn upside down while pressed), a framed flat
// rectangle (15), a flat rectangle (46), or any other picture stretched over
// the button.

#include <string>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

// The colour of a pressed button (and of other pressed widget parts).
inline constexpr colour4d pressed_button_colour{0.5372, 0.2313, 0.2313, 1.0};

class button : public item {
public:
    button(const std::string& name, int id);
    // The copy gets its own geometry.
    button(const button& other);
    ~button() override;

    int get_type() const override { return item_type_button; }
    void read_state(std::istream& in) override;                     // button_state_impl.cpp
    void write_state(std::ostream& out) const override;             // button_state_impl.cpp
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    // Lit while the pointer is over it.
    void add_look(look_hasher& h) const override;
    void update_geometry(const vector2i& position, float opacity) override;
    bool on_mouse(const item_mouse_event& record) override;
    // The button's action: sends clicked, through the confirmation box
    // when the confirmation flag is set (overridden by the sub-list button).
    virtual void on_click();

    // The action event: sender type 2, the button's id, clicked.
    event make_action_event() const;
    // Opens the "Confirmation Box" for the action at the last pointer
    // position; the action is sent when the user chooses "OK"
    // (button_confirm_impl.cpp).
    void open_confirmation_box(const event& action);

    bool action_on_mouse_down_ = false;
    bool send_event_on_button_hold_ = false;
    vector2i last_pointer_position_{0, 0};
    gl::gl_vertex_array<gl::vertex_t2f_v2f> geometry_;
};

}  // namespace kesh::kglui
