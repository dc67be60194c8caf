// The container's keyboard handling, event replay and in-place title editor.

#include <cmath>
#include <limits>
#include <memory>

#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/log.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

constexpr int vk_f4 = 115;

// A replayed size may come from stored text: a value outside the int range
// (or not a number) must not reach a plain conversion.
int to_int_truncated(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

}  // namespace

bool container::on_key(int key, int* key_action) {
    if (item::on_key(key, key_action)) return true;
    const int action = key_action != nullptr ? *key_action : 0;
    if (action != key_action_pressed || !closable_ || key != vk_f4) return false;
    const key_modifiers_state held = get_key_modifiers_state();
    if (!held.ctrl || held.shift || held.alt) return false;
    hide();
    notify(event_kind::closed);
    return true;
}

void container::apply_event(const event& e) {
    if (e.id != id_) return;
    switch (e.event_type) {
        case event_kind::text_edited:
            set_label(e.s_value);
            break;
        case event_kind::resized: {
            set_size(to_int_truncated(e.a_data), to_int_truncated(e.b_data));
            container* root = get_root_container();
            (root != nullptr ? root : this)->maximized_ = false;
            break;
        }
        case event_kind::closed:
            hide();
            break;
        case event_kind::minimized:
            minimize();
            break;
        case event_kind::restored:
            restore();
            break;
        default:
            break;
    }
}

void container::open_label_editor() {
    if (title_editing_ || !title_editable_) return;
    look_changed();
    if (!KESH_ASSERT(label_editor_w_ == 0)) {
        // A stale editor goes quietly before the new one opens.
        label_editor_w_->event_callback_ = nullptr;
        for (item* child : label_editor_w_->get_items()) child->event_callback_ = nullptr;
        kglui_interface* ui = kglui_interface::instance();
        if (ui->get_popup() == label_editor_w_.get()) ui->set_popup(nullptr);
        label_editor_w_.reset();
    }

    title_editing_ = true;
    saved_text_ = label_;

    const event_callback on_editor_event = guarded(&container::on_label_editor_event);
    auto* editor = new label(label_, invalid_id);
    editor->set_font(font_);
    editor->set_editable(true);
    editor->cursor_ = 32513;  // the text beam
    editor->set_editing(true);
    editor->set_auto_resize(true);
    editor->set_auto_resize(false);
    editor->event_callback_ = on_editor_event;

    auto editor_popup = std::make_unique<popup_widget>(this);
    editor_popup->event_callback_ = on_editor_event;
    editor_popup->set_margin(0);
    editor_popup->set_position(get_absolute_position());
    editor_popup->add_item(editor);

    popup_widget* opened = editor_popup.get();
    label_editor_w_ = std::move(editor_popup);
    kglui_interface* ui = kglui_interface::instance();
    ui->set_popup(opened);
    ui->move_focus(editor);
}

void container::on_label_editor_event(const event& e) {
    if (e.event_type != event_kind::text_edited && e.event_type != event_kind::popup_closed) return;
    kglui_interface* ui = kglui_interface::instance();
    look_changed();
    // Only this container's own editor is closed: the second of the two
    // closing events finds it gone and leaves any newer pop-up alone.
    if (label_editor_w_) {
        label_editor_w_->event_callback_ = nullptr;
        for (item* child : label_editor_w_->get_items()) child->event_callback_ = nullptr;
        if (ui->get_popup() == label_editor_w_.get()) ui->set_popup(nullptr);
        // The callback running now is a copy held by the event queue, so the
        // editor may go.
        label_editor_w_.reset();
    }
    if (ui->get_focused_item() == nullptr) ui->move_focus(this);
    title_editing_ = false;
    if (e.event_type == event_kind::text_edited) {
        set_label(e.s_value);
        notify(event_kind::text_edited);
    }
}

}  // namespace kesh::kglui
