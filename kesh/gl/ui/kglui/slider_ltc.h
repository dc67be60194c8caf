#pragma once

// The time-code slider (type 5): a frame count shown as a time code.

#include <memory>
#include <string>

#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

class slider_ltc : public item {
public:
    // A minimum below 0 becomes 0, a maximum below the minimum the minimum.
    slider_ltc(const std::string& name, int id, double value, double min_value, double max_value);
    slider_ltc(const slider_ltc& other);
    ~slider_ltc() override;

    int get_type() const override { return item_type_slider_ltc; }
    // Event type 12 with the slider's id sets the value when it differs.
    void apply_event(const event& e) override;

    // Rebuilds the value text (the value as a time code).
    void update_value_text();
    const std::string& get_value_text() const { return value_text_; }
    double get_value() const { return value_; }

    double value_;
    double press_value_ = 0.0;
    double min_value_;
    double max_value_;
    bool show_value_ = true;
    bool editable_ = true;
    bool edit_enable_ = false;
    std::unique_ptr<item> value_editor_w_;
    std::string value_text_;
};

}  // namespace kesh::kglui
