/*
 * Gives a framed container its bar-based minimum size and guards how children and owner links are
 * handled.
 */
#include "kesh/gl/ui/kglui/widget.h"

#include "kesh/gl/ui/kglui/tab_widget.h"

namespace kesh::kglui {

widget::widget(const std::string& name, int id, bool visible, bool bar_visible, bool fixed, const vector2i& position)
    : container(name, id, visible, bar_visible, fixed, position) {
    update_bar_size();
    set_min_size(bar_visible_ ? bar_size_.x() : 0, icon_size_.y() + (bar_visible_ ? bar_size_.y() : 0));
}

widget::~widget() {
    // The cast yields null both without an owner and for an owner that is no tab widget.
    if (auto* tabs = dynamic_cast<tab_widget*>(owner_.get())) tabs->forget_page(this);
}

void widget::add_item(item* child) {
    if (child == nullptr) return;
    container::add_item(child);
}

void widget::add_items(const std::vector<item*>& children) {
    const std::vector<item*> copy = children;
    container::add_items(copy);
}

}  // namespace kesh::kglui
