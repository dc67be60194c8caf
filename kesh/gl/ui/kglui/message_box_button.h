#pragma once

// One button of a message box: its caption, the result code the box reports
// when it is chosen, the event it sends first, and the key that chooses it.

#include <string>
#include <utility>

#include "kesh/gl/ui/kglui/event.h"

namespace kesh::kglui {

struct message_box_button {
    message_box_button() = default;
    message_box_button(std::string caption, int result, event action_event = event(), int key = -1)
        : caption(std::move(caption)), result(result), action_event(std::move(action_event)), key(key) {}

    // An event whose event type is none and whose sender type is 0 counts as
    // unset: the box does not send it.
    bool has_action_event() const { return action_event.event_type != event_kind::none || action_event.type != 0; }
    // An empty caption means that the slot holds no button.
    bool is_set() const { return !caption.empty(); }

    std::string caption;
    int result = 0;       // the int value of the box's result event
    event action_event;   // sent first when the button is chosen
    int key = -1;         // virtual-key code that chooses the button; -1 none
};

}  // namespace kesh::kglui
