#pragma once

// The toolkit's pop-up list of menu entries (type 26): the menu that opens
// when an item is right-clicked, and the drop-down of a menu-bar entry.
//
// The entries (menu_button, menu_toggle) and separator lines live in an
// inner widget (`items_w_`, the menu's only child) whose af flag is clear,
// so that the interface's hit test stops at the menu and the menu finds the
// entry under the pointer itself. Every entry is as wide as the widest one.
// A release over an enabled entry makes it send its event, carrying the id
// and string id of the item the menu was opened for.

#include <string>

#include "kesh/gl/ui/kglui/popup_widget.h"

namespace kesh::kglui {

class widget;
class menu_button;
class menu_toggle;

class contextual_menu : public popup_widget {
public:
    // name (also the label a menu bar shows on the entry that opens the
    // menu), id, and the item that owns the menu (may be null).
    contextual_menu(const std::string& name, int id, item* owner = nullptr);
    // Deletes the entries and the inner widget (without building a new one).
    ~contextual_menu() override;

    int get_type() const override { return item_type_contextual_menu; }
    // The point, moved by the menu's scroll offsets, lies in the inner widget.
    bool contains_point(const vector2i& local_point) const override;
    // The container's handling first; presses are taken; a release over an
    // enabled entry makes it send its event (a toggle flips first) and is
    // taken; a release anywhere else is not, which leaves the menu open.
    bool on_mouse(const item_mouse_event& record) override;
    // Highlights the enabled entry under the point, and only that one.
    void on_mouse_over(const vector2i& local_point) override;
    void on_mouse_out() override;
    // Passed to the inner widget.
    void set_margin(int margin) override;
    void set_spacing(int spacing) override;

    // Records the item the menu was opened for (id and string id).
    void set_caller(int id, const std::string& text);
    void set_owner(int id, const std::string& text) { set_caller(id, text); }

    // Sends menu_opened: the menu's id, string id and
    // type; the caller's id as int value and caller id, its string id as
    // string value and caller string id.
    virtual void send_entry_event();

    // Adds a copy of the entry (the caller keeps its own), flowed, as wide
    // as the widest entry; a wider copy widens every earlier entry and
    // separator.
    void add_menu_button(const menu_button& entry);
    void add_menu_button(const menu_toggle& entry);
    // A horizontal line as wide as the widest entry (nothing without the
    // inner widget).
    void add_separator();
    // Deletes every entry and separator and starts again with an empty inner
    // widget.
    void clear();

    widget* get_items_widget() const { return items_w_; }

    widget* items_w_ = nullptr;  // the entries' widget; a child of the menu
    int caller_id_ = invalid_id;
    std::string caller_text_;
    int widest_entry_ = 0;

private:
    // Builds a fresh inner widget and adds it as the menu's child.
    void make_items_widget();
    // The width rule, then the entry goes into the inner widget.
    void add_entry(item* entry);
    // The entry of the inner widget under a point local to the menu, or null.
    item* entry_at(const vector2i& local_point);
};

// Gives an item a fixed size: minimum, maximum and size all become it.
void set_fixed_size(item& target, const vector2i& size);

}  // namespace kesh::kglui
