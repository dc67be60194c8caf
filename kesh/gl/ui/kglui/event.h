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
    int event_type = -1;             // kind of event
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
