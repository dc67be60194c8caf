#pragma once

// The two-axis slider (type 15): a point (x, y) inside a rectangle of values.

#include <memory>
#include <string>

#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

class slider_2d : public item {
public:
    slider_2d(const std::string& name, int id, const vector2d& value, const vector2d& min_value,
              const vector2d& max_value);
    slider_2d(const slider_2d& other);
    ~slider_2d() override;

    int get_type() const override { return item_type_slider_2d; }
    // Event type 12 with the slider's id sets the value to (a_data, b_data).
    void apply_event(const event& e) override;

    // Rebuilds the label line and the value line from the value.
    void update_value_text();
    const std::string& get_value_text() const { return value_text_; }
    const vector2d& get_value() const { return value_; }

    vector2d value_;
    vector2d reset_value_;
    vector2d press_value_{0.0, 0.0};
    vector2d min_value_;
    vector2d max_value_;
    double mouse_precision_ = 1.0;
    int slider_size_ = 120;
    int slider_precision_ = 2;
    int slider_edit_precision_ = -1;
    bool show_value_ = true;
    bool editable_ = true;
    bool edit_enable_ = false;
    std::unique_ptr<item> value_editor_w_;
    std::string label_text_;  // the display label and " : ", or empty
    std::string value_text_;  // x and y, fixed notation
};

}  // namespace kesh::kglui
