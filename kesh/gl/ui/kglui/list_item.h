#pragma once

// One entry of a list (type 14): a toggle with the list entry's looks, a
// custom id and its position in the list, both carried by its events. The
// list owns selection, tree and drag behaviour: a list item never flips its
// own value, and its mouse events go on to the list.

#include <string>

#include "kesh/gl/ui/kglui/toggle.h"

namespace kesh::kglui {

class list_item : public toggle {
public:
    // invalid_id, value false, action on press, mouse events forwarded to
    // the parent, text aligned left, skin type 123.
    list_item(const std::string& name, int custom_id);
    list_item(const list_item& other) = default;

    int get_type() const override { return item_type_list_item; }
    void read_state(std::istream& in) override;                     // list_item_state_impl.cpp
    void write_state(std::ostream& out) const override;             // list_item_state_impl.cpp
    // The item's; the tooltip follows the label when label_as_tooltip_.
    void set_label(const std::string& text) override;
    bool on_mouse(const item_mouse_event& record) override;
    bool switch_value() override { return value_; }
    // An event of this kind from the entry: its index, custom id and string id.
    event make_entry_event(event_kind::kind kind) const;
    void send_value_event() override;
    void send_label_event() override;
    bool draw_decoration(const vector2i& position, float opacity) override;
    bool draw_content(const vector2i& position, float opacity) override;
    void send_side_button_event() override;

    int get_index() const { return index_; }
    int get_custom_id() const { return custom_id_; }

    int index_ = -1;
    int custom_id_;
    int indent_level_ = 0;
    bool collapsed_ = true;
    bool has_sub_entries_ = false;
    bool draggable_ = true;
};

}  // namespace kesh::kglui
