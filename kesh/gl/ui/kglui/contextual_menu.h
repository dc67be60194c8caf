#pragma once

// The toolkit's pop-up list of menu entries (type 26): the menu that opens
// when an item is right-clicked, and the drop-down of a menu-bar entry.
//
// The entries live in an inner widget (`items_w_`, the menu's only child)
// whose af flag is clear, so that the interface's hit test stops at the menu
// and the menu finds the entry under the pointer itself.

#include <string>

#include "kesh/gl/ui/kglui/popup_widget.h"

namespace kesh::kglui {

class widget;

class contextual_menu : public popup_widget {
public:
    // name (also the label), id, and the item that owns the menu (may be null).
    contextual_menu(const std::string& name, int id, item* owner = nullptr);
    ~contextual_menu() override;

    int get_type() const override { return item_type_contextual_menu; }
    // The point, moved by the menu's scroll offsets, lies in the inner widget.
    bool contains_point(const vector2i& local_point) const override;
    // Passed to the inner widget.
    void set_margin(int margin) override;
    void set_spacing(int spacing) override;

    // Records the item the menu was opened for (id and string id).
    void set_caller(int id, const std::string& text);
    void set_owner(int id, const std::string& text) { set_caller(id, text); }

    // Sends event 24 (contextual menu opened): the menu's id, string id and
    // type; the caller's id as int value and caller id, its string id as
    // string value and caller string id.
    virtual void send_entry_event();

    widget* get_items_widget() const { return items_w_; }

    widget* items_w_ = nullptr;  // the entries' widget; a child of the menu
    int caller_id_ = invalid_id;
    std::string caller_text_;
    int widest_entry_ = 0;

private:
    // Builds a fresh inner widget and adds it as the menu's child.
    void make_items_widget();
};

}  // namespace kesh::kglui
