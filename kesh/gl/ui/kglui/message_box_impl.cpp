/*
 * Builds a box of text, content and a button row from top to bottom, and turns a click or a key
 * press into one of four virtual handlers, which end in the same choice routine. Both constructors
 * fill the members before calling build, which reads the text and content from them. The slot
 * number ties a button, its key and its result together, and the active flag makes later choices
 * do nothing once the box has closed.
 */
#include "kesh/gl/ui/kglui/message_box.h"

#include <algorithm>
#include <utility>

#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/label.h"

namespace kesh::kglui {

message_box::message_box(const std::string& title, const std::string& text, int id, const vector2i& position,
                         bool modal, const message_box_button& button_1, const message_box_button& button_2,
                         item* content)
    : widget(title, id, true, true, false, position), title_(title), text_(text), modal_(modal), content_(content) {
    build({button_1, button_2, message_box_button(), message_box_button()});
}

message_box::message_box(const std::string& title, const std::string& text, int id, const vector2i& position,
                         bool modal, const message_box_button& button_1, item* content)
    : widget(title, id, true, true, false, position), title_(title), text_(text), modal_(modal), content_(content) {
    build({button_1, message_box_button(), message_box_button(), message_box_button()});
}

// The search compares addresses without looking into the content, and runs here because the child
// list still exists until the base class is destroyed.
message_box::~message_box() {
    // The content may have been taken out of the box (and even deleted)
    // meanwhile: only a content that is still a child is the box's to delete.
    if (content_ != nullptr && std::find(items_.begin(), items_.end(), content_) != items_.end()) {
        remove_item(content_, true);
    }
    content_ = nullptr;
}

void message_box::build(const std::array<message_box_button, 4>& specs) {
    buttons_ = specs;
    active_ = true;
    set_margin(10);
    set_spacing(10);
    set_minimizable(false);
    restore();
    set_closable(false, skin_type_close);

    if (!text_.empty()) {
        label text_label("", invalid_id);
        text_label.set_text_mode(2);
        text_label.set_label(text_);
        if (text_label.label_as_tooltip_) text_label.set_tooltip(text_);
        // The label is local to this block, so the box has to keep a copy of it.
        add_copy(text_label);
    }
    // The caller's own object becomes the child, not a copy; the destructor later looks for this
    // same address.
    if (content_ != nullptr) add_item(content_);

    auto* row = new widget("", invalid_id, true, false, true, vector2i{0, 0});
    row->set_arrangement(arrangement_horizontal);
    row->update_size();
    // A box without captions would offer no button to close it, so slot 0 becomes an "Ok" that
    // reports 0, with no action event and no key.
    if (std::all_of(buttons_.begin(), buttons_.end(), [](const message_box_button& b) { return !b.is_set(); })) {
        buttons_[0] = message_box_button("Ok", 0, event(), -1);
    }
    for (int slot = 0; slot < 4; ++slot) {
        // Empty slots are skipped without renumbering: with only the second caption set, the
        // single button still calls on_button_2.
        if (!buttons_[static_cast<std::size_t>(slot)].is_set()) continue;
        auto* b = new button(buttons_[static_cast<std::size_t>(slot)].caption, invalid_id);
        // Going through the virtual handlers lets a derived box override a choice for clicks and
        // keys alike. The slot is captured by value because the loop variable changes.
        b->event_callback_ = guarded([this, slot](const event& e) {
            switch (slot) {
                case 0: on_button_1(e); break;
                case 1: on_button_2(e); break;
                case 2: on_button_3(e); break;
                default: on_button_4(e); break;
            }
        });
        row->add_item(b);
    }
    add_item(row);
}

void message_box::on_button_1(const event&) { choose(0); }
void message_box::on_button_2(const event&) { choose(1); }
void message_box::on_button_3(const event&) { choose(2); }
void message_box::on_button_4(const event&) { choose(3); }

void message_box::choose(int slot) {
    if (!active_) return;
    const message_box_button& spec = buttons_[static_cast<std::size_t>(slot)];
    if (spec.has_action_event()) send_event(spec.action_event);
    send_event(event(item_type_message_box, id_, spec.result));
    active_ = false;
    hide();
}

bool message_box::on_key(int key, int* key_action) {
    const bool handled = widget::on_key(key, key_action);
    // Releases and calls without an action end here with the container's answer, so one keystroke
    // does not choose twice.
    if (key_action == nullptr || *key_action != key_action_pressed) return handled;
    for (int slot = 0; slot < 4; ++slot) {
        const int button_key = buttons_[static_cast<std::size_t>(slot)].key;
        // Testing for -1 first keeps a key code of -1 from matching a slot that has no key.
        if (button_key == -1 || button_key != key) continue;
        switch (slot) {
            case 0: on_button_1(event()); break;
            case 1: on_button_2(event()); break;
            case 2: on_button_3(event()); break;
            default: on_button_4(event()); break;
        }
        return true;
    }
    return handled;
}

}  // namespace kesh::kglui
