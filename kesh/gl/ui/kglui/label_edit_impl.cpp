// In-place text editing of the label: the editing state, keys, characters
// and the mouse, the input rules of the text modes, the time-code reading,
// the text-edited event and the caret and selection drawing.

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "kesh/clipboard.h"
#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/table_cell_view.h"  // table_cell_writes
#include "kesh/log.h"
#include "kesh/string_utils.h"
#include "kesh/system/key_utils.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

// Windows virtual-key codes. Those of letters equal the upper-case ASCII codes and name the key,
// not the character it types.
constexpr int vk_back = 8, vk_tab = 9, vk_return = 13, vk_escape = 27, vk_space = 32;
constexpr int vk_end = 35, vk_home = 36, vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40;
constexpr int vk_delete = 46, vk_a = 65, vk_c = 67, vk_v = 86;
constexpr int cursor_arrow = 32512, cursor_ibeam = 32513;
// The frame period the caret's blink is counted in (30 frames shown, 30 hidden).
constexpr std::int64_t caret_frame_ms = 16;

// Byte classes by explicit comparison: the ctype functions are undefined for
// the negative values a plain char takes above 0x7f.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_decimal_mark(char c) { return c == ',' || c == '.'; }
bool is_time_separator(char c) { return c == ':' || c == '.'; }

// In these modes a position has to be mapped between byte index and line and column; in the others
// the index is the column.
bool is_multi_line_mode(int mode) { return mode == 2 || mode == 8; }

// One number: first a digit, "-", "," or "."; then digits and at most one
// "," or "." in the whole text.
bool is_number_part(const std::string& s) {
    // Unfinished input passes on purpose of typing one character at a time: "", "-" and "," are
    // accepted. "1.2.3" fails at its second mark and "1-" at the late minus.
    int marks = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (is_decimal_mark(c)) {
            if (++marks > 1) return false;
        } else if (!is_digit(c) && !(i == 0 && c == '-')) {
            return false;
        }
    }
    return true;
}

// Checks the characters and the number of separators, not the values: "+1:30" and "1:2:3:4" pass,
// while a fourth separator or a sign after the first character is refused.
bool is_time_code_text(const std::string& s) {
    if (s.empty()) return true;
    int separators = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (is_time_separator(c)) {
            ++separators;
        } else if (!is_digit(c) && !(i == 0 && (c == '+' || c == '-'))) {
            return false;
        }
    }
    return separators <= 3;
}

// The digits at the start of a field as an int, saturating; no digits (or a
// field such as "-5", which counts as 0) give 0.
int field_value(const std::string& s) {
    long long v = 0;
    for (char c : s) {
        if (!is_digit(c)) break;
        // Capped at each digit, so the next multiplication by ten still fits a long long however
        // long the digits run.
        v = std::min<long long>(v * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(v);
}

void replace_all(std::string& s, char from, char to) { std::replace(s.begin(), s.end(), from, to); }

// The edited lines with the index of each line's first character.
struct edit_line {
    // Byte index into the label's whole text, line feeds counted.
    int start = 0;
    std::string text;
};

// Splits the text at line feeds, then at the label's wrapping, and notes where each line begins.
// "ab\ncd" in mode 2 gives "ab" at 0 and "cd" at 3, the feed taking index 2. The result has at
// least one line, even for an empty text, which callers rely on when they use the last line. The
// label is taken non-const because split_line_to_width is; that is why const callers cast.
std::vector<edit_line> split_edit_lines(label& l) {
    std::vector<edit_line> lines;
    const std::string& text = l.get_label();
    if (!is_multi_line_mode(l.text_mode_)) {
        lines.push_back({0, text});
        return lines;
    }
    std::size_t pos = 0;
    while (true) {
        const std::size_t feed = text.find('\n', pos);
        const std::string part = text.substr(pos, feed == std::string::npos ? std::string::npos : feed - pos);
        int start = static_cast<int>(pos);
        bool any = false;
        if (!part.empty()) {
            for (const label_text_line& piece : l.split_line_to_width(part)) {
                lines.push_back({start, piece.label_string_});
                // The pieces are taken to follow each other without gaps: "abcdef" wrapped as
                // "abcd" and "ef" gives the starts 0 and 4.
                start += static_cast<int>(piece.label_string_.size());
                any = true;
            }
        }
        // A piece dropped by the wrapping, or an empty part, still makes a line.
        if (!any) lines.push_back({start, part});
        else if (start < static_cast<int>(pos + part.size())) {
            // If the pieces fall short of the part, the rest joins the last line, so that each
            // index of the part still belongs to a line.
            lines.back().text += part.substr(static_cast<std::size_t>(start) - pos);
        }
        if (feed == std::string::npos) break;
        // At most the text's size, for which substr gives an empty string; a text ending in a line
        // feed thus gets an empty last line for the caret.
        pos = feed + 1;
    }
    return lines;
}

int text_width(const font* f, const std::string& s) { return f != nullptr ? f->text_width(s) : 0; }

// Mode 6 treats the fields of a time code as words. Elsewhere a blank is the sole separator, and
// punctuation belongs to the word.
bool is_word_separator(int mode, char c) { return mode == 6 ? c == ':' : c == ' '; }

}  // namespace

// ---- Input checks ------------------------------------------------------------------

int count_char(const std::string& text, char character) {
    return static_cast<int>(std::count(text.begin(), text.end(), character));
}

bool is_numeric_string(const std::string& text) { return is_number_part(text); }

// Up to two numbers with one blank between them, each with its own decimal mark: "1.5 2.5" passes
// and "1 2 3" does not. A half may be empty, so "12 " is accepted while the second number is still
// to be typed.
bool is_number_text(const std::string& text) {
    const int spaces = count_char(text, ' ');
    if (spaces > 1) return false;
    if (spaces == 0) return is_numeric_string(text);
    const std::size_t space = text.find(' ');
    return is_number_part(text.substr(0, space)) && is_number_part(text.substr(space + 1));
}

// Fills the fields from the right, so a short text sets the small units first. An empty text
// returns false and leaves the value untouched; a lone sign adds or subtracts zero.
bool parse_time_code(const std::string& text, kesh::time& value) {
    if (text.empty()) return false;
    std::string s = text;
    char sign = 0;
    if (s[0] == '+' || s[0] == '-') {
        sign = s[0];
        s.erase(0, 1);
    }
    int fields[4] = {0, 0, 0, 0};  // frames, seconds, minutes, hours
    if (s.find(':') != std::string::npos) {
        // Takes three fields off the end and leaves the rest for the hours: "1:02:03:04" gives 4
        // frames, 3 seconds, 2 minutes and then 1 hour. "1:30" runs out of colons early and gives
        // 30 frames and 1 second.
        for (int n = 0; n < 3; ++n) {
            const std::size_t colon = s.rfind(':');
            if (colon == std::string::npos) {
                fields[n] = field_value(s);
                s.clear();
                break;
            }
            fields[n] = field_value(s.substr(colon + 1));
            s.erase(colon);
        }
        if (!s.empty()) fields[3] = field_value(s);
    } else {
        for (int n = 0; n < 3 && !s.empty(); ++n) {
            // Two digits at a time from the end, or the one that is left: "12345" gives 45 frames,
            // 23 seconds and 1 minute.
            const std::size_t cut = s.size() >= 2 ? s.size() - 2 : 0;
            fields[n] = field_value(s.substr(cut));
            s.erase(cut);
        }
        // A long run of digits saturates the hours.
        if (!s.empty()) fields[3] = s.size() > 9 ? INT_MAX : field_value(s);
    }
    // The constructor takes hours first, the reverse of the array's order.
    const kesh::time v(fields[3], fields[2], fields[1], fields[0]);
    if (sign == '+') {
        // A signed text is relative to what the caller passed in, so the caller has to set the
        // value beforehand.
        value += v;
    } else if (sign == '-') {
        value -= v;
    } else {
        value = v;
    }
    return true;
}

// ---- Editing state ----------------------------------------------------------------------

void label::set_editing(bool editing) {
    // Turning editing on again while it is on keeps saved_text_, the markers and the opener key.
    // Turning it off when it is not on sends nothing.
    if (editing) {
        if (editing_) return;
        editing_ = true;
        // What is typed is no table fill's: a cell's kept key stands for it no longer.
        ++table_cell_writes();
        // Opened by a press or a call, not by a key: every character that
        // comes is typed, whether it comes before or after its key.
        const kglui_interface* ui = kglui_interface::instance_if_exists();
        editing_opener_key_ = ui != nullptr ? ui->key_press_in_dispatch() : 0;
        editing_just_started_ = editing_opener_key_ != 0;
        // The text Escape brings back, and the old text reported in the text-edited event.
        saved_text_ = label_;
        blink_counter_ = 0;
        // Anchor at the start and caret at the end select the whole text, so the first character
        // typed replaces it.
        selection_anchor_ = 0;
        caret_ = static_cast<int>(label_.size());
        // With two numbers just the first is selected: "12 34" opens with 0 to 2 marked, and Tab
        // goes on to the second.
        if (text_mode_ == 4) {
            const std::size_t space = label_.find(' ');
            if (space != std::string::npos) caret_ = static_cast<int>(space);
        }
        mouse_selecting_ = false;
        return;
    }
    // The returned event serves here just as a sign that editing was on. The event sent is built
    // anew and does not carry the name and string id that finish_editing adds for an owner
    // delivering it.
    if (finish_editing()) send_text_edited();
}

// Ends the edit in a fixed order: the flag goes down, a time code is brought to its standard form,
// the text is laid out, and then the event is built, so that it reports the final text.
std::optional<event> label::finish_editing() {
    if (!editing_) return std::nullopt;
    // get_size grows the label while this is set, so it is cleared before set_text lays the text
    // out.
    editing_ = false;
    ++table_cell_writes();
    if (text_mode_ == 6) {
        // The time before editing is the base for a signed entry: with ten seconds in the label,
        // typing "+5:00" gives fifteen. An empty or missing old text counts as zero, and an
        // emptied label stays empty because the second parse then fails.
        kesh::time t;
        if (!parse_time_code(saved_text_, t)) t = kesh::time();
        if (parse_time_code(label_, t)) label_ = t.to_string();
    }
    set_text(label_);
    system_tools::instance().set_cursor(cursor_arrow);
    event e = text_edited_event();
    e.event_name = label_;
    e.string_id = string_id_;
    return e;
}

// s_data stays the text from before the edit began, even for the events that mode 1 sends while
// typing goes on.
event label::text_edited_event() const {
    event e;
    e.type = item_type_label;
    e.event_type = event_kind::text_edited;
    e.id = id_;
    e.s_value = label_;
    e.s_data = saved_text_;
    return e;
}

void label::send_text_edited() {
    send_event(text_edited_event());
}

// Markers are byte positions from 0 to the text's size, the last meaning after the final
// character. The text can be set from elsewhere during an edit, and a marker left beyond its end
// would make erase or substr throw.
void label::clamp_edit_markers() {
    const int length = static_cast<int>(label_.size());
    selection_anchor_ = std::clamp(selection_anchor_, 0, length);
    caret_ = std::clamp(caret_, 0, length);
}

// Adapts the input to the mode, cuts it to the room left, builds the whole new text and checks
// that. Refused input leaves the text, the selection and the caret as they were.
void label::insert_text(const std::string& text) {
    clamp_edit_markers();
    const int a = selection_anchor_;
    const int c = caret_;
    const int first = std::min(a, c);
    const int last = std::max(a, c);
    std::string adjusted = text;
    bool accepted = false;
    switch (text_mode_) {
        case 0:
        case 1:
        case 7:
            // These modes show one line, so a pasted line feed becomes a blank.
            replace_all(adjusted, '\n', ' ');
            break;
        case 3:
        case 4:
        case 5:
            // The decimal comma is turned before the check, so "1,5" is stored as "1.5".
            replace_all(adjusted, ',', '.');
            break;
        case 6:
            // A point works as a time separator while typing: "1.30" becomes "1:30".
            replace_all(adjusted, '.', ':');
            break;
        default:
            break;
    }
    if (max_text_bytes_ > 0) {
        // What stays of the text beside the input, and the room left for it.
        const std::size_t staying = label_.size() - static_cast<std::size_t>(last - first);
        // With a bound of 10 and 8 bytes of which 3 are selected, 5 stay and 5 may come in, so a
        // paste of 7 is cut to 5. A text set from outside may be over the bound already; the
        // comparison then gives 0 where the unsigned subtraction would wrap round.
        const std::size_t room = staying < max_text_bytes_ ? max_text_bytes_ - staying : 0;
        if (adjusted.size() > room) {
            if (room == 0) return;
            adjusted.resize(room);
        }
    }
    std::string candidate = label_;
    // The check needs the complete text, since rules such as one decimal mark concern what is
    // already there as well as the input.
    candidate.replace(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first), adjusted);
    switch (text_mode_) {
        case 0:
        case 1:
        case 2:
        case 5:
        case 8:
            accepted = true;
            break;
        case 3:
            accepted = is_numeric_string(candidate);
            break;
        case 4:
            accepted = is_number_text(candidate);
            break;
        case 6:
            accepted = is_time_code_text(candidate);
            break;
        case 7:
            // An invalid pattern is reported by validate_regex and refuses the input.
            accepted = validate_regex(candidate, validation_pattern_);
            break;
        default:
            // A mode without a rule here takes no input.
            accepted = false;
            break;
    }
    if (!accepted) return;
    set_text(candidate);
    // The selection is gone and the caret stands after the input: 3 bytes put in at 2 leave both
    // markers at 5.
    selection_anchor_ = caret_ = first + static_cast<int>(adjusted.size());
    clamp_edit_markers();
    blink_counter_ = 0;
    // Mode 1 reports each accepted change as it happens; the other modes report when editing ends.
    if (text_mode_ == 1) send_text_edited();
}

// ---- Positions ---------------------------------------------------------------------------------

vector2i label::locate_marker(int index) const {
    // The result holds the line in x and the column in y, here and wherever positions are passed
    // on as a vector2i.
    if (!is_multi_line_mode(text_mode_)) return vector2i{0, index};
    const std::vector<edit_line> lines = split_edit_lines(const_cast<label&>(*this));
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const int end = lines[n].start + static_cast<int>(lines[n].text.size());
        if (end >= index) return vector2i{static_cast<int>(n), std::max(0, index - lines[n].start)};
    }
    KESH_ASSERT(false && "label_index <= label_text_lines_[line_index].label_string_.length()");
    // An index beyond the text falls back to the end of the last line.
    const edit_line& last = lines.back();
    return vector2i{static_cast<int>(lines.size()) - 1, static_cast<int>(last.text.size())};
}

int label::marker_from_line_position(int line, int column) const {
    // With a single line the column is the index, and the line number is ignored.
    if (!is_multi_line_mode(text_mode_)) return column;
    const std::vector<edit_line> lines = split_edit_lines(const_cast<label&>(*this));
    const int n = std::clamp(line, 0, static_cast<int>(lines.size()) - 1);
    const int index = lines[static_cast<std::size_t>(n)].start + column;
    if (!KESH_ASSERT(index <= static_cast<int>(label_.size()))) return static_cast<int>(label_.size());
    return index;
}

// Points above the text give the first line and points below it the last, so the result can index
// the edited lines directly. With a line height of 20 and the text starting at 4, y = 50 gives 46
// / 20 = 2 if there are that many lines.
int label::line_at(int y) const {
    const int count = static_cast<int>(split_edit_lines(const_cast<label&>(*this)).size());
    const font* f = font_manager::instance().get_font(font_);
    const int height = f != nullptr ? f->line_height() : 0;
    // Without a usable font there is nothing to divide by, and the first line is taken.
    if (height <= 0) return 0;
    // The lines start where the vertical alignment puts them.
    const int from_first_line = y - text_top_offset(count, height);
    if (from_first_line < 0) return 0;
    return std::clamp(from_first_line / height, 0, std::max(0, count - 1));
}

// Finds the gap between characters nearest to the point, so a click on the right half of a
// character lands after it. With characters 10 wide and the line starting at 4, x = 20 lies 16
// into the text: past 5 and 15 but not 25, which gives column 2.
int label::column_at(int line, int x) const {
    const std::vector<edit_line> lines = split_edit_lines(const_cast<label&>(*this));
    if (line < 0 || line >= static_cast<int>(lines.size())) return 0;
    const font* f = font_manager::instance().get_font(font_);
    if (f == nullptr) return 0;
    const std::string& text = lines[static_cast<std::size_t>(line)].text;
    // Alignment shifts each line by its own width, so the offset is worked out for this line.
    const int offset = line_left_offset(f->text_width(text));
    int column = 0;
    while (column < static_cast<int>(text.size())) {
        const float before = static_cast<float>(f->text_width(text.substr(0, static_cast<std::size_t>(column))));
        const float half = f->char_width(static_cast<unsigned char>(text[static_cast<std::size_t>(column)])) / 2.0f;
        if (static_cast<float>(x - offset) >= before + half) {
            ++column;
        } else {
            break;
        }
    }
    return column;
}

// ---- Keys and characters ----------------------------------------------------------------------

bool label::on_char(unsigned char character) {
    // False lets the character go on to others. Once editing is on, most characters are taken
    // whether or not they change the text.
    if (!editable_ || !editing_) return false;
    const key_modifiers_state held = get_key_modifiers_state();
    if (editing_just_started_) {
        // Only the character of the key that opened the editor stays out;
        // another one is the first the user typed into it.
        editing_just_started_ = false;
        if (key_to_char(editing_opener_key_, held) == std::string(1, static_cast<char>(character))) return false;
    }
    // While the mouse button is held for a selection, typing is swallowed so that it cannot change
    // the text under the drag.
    if (mouse_selecting_) return true;
    // AltGr input holds Ctrl and Alt together; Ctrl or Alt alone is a command.
    if (character >= 32 && character != 127 && held.ctrl == held.alt) {
        // Codes below 32 and 127 do not reach this line; Return, Tab, Backspace and the like act
        // through on_key.
        insert_text(std::string(1, static_cast<char>(character)));
    }
    return true;
}

namespace {

// An editing key and what it acts on: the label, and the state the label was
// in when the key came.
struct key_edit {
    label& l;
    int key;
    key_modifiers_state held;
    // This and the members below are a snapshot from before the action. After set_text they
    // describe the old text, so an action reads them first and changes the label last.
    int length;
    bool selection;
    int first, last;  // the selection's ends, in text order
    // Leaves Ctrl with Alt alone, as that is how AltGr arrives when it types a character.
    bool plain_ctrl;  // Ctrl without Shift and Alt
    int space;        // the first blank of the text, -1 when none
    // The lines as edited, and the line-wise positions of the two ends.
    std::vector<edit_line> lines;
    // Declared after lines because members are initialised in declaration order and this reads
    // lines.size().
    int line_count;
    // Line in x, column in y. Actions that move by line change these and then call store.
    vector2i anchor_lc, caret_lc;

    // The label's markers must have been clamped already, as on_key does, since locate_marker
    // asserts on an index beyond the text.
    key_edit(label& owner, int k, const key_modifiers_state& modifiers)
        : l(owner),
          key(k),
          held(modifiers),
          length(static_cast<int>(owner.label_.size())),
          selection(owner.selection_anchor_ != owner.caret_),
          first(std::min(owner.selection_anchor_, owner.caret_)),
          last(std::max(owner.selection_anchor_, owner.caret_)),
          plain_ctrl(modifiers.ctrl && !modifiers.shift && !modifiers.alt),
          space(first_blank(owner.label_)),
          lines(split_edit_lines(owner)),
          line_count(static_cast<int>(lines.size())),
          anchor_lc(owner.locate_marker(owner.selection_anchor_)),
          caret_lc(owner.locate_marker(owner.caret_)) {}

    static int first_blank(const std::string& text) {
        const std::size_t at = text.find(' ');
        return at == std::string::npos ? -1 : static_cast<int>(at);
    }
    // The line must be one of the existing ones, 0 to line_count - 1; it is not checked here.
    int line_length(int line) const { return static_cast<int>(lines[static_cast<std::size_t>(line)].text.size()); }
    // The end of the first line (of the text when there are no lines).
    int first_line_end() const { return line_count > 0 ? line_length(0) : length; }

    // Removes [from, to) and puts the caret there.
    void remove_range(int from, int to) {
        // The range must lie inside the text. Since insert_text is not involved, the report that
        // mode 1 makes on each change is sent from here as well.
        std::string text = l.label_;
        text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        l.set_text(text);
        l.selection_anchor_ = l.caret_ = from;
        l.clamp_edit_markers();
        if (l.text_mode_ == 1) l.send_text_edited();
    }
    // Sets the anchor and the caret from their line-wise positions.
    void store() {
        // The columns must already fit their lines, because marker_from_line_position does not
        // limit them.
        l.selection_anchor_ = l.marker_from_line_position(anchor_lc.x(), anchor_lc.y());
        l.caret_ = l.marker_from_line_position(caret_lc.x(), caret_lc.y());
        l.clamp_edit_markers();
    }
};

// The action of an editing key: true when the editor took the key, false when
// it goes on as a typing key.
using key_edit_action = bool (*)(key_edit& e);

// Ctrl+Return breaks the line where the mode has several lines. In any other case Return ends the
// edit, which sends the event.
bool key_return(key_edit& e) {
    if (e.held.ctrl && is_multi_line_mode(e.l.text_mode_)) {
        e.l.insert_text("\n");
    } else {
        e.l.set_editing(false);
    }
    return true;
}

// Puts the old text back and then ends the edit the usual way, which lays it out again and sends
// the event. As saved_text_ is cleared first, that event has the restored text in s_value and an
// empty s_data.
bool key_escape(key_edit& e) {
    label& l = e.l;
    l.label_ = l.saved_text_;
    l.display_label_ = l.saved_text_;
    l.saved_text_.clear();
    l.set_editing(false);
    return true;
}

bool key_delete(key_edit& e) {
    label& l = e.l;
    if (e.selection) {
        e.remove_range(e.first, e.last);
    } else if (l.caret_ < e.length) {
        if (l.text_mode_ == 4) {
            // The blank between the two numbers cannot be deleted singly, since removing it from
            // "12 34" would join them to 1234. Without a blank, space is -1 and matches no caret.
            if (l.caret_ != e.space) {
                std::string text = l.label_;
                text.erase(static_cast<std::size_t>(l.caret_), 1);
                l.set_text(text);
                l.clamp_edit_markers();
            }
        } else {
            e.remove_range(l.caret_, l.caret_ + 1);
        }
    }
    return true;
}

bool key_back(key_edit& e) {
    label& l = e.l;
    if (e.selection) {
        // A selection is removed as a whole in each mode, whether Ctrl is held or not.
        e.remove_range(e.first, e.last);
    } else if (l.caret_ > 0 && !(l.text_mode_ == 4 && e.space >= 0 && l.caret_ == e.space + 1)) {
        if (e.held.ctrl && l.text_mode_ != 4) {
            // Ctrl+Backspace cuts from the last separator in the whole text to the end, the
            // separator included and wherever the caret stands: "a/b.txt" becomes "a/b", then "a".
            // Without a separator the text is emptied.
            const std::size_t cut = l.label_.find_last_of("\\/:,.; \t");
            const int from = cut == std::string::npos ? 0 : static_cast<int>(cut);
            e.remove_range(from, e.length);
        } else {
            e.remove_range(l.caret_ - 1, l.caret_);
        }
    }
    return true;
}

// Selects the next number in mode 4 and the next field in mode 6. In other modes Tab is taken
// without effect, so it does not go on to other handlers.
bool key_tab(key_edit& e) {
    label& l = e.l;
    if (l.text_mode_ == 4) {
        const int line_end = e.first_line_end();
        if (e.space < 0) {
            l.selection_anchor_ = 0;
            l.caret_ = line_end;
        } else if (e.space >= l.selection_anchor_) {
            // In "12 34" the blank is at 2: an anchor of 0 moves on to select 3 to 5, and from
            // there the next Tab returns to 0 to 2. With two parts, Shift makes no difference.
            l.selection_anchor_ = e.space + 1;
            l.caret_ = line_end;
        } else {
            l.selection_anchor_ = 0;
            l.caret_ = e.space;
        }
    } else if (l.text_mode_ == 6) {
        // Field starts: 0 and just after each separator.
        std::vector<int> starts{0};
        for (int i = 0; i < e.length; ++i) {
            if (l.label_[static_cast<std::size_t>(i)] == ':') starts.push_back(i + 1);
        }
        const int fields = static_cast<int>(starts.size());
        int current = 0;
        for (int n = 0; n < fields; ++n) {
            // Ends as the last field that starts at or before the anchor. "1:02:03" has the starts
            // 0, 2 and 5, so an anchor of 3 is in field 1.
            if (starts[static_cast<std::size_t>(n)] <= l.selection_anchor_) current = n;
        }
        // Wraps round at both ends. Adding fields - 1 steps back without going negative: from
        // field 0 of 3, Shift gives 2 % 3 = 2.
        const int next = e.held.shift ? (current + fields - 1) % fields : (current + 1) % fields;
        const int from = starts[static_cast<std::size_t>(next)];
        // Stops before the separator that closes the field: with the starts 0, 2 and 5, field 1
        // runs from 2 to 4.
        const int to = next + 1 < fields ? starts[static_cast<std::size_t>(next + 1)] - 1 : e.length;
        l.selection_anchor_ = from;
        l.caret_ = to;
    }
    return true;
}

// In the first of two numbers the space bar moves on to the second one, because a second blank
// would be refused by is_number_text. In all other cases it goes on as a typing key.
bool key_space(key_edit& e) {
    label& l = e.l;
    if (l.text_mode_ != 4 || e.space < 0 || l.selection_anchor_ > e.space) return false;
    l.selection_anchor_ = e.space + 1;
    l.caret_ = e.first_line_end();
    return true;
}

// Without plain Ctrl the key is left to typing, so an ordinary "a" still arrives as a character;
// copy and paste follow the same rule.
bool key_select_all(key_edit& e) {
    if (!e.plain_ctrl) return false;
    e.l.selection_anchor_ = 0;
    e.l.caret_ = e.length;
    return true;
}

bool key_copy(key_edit& e) {
    if (!e.plain_ctrl) return false;
    // With nothing selected the key is still taken, and the clipboard keeps what it holds.
    if (e.selection) {
        clipboard::instance()->copy(clipboard_data::make_text(
            e.l.label_.substr(static_cast<std::size_t>(e.first), static_cast<std::size_t>(e.last - e.first))));
    }
    return true;
}

bool key_paste(key_edit& e) {
    if (!e.plain_ctrl) return false;
    clipboard* board = clipboard::instance();
    clipboard_data data = board->get_data();
    board->paste(data);
    if (data.type == clipboard_text_type) {
        const std::string text = clipboard_data::get_text(data);
        // insert_text puts its argument in place of the selection, so an empty text would delete
        // what is selected.
        if (!text.empty()) e.l.insert_text(text);
    }
    return true;
}

// Home and Up.
bool key_towards_start(key_edit& e) {
    label& l = e.l;
    // Without a selection, Home and Up both go to the start of the whole text, in multi-line modes
    // too; Shift leaves the anchor behind and so begins a selection.
    if (!e.selection) {
        if (l.caret_ > 0) {
            l.caret_ = 0;
            if (!e.held.shift) l.selection_anchor_ = 0;
        }
    } else if (e.key == vk_home) {
        // Shift+Home stretches the selection by moving its earlier end to 0, whichever marker that
        // is: 2 to 5 becomes 0 to 5.
        if (e.held.shift) {
            (l.selection_anchor_ < l.caret_ ? l.selection_anchor_ : l.caret_) = 0;
        } else {
            l.selection_anchor_ = l.caret_ = 0;
        }
    } else if (e.held.shift) {
        // One line up, kept on the first line.
        e.caret_lc.x() = std::max(0, e.caret_lc.x() - 1);
        // The line above may be shorter, so the column is cut to its length before store turns it
        // back into an index.
        e.caret_lc.y() = std::min(e.caret_lc.y(), e.line_length(e.caret_lc.x()));
        e.store();
    } else {
        // Up without Shift drops the selection and leaves the caret at its first end, on the same
        // line.
        l.selection_anchor_ = l.caret_ = e.first;
    }
    return true;
}

// End and Down.
bool key_towards_end(key_edit& e) {
    label& l = e.l;
    // The mirror image of key_towards_start: without a selection both keys go to the end of the
    // text, and with one, Shift+End moves the later end there.
    if (!e.selection) {
        if (l.caret_ < e.length) {
            l.caret_ = e.length;
            if (!e.held.shift) l.selection_anchor_ = e.length;
        }
    } else if (e.key == vk_end) {
        if (e.held.shift) {
            (l.selection_anchor_ > l.caret_ ? l.selection_anchor_ : l.caret_) = e.length;
        } else {
            l.selection_anchor_ = l.caret_ = e.length;
        }
    } else if (e.held.shift) {
        // One line down, kept on the last line.
        e.caret_lc.x() = std::min(e.line_count - 1, e.caret_lc.x() + 1);
        // Cut to the length of the line below, as store expects.
        e.caret_lc.y() = std::min(e.caret_lc.y(), e.line_length(e.caret_lc.x()));
        e.store();
    } else {
        l.selection_anchor_ = l.caret_ = e.last;
    }
    return true;
}

// Left and Right: a character, or a word with Ctrl, across line ends.
bool key_sideways(key_edit& e) {
    label& l = e.l;
    if (e.selection && !e.held.shift) {
        // An arrow without Shift on a selection just closes it towards that side; the caret does
        // not move a further character.
        l.selection_anchor_ = l.caret_ = e.key == vk_left ? e.first : e.last;
        return true;
    }
    int line = std::clamp(e.caret_lc.x(), 0, e.line_count - 1);
    int column = e.caret_lc.y();
    // Stays bound to the line the caret started on, even after line changes below; nothing reads
    // it after that.
    const std::string& text = e.lines[static_cast<std::size_t>(line)].text;
    const int size = static_cast<int>(text.size());
    column = std::clamp(column, 0, size);
    auto separator_at = [&](int i) { return is_word_separator(l.text_mode_, text[static_cast<std::size_t>(i)]); };
    if (e.key == vk_left) {
        if (e.held.ctrl) {
            // Ctrl+Left stops on both sides of a separator: in "ab cd" it goes from 5 to 3, then
            // 2, then 0. It does not leave the line.
            if (column > 0 && separator_at(column - 1)) {
                --column;
            } else {
                int i = column - 1;
                while (i >= 0 && !separator_at(i)) --i;
                column = i + 1;
            }
        } else if (column > 0) {
            --column;
        } else if (line > 0) {
            --line;
            column = e.line_length(line);
        }
    } else {
        if (e.held.ctrl) {
            // Ctrl+Right goes to the next separator or, when on one, just past it: in "ab cd" from
            // 0 to 2, then 3, then 5.
            if (column < size && separator_at(column)) {
                ++column;
            } else {
                int i = column;
                while (i < size && !separator_at(i)) ++i;
                column = i;
            }
        } else if (column < size) {
            ++column;
        } else if (line + 1 < e.line_count) {
            ++line;
            column = 0;
        }
    }
    e.caret_lc = vector2i{line, column};
    // Without Shift the anchor goes along, so no selection arises.
    if (!e.held.shift) e.anchor_lc = e.caret_lc;
    e.store();
    return true;
}

// Ties a key code to its action. Two keys may share an action, which then tells them apart by
// key_edit::key.
struct key_edit_entry {
    int key;
    key_edit_action action;
};

// The editor's keys.
constexpr key_edit_entry key_edit_actions[] = {
    {vk_return, key_return},       {vk_escape, key_escape},         {vk_delete, key_delete},
    {vk_back, key_back},           {vk_tab, key_tab},               {vk_space, key_space},
    {vk_a, key_select_all},        {vk_c, key_copy},                {vk_v, key_paste},
    {vk_home, key_towards_start},  {vk_up, key_towards_start},      {vk_end, key_towards_end},
    {vk_down, key_towards_end},    {vk_left, key_sideways},         {vk_right, key_sideways},
};

}  // namespace

bool label::on_key(int key, int* key_action) {
    // The base class sees the key first, editing or not; what it handles does not reach the
    // editor.
    const bool item_result = item::on_key(key, key_action);
    if (!editable_ || !editing_) return item_result;
    if (mouse_selecting_ || item_result) return true;
    editing_just_started_ = false;
    // Kept so that keys which do not move the caret leave its blinking undisturbed; 0 restarts the
    // visible half.
    const int previous_blink = blink_counter_;
    blink_counter_ = 0;
    const int kind = key_action != nullptr ? *key_action : 0;
    // Releases and other kinds are taken without acting, so that the rest of a key stroke does not
    // reach others during an edit.
    if (kind != key_action_pressed && kind != key_action_repeated) return true;

    // Has to come before key_edit is built, since its constructor looks up both markers in the
    // lines.
    clamp_edit_markers();
    key_edit edit(*this, key, get_key_modifiers_state());

    // A search field leaves Up and Down to the list it searches: the combo
    // moves the list's current row while the user types.
    if (skin_type_ == skin_type_search_field && (key == vk_up || key == vk_down)) {
        blink_counter_ = previous_blink;
        return false;
    }

    for (const key_edit_entry& entry : key_edit_actions) {
        if (entry.key == key) {
            // An action that declines, such as the one for "a" without Ctrl, leads to the typing
            // test below.
            if (entry.action(edit)) return true;
            break;
        }
    }
    // Not a key of the editor: typing keys arrive again as characters.
    blink_counter_ = previous_blink;
    // Keys that give a character are held back so they do not act as shortcuts elsewhere; others,
    // a function key for example, are passed on.
    return !key_to_char(key, edit.held).empty();
}

// ---- Mouse ----------------------------------------------------------------------------------------

bool label::on_search_click(const item_mouse_event& record) {
    int part = search_part_at(record.local_position);
    // An empty field shows no clear button: its place is text.
    if (part == search_part_clear && label_.empty()) part = search_part_text;
    switch (part) {
        case search_part_clear:
            // Emptied before the event is made, so that it reports the empty text.
            set_text("");
            if (editing_) {
                // Ending the edit sends the event itself, so sending one here too would report the
                // change twice.
                set_editing(false);  // sends the event
            } else {
                send_text_edited();
            }
            return true;
        case search_part_text:
            // When editing is on already nothing happens here; on_mouse goes on to place the
            // caret.
            if (!editing_) {
                system_tools::instance().set_cursor(cursor_ibeam);
                set_editing(true);
            }
            return true;
        default:
            return false;
    }
}

bool label::on_mouse(const item_mouse_event& record) {
    // Without a font no point can be matched to a character, so the mouse is left to others.
    if (font_manager::instance().get_font(font_) == nullptr) return false;
    const vector2i local = record.local_position;
    if (!editing_) {
        if (record.state != mouse_pressed || !editable_) return false;
        if (skin_type_ == skin_type_search_field) return on_search_click(record);
        system_tools::instance().set_cursor(cursor_ibeam);
        // The opening press does not place the caret: the selection made by set_editing stays, and
        // a later press sets the position.
        set_editing(true);
        return true;
    }
    clamp_edit_markers();
    switch (record.state) {
        case mouse_pressed: {
            if (skin_type_ == skin_type_search_field) {
                // The result is not needed: unless the clear button ended the edit, the press goes
                // on to place the caret, on the icon too.
                on_search_click(record);
                if (!editing_) return true;  // the clear button ended the edit
            }
            const int line = line_at(local.y());
            const int column = column_at(line, local.x());
            selection_anchor_ = caret_ = marker_from_line_position(line, column);
            clamp_edit_markers();
            blink_counter_ = 0;
            // Holds until the release; meanwhile on_key and on_char swallow what is typed.
            mouse_selecting_ = true;
            return true;
        }
        case mouse_released:
        case mouse_dragged: {
            // The press that opened the edit did not set this flag, so its release ends here and
            // the initial selection survives.
            if (!mouse_selecting_) return false;
            const int line = line_at(local.y());
            int column = column_at(line, local.x());
            if (text_mode_ == 4) {
                const std::size_t found = label_.find(' ');
                if (found != std::string::npos) {
                    const int space = static_cast<int>(found);
                    const std::vector<edit_line> lines = split_edit_lines(*this);
                    const int line_end = static_cast<int>(lines[static_cast<std::size_t>(line)].text.size());
                    // Keeps a drag inside the number it began in. In "12 34" an anchor of 4 limits
                    // the caret to 3 to 5, and an anchor of 1 to 0 to 2.
                    column = space < selection_anchor_ ? std::clamp(column, space + 1, line_end)
                                                       : std::clamp(column, 0, space);
                }
            }
            caret_ = marker_from_line_position(line, column);
            clamp_edit_markers();
            // Cleared after the caret has moved, so the release point still counts.
            if (record.state == mouse_released) mouse_selecting_ = false;
            return true;
        }
        case mouse_double_clicked: {
            const int line = line_at(local.y());
            const std::vector<edit_line> lines = split_edit_lines(*this);
            const std::string& text = lines[static_cast<std::size_t>(line)].text;
            const int size = static_cast<int>(text.size());
            // May equal the size when the click is beyond the text; the search below then finds
            // the last word.
            int column = std::clamp(column_at(line, local.x()), 0, size);
            auto separator_at = [&](int i) { return is_word_separator(text_mode_, text[static_cast<std::size_t>(i)]); };
            int end = column;
            int start = column;
            // In "ab cd" a double click at column 4 selects 3 to 5. At column 2, on the blank, it
            // selects "ab", 0 to 2.
            if (column < size && separator_at(column)) {
                // On a separator: the word before the run of separators.
                end = column;
                while (end > 0 && separator_at(end - 1)) --end;
                start = end;
            } else {
                while (end < size && !separator_at(end)) ++end;
            }
            while (start > 0 && !separator_at(start - 1)) --start;
            // Both ends are on the clicked line, so a word does not extend across a line end.
            selection_anchor_ = marker_from_line_position(line, start);
            caret_ = marker_from_line_position(line, end);
            clamp_edit_markers();
            return true;
        }
        default:
            return false;
    }
}

// ---- Drawing --------------------------------------------------------------------------------------

void label::draw_edit_marks(const vector2i& position, float opacity) {
    // The blink counts 16 ms frames: one per drawing while frames follow
    // each other, the frames that passed when the window was not drawn in
    // between (a caret that just moved starts again from 1).
    const std::int64_t now = toolkit_time_ms();
    std::int64_t step = 1;
    // Rounds the gap to whole frames: 50 ms gives (50 + 8) / 16 = 3. Without this, a caret drawn
    // just when it changes would blink far too slowly.
    if (blink_counter_ != 0 && blink_drawn_ms_ != 0 && now - blink_drawn_ms_ > caret_frame_ms)
        step = (now - blink_drawn_ms_ + caret_frame_ms / 2) / caret_frame_ms;
    // The step is capped so that a very long pause still fits an int.
    blink_counter_ += static_cast<int>(std::min<std::int64_t>(step, std::int64_t{1} << 20));
    blink_drawn_ms_ = now;
    clamp_edit_markers();
    const font* f = font_manager::instance().get_font(font_);
    if (f == nullptr) return;
    vector2i start = locate_marker(selection_anchor_);
    vector2i end = locate_marker(caret_);
    const bool selection = start != end;
    kglui_interface* ui = kglui_interface::instance();
    if (!selection) {
        // The hidden half draws the same bar with opacity 0. Counts 0 to 29 of each 60 are the
        // visible ones.
        ui->set_draw_colour(draw_mode::colour, (blink_counter_ % 60) < 30 ? opacity : 0.0f, 0.5f, false);
        // The caret shows or hides again after the rest of its half period.
        const int frames_left = 30 - blink_counter_ % 30;
        // Asks for the frame a quarter period early: at a count of 10, 20 frames are left, which
        // gives 316 ms. The rounding above still turns that into 20 frames, so the count reaches
        // 30 and the caret changes.
        ui->request_frame_at(now + frames_left * caret_frame_ms - caret_frame_ms / 4);
    } else {
        // The selection pulses on every frame.
        ui->request_next_frame();
        // Swings between 0.7 and 0.9, once in about 94 counts, or 1.5 seconds at 16 ms each.
        const float pulse = 0.6f + 0.4f * (0.5f + 0.25f * std::sin(0.0666667f * static_cast<float>(blink_counter_)));
        ui->set_draw_colour(draw_mode::colour, opacity, pulse, false);
    }
    // The caret may come before the anchor; the loop below needs them in text order.
    if (end.x() < start.x() || (end.x() == start.x() && end.y() < start.y())) std::swap(start, end);
    const std::vector<edit_line> lines = split_edit_lines(*this);
    const int line_height = f->line_height();
    const int top = text_top_offset(static_cast<int>(lines.size()), line_height);
    for (int line = start.x(); line <= end.x() && line < static_cast<int>(lines.size()); ++line) {
        const std::string& text = lines[static_cast<std::size_t>(line)].text;
        const int size = static_cast<int>(text.size());
        // The first line starts at the selection's start, the last stops at its end, and lines
        // between are covered whole.
        const int from = std::clamp(line == start.x() ? start.y() : 0, 0, size);
        const int to = std::clamp(line == end.x() ? end.y() : size, from, size);
        const int offset = line_left_offset(text_width(f, text));
        const float x = static_cast<float>(position.x() + offset +
                                           text_width(f, text.substr(0, static_cast<std::size_t>(from))));
        // At least one pixel wide: this is what makes the caret, whose range is empty, and it also
        // marks an empty line within a selection.
        const float w = static_cast<float>(
            std::max(1, text_width(f, text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)))));
        // The bar begins one pixel above the line and, being two taller, ends one below it.
        const float y = static_cast<float>(position.y() + top + line * line_height - 1);
        const float h = static_cast<float>(line_height + 2);
        // Left pair first, then right pair, the order in which a triangle strip fills the
        // rectangle with two triangles.
        const std::vector<gl::vertex_v2f> quad{{x, y}, {x, y + h}, {x + w, y}, {x + w, y + h}};
        gl::draw_plain_vertex_list(quad, GL_TRIANGLE_STRIP);
    }
}

}  // namespace kesh::kglui
