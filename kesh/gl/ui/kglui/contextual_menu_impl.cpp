#include "kesh/gl/ui/kglui/contextual_menu.h"

#include "kesh/gl/ui/kglui/widget.h"

namespace kesh::kglui {

contextual_menu::contextual_menu(const std::string& name, int id, item* owner) : popup_widget(owner) {
    id_ = id;
    label_ = name;
    display_label_ = name;
    // Points outside the menu's own rectangle still reach its children.
    unclipped_hits_ = true;
    margin_ = 0;
    spacing_ = 0;
    make_items_widget();
}

contextual_menu::~contextual_menu() = default;

void contextual_menu::make_items_widget() {
    auto* inner = new widget("", invalid_id, true, false, true, vector2i{0, 0});
    inner->draw_frame_ = true;
    inner->set_position(0, 0);
    inner->af_ = false;
    items_w_ = inner;
    container::add_item(inner);
}

bool contextual_menu::contains_point(const vector2i& local_point) const {
    if (items_w_ == nullptr) return false;
    const vector2i local = local_point - (items_w_->position_ + items_w_->display_offset_);
    const vector2i size = items_w_->get_size();
    return local.x() >= 0 && local.x() < size.x() && local.y() >= 0 && local.y() < size.y();
}

void contextual_menu::set_margin(int margin) {
    if (items_w_ != nullptr) items_w_->set_margin(margin);
}

void contextual_menu::set_spacing(int spacing) {
    if (items_w_ != nullptr) items_w_->set_spacing(spacing);
}

void contextual_menu::set_caller(int id, const std::string& text) {
    caller_id_ = id;
    caller_text_ = text;
}

void contextual_menu::send_entry_event() {
    event e;
    e.type = get_type();
    e.event_type = 24;
    e.id = id_;
    e.string_id = string_id_;
    e.value_type = event_value_int;
    e.i_value = caller_id_;
    e.d_value = caller_id_;
    e.caller_id = caller_id_;
    e.s_value = caller_text_;
    e.caller_string_id = caller_text_;
    send_event(std::move(e));
}

}  // namespace kesh::kglui
