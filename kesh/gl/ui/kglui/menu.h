#pragma once

// The menu bar (type 24): a container laid out as one row of entries
// (sub_menu_toggle), each opening its drop-down, a contextual_menu owned by
// the bar and placed under the entry. While a drop-down is open the bar is
// the interface's open menu (menu mode), which routes the mouse to it until
// an entry is chosen or the user clicks elsewhere; moving along the open bar
// switches drop-downs; showing the bar again closes every drop-down.

#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/label.h"

namespace kesh::kglui {

class contextual_menu;
class sub_menu_toggle;

class menu : public container {
public:
    // A visible, fixed container without a title bar at (0, 0): entries side
    // by side from the start of the row, margin and spacing 1, background
    // drawn, no scroll bars, height 14.
    menu(const std::string& name, int id);
    // Deletes the children and every drop-down and leaves the menu mode when
    // the bar is the open menu.
    ~menu() override;

    int get_type() const override { return item_type_menu; }
    // Hides every drop-down first (closing the bar's open entries), then the
    // container's behaviour: showing the bar closes its drop-downs.
    void set_visible(bool visible) override;
    bool on_mouse(const item_mouse_event& record) override;
    // Highlights the entry under the point; while the bar is the open menu,
    // opens that entry's drop-down and closes the others.
    void on_mouse_over(const vector2i& local_point) override;
    void on_mouse_out() override;
    // The bar, its children and entries, and every drop-down.
    void set_use_ui_scale(bool zoomable, bool option = false) override;
    // The children followed by the drop-downs.
    std::vector<item*> get_items() const override;
    // An item inside one of the drop-downs counts as inside the bar.
    bool contains(const item* candidate) const override;
    // The bar's background, its children clipped to the client area and the
    // bar's own label at its right end.
    void container_draw(const vector2i& position, float opacity) override;

    // The container's searches, extended to the drop-downs: the bar, the
    // children (containers searched inside), then each drop-down in order.
    // With a type other than 0, items of another type are reported and left
    // out.
    std::vector<item*> find_items(int id, int type) override;
    item* find_item(int id, const std::string& string_id, int type) override;
    item* find_item(int id, int type) override;
    // Takes the string id and, when recursive, gives it to the children and
    // drop-downs (child containers and drop-downs with `force`).
    using container::set_str_id_recursive;
    void set_str_id_recursive(const std::string& string_id, bool recursive);

    // Appends a drop-down, which the bar owns from then on, with an entry
    // named after its label. Null and a drop-down already added are ignored.
    void add_sub_menu(contextual_menu* drop_down);
    void add_drop_down(contextual_menu* drop_down) { add_sub_menu(drop_down); }
    const std::vector<contextual_menu*>& get_drop_downs() const { return sub_menus_; }
    const std::vector<sub_menu_toggle*>& get_entries() const { return sub_menu_toggles_; }
    // Whether the bar is the interface's open menu.
    bool is_open_menu() const;
    // Opens drop-down i under its entry and makes it the interface's pop-up;
    // `on_press` also gives it the bar's UI-scale setting.
    void open_drop_down(int index, bool on_press);
    // Closes every drop-down and clears every entry's open flag.
    void close_drop_downs();

    std::vector<contextual_menu*> sub_menus_;        // owned, in the order they were added
    std::vector<sub_menu_toggle*> sub_menu_toggles_;  // children of the bar; entry i opens drop-down i
    label name_label_;                                // draws the bar's own label

private:
    // The index of the entry that is the child under a local point, or -1.
    int entry_at(const vector2i& local_point);
};

}  // namespace kesh::kglui
