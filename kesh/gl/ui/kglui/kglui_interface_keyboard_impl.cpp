// The interface's key dispatch and its global shortcut table.
//
// A key goes through the key signal, the modifier flags, the key action
// derivation, the built-in interface keys, the focused item and its
// ancestors, the foreground top container, the global shortcuts and finally
// Escape for an open pop-up; the event queues are processed before the
// dispatch returns.

#include <algorithm>
#include <unordered_set>

#include "kesh/bit_field.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/skin.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

int g_current_key_action = key_action_released;
int g_last_key_code = 0;

namespace {

constexpr int vk_shift = 16;
constexpr int vk_control = 17;
constexpr int vk_menu = 18;
constexpr int vk_escape = 27;
constexpr int vk_left = 37;
constexpr int vk_up = 38;
constexpr int vk_right = 39;
constexpr int vk_f3 = 114;
constexpr int vk_f4 = 115;
constexpr int vk_f9 = 120;

bool kinds_overlap(int a, int b) {
    return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0;
}

bool same_keys(const shortcut& a, const shortcut& b) {
    return a.key == b.key && a.ctrl == b.ctrl && a.alt == b.alt && a.shift == b.shift;
}

// The current key action from a raw one (1 pressed, 3 released): a press of
// the key that was last pressed or repeated is a repeat.
void derive_key_action(int key, int raw_action) {
    if (raw_action == key_action_released) {
        g_current_key_action = key_action_released;
    } else if (raw_action == key_action_pressed) {
        const bool held = key == g_last_key_code && (g_current_key_action == key_action_pressed ||
                                                     g_current_key_action == key_action_repeated);
        g_current_key_action = held ? key_action_repeated : key_action_pressed;
    }
    g_last_key_code = key;
}

// Where an unhandled key goes after `current`: its parent; for a parentless
// pop-up the item that opened it, for another parentless widget its owner.
item* next_in_key_chain(item* current) {
    if (container* parent = current->get_parent()) return parent;
    if (current->get_type() == item_type_popup_widget) {
        if (auto* popup = dynamic_cast<popup_widget*>(current)) return popup->get_opener();
        return nullptr;
    }
    if (auto* w = dynamic_cast<widget*>(current)) return w->owner_;
    return nullptr;
}

}  // namespace

bool kglui_interface::on_key_event(int key, int* key_action) {
    mark_input_looks();
    struct after_input {
        kglui_interface& ui;
        ~after_input() { ui.mark_input_looks(); }
    } const marks_after{*this};
    const int raw_action = key_action != nullptr ? *key_action : 0;

    key_signal_.emit(key, raw_action);

    if (key == vk_shift) shift_ = raw_action == key_action_pressed;
    if (key == vk_control) ctrl_ = raw_action == key_action_pressed;
    if (key == vk_menu) alt_ = raw_action == key_action_pressed;

    derive_key_action(key, raw_action);

    // The key being pressed, for as long as its dispatch runs (a key handed
    // on from inside another's dispatch takes its place meanwhile).
    struct key_press_scope {
        int& slot;
        int before;
        ~key_press_scope() { slot = before; }
    } const pressing{key_press_in_dispatch_, key_press_in_dispatch_};
    if (raw_action == key_action_pressed) key_press_in_dispatch_ = key;

    if (dragging_) {
        // Only lets the drop target look again at the drop under the changed
        // modifiers.
        if (drop_target_ != nullptr && drop_target_->is_enabled()) {
            drop_target_->on_drag_over(drag_payload_, pointer_position_ - drop_target_->get_absolute_position());
        }
        process_event_queues();
        return false;
    }

    const key_modifiers_state held = get_key_modifiers_state();
    const shortcut probe(key, held.ctrl, held.alt, held.shift, invalid_id, 1 << g_current_key_action);

    bool taken = false;

    if (raw_action == key_action_pressed) {
        const bool all_three = held.ctrl && held.alt && held.shift;
        if (key == vk_f9 && all_three) {
            if (skin_) skin_->reload();
            taken = true;
        } else if (key == vk_f3) {
            fit_top_containers_to_window();
            taken = true;
        } else if ((key == vk_left || key == vk_up || key == vk_right) && all_three) {
            // No display areas to maximize a container into: taken, nothing else.
            taken = true;
        } else if (key == vk_f4 && ctrl_ && alt_) {
            save_screenshots(shift_);
            taken = true;
        }
    }

    if (!taken) {
        // The focus chain. Openers and owners are plain links that may form
        // a loop; an item met twice ends the chain.
        std::unordered_set<item*> visited;
        for (item* current = focused_item_; current != nullptr; current = next_in_key_chain(current)) {
            if (!visited.insert(current).second) break;
            const item_handle still_here = current->handle();
            if (current->on_key(key, &g_current_key_action)) {
                taken = true;
                break;
            }
            // A key that closed what it reached ends the chain there.
            if (!still_here) break;
        }
    }

    if (!taken && !top_containers_.empty()) {
        container* front = top_containers_.back();
        if (front != nullptr && front->is_visible() && front->is_enabled() &&
            front->on_key(key, &g_current_key_action)) {
            taken = true;
        }
    }

    if (!taken) {
        auto match = std::find_if(global_shortcuts_.begin(), global_shortcuts_.end(), [&](const shortcut& s) {
            return same_keys(s, probe) && kinds_overlap(s.kind, probe.kind);
        });
        if (match != global_shortcuts_.end() &&
            bit_field::get_bit_value(static_cast<bit_field::type>(match->kind),
                                     static_cast<std::uint8_t>(g_current_key_action)) &&
            (!dim_ || match->value)) {
            event e;
            e.event_type = event_kind::shortcut_fired;
            e.id = match->action;
            e.i_value = key;
            e.a_data = ctrl_ ? 1.0 : 0.0;
            e.b_data = alt_ ? 1.0 : 0.0;
            e.c_data = shift_ ? 1.0 : 0.0;
            post_event(e);
            taken = true;
        }
    }

    if (!taken && popup_ != nullptr && raw_action == key_action_pressed && key == vk_escape) {
        set_popup(nullptr);
        // A drop-down of the menu bar: the bar leaves its menu mode too, so
        // its entry is not left drawn open.
        if (menu_mode()) end_menu_mode();
        taken = true;
    }

    process_event_queues();
    return taken;
}

void kglui_interface::add_shortcut(const shortcut& s) {
    auto replaced = std::find_if(global_shortcuts_.begin(), global_shortcuts_.end(), [&](const shortcut& entry) {
        return same_keys(entry, s) && kinds_overlap(entry.kind, s.kind);
    });
    if (replaced != global_shortcuts_.end()) global_shortcuts_.erase(replaced);
    global_shortcuts_.push_back(s);
}

std::vector<shortcut> kglui_interface::find_shortcuts(int action) const {
    std::vector<shortcut> found;
    for (const shortcut& s : global_shortcuts_) {
        if (s.action == action) found.push_back(s);
    }
    return found;
}

}  // namespace kesh::kglui
