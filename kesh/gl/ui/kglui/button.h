#pragma once

// The toolkit's push button (type 2).

#include <string>

#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

class button : public item {
public:
    button(const std::string& name, int id);
    button(const button& other);
    ~button() override;

    int get_type() const override { return item_type_button; }
    // The button's action: sends event type 0 (overridden by the sub-list
    // button).
    virtual void on_click();

    bool action_on_mouse_down_ = false;
    bool send_event_on_button_hold_ = false;
    vector2i last_pointer_position_{0, 0};
};

}  // namespace kesh::kglui
