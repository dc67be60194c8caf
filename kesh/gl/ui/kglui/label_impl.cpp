#include "kesh/gl/ui/kglui/label.h"

#include <algorithm>

#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/container.h"

namespace kesh::kglui {

label::label(const std::string& name, int id) : item(name, id) {}

label::label(const label& other) = default;

label::~label() = default;

void label::update_size() {
    if (size_update_locked_) return;
    size_update_locked_ = true;
    if (font* f = font_manager::instance().get_font(font_)) {
        label_size_ = vector2i{f->text_width(label_), f->line_height()};
    } else {
        label_size_ = vector2i{0, 0};
    }
    if (auto_resize_) {
        size_.x() = std::min(std::max(label_size_.x() + 8, min_size_.x()), max_size_.x());
        size_.y() = std::min(std::max(label_size_.y(), min_size_.y()), max_size_.y());
    }
    if (parent_ != nullptr) parent_->update_size();
    size_update_locked_ = false;
}

void label::on_focus_lost(item* new_focus) {
    if (focused_) set_editing(false);
    item::on_focus_lost(new_focus);
}

void label::apply_event(const event& e) {
    if (e.id != id_ || e.event_type != 7) return;
    set_label(e.s_value);
}

void label::set_editing(bool editing) {
    editing_ = editing;
    if (editing) editing_just_started_ = true;
}

}  // namespace kesh::kglui
