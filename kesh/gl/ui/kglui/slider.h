#pragma once

// The toolkit's one-value slider (type 4): a double value between a minimum
// and a maximum, shown as a bar with an optional value text. Containers use
// sliders of skin type 6 as their scroll bars.

#include <memory>
#include <string>

#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

class slider : public item {
public:
    slider(const std::string& name, int id, double value, double min_value, double max_value);
    // Copies the value members; an open value editor is not copied.
    slider(const slider& other);
    ~slider() override;

    int get_type() const override { return item_type_slider; }
    // A changed label is set through the item and the value text rebuilt.
    void set_label(const std::string& text) override;
    // (thickness, length) when vertical: the width member always holds the length.
    vector2i get_size() const override;
    // Event type 12 with the slider's id sets the value when it differs.
    void apply_event(const event& e) override;

    // The slider's skin-type setter: for type 4 the height becomes the larger
    // of the picture's height and 14; for other types the picture's height
    // (kept when there is none). The width never changes.
    void apply_skin_type(int skin_type);
    // Rebuilds the value text from the value (fixed notation with
    // slider_precision_ decimals).
    void update_value_text();
    const std::string& get_value_text() const { return value_text_; }
    // Sets the width member (the length) when positive.
    void set_length(int length);

    double get_value() const { return value_; }
    double get_min_value() const { return min_value_; }
    double get_max_value() const { return max_value_; }

    double value_;
    double reset_value_;
    double press_value_ = 0.0;
    double min_value_;
    double max_value_;
    int slider_precision_ = 2;
    int slider_edit_precision_ = -1;
    bool vertical_ = false;
    bool show_value_ = true;
    bool editable_ = true;
    bool edit_enable_ = false;
    std::unique_ptr<item> value_editor_w_;  // the open value editor
    std::string value_text_;
    int pressed_zone_ = 0;
    int hover_zone_ = 0;
};

}  // namespace kesh::kglui
