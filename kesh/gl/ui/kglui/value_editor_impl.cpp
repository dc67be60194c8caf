/*
 * Creates, shows and tears down the pop-up in which a slider's value is typed.
 * open_value_editor_of builds label and pop-up, lets the caller choose a position from the label's
 * size, stores the pop-up in the slider's pointer and only then shows it. Both widgets carry the
 * slider's callback until close_value_editor_of clears it ahead of the deletion. Parsing the typed
 * number needs none of this state.
 */
#include "kesh/gl/ui/kglui/value_editor.h"

#include <locale>
#include <sstream>

#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/popup_widget.h"

namespace kesh::kglui {

std::unique_ptr<popup_widget> build_value_editor(item& slider, const value_editor_options& options,
                                                 const event_callback& callback) {
    auto* editor = new label(options.label_name, invalid_id);
    editor->set_editable(true);
    editor->cursor_ = value_editor_cursor;
    if (options.use_slider_font) {
        font_key font;
        font.name = "default_font";
        font.size = slider.get_font().size;
        font.scale = 1.0f;
        editor->set_font(font);
        editor->font_fixed_size_ = false;
    }
    if (options.resize_to_text) {
        // The text must be in place before auto-resize goes on, because that is when the label
        // takes its size from it.
        editor->set_label(options.text);
        editor->set_auto_resize(true);
        editor->set_auto_resize(false);
    } else {
        editor->set_label(options.text);
        editor->set_auto_resize(false);
    }
    editor->set_text_mode(options.text_mode);
    if (options.label_placement >= 0) editor->set_placement(options.label_placement);
    editor->event_callback_ = callback;

    auto popup = std::make_unique<popup_widget>(&slider);
    popup->event_callback_ = callback;
    popup->set_margin(0);
    // Only the minimum width follows the slider; the pop-up keeps its own minimum height.
    if (options.min_width_of_slider) popup->set_min_size(slider.get_width(), popup->get_min_size().y());
    popup->add_item(editor);
    return popup;
}

label* value_editor_label(item* editor) {
    // The cast of a null editor gives null too, so callers need no check of their own.
    auto* popup = dynamic_cast<container*>(editor);
    if (popup == nullptr) return nullptr;
    for (item* child : popup->get_items())
        if (auto* l = dynamic_cast<label*>(child)) return l;
    return nullptr;
}

void show_value_editor(popup_widget& editor, const vector2i& position) {
    editor.set_position(position);
    kglui_interface* ui = kglui_interface::instance();
    ui->set_popup(&editor);
    if (label* l = value_editor_label(&editor)) {
        ui->move_focus(l);
        l->set_editing(true);
    }
}

void open_value_editor_of(item& slider, std::unique_ptr<item>& editor, const value_editor_options& options,
                          const event_callback& callback, const value_editor_place& place) {
    std::unique_ptr<popup_widget> built = build_value_editor(slider, options, callback);
    const label* field = value_editor_label(built.get());
    const vector2i position = place(field != nullptr ? field->get_size() : vector2i{0, 0});
    // The reference is taken first because the move leaves built empty.
    popup_widget& shown = *built;
    editor = std::move(built);
    show_value_editor(shown, position);
}

vector2i value_editor_centred(const item& slider, int height, const vector2i& field_size) {
    const vector2i absolute = slider.get_absolute_position();
    // With the slider at y 100, a height of 40 and a field 20 high, the editor goes to 100 + 20 -
    // 10 = 110.
    return {absolute.x(), absolute.y() + height / 2 - field_size.y() / 2};
}

void close_value_editor_of(item& slider, std::unique_ptr<item>& editor, bool refocus) {
    kglui_interface* ui = kglui_interface::instance_if_exists();
    if (editor) {
        // Whatever the editor still sends (a label being edited reports its
        // text when it is destroyed) must not reach the slider any more.
        editor->event_callback_ = nullptr;
        if (auto* popup = dynamic_cast<container*>(editor.get()))
            for (item* child : popup->get_items()) child->event_callback_ = nullptr;
        // Done before the deletion, so that the interface is not left pointing at a deleted
        // pop-up.
        if (ui != nullptr && ui->get_popup() == editor.get()) ui->set_popup(nullptr);
        editor.reset();
    }
    if (refocus && ui != nullptr && ui->get_focused_item() == nullptr) ui->move_focus(&slider);
}

bool read_editor_number(const std::string& text, double& value) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    // Extraction goes into a local because a failed read may overwrite its target. Only the
    // leading number counts: "12.5 x" gives 12.5, and "1,5" gives 1, as the classic locale stops
    // at the comma.
    double read = value;
    in >> read;
    if (in.fail()) return false;
    value = read;
    return true;
}

}  // namespace kesh::kglui
