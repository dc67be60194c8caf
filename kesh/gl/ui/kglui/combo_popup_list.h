#pragma once

// The list in a combo's drop-down: a list that hot-tracks the pointer, turns
// letters and digits into type-ahead requests for the search field, and
// reports Up/Down releases, Escape and Enter to the combo.

#include "kesh/gl/ui/kglui/list.h"

namespace kesh::kglui {

class combo_popup_list : public list {
public:
    // A list with an empty name, invalid_id, visible, no title bar, fixed, at (0, 0).
    combo_popup_list();
    ~combo_popup_list() override;

    bool on_key(int key, int* key_action) override;
    // A character the list's keys did not turn into a search (a capital, a
    // sign, one that came before its key) starts the search with it.
    bool on_char(unsigned char character) override;
    bool on_mouse(const item_mouse_event& record) override;
    bool on_focus_gained(item* focused) override;

    // The drop-down's event of a type from the list (invalid_id): i_value set.
    void send_list_event(event_kind::kind kind, int value);

    bool hot_tracking_ = false;
};

}  // namespace kesh::kglui
