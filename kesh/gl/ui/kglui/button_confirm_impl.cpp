// The button's confirmation box: "OK" (Enter) sends the action, "Cancel"
// (Escape) sends nothing.

#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/message_box.h"

namespace kesh::kglui {

namespace {

constexpr int vk_return = 13;
constexpr int vk_escape = 27;

}  // namespace

void button::open_confirmation_box(const event& action) {
    auto* box = new message_box("Confirmation Box", confirm_text_, invalid_id, last_pointer_position_, true,
                                message_box_button("OK", 1, action, vk_return),
                                message_box_button("Cancel", 0, event(), vk_escape));
    kglui_interface::instance()->set_focus(box, false);
}

}  // namespace kesh::kglui
