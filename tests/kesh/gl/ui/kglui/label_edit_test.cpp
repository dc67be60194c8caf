// In-place text editing of the label: the input rules of the text modes, the
// time-code reading, the key table, typed characters, the mouse, the
// text-edited event and copy and paste through the X clipboard.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../assert_recorder.h"
#include "input_test_items.h"
#include "kesh/clipboard.h"
#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/platform/x11/x_display.h"
#include "support/x_display.h"

namespace kesh::kglui::input_test {
namespace {

// Feeds a label keys, characters and mouse events, then compares its text and its two markers,
// selection_anchor_ and caret_, which are byte offsets into that text. The fixture's editor() puts
// a focused label in edit mode inside a new top container; key_to() and type() call the label
// directly, while some tests go through ui to include its dispatch. Text-edited events wait in the
// interface's queues until edited() pumps them. The mouse fixture turns columns into pixels with
// the label's font, and the clipboard test talks to a second X connection with its own serving
// thread.
constexpr int vk_back = 8, vk_tab = 9, vk_return = 13, vk_escape = 27, vk_space = 32;
constexpr int vk_end = 35, vk_home = 36, vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40;
constexpr int vk_delete = 46, vk_a = 65, vk_c = 67, vk_v = 86, vk_x = 88;

// ---- Input checks -------------------------------------------------------------------

TEST(label_text_checks, numbers_and_number_pairs) {
    // The numeric column is for one number, the pair column for one number or two with a space
    // between. Unfinished entries such as "", "-" and "." pass because these checks have to let a
    // user type through them on the way to a full number. "1 " is half a pair, so it passes as a
    // pair but not as a number.
    const struct {
        const char* text;
        bool numeric;
        bool pair;
    } cases[] = {
        {"", true, true},        {"12.5", true, true},   {"-3", true, true},    {"-", true, true},
        {".", true, true},       {",5", true, true},     {"1.2.3", false, false}, {"1,2.3", false, false},
        {"1-2", false, false},   {"a", false, false},    {"1 2", false, true},  {"-1.5 2,5", false, true},
        {"1 ", false, true},     {" 2", false, true},    {"1 2 3", false, false}, {"1 a", false, false},
        {"1.5 2.5.", false, false}, {"\xe9", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_numeric_string(c.text), c.numeric) << '"' << c.text << '"';
        EXPECT_EQ(is_number_text(c.text), c.pair) << '"' << c.text << '"';
    }
    EXPECT_EQ(count_char("a b c", ' '), 2);
}

TEST(label_text_checks, time_codes_are_read_and_never_throw) {
    // At this rate a second holds 30 frames, which the rows rely on: "-10" from one second lands
    // on frame 20, since 30 - 10 = 20.
    kesh::time::set_default_frame_rate(30000);
    const kesh::time one_second(0, 0, 1, 0);
    const struct {
        const char* text;
        bool read;
        // The value held before the call. Signed entries count from it, and a text that is not
        // read must leave it as it was, as the empty row checks.
        kesh::time start;
        // Digits without colons are split in pairs from the right, so "1020304" gives 04 frames,
        // 03 seconds, 02 minutes and 1 hour. Colon fields also fill from the right: "3:4" is 3
        // seconds and 4 frames. In the long digit run the last three pairs are 99 each and the
        // digits left over saturate the hours at INT_MAX.
        kesh::time expected;
    } cases[] = {
        {"", false, one_second, one_second},
        {"01:02:03:04", true, kesh::time(), kesh::time(1, 2, 3, 4)},
        {"1020304", true, kesh::time(), kesh::time(1, 2, 3, 4)},
        {"25", true, kesh::time(), kesh::time(0, 0, 0, 25)},
        {"125", true, kesh::time(), kesh::time(0, 0, 1, 25)},
        {"+25", true, one_second, kesh::time(0, 0, 1, 25)},
        {"-10", true, one_second, kesh::time(0, 0, 0, 20)},
        {"3:4", true, kesh::time(), kesh::time(0, 0, 3, 4)},
        // Empty fields count as 0 (these used to throw).
        {":::", true, one_second, kesh::time()},
        {"1::2", true, kesh::time(), kesh::time(0, 1, 0, 2)},
        {"+", true, one_second, one_second},
        // Long digit runs saturate instead of throwing.
        {"99999999999999999999:00:00:00", true, kesh::time(), kesh::time(INT_MAX, 0, 0, 0)},
        {"999999999999999999999999", true, kesh::time(), kesh::time(INT_MAX, 99, 99, 99)},
    };
    for (const auto& c : cases) {
        // The parser writes into its second argument, so it gets a copy preset to the row's start
        // value.
        kesh::time t = c.start;
        EXPECT_EQ(parse_time_code(c.text, t), c.read) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(t.get_usec(), c.expected.get_usec()) << '"' << c.text << '"';
    }
}

// ---- Editing through the label's own key, character and mouse entries -----------------------

class label_edit : public interface_test {
protected:
    // Creates the label with new and hands it to a new top container; removing that container with
    // true as second argument destroys the label, so the returned pointer must not be used after
    // that. Editing starts last, once mode, focus and the editable flag are set, and it selects
    // the whole text. Tests that need other markers therefore set them after this call.
    label* editor(const std::string& text, int mode, int id = 5) {
        auto* top = add_top("top", 100);
        auto* l = new label(text, id);
        l->set_text_mode(mode);
        l->set_editable(true);
        top->add_item(l);
        ui->move_focus(l);
        l->set_editing(true);
        return l;
    }
    // One key down (kind 1) straight to the label.
    bool key_to(label* l, int code) {
        // on_key takes the kind through a pointer, so it needs a variable. Calling the label
        // directly also means that no key press is in dispatch in ui, which matters for the rule
        // about the key that opened the editor.
        int kind = key_action_pressed;
        return l->on_key(code, &kind);
    }
    void type(label* l, const std::string& text) {
        if (l->editing_just_started_) key_to(l, vk_x);  // any key ends "editing just started"
        // The cast keeps a byte such as 0xe9 at 233; where char is signed it would otherwise reach
        // on_char as a negative number.
        for (char c : text) l->on_char(static_cast<unsigned char>(c));
    }
    // Takes the text-edited events reported since the last call. The queues are pumped first
    // because events are not in delivered until then, and delivered is emptied whole, other kinds
    // included, so that the next call counts from zero.
    std::vector<event> edited() {
        ui->process_event_queues();
        std::vector<event> found = delivered_of_kind(event_kind::text_edited);
        delivered.clear();
        return found;
    }
};

TEST_F(label_edit, start_selects_everything_and_typing_replaces_it) {
    label* l = editor("12.5", 3);
    EXPECT_EQ(l->selection_anchor_, 0);
    EXPECT_EQ(l->caret_, 4);
    // saved_text_ is the text as it stood when editing began; Escape goes back to the old text, as
    // a later test shows.
    EXPECT_EQ(l->saved_text_, "12.5");
    type(l, "7");
    EXPECT_EQ(l->get_label(), "7");
    EXPECT_EQ(l->caret_, 1);
}

// The first character typed into an editor opened by a press or a call is
// kept, whether the window hands over the key before its character or
// after it, with Shift held or not.
TEST_F(label_edit, the_first_character_is_kept_whichever_comes_first_key_or_character) {
    struct order {
        const char* name;
        bool character_first;
        bool shift;
    };
    for (const order& o : {order{"key first", false, false}, order{"character first", true, false},
                           order{"key first, Shift held", false, true}, order{"character first, Shift held", true, true}}) {
        SCOPED_TRACE(o.name);
        // The old text is fully selected, so the first letter replaces it. Were that letter lost,
        // the result would be "dd" rather than "odd" or "Odd".
        label* l = editor("old", 0);
        set_modifiers(false, false, o.shift);
        const std::string typed = o.shift ? "Odd" : "odd";
        for (char c : typed) {
            // For letters the key code equals the upper-case ASCII code, so 'o' is sent as key 79
            // whether or not Shift is held.
            const int code = std::toupper(static_cast<unsigned char>(c));
            int press = key_action_pressed, release = key_action_released;
            if (o.character_first) ui->on_char(static_cast<unsigned char>(c));
            ui->on_key_event(code, &press);
            if (!o.character_first) ui->on_char(static_cast<unsigned char>(c));
            ui->on_key_event(code, &release);
            set_modifiers(false, false, false);  // Shift for the first letter only
        }
        EXPECT_EQ(l->get_label(), typed);
        // Ends this edit before the next round opens another editor in a container of its own.
        l->set_editing(false);
    }
}

// An editor opened by a key (inside that key's dispatch) leaves out the
// character the same key types next, and that one only.
TEST_F(label_edit, the_character_of_the_key_that_opened_the_editor_is_left_out) {
    auto* top = add_top("top", 100);
    auto* l = new label("old", 5);
    l->set_editable(true);
    top->add_item(l);
    auto* opener = new probe_item("opener", 6);
    top->add_item(opener);
    // Runs while ui is dispatching the press, so focus moves and editing starts inside that
    // dispatch. This is what separates the case from the test above, where the editor was opened
    // by a plain call.
    opener->take_key = [&](int key, int action) {
        if (key != vk_x || action != key_action_pressed) return false;
        ui->move_focus(l);
        l->set_editing(true);
        return true;
    };
    struct first {
        char character;   // the first character after the opener's press
        bool typed;
    };
    // The opener is the X key, so 'x' is its own character and is refused, with on_char returning
    // false. 'y' cannot have come from that key and is typed.
    for (const first f : {first{'x', false}, first{'y', true}}) {
        SCOPED_TRACE(f.character);
        ui->move_focus(opener);
        int press = key_action_pressed, release = key_action_released;
        ui->on_key_event(vk_x, &press);
        ASSERT_TRUE(l->is_editing());
        EXPECT_EQ(ui->on_char(static_cast<unsigned char>(f.character)), f.typed);
        EXPECT_EQ(l->get_label(), f.typed ? std::string(1, f.character) : "old");
        ui->on_char('z');  // the next one is typed in any case
        // After a refused 'x' the old text is still selected, so 'z' replaces it and the result is
        // "z". After 'y' the caret stands behind it and the result is "yz".
        EXPECT_EQ(l->get_label(), f.typed ? std::string(1, f.character) + "z" : "z");
        ui->on_key_event(vk_x, &release);
        l->set_editing(false);
        // Puts back the starting text, since both rounds use the same label.
        l->set_label("old");
    }
    // The record of the press must be gone once dispatch is over; a leftover would make a later
    // editor drop a character it should keep.
    EXPECT_EQ(ui->key_press_in_dispatch(), 0);
}

// Covers how each mode rewrites or refuses an insertion. Mode 0 turns a line break into a space
// and mode 2 keeps it; modes 3, 4 and 5 turn a comma into a point; mode 6 turns a point into a
// colon, refuses a fourth colon and takes a sign at the start. A refused insertion leaves text and
// caret alone. After an accepted one both markers stand behind the inserted text: "hello" with 1
// to 4 selected and "E" inserted becomes "hEo" with the caret at 2, whichever way the selection
// ran.
TEST_F(label_edit, insert_text_follows_the_text_mode) {
    const struct {
        int mode;
        const char* text;
        int anchor, caret;
        const char* insert;
        const char* expected;
        int expected_caret;
    } cases[] = {
        {0, "ab", 2, 2, "c\nd", "abc d", 5},
        {2, "ab", 1, 1, "\n", "a\nb", 2},
        {3, "1", 1, 1, ",", "1.", 2},
        {3, "1.", 2, 2, ".", "1.", 2},
        {3, "1", 1, 1, "x", "1", 1},
        {3, "1", 0, 0, "-", "-1", 1},
        {3, "1", 1, 1, "-", "1", 1},
        {4, "1 2", 3, 3, ",5", "1 2.5", 5},
        {4, "1 2", 1, 1, "a", "1 2", 1},
        {4, "1 2", 3, 3, " ", "1 2", 3},
        {5, "x", 1, 1, ",", "x.", 2},
        {6, "1", 1, 1, ".", "1:", 2},
        {6, "1:2:3", 5, 5, ":4", "1:2:3:4", 7},
        {6, "1:2:3:4", 7, 7, ":", "1:2:3:4", 7},
        {6, "", 0, 0, "+", "+", 1},
        {6, "1", 1, 1, "+", "1", 1},
        {7, "ab", 2, 2, "1", "ab", 2},   // pattern [a-z]* refuses a digit
        {7, "ab", 2, 2, "c", "abc", 3},
        {9, "ab", 2, 2, "c", "ab", 2},   // unknown mode refuses everything
        {0, "hello", 1, 4, "E", "hEo", 2},  // the selection is replaced
        {0, "hello", 4, 1, "E", "hEo", 2},
    };
    for (const auto& c : cases) {
        label* l = editor(c.text, c.mode);
        // The pattern is held against the whole resulting text, not just the inserted part: "ab1"
        // does not match [a-z]* in full, so the digit is refused.
        if (c.mode == 7) l->set_validation_pattern("[a-z]*");
        // Set after editor(), because the start of editing selects everything and would overwrite
        // these markers.
        l->selection_anchor_ = c.anchor;
        l->caret_ = c.caret;
        l->insert_text(c.insert);
        EXPECT_EQ(l->get_label(), c.expected) << "mode " << c.mode << " \"" << c.text << "\" + \"" << c.insert << '"';
        EXPECT_EQ(l->caret_, c.expected_caret) << "mode " << c.mode << " \"" << c.text << '"';
        EXPECT_EQ(l->selection_anchor_, c.expected_caret);
        // Destroys the label along with its container, so the next row starts with a new one in
        // front.
        ui->remove_top_container(ui->get_foreground_container(), true);
    }
}

// A bound on the text's bytes refuses what would pass it as it is typed or
// pasted, so that the text committed is the text shown.
TEST_F(label_edit, a_bound_refuses_input_past_it) {
    // Room is the bound less the bytes that stay after the selection is taken out. With a bound of
    // 8 and "cde" selected in "abcdefgh", five bytes stay and three are free, so "XYZW" goes in as
    // "XYZ" and the caret ends at 2 + 3 = 5.
    const struct {
        const char* text;
        int anchor, caret;
        const char* insert;
        const char* expected;
        int expected_caret;
    } cases[] = {
        {"abcdefgh", 8, 8, "x", "abcdefgh", 8},        // full: a character at the end is not taken
        {"abcdefgh", 0, 0, "x", "abcdefgh", 0},        // nor anywhere else
        {"abcdef", 6, 6, "xyz", "abcdefxy", 8},        // a paste is taken up to the bound
        {"abcdefgh", 2, 5, "XYZW", "abXYZfgh", 5},     // a selection makes room for what replaces it
        {"abcdefgh", 0, 8, "0,1,2,3,4,5", "0,1,2,3,", 8},
        {"abcdefghij", 9, 9, "x", "abcdefghij", 9},    // longer from outside: shown, never grown
        {"abcdefghij", 0, 4, "x", "xefghij", 1},       // ... and a replacement that shortens it is taken
    };
    for (const auto& c : cases) {
        label* l = editor(c.text, 0);
        // Applied after the text is in place: a bound does not cut a longer text that is already
        // there, which the ten-byte rows depend on.
        l->set_max_text_bytes(8);
        l->selection_anchor_ = c.anchor;
        l->caret_ = c.caret;
        l->insert_text(c.insert);
        EXPECT_EQ(l->get_label(), c.expected) << '"' << c.text << "\" + \"" << c.insert << '"';
        EXPECT_EQ(l->caret_, c.expected_caret) << '"' << c.text << "\" + \"" << c.insert << '"';
        ui->remove_top_container(ui->get_foreground_container(), true);
    }

    edited();  // the labels above reported their texts as they went

    // Typed: the character past the bound never shows, and the commit
    // carries what was shown.
    label* l = editor("", 0);
    l->set_max_text_bytes(5);
    type(l, "123456789");
    EXPECT_EQ(l->get_label(), "12345");
    l->set_editing(false);
    const std::vector<event> events = edited();
    // Mode 0 reports at the end of editing and not per character, so nine typed characters still
    // give a single event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].s_value, "12345");
}

TEST_F(label_edit, an_invalid_pattern_refuses_the_input_and_goes_on) {
    // Set up before the pattern is given, so that it records the assertion whether the pattern is
    // compiled when set or when first used.
    kesh::test::assert_recorder asserts;
    label* l = editor("ab", 7);
    l->set_validation_pattern("([a-z");
    type(l, "c");
    EXPECT_EQ(l->get_label(), "ab");
    // A lower bound, since the number of times the pattern is tried for one character is not part
    // of the rule.
    EXPECT_GE(asserts.count("validate_regex"), 1);
}

TEST_F(label_edit, characters_above_0x7f_are_typed_and_control_bytes_are_not) {
    label* l = editor("", 0);
    type(l, "\xe9\xfc\x80");  // é ü € in Windows-1252
    EXPECT_EQ(l->get_label(), "\xe9\xfc\x80");
    // 127 and 31 sit at the edges of the refused control bytes. 0x80 must stay allowed because
    // Windows-1252 has the euro sign there.
    l->on_char(127);
    l->on_char(31);
    EXPECT_EQ(l->get_label(), "\xe9\xfc\x80");
}

TEST_F(label_edit, ctrl_or_alt_alone_keeps_a_character_out_and_altgr_lets_it_in) {
    const struct {
        bool ctrl, alt;
        bool inserted;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases) {
        label* l = editor("", 0);
        // Ends the "editing just started" state while no modifier is held, so that the modifiers
        // alone decide what happens to 'q'.
        key_to(l, vk_x);
        set_modifiers(c.ctrl, c.alt, false);
        // The character counts as taken even when it is not inserted. AltGr shows up as Ctrl and
        // Alt together, which is why that pair lets the character in.
        EXPECT_TRUE(l->on_char('q'));
        set_modifiers(false, false, false);
        EXPECT_EQ(l->get_label(), c.inserted ? "q" : "") << c.ctrl << c.alt;
        ui->remove_top_container(ui->get_foreground_container(), true);
    }
}

TEST_F(label_edit, key_sequences) {
    struct key_step {
        int key;
        bool ctrl = false, shift = false;
    };
    // Markers are byte offsets and a line break counts as one. In "abc\nde", Shift+Down from
    // column 3 of the first line finds a shorter line, so the caret stops at its end: 4 + 2 = 6.
    // Vertical moves and Shift+End may act on either marker: with anchor 2 and caret 1, Shift+End
    // moves the anchor, the later of the two, to 4 and leaves the caret at 1.
    const struct {
        const char* name;
        int mode;
        const char* text;
        int anchor, caret;  // -1: as editing starts
        std::vector<key_step> keys;
        const char* expected;
        int expected_anchor, expected_caret;
    } cases[] = {
        {"mode 4 Tab selects the second number", 4, "12 34", -1, -1, {{vk_tab}}, "12 34", 3, 5},
        {"mode 4 Tab again selects the first", 4, "12 34", -1, -1, {{vk_tab}, {vk_tab}}, "12 34", 0, 2},
        {"mode 4 Space key selects the second number", 4, "12 34", -1, -1, {{vk_space}}, "12 34", 3, 5},
        {"mode 4 Delete on the space does nothing", 4, "12 34", 2, 2, {{vk_delete}}, "12 34", 2, 2},
        {"mode 4 Backspace after the space does nothing", 4, "12 34", 3, 3, {{vk_back}}, "12 34", 3, 3},
        {"mode 4 Delete in a number", 4, "12 34", 0, 0, {{vk_delete}}, "2 34", 0, 0},
        {"mode 6 Tab walks the fields", 6, "01:02:03:04", 0, 0, {{vk_tab}}, "01:02:03:04", 3, 5},
        {"mode 6 Tab wraps to the first", 6, "01:02:03:04", 9, 9, {{vk_tab}}, "01:02:03:04", 0, 2},
        {"mode 6 Shift+Tab wraps to the last", 6, "01:02:03:04", 0, 0, {{vk_tab, false, true}}, "01:02:03:04", 9, 11},
        {"Ctrl+Backspace cuts the last part of a path", 0, "one/two/three", 13, 13, {{vk_back, true}}, "one/two", 7, 7},
        {"Ctrl+Backspace without separators empties", 0, "word", 4, 4, {{vk_back, true}}, "", 0, 0},
        {"Backspace removes one", 0, "abc", 2, 2, {{vk_back}}, "ac", 1, 1},
        {"Backspace at 0 does nothing", 0, "abc", 0, 0, {{vk_back}}, "abc", 0, 0},
        {"Delete a selection", 0, "abcd", 3, 1, {{vk_delete}}, "ad", 1, 1},
        {"Delete at the end does nothing", 0, "abc", 3, 3, {{vk_delete}}, "abc", 3, 3},
        {"Ctrl+A selects all", 0, "abc", 1, 1, {{vk_a, true}}, "abc", 0, 3},
        {"Home without selection", 0, "abc", 2, 2, {{vk_home}}, "abc", 0, 0},
        {"Shift+Home keeps the anchor", 0, "abc", 2, 2, {{vk_home, false, true}}, "abc", 2, 0},
        {"End with a selection collapses", 0, "abcd", 1, 2, {{vk_end}}, "abcd", 4, 4},
        {"Shift+End moves the later end", 0, "abcd", 2, 1, {{vk_end, false, true}}, "abcd", 4, 1},
        {"Up without selection goes to the start", 2, "ab\ncd", 4, 4, {{vk_up}}, "ab\ncd", 0, 0},
        {"Down without selection goes to the end", 2, "ab\ncd", 1, 1, {{vk_down}}, "ab\ncd", 5, 5},
        {"Shift+Up on the first line stays on it", 2, "ab\ncd", 2, 1, {{vk_up, false, true}}, "ab\ncd", 2, 1},
        {"Shift+Down on the last line stays on it", 2, "ab\ncd", 3, 4, {{vk_down, false, true}}, "ab\ncd", 3, 4},
        {"Shift+Down moves a line down", 2, "abc\nde", 0, 3, {{vk_down, false, true}}, "abc\nde", 0, 6},
        {"Up with a selection collapses to its start", 2, "ab\ncd", 4, 1, {{vk_up}}, "ab\ncd", 1, 1},
        {"Left crosses to the previous line", 2, "ab\ncd", 3, 3, {{vk_left}}, "ab\ncd", 2, 2},
        {"Right crosses to the next line", 2, "ab\ncd", 2, 2, {{vk_right}}, "ab\ncd", 3, 3},
        {"Left with a selection collapses", 0, "abcd", 3, 1, {{vk_left}}, "abcd", 1, 1},
        {"Shift+Left extends", 0, "abcd", 2, 2, {{vk_left, false, true}}, "abcd", 2, 1},
        {"Ctrl+Left goes after the previous space", 0, "ab cd ef", 7, 7, {{vk_left, true}}, "ab cd ef", 6, 6},
        {"Ctrl+Left just after a space steps over it", 0, "ab cd", 3, 3, {{vk_left, true}}, "ab cd", 2, 2},
        {"Ctrl+Left without a space goes to the start", 0, "abcd", 3, 3, {{vk_left, true}}, "abcd", 0, 0},
        {"Ctrl+Right goes to the next space", 0, "ab cd ef", 0, 0, {{vk_right, true}}, "ab cd ef", 2, 2},
        {"Ctrl+Right on a space steps past it", 0, "ab cd", 2, 2, {{vk_right, true}}, "ab cd", 3, 3},
        {"Ctrl+Right without a space goes to the end", 0, "ab cd", 3, 3, {{vk_right, true}}, "ab cd", 5, 5},
        {"Ctrl+Left in mode 6 stops at colons", 6, "01:02", 5, 5, {{vk_left, true}}, "01:02", 3, 3},
        {"Ctrl+Enter in mode 2 breaks the line", 2, "ab", 1, 1, {{vk_return, true}}, "a\nb", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        label* l = editor(c.text, c.mode);
        // -1 keeps the full selection that the start of editing makes; for "12 34" that is anchor
        // 0 and caret 5.
        if (c.anchor >= 0) {
            l->selection_anchor_ = c.anchor;
            l->caret_ = c.caret;
        }
        for (const key_step& k : c.keys) {
            set_modifiers(k.ctrl, false, k.shift);
            // A key must be reported as taken even when it changes nothing, such as Backspace at
            // 0.
            EXPECT_TRUE(key_to(l, k.key));
        }
        // Modifier state belongs to the fixture and not to the label, so it would carry over into
        // the next row.
        set_modifiers(false, false, false);
        EXPECT_EQ(l->get_label(), c.expected);
        EXPECT_EQ(l->selection_anchor_, c.expected_anchor);
        EXPECT_EQ(l->caret_, c.expected_caret);
        // None of these keys may end the edit. This matters most for Ctrl+Enter in mode 2, as
        // plain Enter does end it in mode 0.
        EXPECT_TRUE(l->is_editing());
        ui->remove_top_container(ui->get_foreground_container(), true);
        delivered.clear();
    }
}

TEST_F(label_edit, markers_outside_the_text_are_brought_back) {
    // The search field's clear button empties the text while editing.
    label* l = editor("hello", 0);
    l->set_text("");
    // set_text does not move the markers, so the caret now lies past the end of an empty text. The
    // next key has to clamp it before using it as an index.
    EXPECT_EQ(l->caret_, 5);
    key_to(l, vk_left);
    EXPECT_EQ(l->caret_, 0);
    // Both markers lie outside the empty text, so the insertion itself must also bring them back
    // before it cuts out a selection.
    l->selection_anchor_ = 9;
    l->caret_ = 12;
    type(l, "x");
    EXPECT_EQ(l->get_label(), "x");
    l->selection_anchor_ = 7;
    set_modifiers(false, false, true);
    key_to(l, vk_up);
    key_to(l, vk_down);
    set_modifiers(false, false, false);
    // Just the valid range is checked: the text "x" is one byte long, so a marker may be 0 or 1.
    EXPECT_LE(l->caret_, 1);
    EXPECT_LE(l->selection_anchor_, 1);
}

TEST_F(label_edit, enter_and_escape_end_editing_with_one_event) {
    {
        label* l = editor("same", 0);
        // Enter reports the text even though nothing was changed.
        key_to(l, vk_return);
        const auto events = edited();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].s_value, "same");
        EXPECT_EQ(events[0].s_data, "same");
        EXPECT_EQ(events[0].type, item_type_label);
        EXPECT_EQ(events[0].id, 5);
        EXPECT_FALSE(l->is_editing());
    }
    {
        label* l = editor("old", 0, 6);
        type(l, "new");
        EXPECT_EQ(l->get_label(), "new");
        key_to(l, vk_escape);
        EXPECT_EQ(l->get_label(), "old");
        const auto events = edited();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].s_value, "old");
        // The value is the restored text in both fields' sense of an end, but s_data tells the two
        // ends apart: it is empty after Escape and filled after Enter.
        EXPECT_EQ(events[0].s_data, "");
    }
}

TEST_F(label_edit, mode_1_reports_every_change_and_the_end) {
    label* l = editor("", 1);
    type(l, "ab");
    key_to(l, vk_back);
    // Three changes, three events: "a", "ab" and "a" again after Backspace. Taking them here lets
    // the event from Enter be counted by itself.
    EXPECT_EQ(edited().size(), 3u);
    key_to(l, vk_return);
    const auto events = edited();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].s_value, "a");
}

TEST_F(label_edit, mode_6_counts_a_relative_entry_from_the_edited_value) {
    kesh::time::set_default_frame_rate(30000);
    label* l = editor("00:00:01:00", 6);
    // Typing replaces the selected text, so the base for "+25" can no longer be read from the
    // label and must come from the value held when editing began. 25 frames on top of 00:00:01:00
    // stay below the 30 of a second, so nothing carries.
    type(l, "+25");
    EXPECT_EQ(l->get_label(), "+25");
    key_to(l, vk_return);
    EXPECT_EQ(l->get_label(), "00:00:01:25");
    const auto events = edited();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].s_value, "00:00:01:25");
}

TEST_F(label_edit, keys_outside_editing_or_after_the_end_are_left_alone) {
    auto* top = add_top("top", 100);
    auto* l = new label("text", 5);
    top->add_item(l);
    EXPECT_FALSE(key_to(l, vk_delete));
    EXPECT_FALSE(l->on_char('a'));
    EXPECT_EQ(l->get_label(), "text");
    // Key-up is taken but does nothing.
    l->set_editable(true);
    l->set_editing(true);
    int up = key_action_released;
    // The whole text is selected at this point, so a Delete acting on key-up would empty the
    // label; the unchanged text shows that it does not.
    EXPECT_TRUE(l->on_key(vk_delete, &up));
    EXPECT_EQ(l->get_label(), "text");
}

TEST_F(label_edit, a_label_destroyed_while_editing_reports_its_text) {
    label* l = editor("kept", 0);
    type(l, "x");
    // The label is destroyed here while its edit is open. Its event is pumped afterwards, so it
    // has to carry the text itself and not depend on the label; l dangles from here on.
    ui->remove_top_container(ui->get_foreground_container(), true);
    const auto events = edited();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].s_value, "x");
    (void)l;
}

// ---- Mouse ---------------------------------------------------------------------------------------

class label_mouse : public label_edit {
protected:
    void SetUp() override {
        label_edit::SetUp();
        // Caret positions come from text widths, so without a font these tests cannot work out
        // where to press. The base SetUp has to run first because it provides ui.
        if (font_manager::instance().get_font(ui->get_default_font()) == nullptr) GTEST_SKIP() << "no font";
    }
    item_mouse_event at(int state, int x, int y = 5) {
        item_mouse_event r;
        r.state = state;
        r.button = mouse_button_left;
        r.local_position = vector2i{x, y};
        return r;
    }
    // The x of the boundary before character `column` of the label's only line.
    int x_before(label* l, int column) {
        // Adds the width of the text before the column to the offset that alignment gives the
        // line. Callers add 1 to land inside the character instead of on its edge.
        const font* f = font_manager::instance().get_font(l->get_font());
        const std::string& text = l->get_label();
        return l->line_left_offset(f->text_width(text)) + f->text_width(text.substr(0, column));
    }
};

TEST_F(label_mouse, press_starts_editing_then_drag_selects) {
    auto* top = add_top("top", 100);
    auto* l = new label("hello world", 5);
    l->set_auto_resize(true);
    l->set_text_mode(0);
    top->add_item(l);
    EXPECT_FALSE(l->on_mouse(at(mouse_pressed, 1)));  // not editable
    l->set_editable(true);
    // The press that opens the editor does not begin a mouse selection to test; the next press
    // places the caret.
    EXPECT_TRUE(l->on_mouse(at(mouse_pressed, 1)));
    EXPECT_TRUE(l->is_editing());
    EXPECT_TRUE(l->on_mouse(at(mouse_pressed, x_before(l, 2) + 1)));
    EXPECT_TRUE(l->mouse_selecting_);
    EXPECT_EQ(l->caret_, 2);
    EXPECT_EQ(l->selection_anchor_, 2);
    // Characters are held back while the mouse selects.
    l->editing_just_started_ = false;
    EXPECT_TRUE(l->on_char('z'));
    EXPECT_EQ(l->get_label(), "hello world");
    EXPECT_TRUE(l->on_mouse(at(mouse_dragged, x_before(l, 7) + 1)));
    EXPECT_EQ(l->caret_, 7);
    // The release moves the caret one last time, from 7 to 9, before the selection ends; drags
    // after it are not taken.
    EXPECT_TRUE(l->on_mouse(at(mouse_released, x_before(l, 9) + 1)));
    EXPECT_EQ(l->caret_, 9);
    EXPECT_FALSE(l->mouse_selecting_);
    EXPECT_FALSE(l->on_mouse(at(mouse_dragged, 3)));
}

TEST_F(label_mouse, double_press_selects_a_word_and_on_a_space_the_word_before) {
    auto* top = add_top("top", 100);
    auto* l = new label("alpha beta gamma", 5);
    l->set_auto_resize(true);
    l->set_editable(true);
    top->add_item(l);
    l->set_editing(true);
    // Column 7 is inside "beta", which spans 6 to 10 with the end exclusive. Column 5 below is the
    // space after "alpha", so the word before it, 0 to 5, is selected.
    EXPECT_TRUE(l->on_mouse(at(mouse_double_clicked, x_before(l, 7) + 1)));
    EXPECT_EQ(l->selection_anchor_, 6);
    EXPECT_EQ(l->caret_, 10);
    EXPECT_TRUE(l->on_mouse(at(mouse_double_clicked, x_before(l, 5) + 1)));
    EXPECT_EQ(l->selection_anchor_, 0);
    EXPECT_EQ(l->caret_, 5);
}

TEST_F(label_mouse, a_press_on_a_line_of_a_multi_line_label_honours_the_vertical_offset) {
    // Through the interface's mouse entry: the first press starts the edit,
    // the second puts the caret on the line under the pointer, wherever the
    // vertical alignment placed the lines in a label taller than its text.
    const int lh = font_manager::instance().get_font(ui->get_default_font())->line_height();
    for (int alignment : {0, 1, 2}) {
        SCOPED_TRACE(alignment);
        auto* top = add_top("top", 100);
        top->set_size(300, 200);
        auto* l = new label("one\ntwo\nthree", 5);
        l->set_text_mode(2);
        l->set_text_alignment(1, alignment);
        l->set_editable(true);
        top->add_item(l);
        // Six line heights for three lines of text leave three spare, so the alignments have room
        // to place the lines at different heights.
        l->set_size(200, 6 * lh);
        l->set_text(l->get_label());
        const int first_line = l->text_top_offset(3, lh);
        for (int line : {0, 1, 2}) {
            // Aims at the middle of the line's height and one pixel inside the margin, so column 0
            // is expected. The label's absolute position is added because ui takes window
            // coordinates, unlike the label's own on_mouse.
            const vector2i at = l->get_absolute_position() +
                                vector2i{l->horizontal_margin_ + 1, first_line + line * lh + lh / 2};
            ui->on_mouse(at.x(), at.y(), mouse_button_left, mouse_pressed);
            ui->on_mouse(at.x(), at.y(), mouse_button_left, mouse_released);
            ASSERT_TRUE(l->is_editing());
            if (line == 0) {  // that press started the edit; the next one places the caret
                ui->on_mouse(at.x(), at.y(), mouse_button_left, mouse_pressed);
                ui->on_mouse(at.x(), at.y(), mouse_button_left, mouse_released);
            }
            // locate_marker answers with line and column. The extra parentheses keep the macro
            // from splitting its arguments at the comma inside the braces.
            EXPECT_EQ(l->locate_marker(l->caret_), (vector2i{line, 0})) << "line " << line;
        }
        ui->remove_top_container(top, true);
    }
}

// ---- Clipboard ------------------------------------------------------------------------------------------

// A second X client that reads the CLIPBOARD selection or serves it.
class clipboard_peer {
public:
    clipboard_peer() : dpy_(kesh::test::open_x_display()) {
        if (dpy_) window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    }
    ~clipboard_peer() {
        // The serving thread uses the connection, so it has to be joined before the window and the
        // display are closed.
        stop();
        if (dpy_) {
            XDestroyWindow(dpy_, window_);
            XCloseDisplay(dpy_);
        }
    }
    Atom atom(const char* name) { return XInternAtom(dpy_, name, False); }

    // Asks the selection's owner to store the text in a property on window_ and waits for the
    // SelectionNotify that answers. Returns nothing if the owner refuses, which X signals with
    // property None, or if five seconds pass; an empty text comes back as an empty string instead.
    std::optional<std::string> read_utf8() {
        const Atom prop = atom("PEER_PROP");
        XConvertSelection(dpy_, atom("CLIPBOARD"), atom("UTF8_STRING"), prop, window_, CurrentTime);
        XFlush(dpy_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            // XPending comes before the poll because Xlib may already have read events into its
            // own queue, where waiting on the socket would not see them.
            while (XPending(dpy_) > 0) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (ev.type != SelectionNotify) continue;
                if (ev.xselection.property == None) return std::nullopt;
                Atom type;
                int format;
                unsigned long items, remaining;
                unsigned char* bytes = nullptr;
                // The length is in units of four bytes, so this reads up to 4 MiB in one go. True
                // deletes the property once it has been read to the end.
                XGetWindowProperty(dpy_, window_, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                                   &remaining, &bytes);
                std::string value;
                if (bytes) {
                    value.assign(reinterpret_cast<char*>(bytes), items);
                    XFree(bytes);
                }
                return value;
            }
            pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
            // Wakes at least about every 20 ms so that the deadline is checked even when no event
            // arrives.
            poll(&fd, 1, 20);
        }
        return std::nullopt;
    }

    void serve_utf8(const std::string& utf8) {
        XSetSelectionOwner(dpy_, atom("CLIPBOARD"), window_, CurrentTime);
        // Waits until the server has handled the change of owner, so a paste that follows already
        // finds this window as the owner. It happens before the thread starts; from then until
        // stop() the connection is the thread's to use.
        XSync(dpy_, False);
        serving_ = true;
        // The text is captured by value, because the caller's string may be a temporary that is
        // gone while the thread still serves it.
        server_ = std::thread([this, utf8] {
            while (serving_) {
                while (XPending(dpy_) > 0) {
                    XEvent ev;
                    XNextEvent(dpy_, &ev);
                    if (ev.type != SelectionRequest) continue;
                    auto& r = ev.xselectionrequest;
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = r.requestor;
                    reply.xselection.selection = r.selection;
                    reply.xselection.target = r.target;
                    // The reply starts as a refusal and becomes a success for UTF8_STRING alone;
                    // requests for other targets are still answered, so the requestor is not left
                    // waiting.
                    reply.xselection.property = None;
                    if (r.target == atom("UTF8_STRING")) {
                        // The data must be in the property before the notification goes out, since
                        // the requestor reads it as soon as it is told.
                        XChangeProperty(dpy_, r.requestor, r.property, r.target, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(utf8.data()),
                                        static_cast<int>(utf8.size()));
                        reply.xselection.property = r.property;
                    }
                    XSendEvent(dpy_, r.requestor, False, NoEventMask, &reply);
                    XFlush(dpy_);
                }
                pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
                poll(&fd, 1, 20);
            }
        });
    }
    // May be called twice, as the paste test and then the destructor do: after the first join the
    // thread is no longer joinable. The thread sees the flag when its poll returns, within about
    // 20 ms if it is idle.
    void stop() {
        serving_ = false;
        if (server_.joinable()) server_.join();
    }

private:
    Display* dpy_;
    Window window_ = 0;
    // Atomic because the test's thread clears it while the serving thread reads it.
    std::atomic<bool> serving_{false};
    std::thread server_;
};

TEST_F(label_edit, copy_and_paste_go_through_the_x_clipboard) {
    KESH_REQUIRE_X_DISPLAY();
    clipboard* board = clipboard::instance();
    ASSERT_TRUE(board->connected());
    board->set_selection_name("CLIPBOARD");
    // Pasting waits for another client to answer, so it gets a limit that leaves the peer's thread
    // ample time.
    board->set_paste_timeout_ms(2000);

    // Copy: the selected Windows-1252 text leaves as UTF-8.
    label* l = editor("a\xe9\x80z", 0);
    // Selects the two bytes 0xe9 and 0x80, which leave as two and three bytes of UTF-8.
    l->selection_anchor_ = 1;
    l->caret_ = 3;
    set_modifiers(true, false, false);
    EXPECT_TRUE(key_to(l, vk_c));
    set_modifiers(false, false, false);
    {
        clipboard_peer peer;
        // The clipboard answers requests from its own thread or while pasting;
        // read from the peer while the toolkit's side serves.
        const std::optional<std::string> out = peer.read_utf8();
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, "\xc3\xa9\xe2\x82\xac");  // "é€"
    }

    // Paste: UTF-8 from another owner arrives as Windows-1252, what it cannot
    // hold as "?".
    clipboard_peer owner;
    owner.serve_utf8("\xc3\xbc\xe2\x9c\x93");  // "ü✓"
    l->selection_anchor_ = 4;
    l->caret_ = 4;
    set_modifiers(true, false, false);
    // The paste is complete when this returns, as the peer's thread answers the request during the
    // call; the text can be checked without pumping events.
    EXPECT_TRUE(key_to(l, vk_v));
    set_modifiers(false, false, false);
    owner.stop();
    EXPECT_EQ(l->get_label(), "a\xe9\x80z\xfc?");
}

TEST_F(label_edit, copy_without_selection_copies_nothing) {
    label* l = editor("abc", 0);
    const int before = clipboard::instance()->get_data().id;
    l->selection_anchor_ = l->caret_ = 1;
    set_modifiers(true, false, false);
    EXPECT_TRUE(key_to(l, vk_c));
    set_modifiers(false, false, false);
    // The key is taken, but an unchanged id shows that the clipboard was given no new data, not
    // even an empty text.
    EXPECT_EQ(clipboard::instance()->get_data().id, before);
}

}  // namespace
}  // namespace kesh::kglui::input_test
