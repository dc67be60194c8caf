#pragma once

// Mouse records of the toolkit: `mouse_data` for the application's mouse
// callback and the interface's mouse signal, `item_mouse_event` for an
// item's on_mouse, and `drag_record`, the payload of a drag.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/event.h"  // invalid_id
#include "kesh/gl/ui/kglui/item_handle.h"
#include "kesh/math/vector.h"

namespace kesh::kglui {

class item;
class container;

// The item id of a mouse_data that concerns no item.
inline constexpr int no_item_id = -999999998;

// Mouse states: the interface's current state, a mouse_data kind, an
// item_mouse_event state and an event's mouse_state.
inline constexpr int mouse_pressed = 0;
inline constexpr int mouse_released = 1;
inline constexpr int mouse_moved = 2;           // no button held
inline constexpr int mouse_dragged = 3;         // moved with a button held
inline constexpr int mouse_double_clicked = 4;  // left button only
inline constexpr int mouse_wheel_forward = 5;   // positive delta
inline constexpr int mouse_wheel_backward = 6;  // zero or negative delta

// Buttons.
inline constexpr int mouse_button_none = -1;
inline constexpr int mouse_button_left = 0;
inline constexpr int mouse_button_middle = 1;
inline constexpr int mouse_button_right = 2;

// The record given to the application's mouse callback and emitted on the
// interface's mouse signal.
struct mouse_data {
    std::string name;                 // empty in every record the toolkit makes
    std::uint64_t reserved_1 = 0;     // unused; copied with the record
    std::uint64_t reserved_2 = 0;
    int x = 0;                        // pointer position
    int y = 0;
    int window_width = 0;             // the interface's window size
    int window_height = 0;
    int button = mouse_button_none;   // 0 left, 1 middle, 2 right, -1 none
    int kind = mouse_released;        // a mouse state
    int item_id = no_item_id;
    std::uint8_t flag = 0;
    std::uint8_t ctrl = 0;            // modifier keys, 0 or 1
    std::uint8_t alt = 0;
    std::uint8_t shift = 0;

    bool operator==(const mouse_data&) const = default;
};

using mouse_callback = std::function<void(const mouse_data&)>;

// The record an item's on_mouse receives. Positions are in toolkit
// coordinates; the local ones are relative to the receiving item.
struct item_mouse_event {
    math::vector2i press_position;        // where the last press (or double press) was
    math::vector2i press_local_position;  // the same, relative to the item
    math::vector2i position;              // the pointer
    math::vector2i local_position;        // the pointer, relative to the item
    int state = mouse_released;           // the kind of input: a mouse state
    int button = mouse_button_none;       // moves and wheel turns carry the last press's button
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    bool operator==(const item_mouse_event&) const = default;
};

// Drag picture kinds.
inline constexpr int drag_kind_default = 46;
inline constexpr int drag_kind_single = 65;
inline constexpr int drag_kind_multiple = 66;

// The payload of a drag; the interface keeps a copy while the drag lasts.
struct drag_record {
    int source_id = invalid_id;      // the item that started the drag
    std::string source_string_id;    // its string id
    int entry_id = invalid_id;       // the dragged entry's id
    std::string text;                // the entry's text (or the dragged labels/ids joined by "|")
    std::vector<int> indices;        // row indices of the dragged entries
    std::vector<int> ids;            // their ids, same order
    item_handle source;              // the item that started the drag
    int kind = drag_kind_default;    // drag picture kind

    bool operator==(const drag_record&) const = default;
};

using drag_data = drag_record;

}  // namespace kesh::kglui
