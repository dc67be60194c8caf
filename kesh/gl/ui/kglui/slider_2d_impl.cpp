#include "kesh/gl/ui/kglui/slider_2d.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace kesh::kglui {

slider_2d::slider_2d(const std::string& name, int id, const vector2d& value, const vector2d& min_value,
                     const vector2d& max_value)
    : item(name, id), value_(value), reset_value_(value), min_value_(min_value), max_value_(max_value) {
    update_value_text();
}

slider_2d::slider_2d(const slider_2d& other)
    : item(other),
      value_(other.value_),
      reset_value_(other.reset_value_),
      press_value_(other.press_value_),
      min_value_(other.min_value_),
      max_value_(other.max_value_),
      mouse_precision_(other.mouse_precision_),
      slider_size_(other.slider_size_),
      slider_precision_(other.slider_precision_),
      slider_edit_precision_(other.slider_edit_precision_),
      show_value_(other.show_value_),
      editable_(other.editable_),
      label_text_(other.label_text_),
      value_text_(other.value_text_) {}

slider_2d::~slider_2d() = default;

void slider_2d::apply_event(const event& e) {
    if (e.id != id_ || e.event_type != 12) return;
    value_ = vector2d{e.a_data, e.b_data};
    update_value_text();
}

void slider_2d::update_value_text() {
    label_text_ = display_label_.empty() ? std::string() : display_label_ + " : ";
    std::ostringstream text;
    text << std::fixed << std::setprecision(std::max(0, slider_precision_)) << value_.x() << ' ' << value_.y();
    value_text_ = text.str();
}

}  // namespace kesh::kglui
