/*
 * Builds a pop-up menu around a single inner widget, then routes mouse input to the entries inside
 * it. Entries and separators are added to that widget after the shared width in widest_entry_ has
 * been applied, so the order of adding doesn't affect the final width. Pointer movement and
 * releases both go through the same search for the entry under the point. A release then hands the
 * stored caller id and text to the entry, so set_caller must run before the release for the event
 * to name the right item. Clearing discards the inner widget and its width together and starts
 * both afresh.
 */
#include "kesh/gl/ui/kglui/contextual_menu.h"

#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "kesh/gl/ui/kglui/menu_toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/log.h"

namespace kesh::kglui {

namespace {

constexpr const char* source_name = "contextual_menu_impl.cpp";

// Hit test that finds the entries although their af flag is clear.
constexpr hit_test_flags any_child{false, true, false};

constexpr colour4d separator_colour{1.0, 1.0, 1.0, 0.2};

}  // namespace

void set_fixed_size(item& target, const vector2i& size) {
    // The maximum first when growing, the minimum first when shrinking, so
    // that neither limit cuts the other.
    if (size.x() >= target.min_size_.x() && size.y() >= target.min_size_.y()) {
        target.set_max_size(size);
        target.set_min_size(size);
    } else {
        target.set_min_size(size);
        target.set_max_size(size);
    }
    target.set_size(size);
}

contextual_menu::contextual_menu(const std::string& name, int id, item* owner) : popup_widget(owner) {
    id_ = id;
    label_ = name;
    display_label_ = name;
    // Points outside the menu's own rectangle still reach its children.
    unclipped_hits_ = true;
    children_are_parts_ = true;
    margin_ = 0;
    spacing_ = 0;
    make_items_widget();
}

contextual_menu::~contextual_menu() {
    // No new inner widget here: the interface may be going away.
    remove_all_items(false);
    items_w_ = nullptr;
}

void contextual_menu::make_items_widget() {
    auto* inner = new widget("", invalid_id, true, false, true, vector2i{0, 0});
    inner->draw_frame_ = true;
    inner->set_position(0, 0);
    inner->placement_ = placement_free;
    inner->af_ = false;
    inner->children_are_parts_ = true;
    items_w_ = inner;
    // The qualified call goes straight to the container's own add_item, with no virtual dispatch.
    // This also matters because the constructor runs this method.
    container::add_item(inner);
}

void contextual_menu::clear() {
    remove_all_items(false);
    items_w_ = nullptr;
    // Without this reset, an 80-pixel entry added after a 120-pixel one was cleared would still be
    // stretched to 120.
    widest_entry_ = 0;
    make_items_widget();
}

bool contextual_menu::contains_point(const vector2i& local_point) const {
    if (items_w_ == nullptr) return false;
    // The menu's scroll offset is added to the inner widget's position, so the test follows where
    // the entries are drawn. The right and bottom edges are exclusive: with a width of 100, x = 99
    // is inside and x = 100 is not.
    const vector2i local = local_point - (items_w_->position_ + items_w_->display_offset_);
    const vector2i size = items_w_->get_size();
    return local.x() >= 0 && local.x() < size.x() && local.y() >= 0 && local.y() < size.y();
}

void contextual_menu::set_margin(int margin) {
    if (items_w_ != nullptr) items_w_->set_margin(margin);
}

void contextual_menu::set_spacing(int spacing) {
    if (items_w_ != nullptr) items_w_->set_spacing(spacing);
}

void contextual_menu::set_caller(int id, const std::string& text) {
    caller_id_ = id;
    caller_text_ = text;
}

void contextual_menu::send_entry_event() {
    send_event(menu_caller_event(*this, get_type(), event_kind::menu_opened, caller_id_, caller_text_));
}

// ---- Entries -------------------------------------------------------------------------------

void contextual_menu::add_entry(item* entry) {
    // The inner widget must exist before the width rule runs, because widening walks its items.
    if (items_w_ == nullptr) make_items_widget();
    entry->placement_ = placement_arranged;
    const int width = entry->get_width();
    // Entries of width 80, 120 and 100 show the cases: the first sets the widest to 80, the second
    // raises it to 120 and stretches the first, and the third is itself stretched to 120. An entry
    // of exactly the widest width needs no change.
    if (width < widest_entry_) {
        entry->set_size(widest_entry_, entry->get_height());
    } else if (width > widest_entry_) {
        widest_entry_ = width;
        // The size update is held back while the earlier entries change width one by one. The new
        // entry joins only after the unlock, so the loop never meets it.
        items_w_->lock_size_update();
        for (item* earlier : items_w_->items_) {
            if (earlier == nullptr) continue;
            const vector2i size{widest_entry_, earlier->get_height()};
            // A separator's limits hold its size: they move with it.
            if (earlier->get_type() == item_type_line) set_fixed_size(*earlier, size);
            else earlier->set_size(size);
        }
        items_w_->unlock_size_update(false);
    }
    items_w_->add_item(entry);
}

void contextual_menu::add_menu_button(const menu_button& entry) {
    add_entry(new menu_button(entry));
}

void contextual_menu::add_menu_button(const menu_toggle& entry) {
    add_entry(new menu_toggle(entry));
}

void contextual_menu::add_separator() {
    if (items_w_ == nullptr) return;
    auto* separator = new line("", invalid_id);
    separator->vertical_ = false;
    separator->line_width_ = 1.0f;
    set_fixed_size(*separator, vector2i{120, 8});
    // A separator takes the current widest width but never raises it. One added to an empty menu
    // is therefore 0 wide until the first entry widens it in add_entry.
    set_fixed_size(*separator, vector2i{widest_entry_, 6});
    separator->set_colours(separator_colour, separator_colour);
    // Like the entries, the separator is left to the menu's own search, so
    // that a release on it reaches the menu and leaves it open.
    separator->af_ = false;
    items_w_->add_item(separator);
}

// ---- Mouse ------------------------------------------------------------------------------------

item* contextual_menu::entry_at(const vector2i& local_point) {
    return container::get_item_at(local_point, any_child);
}

bool contextual_menu::on_mouse(const item_mouse_event& record) {
    if (container::on_mouse(record)) return true;
    switch (record.state) {
        case mouse_pressed:
        case mouse_double_clicked: return true;
        case mouse_released: {
            if (!assert_handler(items_w_ != nullptr, "items_w_ != 0", source_name, __LINE__)) return false;
            item* hit = entry_at(record.local_position);
            // Stays false over a separator, a disabled entry or empty space, so the release is
            // reported as not taken.
            bool sent = false;
            // A copy: the event's receiver may change the menu.
            const std::vector<item*> entries = items_w_->items_;
            for (item* entry : entries) {
                // The comparison with hit comes before any member is read. Once the matching entry
                // has sent its event, the remaining pointers in the copy are compared but not
                // dereferenced, even if the receiver cleared the menu.
                if (entry == nullptr || entry != hit || !entry->enabled_flag_) continue;
                if (entry->get_type() == item_type_menu_toggle) {
                    auto* toggle_entry = static_cast<menu_toggle*>(entry);
                    // The flip precedes the send, so checked_ already holds the new state while
                    // the event is being sent.
                    toggle_entry->checked_ = !toggle_entry->checked_;
                    toggle_entry->send_menu_event(caller_id_, caller_text_);
                    sent = true;
                } else if (entry->get_type() == item_type_menu_button) {
                    static_cast<menu_button*>(entry)->send_menu_event(caller_id_, caller_text_);
                    sent = true;
                }
            }
            return sent;
        }
        case mouse_dragged: return true;
        default: return false;
    }
}

void contextual_menu::on_mouse_over(const vector2i& local_point) {
    if (!assert_handler(items_w_ != nullptr, "items_w_ != 0", source_name, __LINE__)) return;
    item* hit = entry_at(local_point);
    // A point that finds no entry leaves the highlight as it was, so crossing a gap between
    // entries does not make it flicker. A separator or disabled entry does count as a hit, and the
    // loop below then turns every highlight off.
    if (hit == nullptr || hit == this || hit == items_w_) return;
    for (item* entry : items_w_->items_) {
        if (entry == nullptr) continue;
        const bool lit = entry == hit && entry->enabled_flag_;
        if (entry->get_type() == item_type_menu_toggle) static_cast<menu_toggle*>(entry)->highlighted_ = lit;
        else if (entry->get_type() == item_type_menu_button) static_cast<menu_button*>(entry)->highlighted_ = lit;
    }
}

void contextual_menu::on_mouse_out() {
    if (items_w_ == nullptr) return;
    for (item* entry : items_w_->items_) {
        if (entry == nullptr) continue;
        if (entry->get_type() == item_type_menu_toggle) static_cast<menu_toggle*>(entry)->highlighted_ = false;
        else if (entry->get_type() == item_type_menu_button) static_cast<menu_button*>(entry)->highlighted_ = false;
    }
}

}  // namespace kesh::kglui
