#pragma once

// The menu bar (type 24): a container laid out as one row of entries, each
// opening its drop-down, a contextual_menu owned by the bar. While a
// drop-down is open the bar is the interface's open menu (menu mode), which
// routes the mouse to it until an entry is chosen or the user clicks
// elsewhere; showing the bar again closes every drop-down.

#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/container.h"

namespace kesh::kglui {

class contextual_menu;

class menu : public container {
public:
    // A visible, fixed container without a title bar at (0, 0): entries side
    // by side, margin and spacing 1, no scroll bars, height 14.
    menu(const std::string& name, int id);
    // Deletes the children and every drop-down.
    ~menu() override;

    int get_type() const override { return item_type_menu; }
    // Hides every drop-down first (closing the bar's open entries), then the
    // container's behaviour: showing the bar closes its drop-downs.
    void set_visible(bool visible) override;
    // An item inside one of the drop-downs counts as inside the bar.
    bool contains(const item* candidate) const override;

    // Appends a drop-down, which the bar owns from then on (null is ignored).
    void add_drop_down(contextual_menu* drop_down);
    const std::vector<contextual_menu*>& get_drop_downs() const { return sub_menus_; }

    std::vector<contextual_menu*> sub_menus_;  // owned, in the order they were added
};

}  // namespace kesh::kglui
