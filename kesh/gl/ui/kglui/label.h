#pragma once

// The toolkit's text item (type 21).

#include <string>

#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

class label : public item {
public:
    label(const std::string& name, int id);
    label(const label& other);
    ~label() override;

    int get_type() const override { return item_type_label; }
    // With auto-resize: (text width + 8, line height) from label_size_,
    // clamped to the limits; then the parent's update_size.
    void update_size() override;
    // Ends editing when the label had the focus.
    void on_focus_lost(item* new_focus) override;
    // Event type 7 with the label's id sets the label from s_value.
    void apply_event(const event& e) override;

    // Switches in-place text editing on or off.
    void set_editing(bool editing);
    bool is_editing() const { return editing_; }
    void set_editable(bool editable) { editable_ = editable; }
    void set_text_mode(int mode) { text_mode_ = mode; }

    bool editable_ = false;
    bool editing_ = false;
    bool editing_just_started_ = false;
    int selection_anchor_ = 0;
    int caret_ = 0;
    int blink_counter_ = 0;
    bool mouse_selecting_ = false;
    int horizontal_margin_ = 4;
    int vertical_margin_ = 2;
    int text_mode_ = 0;
};

}  // namespace kesh::kglui
