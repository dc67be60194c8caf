#pragma once

// The value editors of the sliders: a small pop-up over the slider holding
// one editable label that shows the current value. When the label stops
// editing (Enter, Escape, or the focus going elsewhere) it sends text_edited
// with the typed text; a closed pop-up sends popup_closed. The slider reads
// the text, takes the value, sends its value event and closes the editor.
//
// The three sliders build their editors the same way and differ only in the
// text shown, the label's text mode and font, the placement and the parser;
// what they share lives here.

#include <functional>
#include <memory>
#include <string>

#include "kesh/gl/ui/kglui/event.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

class label;
class popup_widget;

// How a slider's editor label is built.
struct value_editor_options {
    std::string label_name;          // the label's name
    std::string text;                // the value as the label shows it
    bool use_slider_font = true;     // "default_font" at the slider's size; else the label's default
    bool resize_to_text = false;     // auto-resize on (sized to the text at once), then off
    int text_mode = 3;
    int label_placement = placement_centre;  // negative: unchanged
    bool min_width_of_slider = true;  // the pop-up is at least as wide as the slider
};

// The I-beam hover cursor of the editor label.
inline constexpr int value_editor_cursor = 32513;

// Builds the pop-up with its label (not yet placed or shown). The label and
// the pop-up both get the callback.
std::unique_ptr<popup_widget> build_value_editor(item& slider, const value_editor_options& options,
                                                 const event_callback& callback);
// The label inside an editor built by build_value_editor (null otherwise).
label* value_editor_label(item* editor);
// Places the pop-up (placement free), makes it the interface's only pop-up,
// moves the keyboard focus to its label and starts editing.
void show_value_editor(popup_widget& editor, const vector2i& position);
// Where an editor goes (absolute position), given the size of its label.
using value_editor_place = std::function<vector2i(const vector2i& field_size)>;
// Builds the editor, keeps it in `editor` and shows it where `place` says.
// The editor is stored before it is shown.
void open_value_editor_of(item& slider, std::unique_ptr<item>& editor, const value_editor_options& options,
                          const event_callback& callback, const value_editor_place& place);
// The editor at the slider's left edge, centred on a slider `height` high.
vector2i value_editor_centred(const item& slider, int height, const vector2i& field_size);
// Deletes the editor after unhooking every callback it holds, so that
// nothing it still sends reaches the slider; clears the interface's pop-up
// only when it is this editor. With `refocus` the slider gets the keyboard
// focus when no item has it afterwards. Harmless without an editor.
void close_value_editor_of(item& slider, std::unique_ptr<item>& editor, bool refocus);

// Reads a number with the C locale. A text that cannot be read leaves the
// value as it was and answers false.
bool read_editor_number(const std::string& text, double& value);

}  // namespace kesh::kglui
