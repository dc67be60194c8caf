#pragma once

// The toolkit's event record: everything a widget tells the application
// travels as one `event` value, queued by the interface and delivered to the
// application's event callback. An event may carry the event that undoes it
// and the one that redoes it; the interface stores their text forms as an
// undoable action.
//
// Text form: write_event writes the element "kglui_event_v2" with short
// child tags; read_event reads that element and the older "kglui_event"
// element with long child tags.

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kesh/system/system_tools.h"  // key_modifiers_state

namespace kesh {
class xml_tag_reader;
}

namespace kesh::kglui {

class item;
class container;

// The id that means "no id": items built without one, events that must not
// reach the application, shortcuts that act for their own item.
inline constexpr int invalid_id = -999999999;

// Value types of an event (`value_type`).
inline constexpr int event_value_none = 0;
inline constexpr int event_value_double = 1;  // d_value holds the value
inline constexpr int event_value_int = 2;     // i_value (and d_value) hold it

// Kinds of event (`event::event_type`). The numbers are the ones the text
// form writes; they never change. The field stays an int (an event read back
// may carry any number), and a kind compares with it and is assigned to it
// as it is. A few numbers mean one thing from a container and another from a
// list or a combo's drop-down list; those have one name per family, the
// family's name first, and the sender's item type tells them apart.
namespace event_kind {
enum kind : int {
    none = -1,                     // no kind: a default event, and so a message box's result event
    clicked = 0,                   // a button clicked, a menu entry chosen, a list entry's or tab's side button clicked
    pressed = 1,                   // a mouse button pressed on a GL widget or a table cell or header
    released = 2,                  // a mouse button released on a table cell or header
    pointer_moved = 4,             // the pointer moved over a table cell or header with a button held
    double_pressed = 5,            // a double press on a GL widget, a line, a list entry or a table cell
    shortcut_fired = 6,            // a keyboard shortcut fired (an item's own or a global one)
    text_edited = 7,               // a text edited: a label, a toggle's or list entry's label, a title, a tab, a cell
    line_dragged = 8,              // a line dragged: a_data and b_data the step
    resized = 9,                   // a container resized with its grip, or a table's header by its separator
    dropped = 10,                  // a drag from an accepted source dropped on an item or a list entry
    value_changed = 12,            // a value changed: toggles, sliders, colour picker, time bar, menu toggles
    selection_changed = 13,        // a selection changed: list, table, combo, the tab widget's current tab
    reordered = 14,                // list entries, table rows or tabs moved by a drag inside their widget
    closed = 18,                   // a container closed (close button or Ctrl+F4); a floating tab page docked back
    minimized = 19,                // a container minimized
    restored = 20,                 // a minimized container restored
    third_button_clicked = 21,     // a container's third title-bar button clicked
    popup_closed = 23,             // the interface's pop-up closed or replaced; Escape in a combo's drop-down
    menu_opened = 24,              // a contextual or drop-down menu opened
    copy_requested = 28,           // Ctrl+C on an item with copy and paste
    paste_requested = 29,          // Ctrl+V on an item with copy and paste
    pan_zoom_double_pressed = 33,  // a double press on a pan-zoom slider
    drag_started = 34,             // a table cell dragged far enough to start a drag
    maximize_requested = 37,       // a container's maximize button clicked while not maximized
    sort_changed = 38,             // a table header's sort button clicked
    pointer_entered = 39,          // the pointer entered a table cell or header
    pointer_left = 40,             // the pointer left a table cell or header
    unmaximize_requested = 46,     // a container's maximize button clicked while maximized

    // A list's own: a tree entry folded or unfolded (a container's 19 and 20).
    list_entry_collapsed = 19,
    list_entry_expanded = 20,
    // A combo's drop-down list's own, read by the combo: a type-ahead key
    // (i_value) typed (elsewhere 7 is an edited text), the current row
    // moved by an arrow key, sent when the key is released, and a character
    // (i_value) typed that no key started the search with.
    popup_list_key_typed = 7,
    popup_list_row_moved = 41,
    popup_list_char_typed = 42,
};
}  // namespace event_kind

class event {
public:
    event() = default;
    // value_type 2: i_value and d_value both hold `value`.
    event(int type, int id, int value);
    // value_type 1: d_value holds `value`, i_value stays 0.
    event(int type, int id, double value);

    // Copies are deep: the undo and redo events are copied too.
    event(const event& other);
    event(event&& other) noexcept;
    // Both assignments build the new state before the old one is released,
    // so an event may be assigned itself or one of its own sub-events.
    event& operator=(const event& other);
    event& operator=(event&& other) noexcept;
    ~event();

    void swap(event& other) noexcept;

    // Field by field, sub-events compared by value (both absent, or both
    // present and equal).
    bool operator==(const event& other) const;
    bool operator!=(const event& other) const { return !(*this == other); }

    // Gives the event deep copies of `undo` and `redo` as its sub-events.
    void set_undo_redo(const event& undo, const event& redo);
    bool has_undo_redo() const { return undo_event != nullptr && redo_event != nullptr; }

    int type = 0;                    // item type of the sender
    int event_type = event_kind::none;  // kind of event (event_kind)
    std::string event_name;          // the sender's label
    int id = -1;                     // the sender's id
    std::string string_id;           // the sender's string id
    int caller_id = -1;              // a second item the event refers to
    std::string caller_string_id;    // its string id
    int value_type = event_value_none;
    double d_value = 0.0;
    int i_value = 0;
    bool b_value = false;
    std::string s_value;
    std::vector<int> l_value;        // list value (selected indices)
    std::vector<int> l_value_ids;    // ids belonging to the list value
    bool external_trigger = false;
    bool cue_trigger = false;        // a replay: never recorded as an undo action
    bool remote_event = false;
    bool need_remote_update = false;
    double a_data = -1.0;
    double b_data = -1.0;
    double c_data = -1.0;
    double d_data = -1.0;
    std::string s_data;
    int mouse_state = -1;            // the interface's mouse state when posted
    ::kesh::key_modifiers_state key_modifiers_state;  // modifier keys held when sent
    bool network_event = false;
    std::unique_ptr<event> undo_event;  // owned; the event that undoes this one
    std::unique_ptr<event> redo_event;  // owned; the event that redoes this one
};

inline void swap(event& a, event& b) noexcept { a.swap(b); }

// A function object that receives an event.
using event_callback = std::function<void(const event&)>;

// Writes the "kglui_event_v2" element of `e`. The stream's precision is 16
// while the element is written and 6 afterwards.
std::ostream& write_event(std::ostream& out, const event& e);

// Reads one event element of either form into `e` (first reset to a default
// event). When the next token opens neither form, the stream is set back to
// where it was and `e` is unchanged. Sub-events nested deeper than
// xml_tag_reader::max_depth are not read: they stay absent, and their text
// is skipped.
std::istream& read_event(std::istream& in, event& e);

// Handler-style reading of the short-tag element: reads the opening tag
// (setting the stream back and returning when its name is not
// `element_name`), the children through the reader's handlers, and the
// closing tag. `depth` is the nesting level of `e` below the outermost
// event.
void event_v2_read_body(xml_tag_reader& reader, event& e, const std::string& element_name, int depth = 0);

// Registers on `reader` one handler per child tag of the short-tag element,
// each reading into `e`.
void event_v2_handler_map(xml_tag_reader& reader, event& e, int depth = 0);

}  // namespace kesh::kglui
