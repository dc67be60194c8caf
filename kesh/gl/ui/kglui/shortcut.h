#pragma once

// A keyboard shortcut: a key with its modifier keys, the action id the
// shortcut event carries and the key actions it fires on.

#include <string>

#include "kesh/gl/ui/kglui/event.h"  // invalid_id

namespace kesh::kglui {

// Key actions passed with every key (bit n of `shortcut::kind` fires on n).
inline constexpr int key_action_pressed = 1;
inline constexpr int key_action_repeated = 2;
inline constexpr int key_action_released = 3;

// `kind` masks.
inline constexpr int shortcut_on_press = 2;
inline constexpr int shortcut_on_repeat = 4;
inline constexpr int shortcut_on_release = 8;

class shortcut {
public:
    shortcut() = default;
    // Arguments in field order.
    shortcut(int key, bool ctrl, bool alt, bool shift, int action = invalid_id, int kind = shortcut_on_press,
             std::string text = {}, std::string name = {}, std::string context = "Global", bool value = false);

    // "Ctrl+", "Shift+" and "Alt+" as set, in that order, then the key's name
    // ("Ctrl+S", "Ctrl+Shift+Alt+Q", "F1 ").
    std::string get_text() const;

    bool operator==(const shortcut&) const = default;

    int key = 0;                     // virtual-key code
    bool ctrl = false;               // Ctrl must be held
    bool alt = false;                // Alt must be held
    bool shift = false;              // Shift must be held
    int action = invalid_id;         // the id the shortcut event carries
    int kind = shortcut_on_press;    // bit n set: fires on key action n
    std::string text;                // free text
    std::string name;                // descriptive name ("Save", "Copy", ...)
    std::string context = "Global";  // context name
    bool value = false;              // also fires while the interface dims the window
};

}  // namespace kesh::kglui
