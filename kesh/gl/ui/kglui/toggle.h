#pragma once

// The toolkit's two-state button (type 3).

#include <memory>
#include <string>

#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

class toggle : public item {
public:
    toggle(const std::string& name, int id, bool value);
    // Copies the state; an open label editor is not copied.
    toggle(const toggle& other);
    ~toggle() override;

    int get_type() const override { return item_type_toggle; }
    // Event type 12 with the toggle's id sets the value from b_value; type 7
    // the label from s_value.
    void apply_event(const event& e) override;

    bool get_value() const { return value_; }
    // Stores the value only (no event, no redraw request).
    void set_value(bool value) { value_ = value; }

    bool value_;
    bool action_on_mouse_down_ = false;
    bool editable_ = false;
    bool label_editing_ = false;
    std::unique_ptr<item> label_editor_w_;
    double picture_scale_ = 1.0;
    bool side_button_shown_ = false;
    int side_button_skin_type_ = 0;
    vector2i side_button_size_{0, 0};
    bool side_button_hovered_ = false;
    bool side_button_pressed_ = false;
    bool side_button_armed_ = false;
};

}  // namespace kesh::kglui
