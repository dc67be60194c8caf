/*
 * Runs a menu bar whose entries are children of the container while their drop-downs are kept in a
 * separate list. The two vectors run in parallel, so one index names an entry and its drop-down,
 * and add_sub_menu() is where both grow. A press opens a drop-down and starts the interface's menu
 * mode; while that lasts, on_mouse_over() switches drop-downs, and a second press closes them and
 * ends it. An entry's checked flag records that its drop-down is open. Because the container knows
 * only the children, searches, scaling and containment each make a second pass over the
 * drop-downs.
 */
#include "kesh/gl/ui/kglui/menu.h"

#include <algorithm>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/kglui_draw.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/sub_menu_toggle.h"

namespace kesh::kglui {

namespace {

// Hit test that finds the entries although their af flag is clear.
constexpr hit_test_flags any_child{false, true, false};

}  // namespace

menu::menu(const std::string& name, int id)
    : container(name, id, true, false, true, vector2i{0, 0}), name_label_("", invalid_id) {
    // The layout settings come first and the height last, after update_size(), so that the fixed
    // 14 is what the constructor leaves behind.
    children_are_parts_ = true;
    stack_alignment_ = 1;
    set_arrangement(arrangement_horizontal);
    set_margin(1);
    set_spacing(1);
    draw_frame_ = true;
    set_scroll_policies(scroll_policy_never, scroll_policy_never);
    update_size();
    set_height(14);
}

menu::~menu() {
    // A bar that goes while it is open takes the menu mode with it.
    // (The interface's handle on it reads null already.)
    kglui_interface* ui = kglui_interface::instance_if_exists();
    // Menu mode ends first, while the entries and drop-downs still exist. The test asks
    // refers_to() rather than comparing the handle, which no longer yields this bar.
    if (ui != nullptr && ui->open_menu_.refers_to(this)) ui->draw_state().end_menu_mode();
    remove_all_items(false);
    // These pointers refer to children that have just been removed, so none may be used from here
    // on.
    sub_menu_toggles_.clear();
    std::vector<contextual_menu*> drop_downs;
    // The list is emptied before the deletions, so that anything a drop-down's destructor calls
    // back on the bar finds no half-deleted entries in it.
    drop_downs.swap(sub_menus_);
    for (contextual_menu* drop_down : drop_downs) delete drop_down;
}

bool menu::is_open_menu() const {
    const kglui_interface* ui = kglui_interface::instance_if_exists();
    // Both conditions count: the interface must be in menu mode and this bar must be the one that
    // holds it.
    return ui != nullptr && ui->menu_mode() && ui->open_menu_ == this;
}

void menu::close_drop_downs() {
    // Leaves menu mode and the highlights alone; a caller that wants the mode to end has to do
    // that itself, as on_mouse() does.
    for (sub_menu_toggle* entry : sub_menu_toggles_)
        if (entry != nullptr) entry->checked_ = false;
    for (contextual_menu* drop_down : sub_menus_)
        if (drop_down != nullptr) drop_down->hide();
}

void menu::set_visible(bool visible) {
    // The drop-downs are not children of the container, so they are closed here and not left to
    // the container's call.
    close_drop_downs();
    container::set_visible(visible);
}

void menu::add_sub_menu(contextual_menu* drop_down) {
    if (drop_down == nullptr) return;
    // Owning the same drop-down twice would delete it twice.
    if (std::find(sub_menus_.begin(), sub_menus_.end(), drop_down) != sub_menus_.end()) return;
    // The drop-down is placed freely because open_drop_down() computes its position; the entry, in
    // contrast, is arranged in the row.
    drop_down->placement_ = placement_free;
    drop_down->hide();
    auto* entry = new sub_menu_toggle(drop_down->get_label());
    // Taken before the push below, so it is the index the drop-down is about to get: with two
    // already present, the third gets 2. Both vectors must grow together or the later lookups by
    // index pair the wrong items.
    entry->sub_menu_index_ = static_cast<int>(sub_menus_.size());
    entry->zoomable_ = zoomable_;
    entry->placement_ = placement_arranged;
    entry->set_size(entry->get_size());
    add_item(entry);
    sub_menus_.push_back(drop_down);
    sub_menu_toggles_.push_back(entry);
}

int menu::entry_at(const vector2i& local_point) {
    // A hit on the bar itself or on a child that is not an entry matches nothing in the list and
    // gives -1.
    item* hit = container::get_item_at(local_point, any_child);
    for (std::size_t i = 0; i < sub_menu_toggles_.size(); ++i)
        if (hit != nullptr && sub_menu_toggles_[i] == hit) return static_cast<int>(i);
    return -1;
}

void menu::open_drop_down(int index, bool on_press) {
    if (index < 0 || index >= static_cast<int>(sub_menus_.size()) ||
        index >= static_cast<int>(sub_menu_toggles_.size()))
        return;
    sub_menu_toggle* entry = sub_menu_toggles_[static_cast<std::size_t>(index)];
    contextual_menu* drop_down = sub_menus_[static_cast<std::size_t>(index)];
    if (entry == nullptr || drop_down == nullptr) return;
    // The other drop-downs are not closed here. on_mouse() calls this when the bar is not the open
    // menu, and on_mouse_over() closes the others in its own loop.
    entry->checked_ = true;
    const vector2i bar = get_absolute_position();
    // Lines the drop-down up one margin left of the entry and one below it. For a bar at (0, 0)
    // with margin 1 and an entry at (50, 1) that is 12 high, this gives (49, 14), right at the
    // lower edge of a bar of height 14.
    drop_down->set_position(bar.x() + entry->position_.x() - margin_,
                            bar.y() + entry->position_.y() + entry->get_height() + margin_);
    drop_down->show();
    drop_down->send_entry_event();
    if (on_press) drop_down->set_use_ui_scale(zoomable_);
    kglui_interface::instance()->set_popup(drop_down);
}

bool menu::on_mouse(const item_mouse_event& record) {
    kglui_interface* ui = kglui_interface::instance();
    switch (record.state) {
        case mouse_pressed:
        case mouse_double_clicked: {
            // Tested before the entry is looked up, so a press on another entry of the open bar
            // also closes it instead of switching. A double click counts as a press and therefore
            // closes what the first press opened.
            if (is_open_menu()) {
                // A second press on the open bar closes it.
                close_drop_downs();
                ui->end_menu_mode();
                return true;
            }
            const int index = entry_at(record.local_position);
            if (index >= 0) {
                sub_menu_toggle* entry = sub_menu_toggles_[static_cast<std::size_t>(index)];
                // A press on a disabled entry or beside the entries opens nothing but still
                // returns true.
                if (entry->enabled_flag_) {
                    entry->highlighted_ = true;
                    if (!entry->checked_) {
                        open_drop_down(index, true);
                        // Without the menu mode, is_open_menu() would stay false: moving along the
                        // bar would not switch drop-downs and the next press would not close them.
                        ui->start_menu_mode(this);
                    }
                }
            }
            return true;
        }
        case mouse_released:
            // A release on an entry leaves its drop-down open.
            return entry_at(record.local_position) < 0;
        case mouse_dragged: return true;
        default: return false;
    }
}

void menu::on_mouse_over(const vector2i& local_point) {
    item* hit = container::get_item_at(local_point, any_child);
    // Over a gap between entries nothing changes, so the open drop-down does not flicker shut
    // while the pointer crosses the spacing.
    if (hit == nullptr || hit == this) return;
    // Read once, so that the whole pass works with one answer while drop-downs open and close in
    // it.
    const bool open = is_open_menu();
    for (std::size_t i = 0; i < sub_menu_toggles_.size(); ++i) {
        sub_menu_toggle* entry = sub_menu_toggles_[i];
        if (entry == nullptr) continue;
        // A disabled entry under the pointer takes the other branch: it gets no highlight, and the
        // drop-down that was open closes without a new one opening.
        if (entry == hit && entry->enabled_flag_) {
            entry->highlighted_ = true;
            if (open && !entry->checked_) open_drop_down(static_cast<int>(i), false);
        } else {
            entry->highlighted_ = false;
            if (open && entry->checked_) {
                // Moving from entry 2 back to entry 0 opens entry 0 first and reaches this for
                // entry 2 later in the same pass.
                entry->checked_ = false;
                if (i < sub_menus_.size() && sub_menus_[i] != nullptr) sub_menus_[i]->hide();
            }
        }
    }
}

void menu::on_mouse_out() {
    // Only the highlights go. The checked flags and drop-downs stay, so the pointer can leave the
    // bar for the open drop-down.
    for (sub_menu_toggle* entry : sub_menu_toggles_)
        if (entry != nullptr) entry->highlighted_ = false;
}

void menu::set_use_ui_scale(bool zoomable, bool option) {
    container::set_use_ui_scale(zoomable, option);
    for (sub_menu_toggle* entry : sub_menu_toggles_)
        if (entry != nullptr) entry->zoomable_ = zoomable;
    for (contextual_menu* drop_down : sub_menus_)
        if (drop_down != nullptr) drop_down->set_use_ui_scale(zoomable, option);
}

std::vector<item*> menu::get_items() const {
    // A copy, so changing the result does not change the bar; null slots are passed on as they
    // are.
    std::vector<item*> all = items_;
    all.insert(all.end(), sub_menus_.begin(), sub_menus_.end());
    return all;
}

bool menu::contains(const item* candidate) const {
    if (container::contains(candidate)) return true;
    for (const contextual_menu* drop_down : sub_menus_)
        if (drop_down != nullptr && drop_down->contains(candidate)) return true;
    return false;
}

// ---- Searches -----------------------------------------------------------------------------

std::vector<item*> menu::find_items(int id, int type) {
    std::vector<item*> found;
    if (id == invalid_id) return found;
    if (id_ == id) found.push_back(this);
    for (item* child : items_) {
        if (child == nullptr) continue;
        if (child->get_kind() == item_kind_container) {
            // The type is left open in the inner searches and checked once at the end, so that an
            // item of another type is found and can be reported.
            const std::vector<item*> inside = static_cast<container*>(child)->find_items(id, item_type_any);
            found.insert(found.end(), inside.begin(), inside.end());
        } else if (child->id_ == id) {
            found.push_back(child);
        }
    }
    for (contextual_menu* drop_down : sub_menus_) {
        if (drop_down == nullptr) continue;
        const std::vector<item*> inside = drop_down->find_items(id, item_type_any);
        found.insert(found.end(), inside.begin(), inside.end());
    }
    if (type != item_type_any) {
        kglui_interface* ui = kglui_interface::instance();
        // Despite its name the call returns true for an item that may stay, as checked_type() also
        // relies on.
        std::erase_if(found, [&](const item* candidate) { return !ui->report_unexpected_type(candidate, type); });
    }
    return found;
}

namespace {

// The first item below the children and drop-downs that matches.
template <typename Match, typename Search>
item* search_menu(menu& bar, Match matches, Search search_container) {
    // Goes depth first and stops at the first hit: the bar, then each child with its contents,
    // then the drop-downs in order. `matches` judges single items and `search_container` looks
    // inside a container, so the two must test for the same thing.
    if (matches(bar)) return &bar;
    for (item* child : bar.items_) {
        if (child == nullptr) continue;
        if (child->get_kind() == item_kind_container) {
            if (item* hit = search_container(*static_cast<container*>(child))) return hit;
        } else if (matches(*child)) {
            return child;
        }
    }
    for (contextual_menu* drop_down : bar.sub_menus_)
        if (drop_down != nullptr)
            if (item* hit = search_container(*drop_down)) return hit;
    return nullptr;
}

item* checked_type(item* found, int type) {
    // Only the first match is judged. If a child with id 7 has the wrong type, the result is null
    // even when a drop-down holds another item 7 of the right type.
    if (found == nullptr || type == item_type_any) return found;
    return kglui_interface::instance()->report_unexpected_type(found, type) ? found : nullptr;
}

}  // namespace

item* menu::find_item(int id, int type) {
    if (id == invalid_id) return nullptr;
    item* found = search_menu(
        *this, [id](const item& candidate) { return candidate.id_ == id; },
        [id](container& inside) { return inside.find_item(id, item_type_any); });
    return checked_type(found, type);
}

item* menu::find_item(int id, const std::string& string_id, int type) {
    // Both ids must match. Unlike the search by id alone, this one does not turn invalid_id away,
    // so a plain child without an id can still be found by its string id.
    item* found = search_menu(
        *this, [&](const item& candidate) { return candidate.id_ == id && candidate.string_id_ == string_id; },
        [&](container& inside) { return inside.find_item(id, string_id, item_type_any); });
    return checked_type(found, type);
}

void menu::set_str_id_recursive(const std::string& string_id, bool recursive) {
    string_id_ = string_id;
    if (!recursive) return;
    for (item* child : items_) {
        if (child == nullptr) continue;
        if (child->get_kind() == item_kind_container) {
            static_cast<container*>(child)->set_str_id_recursive(string_id, true, true);
        } else {
            child->string_id_ = string_id;
        }
    }
    for (contextual_menu* drop_down : sub_menus_)
        if (drop_down != nullptr) drop_down->set_str_id_recursive(string_id, true, true);
}

// ---- Drawing -------------------------------------------------------------------------------

void menu::container_draw(const vector2i& position, float opacity) {
    const gl::debug_group_scope group("menu::container_draw()");
    const int W = size_.x();
    const int H = size_.y();
    if (W < 1 || H < 1 || minimized_) return;
    kglui_interface* ui = kglui_interface::instance();
    // The lower of the two opacities applies, not their product: 0.8 and 0.5 give 0.5.
    const float a = std::min(opacity, opacity_);
    const int x = position.x();
    const int y = position.y();
    const int bh = get_bar_size().y();

    // Background.
    const bool inner = parent_ != nullptr;
    const colour4d& d = ui->draw_state_.draw_colour;
    const colour4d background{0.55 * d[0], 0.55 * d[1], 0.55 * d[2], 1.0};
    ui->set_program_mode(program_mode::texture_2d);
    ui->set_colour(background, draw_mode::pure_colour, a * ui->background_opacity_, 1.0f, false);
    // Inside a parent the background is drawn in by one pixel on each side: at x 10 and width 100
    // it runs from 11 to 109. A visible title bar also moves its top down to half the bar's
    // height.
    const float left = static_cast<float>(inner ? x + 1 : x);
    const float right = static_cast<float>(inner ? x + W - 1 : x + W);
    const float top = bar_visible_ ? static_cast<float>(y) + 0.5f * static_cast<float>(bh) : static_cast<float>(y);
    gl::engine::instance().draw_filled_rect(left, top, right - left, static_cast<float>(y + H) - top);

    // The children and the bar's label, clipped to the client area.
    gl::scissor_state& scissor = gl::scissor_state::instance();
    gl::scissor_state::rect saved;
    bool saved_enabled = false;
    scissor.get(saved, saved_enabled);
    // Any clip already in force is the outer limit, so a bar inside a clipped parent cannot draw
    // beyond it; without one, the whole window is the limit.
    gl::scissor_state::rect outer{0, 0, ui->window_width_, ui->window_height_};
    if (saved_enabled) outer = saved;
    const int m = std::min(margin_, 1);
    int client_right = x + W - m;
    int client_bottom = y + H - m;
    // Each scroll bar shown takes its own thickness and 2 more pixels off the client area.
    if (h_bar_shown_ && h_scroll_bar_) client_bottom -= h_scroll_bar_->get_size().y() + 2;
    if (v_bar_shown_ && v_scroll_bar_) client_right -= v_scroll_bar_->get_size().x() + 2;
    const vector2i top_left = item_point_to_window(*ui, vector2i{x + m, y + bh + m}, zoomable_);
    const vector2i bottom_right = item_point_to_window(*ui, vector2i{client_right, client_bottom}, zoomable_);
    const int wh = ui->window_height_;
    const int l = std::max(outer.x, top_left.x());
    // Scissor rectangles count y from the bottom of the window while items count it from the top.
    // In a window 600 high, a client area from y 1 to 13 becomes b = 587 and t = 599, a height of
    // 12.
    const int b = std::max(outer.y, wh - bottom_right.y());
    const int r = std::min(outer.x + outer.width, bottom_right.x());
    const int t = std::min(outer.y + outer.height, wh - top_left.y());
    // An empty intersection skips the drawing but still reaches the restore below.
    if (r > l && t > b) {
        scissor.set_rect(l, b, r - l, t - b);
        scissor.enable(true);
        draw_items(position, a);
        if (!label_.empty()) {
            // The label item is not among the children, so it takes the bar's text and scaling
            // here at each draw. Drawn after the entries, it lies over them where the row is too
            // short for both.
            name_label_.set_label(label_);
            name_label_.zoomable_ = zoomable_;
            const vector2i size = name_label_.get_size();
            name_label_.draw(vector2i{x + W - size.x(), y + H / 2 - size.y() / 2}, a);
        }
    }
    // Puts back the caller's clip, both rectangle and switch; a return added between the get()
    // above and this point would leave the bar's clip on whatever is drawn next.
    scissor.set_rect(saved.x, saved.y, saved.width, saved.height);
    scissor.enable(saved_enabled);
}

}  // namespace kesh::kglui
