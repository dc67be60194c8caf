/*
 * Translates key codes by fixed range checks and tables, and carries the three modifier flags
 * through a stream as text. The naming and typing tables are separate, so one key can have
 * different texts in each: 187 is named "+" but types "=" without shift. Shortcut texts build on
 * the naming table. The writer and the reader share no constants, so a changed label or tag must
 * be changed in both.
 */
#include "kesh/system/key_utils.h"

#include "kesh/log.h"

namespace kesh {

std::string key_name(int key) {
    if (key >= 48 && key <= 57) return std::string(1, static_cast<char>(key));  // "0".."9"
    if (key >= 65 && key <= 90) return std::string(1, static_cast<char>(key));  // "A".."Z"
    // The digit is the distance from 96, so 101 gives "NUM 5".
    if (key >= 96 && key <= 105) return "NUM " + std::string(1, static_cast<char>('0' + key - 96));
    // Starts at 113 because 112 has its own text in the switch; widening the range would drop that
    // key's trailing blank.
    if (key >= 113 && key <= 123) return "F" + std::to_string(key - 111);        // "F2".."F12"
    switch (key) {
        case 3:
        case 12: return "Break";
        case 8: return "Back";
        case 9: return "Tab";
        case 13: return "Enter";
        case 16: return "Shift";
        case 17: return "Ctrl";
        case 18: return "Alt";
        case 19: return "Pause";
        case 20: return "Caps";
        case 27: return "Esc";
        case 32: return "Space";
        case 33: return "Page up";
        case 34: return "Page down";
        case 35: return "End";
        case 36: return "Home";
        case 37: return "Left arrow";
        case 38: return "Up arrow";
        case 39: return "Right arrow";
        case 40: return "Down arrow";
        case 41: return "Select";
        case 42: return "Print";
        case 43: return "Exec";
        case 44: return "Print screen";
        case 45: return "Insert";
        case 46: return "Del";
        case 47: return "Help";
        case 95: return "Sleep";
        case 106: return "*";
        case 107: return "+";
        case 108: return "\\";
        case 109: return "-";
        case 110: return ".";
        case 111: return "/";
        case 112: return "F1 ";  // with its trailing blank, as menus have always shown it
        case 144: return "Num lock";
        case 145: return "Scroll";
        case 160: return "LShift";
        case 161: return "RShift";
        case 162: return "LCtrl";
        case 163: return "RCtrl";
        case 164: return "LAlt";
        case 165: return "RAlt";
        case 186: return ";";
        case 187: return "+";
        case 188: return ",";
        case 189: return "-";
        case 190: return ".";
        case 191: return "/";
        case 192: return "~";
        case 219: return "[";
        case 221: return "]";
        case 222: return "'";
        default: return {};
    }
}

std::string key_to_char(int key, const key_modifiers_state& modifiers) {
    const bool shift = modifiers.shift;
    if (key >= 48 && key <= 57) {
        // Indexed by digit value, so the order starts at 0: key 50 with shift takes index 2, "@".
        static constexpr char shifted_digits[] = ")!@#$%^&*(";
        return std::string(1, shift ? shifted_digits[key - 48] : static_cast<char>(key));
    }
    if (key >= 65 && key <= 90) return std::string(1, static_cast<char>(shift ? key : key + ('a' - 'A')));
    if (key >= 96 && key <= 105) return shift ? std::string() : std::string(1, static_cast<char>('0' + key - 96));

    struct pair {
        char plain;
        char shifted;
    };
    // A zero character means that the key types nothing in that shift state, and becomes an empty
    // string at the end.
    pair p{0, 0};
    switch (key) {
        case 106: p = {'*', 0}; break;
        case 107: p = {'+', 0}; break;
        case 109: p = {'-', 0}; break;
        case 110: p = {'.', 0}; break;
        case 111: p = {'/', 0}; break;
        case 32: p = {' ', ' '}; break;
        case 186: p = {';', ':'}; break;
        case 187: p = {'=', '+'}; break;
        case 188: p = {',', '<'}; break;
        case 189: p = {'-', '_'}; break;
        case 190: p = {'.', '>'}; break;
        case 191: p = {'/', '?'}; break;
        case 192: p = {'`', '~'}; break;
        case 219: p = {'[', '{'}; break;
        case 220: p = {'\\', '|'}; break;
        case 221: p = {']', '}'}; break;
        case 222: p = {'\'', '"'}; break;
        default: return {};
    }
    const char c = shift ? p.shifted : p.plain;
    return c ? std::string(1, c) : std::string();
}

// A key without a name leaves the prefixes alone, such as "Ctrl+". Key 65 with ctrl and shift
// gives "Ctrl+Shift+A". The parameters take alt before shift, unlike the text.
std::string shortcut_text(int key, bool ctrl, bool alt, bool shift) {
    std::string text;
    if (ctrl) text += "Ctrl+";
    if (shift) text += "Shift+";
    if (alt) text += "Alt+";
    text += key_name(key);
    return text;
}

}  // namespace kesh

namespace kesh {

std::ostream& write_key_modifiers_state(std::ostream& out, const key_modifiers_state& modifiers) {
    // The blank after each label is needed: the reader's tokens end only at whitespace. None is
    // needed after a value, since reading "1</ad>" as a number stops at "<".
    out << "<kms>\n"
        << "</cd> " << (modifiers.ctrl ? '1' : '0') << "</ad> " << (modifiers.alt ? '1' : '0') << "</sd> "
        << (modifiers.shift ? '1' : '0') << "\n</kms>\n";
    return out;
}

std::istream& read_key_modifiers_state(std::istream& in, key_modifiers_state& modifiers) {
    // Taken before the first extraction skips whitespace, so setting the stream back restores
    // leading blanks too.
    std::streampos start = -1;
    if (in.good()) start = in.tellg();
    std::string token;
    if (!(in >> token)) return in;
    if (token != "<kms>") {
        if (start != std::streampos(-1)) in.seekg(start);
        return in;
    }
    token.clear();
    while (in >> token && token != "</kms>") {
        // Stays null for an unknown token, which is then skipped. Labels may come in any order,
        // the last of a repeated label wins, and a flag whose label is absent keeps the caller's
        // value.
        bool* flag = nullptr;
        if (token == "</cd>") {
            flag = &modifiers.ctrl;
        } else if (token == "</ad>") {
            flag = &modifiers.alt;
        } else if (token == "</sd>") {
            flag = &modifiers.shift;
        }
        if (flag != nullptr) {
            bool value = false;
            // A value such as 2 fails the extraction: this flag stays as it was, flags already
            // read keep their new values, and the failed stream ends the loop before the closing
            // tag.
            if (in >> value) *flag = value;
        }
        token.clear();
    }
    assert_handler(token == "</kms>", "token == \"</kms>\"", "kesh/system/key_utils", __LINE__);
    return in;
}

}  // namespace kesh
