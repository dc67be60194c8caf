#include "kesh/gl/ui/kglui/menu.h"

#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"

namespace kesh::kglui {

menu::menu(const std::string& name, int id) : container(name, id, true, false, true, vector2i{0, 0}) {
    set_arrangement(arrangement_horizontal);
    set_margin(1);
    set_spacing(1);
    set_scroll_policies(scroll_policy_never, scroll_policy_never);
    draw_frame_ = true;
    set_height(14);
}

menu::~menu() {
    // A bar that goes while it is open takes the menu mode with it.
    if (kglui_interface* ui = kglui_interface::instance_if_exists(); ui != nullptr && ui->open_menu_ == this) {
        ui->open_menu_ = nullptr;
        ui->draw_state().start_menu_mode(nullptr);
        ui->draw_state().end_menu_mode();
    }
    remove_all_items(false);
    for (contextual_menu* drop_down : sub_menus_) delete drop_down;
    sub_menus_.clear();
}

void menu::set_visible(bool visible) {
    for (contextual_menu* drop_down : sub_menus_)
        if (drop_down != nullptr) drop_down->hide();
    container::set_visible(visible);
}

bool menu::contains(const item* candidate) const {
    if (container::contains(candidate)) return true;
    for (const contextual_menu* drop_down : sub_menus_)
        if (drop_down != nullptr && drop_down->contains(candidate)) return true;
    return false;
}

void menu::add_drop_down(contextual_menu* drop_down) {
    if (drop_down == nullptr) return;
    drop_down->placement_ = placement_free;
    drop_down->hide();
    sub_menus_.push_back(drop_down);
}

}  // namespace kesh::kglui
