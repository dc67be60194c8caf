#include "kesh/gl/ui/kglui/toggle.h"

namespace kesh::kglui {

toggle::toggle(const std::string& name, int id, bool value) : item(name, id), value_(value) {}

toggle::toggle(const toggle& other)
    : item(other),
      value_(other.value_),
      action_on_mouse_down_(other.action_on_mouse_down_),
      editable_(other.editable_),
      picture_scale_(other.picture_scale_),
      side_button_shown_(other.side_button_shown_),
      side_button_skin_type_(other.side_button_skin_type_),
      side_button_size_(other.side_button_size_) {}

toggle::~toggle() = default;

void toggle::apply_event(const event& e) {
    if (e.id != id_) return;
    if (e.event_type == 12) {
        value_ = e.b_value;
    } else if (e.event_type == 7) {
        set_label(e.s_value);
    }
}

}  // namespace kesh::kglui
