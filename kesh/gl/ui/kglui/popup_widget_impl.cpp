/*
 * Builds the popup as a widget without a title bar, tied to its opener; a focus loss reaches the
 * parent before the opener.
 */
#include "kesh/gl/ui/kglui/popup_widget.h"

namespace kesh::kglui {

popup_widget::popup_widget(item* opener)
    : widget("", invalid_id, true, false, true, vector2i{0, 0}), opener_(opener) {}

popup_widget::~popup_widget() = default;

void popup_widget::on_focus_lost(item* new_focus) {
    focused_ = false;
    if (parent_ != nullptr) parent_->on_focus_lost(new_focus);
    if (opener_ != nullptr) opener_->on_focus_lost(new_focus);
}

}  // namespace kesh::kglui
