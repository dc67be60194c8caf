#include "kesh/gl/ui/kglui/slider.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"

namespace kesh::kglui {

slider::slider(const std::string& name, int id, double value, double min_value, double max_value)
    : item(name, id), value_(value), reset_value_(value), min_value_(min_value), max_value_(max_value) {
    text_alignment_ = {1, 0};
    update_value_text();
    apply_skin_type(4);
}

slider::slider(const slider& other)
    : item(other),
      value_(other.value_),
      reset_value_(other.reset_value_),
      press_value_(other.press_value_),
      min_value_(other.min_value_),
      max_value_(other.max_value_),
      slider_precision_(other.slider_precision_),
      slider_edit_precision_(other.slider_edit_precision_),
      vertical_(other.vertical_),
      show_value_(other.show_value_),
      editable_(other.editable_),
      value_text_(other.value_text_) {}

slider::~slider() = default;

void slider::set_label(const std::string& text) {
    if (text == label_) return;
    item::set_label(text);
    update_value_text();
}

vector2i slider::get_size() const {
    return vertical_ ? vector2i{size_.y(), size_.x()} : size_;
}

void slider::apply_event(const event& e) {
    if (e.id != id_ || e.event_type != 12) return;
    if (e.d_value == value_) return;
    value_ = e.d_value;
    update_value_text();
}

void slider::apply_skin_type(int skin_type) {
    skin_type_ = skin_type;
    gl::texture* picture = nullptr;
    if (kglui_interface* ui = kglui_interface::instance_if_exists()) ui->get_skin_texture(picture, skin_type, 1);
    const int picture_height = picture != nullptr ? picture->height() : 0;
    if (skin_type == 4) {
        size_.y() = std::max(picture_height, 14);
    } else if (picture != nullptr && picture->width() > 0 && picture_height > 0) {
        size_.y() = picture_height;
    }
}

void slider::update_value_text() {
    std::ostringstream text;
    text << std::fixed << std::setprecision(std::max(0, slider_precision_)) << value_;
    value_text_ = text.str();
}

void slider::set_length(int length) {
    if (length > 0) size_.x() = length;
}

}  // namespace kesh::kglui
