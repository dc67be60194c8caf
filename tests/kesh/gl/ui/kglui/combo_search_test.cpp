// The combo's search field driven through the interface's own mouse and key
// entries, with the clear button and the search icon in the skin: typing
// filters the drop-down, Up and Down while typing move the list's current
// row, the clear button empties the search with one event and ends the
// edit, and a press on the search icon is not taken.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "draw_test_support.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/combo_popup_list.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/skin.h"
#include "kesh/platform/x11/x_display.h"

namespace kesh::kglui::draw_tests {
namespace {

constexpr int vk_up = 38, vk_down = 40;
constexpr int picture_size = 16;  // the clear button and the search icon

class combo_search : public gl_toolkit_test {
protected:
    void SetUp() override {
        gl_toolkit_test::SetUp();
        if (IsSkipped()) return;
        x11::set_current_modifiers(x11::modifier_state{});
        for (int type : {skin_type_search_clear, skin_type_search_icon})
            ui()->get_skin()->set_texture(flat_texture(picture_size, picture_size, {255, 255, 255, 255}), type, 1);
        ui()->set_event_callback([this](const event& e) { events_.push_back(e); });
        probe_container* box = add_box(20, 20, 200, 200);
        combo_ = new combo("tip", 50);
        combo_->set_size(150, 20);
        box->add_item(combo_);
        int id = 10;
        for (const char* name : {"alpha", "beta", "bravo", "gamma"}) combo_->add_entry({name, id++});
    }
    void TearDown() override {
        x11::set_current_modifiers(x11::modifier_state{});
        gl_toolkit_test::TearDown();
    }

    // A press and a release at a point of the combo (its own pixels); the
    // search field lies exactly over the combo while the drop-down is open.
    bool click_combo(int x, int y) {
        const vector2i at = combo_->get_absolute_position() + vector2i{x, y};
        const bool taken = ui()->on_mouse(at.x(), at.y(), mouse_button_left, mouse_pressed);
        ui()->on_mouse(at.x(), at.y(), mouse_button_left, mouse_released);
        return taken;
    }
    void key(int code, int action) { ui()->on_key_event(code, &action); }
    // A letter as the window delivers it: its key, its character, its release.
    void type_letter(char letter) {
        const int code = letter - 'a' + 'A';
        key(code, key_action_pressed);
        ui()->on_char(static_cast<unsigned char>(letter));
        key(code, key_action_released);
    }
    std::vector<std::string> shown_names() {
        std::vector<std::string> out;
        for (list_item* e : combo_->get_popup_list()->get_list_items()) out.push_back(e->get_label());
        return out;
    }
    // Records what the search field sends, still passing it to the combo.
    std::vector<event>& record_search_events() {
        label* field = combo_->get_search_label();
        event_callback forward = field->event_callback_;
        field->event_callback_ = [this, forward](const event& e) {
            search_events_.push_back(e);
            if (forward) forward(e);
        };
        return search_events_;
    }

    combo* combo_ = nullptr;
    std::vector<event> events_;
    std::vector<event> search_events_;
};

TEST_F(combo_search, up_and_down_while_typing_move_the_list_row) {
    struct row {
        int key;
        std::vector<int> steps;  // further presses in the list
        int selected;            // the combo's entry afterwards
    };
    // After "b" the list shows beta and bravo, no row current yet.
    for (const row& r : {row{vk_down, {}, 1}, row{vk_up, {}, 1}, row{vk_down, {vk_down}, 1}}) {
        SCOPED_TRACE(r.key == vk_down ? "Down" : "Up");
        ASSERT_TRUE(click_combo(20, 10));  // opens
        ASSERT_NE(combo_->get_popup_list(), nullptr);
        type_letter('b');
        label* field = combo_->get_search_label();
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->is_editing());
        EXPECT_EQ(field->get_label(), "b");
        EXPECT_EQ(shown_names(), (std::vector<std::string>{"beta", "bravo"}));
        events_.clear();

        key(r.key, key_action_pressed);
        EXPECT_FALSE(field->is_editing());
        EXPECT_EQ(combo_->get_popup_list()->get_current_index(), 0);
        EXPECT_EQ(combo_->get_selected_index(), r.selected);
        EXPECT_EQ(ui()->get_focused_item(), combo_->get_popup_list());
        ui()->process_event_queues();
        ASSERT_FALSE(events_.empty());
        EXPECT_EQ(events_.back().id, 50);
        key(r.key, key_action_released);
        for (int step : r.steps) {
            key(step, key_action_pressed);
            key(step, key_action_released);
        }
        EXPECT_EQ(combo_->get_popup_list()->get_current_index(), static_cast<int>(r.steps.size()));
        combo_->close_popup();
        combo_->set_selected_index(0);
    }
}

// Typed into the open drop-down, the search keeps its first character
// whatever it is (a capital typed with Shift, a sign that no type-ahead key
// gives) and whether the window hands over a key before its character or
// after it.
TEST_F(combo_search, the_search_keeps_the_first_character_typed) {
    struct typing {
        const char* text;
        bool character_first;
        std::vector<std::string> shown;
    };
    for (const typing& t : {typing{"Bra", false, {"bravo"}}, typing{"Bra", true, {"bravo"}},
                            typing{"ga", false, {"gamma"}}, typing{"ga", true, {"gamma"}},
                            typing{"-x", false, {}}, typing{"-x", true, {}}}) {
        SCOPED_TRACE(std::string(t.text) + (t.character_first ? ", characters first" : ", keys first"));
        ASSERT_TRUE(click_combo(20, 10));  // opens, the list focused
        ASSERT_EQ(ui()->get_focused_item(), combo_->get_popup_list());
        for (const char* c = t.text; *c != 0; ++c) {
            const bool capital = std::isupper(static_cast<unsigned char>(*c)) != 0;
            x11::modifier_state held;
            held.shift = capital;
            x11::set_current_modifiers(held);
            const int code = *c == '-' ? 189 : std::toupper(static_cast<unsigned char>(*c));
            if (t.character_first) ui()->on_char(static_cast<unsigned char>(*c));
            key(code, key_action_pressed);
            if (!t.character_first) ui()->on_char(static_cast<unsigned char>(*c));
            key(code, key_action_released);
            x11::set_current_modifiers(x11::modifier_state{});
        }
        label* field = combo_->get_search_label();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->get_label(), t.text);
        EXPECT_TRUE(field->is_editing());
        EXPECT_EQ(shown_names(), t.shown);
        combo_->close_popup();
    }
}

TEST_F(combo_search, the_clear_button_empties_the_search_with_one_event_and_ends_the_edit) {
    ASSERT_TRUE(click_combo(20, 10));
    type_letter('g');
    label* field = combo_->get_search_label();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"gamma"}));
    std::vector<event>& sent = record_search_events();

    // Clear button: 150 - 8 - 16 - 16 < x < 150 - 16.
    EXPECT_TRUE(click_combo(120, 10));
    ASSERT_EQ(combo_->get_search_label(), field);  // the drop-down stays open
    EXPECT_EQ(field->get_label(), "");
    EXPECT_FALSE(field->is_editing());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event_type, event_kind::text_edited);
    EXPECT_EQ(sent[0].s_value, "");
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"alpha", "beta", "bravo", "gamma"}));

    // The same field without a text shows no clear button: a press there is
    // text, and starts the edit again.
    sent.clear();
    EXPECT_TRUE(click_combo(120, 10));
    EXPECT_TRUE(field->is_editing());
    EXPECT_TRUE(sent.empty());
}

TEST_F(combo_search, a_press_on_the_search_icon_is_not_taken) {
    ASSERT_TRUE(click_combo(20, 10));
    label* field = combo_->get_search_label();
    ASSERT_NE(field, nullptr);
    ASSERT_FALSE(field->is_editing());
    // Search icon: 150 - 3 - 16 < x < 150 (right of the clear button).
    EXPECT_FALSE(click_combo(145, 10));
    EXPECT_FALSE(field->is_editing());
    EXPECT_NE(combo_->get_popup_list(), nullptr);
    // The text area starts the edit.
    EXPECT_TRUE(click_combo(40, 10));
    EXPECT_TRUE(field->is_editing());
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
