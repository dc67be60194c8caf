/*
 * Runs the mouse gesture, the F2 key and the value editor of a slider, calling virtual hooks for
 * whatever depends on the kind of value. Press, drag and release share the dragged flag and the
 * pointer tracker, which the concrete slider supplies. Gesture and editor both end in a final
 * value event, and both use the remembered press value as the point of comparison.
 */
#include "kesh/gl/ui/kglui/value_slider.h"

#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/slider_shared.h"
#include "kesh/log.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

// No refocus here: a slider being destroyed must not receive the keyboard focus.
value_slider_base::~value_slider_base() { close_value_editor_of(*this, value_editor_w_, false); }

bool value_slider_base::on_key(int key, int* key_action) {
    if (item::on_key(key, key_action)) return true;
    if (slider_shared::is_value_editor_key(key, key_action) && editable_ && !edit_enable_) open_value_editor();
    return false;
}

void value_slider_base::add_look(look_hasher& h) const {
    h.add(hovered_);
    h.add(show_value_);
    h.add(static_cast<const bool&>(edit_enable_));
}

bool value_slider_base::on_mouse(const item_mouse_event& m) {
    if (m.button != mouse_button_left) return false;
    kglui_interface* ui = kglui_interface::instance();
    bool& dragged = gesture_dragged();
    switch (m.state) {
        case mouse_pressed:
            system_tools::instance().hide_cursor();
            if (resets_on_ctrl_alt() && m.ctrl && m.alt) {
                dragged = true;
                restore_reset_value();
                update_value_text();
                send_value_event(false, true);
            }
            gesture_pointer().press(*ui, m.position, zoomable_);
            // Taken after a possible Ctrl+Alt restore. A slider built with 5 and now at 8 goes
            // back to 5, and 5 becomes the press value.
            remember_press_value();
            on_gesture_press(m);
            dragged = false;
            pressed_ = true;
            break;
        case mouse_double_clicked:
            if (!editable_) return false;
            open_value_editor();
            dragged = false;
            pressed_ = false;
            break;
        case mouse_released:
            if (dragged) {
                // The pointer is moved while still hidden, so the jump is not seen.
                if (const std::optional<vector2i> target = pointer_after_drag())
                    ui->set_cursor_position(ui->ui_to_window(*target));
            }
            system_tools::instance().show_cursor();
            send_value_event(true, release_is_first(dragged));
            remember_press_value();
            dragged = false;
            pressed_ = false;
            on_gesture_release();
            break;
        case mouse_dragged:
            if (!pressed_) return false;
            // Returning here leaves dragged untouched, so the first step that does move the value
            // is still sent as first.
            if (!on_gesture_step(gesture_pointer().follow(m.position), m)) return true;
            send_value_event(false, !dragged);
            gesture_pointer().warp_if_far(*ui);
            dragged = true;
            break;
        default:
            return false;
    }
    update_value_text();
    return true;
}

event value_slider_base::value_event(bool final, bool first) const {
    event e;
    e.type = get_type();
    e.id = id_;
    e.string_id = string_id_;
    e.event_type = event_kind::value_changed;
    e.b_value = first;
    e.need_remote_update = final;
    return e;
}

void value_slider_base::open_value_editor() {
    if (!KESH_ASSERT(edit_enable_ == false && value_editor_w_ == 0)) return;
    edit_enable_ = true;
    const value_editor_options options = editor_options();
    // Kept so that the commit can tell a typed text from an untouched one.
    editor_text_ = options.text;
    open_value_editor_of(*this, value_editor_w_, options,
                         guarded(&value_slider_base::on_value_editor_event),
                         [this](const vector2i& field_size) { return editor_position(field_size); });
    // From here changed_since_press compares with the value at opening.
    remember_press_value();
}

vector2i value_slider_base::editor_position(const vector2i& field_size) const {
    return value_editor_centred(*this, size_.y(), field_size);
}

void value_slider_base::close_value_editor() {
    // The editor is deleted without sending anything more to the slider, so this cannot re-enter
    // through on_value_editor_event.
    close_value_editor_of(*this, value_editor_w_, true);
    edit_enable_ = false;
}

void value_slider_base::on_value_editor_event(const event& e) {
    if (e.event_type == event_kind::text_edited) {
        // If 0.1234 is shown as "0.12" and Enter is pressed, the texts match and the value stays
        // 0.1234; the final event is still sent, with first false.
        if (e.s_value != editor_text_) take_typed_text(e.s_value);
        send_value_event(true, changed_since_press());
        // Must follow the event, whose first flag depends on the old press value.
        remember_press_value();
        close_value_editor();
    } else if (e.event_type == event_kind::popup_closed) {
        close_value_editor();
    }
}

}  // namespace kesh::kglui
