#pragma once

// Names of keys and the texts of keyboard shortcuts, over Windows
// virtual-key codes (letters and digits are their upper-case character
// codes 65-90 and 48-57). Pure functions: they read no keyboard state and
// know nothing of the system's layout, Caps Lock or dead keys.

#include <istream>
#include <ostream>
#include <string>

#include "kesh/system/system_tools.h"  // key_modifiers_state

namespace kesh {

// The display name of a key ("Ctrl", "F2", "A", "NUM 0", ...); empty when it
// has none.
std::string key_name(int key);

// The text the key types on a US keyboard layout; only the shift flag of the
// modifiers matters. Empty when the key types nothing. At most one character.
std::string key_to_char(int key, const key_modifiers_state& modifiers);

// The text of a shortcut: "Ctrl+" when ctrl, "Shift+" when shift, "Alt+" when
// alt (in that order), then key_name(key).
std::string shortcut_text(int key, bool ctrl, bool alt, bool shift);

// The key-modifier element "kms" of the event record:
//
//   "<kms>\n</cd> " ctrl "</ad> " alt "</sd> " shift "\n</kms>\n"
//
// each flag "0" or "1". The labels before the values have the form of
// closing tags.
std::ostream& write_key_modifiers_state(std::ostream& out, const key_modifiers_state& modifiers);

// Reads the element written above. When the next token is not "<kms>" the
// stream is set back and `modifiers` is unchanged; otherwise tokens are read
// up to "</kms>" (a missing one is reported), a flag after each label.
std::istream& read_key_modifiers_state(std::istream& in, key_modifiers_state& modifiers);

}  // namespace kesh
