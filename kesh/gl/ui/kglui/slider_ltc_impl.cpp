#include "kesh/gl/ui/kglui/slider_ltc.h"

#include <sstream>

namespace kesh::kglui {

slider_ltc::slider_ltc(const std::string& name, int id, double value, double min_value, double max_value)
    : item(name, id), value_(value), min_value_(min_value), max_value_(max_value) {
    if (!(min_value_ >= 0.0)) min_value_ = 0.0;
    if (!(max_value_ >= min_value_)) max_value_ = min_value_;
    update_value_text();
    skin_type_ = 15;
    size_ = vector2i{120, 20};
}

slider_ltc::slider_ltc(const slider_ltc& other)
    : item(other),
      value_(other.value_),
      press_value_(other.press_value_),
      min_value_(other.min_value_),
      max_value_(other.max_value_),
      show_value_(other.show_value_),
      editable_(other.editable_),
      value_text_(other.value_text_) {}

slider_ltc::~slider_ltc() = default;

void slider_ltc::apply_event(const event& e) {
    if (e.id != id_ || e.event_type != 12) return;
    if (e.d_value == value_) return;
    value_ = e.d_value;
    update_value_text();
}

void slider_ltc::update_value_text() {
    // The frame count; the time-code form comes with the widget itself.
    std::ostringstream text;
    text << static_cast<long long>(value_);
    value_text_ = text.str();
}

}  // namespace kesh::kglui
