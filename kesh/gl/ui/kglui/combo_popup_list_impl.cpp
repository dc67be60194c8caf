/*
 * Turns keys, characters and mouse actions on the drop-down's rows into events for the combo,
 * which does the selecting and closing. Up and Down move the highlight when pressed and report on
 * release, while typing is passed on for the search field. Enter, Escape and a mouse release can
 * make the combo delete this list, so the handlers return right after sending those events.
 */
#include "kesh/gl/ui/kglui/combo_popup_list.h"

#include <algorithm>
#include <utility>

#include "kesh/gl/ui/kglui/kglui_interface.h"

namespace kesh::kglui {

namespace {

constexpr int vk_return = 13;
constexpr int vk_escape = 27;
constexpr int vk_up = 38;
constexpr int vk_down = 40;

// Virtual-key codes: the digit row, the letters, and 96 to 105 for the numeric keypad's digits.
bool is_type_ahead_key(int key) {
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 96 && key <= 105);
}

const hit_test_flags entry_pick{false, true, true};

}  // namespace

combo_popup_list::combo_popup_list() : list("", invalid_id, true, false, true, vector2i{0, 0}) {}

combo_popup_list::~combo_popup_list() = default;

void combo_popup_list::send_list_event(event_kind::kind kind, int value) {
    event e;
    e.type = item_type_list;
    e.id = id_;
    e.string_id = string_id_;
    e.event_type = kind;
    e.i_value = value;
    send_event(std::move(e));
}

bool combo_popup_list::on_focus_gained(item* focused) {
    const bool answer = item::on_focus_gained(focused);
    // A release outside the rows then counts for nothing until the pointer has touched a row.
    if (focused == this) hot_tracking_ = false;
    return answer;
}

bool combo_popup_list::on_key(int key, int* key_action) {
    const bool result = item::on_key(key, key_action);
    const int action = key_action != nullptr ? *key_action : 0;
    // Action 3 is the release. Reporting here gives one event for a held arrow key, however many
    // rows it passed.
    if (action == 3) {
        if (key == vk_up || key == vk_down) send_list_event(event_kind::popup_list_row_moved, current_index_);
        return result;
    }
    if (action != 1 && action != 2) return result;
    const key_modifiers_state held = get_key_modifiers_state();
    if (!held.ctrl && !held.alt && !held.shift && is_type_ahead_key(key)) {
        send_list_event(event_kind::popup_list_key_typed, key);
        return true;
    }
    switch (key) {
        case vk_escape: send_list_event(event_kind::popup_closed, 0); return true;
        case vk_up:
        case vk_down: {
            // Only the lower end is clamped: Down on the last of 5 rows stays at 4, but Up on row
            // 0 gives -1, which the combo answers by moving to the search field.
            const int row = std::min(current_index_ + (key == vk_down ? 1 : -1), entry_count() - 1);
            select_only(row);
            if (v_bar_shown_ && v_scroll_bar_) scroll_to_row(this, row, items_size_.y(), spacing_);
            return true;
        }
        case vk_return: send_selection_event(event_kind::selection_changed); return true;
        default: return result;
    }
}

bool combo_popup_list::on_char(unsigned char character) {
    // What the search field types: AltGr input holds Ctrl and Alt together,
    // Ctrl or Alt alone is a command.
    const key_modifiers_state held = get_key_modifiers_state();
    // Control characters such as Backspace (8) are refused.
    if (character < 32 || character == 127 || held.ctrl != held.alt) return false;
    send_list_event(event_kind::popup_list_char_typed, character);
    return true;
}

bool combo_popup_list::on_mouse(const item_mouse_event& m) {
    // The container goes first; what it handles selects no row.
    if (container::on_mouse(m)) return true;
    const int row = index_of_entry(get_item_at(m.local_position, entry_pick));
    switch (m.state) {
        case mouse_pressed:
        case mouse_dragged:
            if (row != -1 || hot_tracking_) {
                select_only(row);
                hot_tracking_ = true;
            }
            return true;
        case mouse_released:
            // Once tracking, a release off the rows still reports, with no row selected.
            if (row != -1 || hot_tracking_) {
                select_only(row);
                hot_tracking_ = true;
                send_selection_event(event_kind::selection_changed);
            }
            return true;
        default: return false;
    }
}

}  // namespace kesh::kglui
