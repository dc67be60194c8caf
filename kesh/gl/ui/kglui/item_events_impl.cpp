// Sending events from an item and the item's keyboard handling.

#include <utility>

#include "kesh/bit_field.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

// Turns key input and state changes into queued events: on_key tries the item's shortcuts, then
// built-in copy and paste, and like notify passes a partly filled event to send_event, which
// completes and queues it.
constexpr int vk_c = 67;
constexpr int vk_v = 86;

bool kind_fires_on(int kind, int key_action) {
    // Refused before the cast to an unsigned byte, where -1 would become bit number 255.
    if (key_action < 0) return false;
    return bit_field::get_bit_value(static_cast<bit_field::type>(kind), static_cast<std::uint8_t>(key_action));
}

}  // namespace

void item::send_event(event e) {
    // Only empty fields are filled, so a name or string id set by the caller survives; the
    // modifiers are always overwritten with those held now.
    if (e.event_name.empty()) e.event_name = label_;
    if (e.string_id.empty()) e.string_id = string_id_;
    e.key_modifiers_state = get_key_modifiers_state();
    kglui_interface* ui = kglui_interface::instance();
    if (event_callback_) {
        ui->post_event_with_callback(std::move(e), event_callback_, handle());
    } else {
        ui->post_event(std::move(e));
    }
}

void item::notify(event_kind::kind kind) {
    event e;
    e.id = id_;
    e.string_id = string_id_;
    e.type = get_type();
    e.event_type = kind;
    e.s_value = label_;
    e.a_data = get_width();
    e.b_data = get_height();
    send_event(std::move(e));
}

bool item::on_key(int key, int* key_action) {
    const int action = key_action != nullptr ? *key_action : 0;
    const key_modifiers_state held = get_key_modifiers_state();

    for (const shortcut& s : shortcuts_) {
        if (s.key != key || !kind_fires_on(s.kind, action)) continue;
        // Modifiers must match exactly: a shortcut on Ctrl+S does not fire while Ctrl+Shift+S is
        // held.
        if (s.ctrl != held.ctrl || s.alt != held.alt || s.shift != held.shift) continue;
        event e;
        e.event_type = event_kind::shortcut_fired;
        e.string_id = string_id_;
        e.i_value = key;
        e.a_data = held.ctrl ? 1.0 : 0.0;
        e.b_data = held.alt ? 1.0 : 0.0;
        e.c_data = held.shift ? 1.0 : 0.0;
        // Without an action id the event carries the item's own id and type; otherwise the action
        // replaces the id and the type keeps its default.
        if (s.action == invalid_id) {
            e.id = id_;
            e.type = get_type();
        } else {
            e.id = s.action;
        }
        send_event(std::move(e));
        // The first match ends the search, so an item's own Ctrl+C shortcut wins over the built-in
        // copy.
        return true;
    }

    if (!copy_paste_enabled_) return false;
    if (key != vk_c && key != vk_v) return false;
    // The built-in Copy and Paste shortcuts: Ctrl alone, on press only.
    if (!kind_fires_on(shortcut_on_press, action)) return false;
    if (!held.ctrl || held.alt || held.shift) return false;
    event e;
    e.type = get_type();
    e.event_type = key == vk_c ? event_kind::copy_requested : event_kind::paste_requested;
    e.id = id_;
    e.string_id = string_id_;
    send_event(std::move(e));
    return true;
}

}  // namespace kesh::kglui
