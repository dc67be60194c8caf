// The value editors of the slider, the two-axis slider and the time-code
// slider: what the editor shows and how it is placed, typed values taken
// unclamped with one value event, Escape, a press elsewhere, texts that
// cannot be read, a second opening while one editor is open, and a slider
// deleted with its editor open.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input_test_items.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/slider_2d.h"
#include "kesh/gl/ui/kglui/slider_ltc.h"
#include "kesh/timing/time.h"
#include "support/log_capture.h"

namespace kesh::kglui::input_test {
namespace {

// Key codes as the interface's key entry takes them; they are the Windows virtual-key numbers.
constexpr int vk_return = 13, vk_escape = 27, vk_f2 = 0x71;

// Places sliders in a real interface, so that focus, pop-ups and event queues take part. The
// container stands at (50, 60) and sliders by default at (30, 40) inside it, which is where the
// absolute corner (80, 100) in the position checks comes from.
class value_editors : public interface_test {
protected:
    void SetUp() override {
        interface_test::SetUp();
        // The rate is given in thousandths, so this is 30 frames per second. The time-code tests
        // depend on it: 45 frames are 1 second and 15 frames, and 60 frames are 2 seconds. It is a
        // global default and therefore set again for each test.
        kesh::time::set_default_frame_rate(30000);
        top_ = add_top("top", 100);
        // Without scroll bars, nothing but the test's own items takes up room or catches the
        // mouse.
        top_->set_scroll_policies(scroll_policy_never, scroll_policy_never);
        top_->set_size(600, 400);
        top_->set_position(50, 60);
    }
    // Puts a slider at a free position inside the top container.
    template <typename T>
    T* place(T* s, int x = 30, int y = 40) {
        // Free placement is set before the item is added, so the container does not arrange it and
        // the position set afterwards holds. The container takes ownership; the tests delete a
        // slider with remove_item(s, true).
        s->set_placement(placement_free);
        top_->add_item(s);
        s->set_position(x, y);
        return s;
    }
    // The editor's label, which holds the keyboard focus while editing.
    label* editor_label() {
        // A wrong or missing focus is recorded here as a failure but does not end the test, so the
        // result can be null. Callers that go on to use the label should check it first.
        auto* l = dynamic_cast<label*>(ui->get_focused_item());
        EXPECT_NE(l, nullptr);
        return l;
    }
    // Types a text into the focused editor over its whole (selected) text.
    void type(const std::string& text) {
        press('4');  // the first key of an edit only ends its start
        // Characters come in separately from key presses, so the '4' above adds nothing to the
        // text. The cast keeps characters above 127 from turning into negative numbers.
        for (char c : text) ui->on_char(static_cast<unsigned char>(c));
    }
    std::vector<event> value_events() {
        // Value events wait in a queue until it is run, so it is emptied before reading. The
        // delivered list keeps growing, which is why tests that loop over rows clear it after each
        // one.
        ui->process_event_queues();
        return delivered_of_kind(event_kind::value_changed);
    }

    probe_container* top_ = nullptr;
};

// A slider that notes, at each value event it sends, whether its editor was
// still open.
template <typename Slider>
class watched_slider : public Slider {
public:
    using Slider::Slider;
    // The state is noted before the base sends the event, so the entry describes the moment of
    // sending. Both signs of an open editor must hold, the flag and the pop-up pointer.
    void send_value_event(bool final, bool first) override {
        editor_open_at_send.push_back(this->edit_enable_ && this->value_editor_w_ != nullptr);
        Slider::send_value_event(final, first);
    }
    std::vector<bool> editor_open_at_send;
};

TEST_F(value_editors, what_each_editor_shows_and_where) {
    // The slider: the value with the edit precision, 6 decimals when negative.
    struct slider_row {
        double value;
        int precision;
        std::string text;
    };
    // A negative precision means six decimals here, whereas in the slider's own text it means
    // none. The editor also keeps the sign of a rounded zero: -0.25 without decimals shows "-0".
    for (const slider_row& r : std::vector<slider_row>{{2.5, -1, "2.500000"}, {2.5, 1, "2.5"}, {-0.25, 0, "-0"},
                                                        {1.0 / 3.0, 3, "0.333"}}) {
        auto* s = place(new slider("Gain", 7, r.value, 0.0, 30.0));
        // The editor takes over the font size when it opens, so the size has to be set beforehand.
        s->font_.size = 14;
        s->slider_edit_precision_ = r.precision;
        s->open_value_editor();
        ASSERT_NE(s->value_editor_w_, nullptr);
        EXPECT_TRUE(s->edit_enable_);
        EXPECT_EQ(ui->get_popup(), s->value_editor_w_.get());
        label* l = editor_label();
        ASSERT_NE(l, nullptr);
        // The label is a child of the pop-up and holds the focus. Keys therefore reach the label,
        // while the slider owns the pop-up through value_editor_w_.
        EXPECT_EQ(l->get_parent(), s->value_editor_w_.get());
        EXPECT_EQ(l->get_label(), r.text);
        EXPECT_TRUE(l->is_editing());
        EXPECT_TRUE(l->editable_);
        EXPECT_EQ(l->text_mode_, 3);
        EXPECT_EQ(l->get_placement(), placement_centre);
        EXPECT_FALSE(l->get_auto_resize());
        EXPECT_EQ(l->cursor_, 32513);
        EXPECT_EQ(l->get_font().name, "default_font");
        EXPECT_EQ(l->get_font().size, 14);
        EXPECT_EQ(l->get_font().scale, 1.0f);
        EXPECT_EQ(l->event_callback_ != nullptr, true);
        auto* popup = static_cast<popup_widget*>(s->value_editor_w_.get());
        EXPECT_EQ(popup->get_opener(), s);
        EXPECT_EQ(popup->margin_, 0);
        // The pop-up is at least as wide as the slider, so a short number does not leave part of
        // it uncovered.
        EXPECT_EQ(popup->get_min_size().x(), s->get_width());
        // The label is centred on the slider's height. A label taller than the slider gives a y
        // above the slider's own top edge of 100.
        EXPECT_EQ(popup->get_position(),
                  (vector2i{80, 100 + s->size_.y() / 2 - l->size_.y() / 2}));
        EXPECT_EQ(popup->get_placement(), placement_free);
        // One pop-up can be open at a time, so this editor has to be closed before the next row
        // opens another.
        s->close_value_editor();
        top_->remove_item(s, true);
    }

    // The two-axis slider: both numbers, the label's own font, resized to
    // its text, centred over the box a fifth lower.
    auto* s2 = place(new slider_2d("Pan", 8, {0.25, std::numeric_limits<double>::quiet_NaN()}, {0.0, 0.0},
                                   {1.0, 1.0}));
    s2->font_.size = 14;
    s2->open_value_editor();
    ASSERT_NE(s2->value_editor_w_, nullptr);
    label* l2 = editor_label();
    ASSERT_NE(l2, nullptr);
    // A coordinate that is not a number is shown as zero, so the user gets a text that can be
    // edited and read back.
    EXPECT_EQ(l2->get_label(), "0.250000 0.000000");
    EXPECT_EQ(l2->text_mode_, 4);
    EXPECT_EQ(l2->get_placement(), placement_arranged);
    EXPECT_FALSE(l2->get_auto_resize());
    EXPECT_EQ(l2->get_font(), ui->get_default_font());
    auto* popup2 = static_cast<popup_widget*>(s2->value_editor_w_.get());
    // There is no minimum width here, unlike in the other two editors: the pop-up follows the
    // label, which is fitted to its text.
    EXPECT_EQ(popup2->get_min_size().x(), 0);
    // The label is centred on x = 80 + 60, but the offset cannot go below zero. A text wider than
    // 120 pixels therefore starts at the slider's left edge and runs out to the right.
    EXPECT_EQ(popup2->get_position(), (vector2i{80 + std::max(0, 60 - l2->size_.x() / 2), 100 + 20 + 8 - l2->size_.y() / 2}));
    s2->slider_edit_precision_ = 1;
    top_->remove_item(s2, true);  // deleted with its editor open
    // Deleting the slider has to take its pop-up out of the interface too, or the interface would
    // keep a pointer to a destroyed widget.
    EXPECT_EQ(ui->get_popup(), nullptr);

    // The time-code slider: the time code of the value.
    auto* s3 = place(new slider_ltc("Cue", 9, 45.0, 0.0, 1000.0));
    s3->font_.size = 14;
    s3->open_value_editor();
    ASSERT_NE(s3->value_editor_w_, nullptr);
    label* l3 = editor_label();
    ASSERT_NE(l3, nullptr);
    // 45 frames at 30 per second are one second and 15 frames.
    EXPECT_EQ(l3->get_label(), "00:00:01:15");
    EXPECT_EQ(l3->text_mode_, 6);
    EXPECT_EQ(l3->get_placement(), placement_centre);
    EXPECT_EQ(l3->get_font().name, "default_font");
    EXPECT_EQ(l3->get_font().size, 14);
    auto* popup3 = static_cast<popup_widget*>(s3->value_editor_w_.get());
    EXPECT_EQ(popup3->get_min_size().x(), 120);
    EXPECT_EQ(popup3->get_position(), (vector2i{80, 100 + 10 - l3->size_.y() / 2}));
}

TEST_F(value_editors, typed_value_is_taken_unclamped_with_one_event) {
    auto* s = place(new slider("Gain", 7, 10.0, 0.0, 30.0));
    s->set_string_id("gain");
    int action = 1;
    // F2 reports false although it opens the editor, so the pop-up pointer is what proves the
    // opening.
    EXPECT_FALSE(s->on_key(vk_f2, &action));  // F2 opens it
    ASSERT_NE(s->value_editor_w_, nullptr);
    type("40");
    press(vk_return);
    ui->process_event_queues();
    // 40 lies above the maximum of 30 and is kept: the range limits dragging, not typing.
    EXPECT_EQ(s->value_, 40.0);
    EXPECT_EQ(s->get_value_text(), "Gain: 40.00");
    EXPECT_EQ(s->value_editor_w_, nullptr);
    EXPECT_FALSE(s->edit_enable_);
    EXPECT_EQ(ui->get_popup(), nullptr);
    EXPECT_EQ(ui->get_focused_item(), s);
    const std::vector<event> got = value_events();
    // Enter confirms the text, and closing the editor then takes the focus away, which by itself
    // would also commit. The two together must still send a single event.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 7);
    EXPECT_EQ(got[0].d_value, 40.0);
    EXPECT_TRUE(got[0].need_remote_update);
    EXPECT_TRUE(got[0].b_value);
    // The value remembered for a press moves along with the typed one, so a later gesture starts
    // from 40 and not from 10.
    EXPECT_EQ(s->press_value_, 40.0);
}

TEST_F(value_editors, escape_or_an_untouched_enter_sends_the_unchanged_value_once) {
    // Values that the editor's text rounds: the text shown must not be read
    // back as a change. Escape after typing and Enter on the untouched text
    // both keep the value exactly and send it once, not marked as a change.
    struct row {
        const char* name;
        std::function<item*()> make;
        std::function<void(item*)> open;
        std::function<bool(item*)> unchanged;
        std::function<bool(item*)> closed;
        std::function<bool(const event&)> carries_value;
    };
    // The editor shows 1/3 as 0.333333, and reading that back gives a different number. The
    // time-code row does the same with 45.5, whose text stands for 45. The slider must notice that
    // the text was not touched instead of comparing numbers.
    constexpr double third = 1.0 / 3.0;
    const std::vector<row> rows = {
        {"slider", [] { return new slider("", 7, third, 0.0, 1.0); },
         [](item* s) { static_cast<slider*>(s)->open_value_editor(); },
         [](item* s) { return static_cast<slider*>(s)->value_ == third; },
         [](item* s) { return !static_cast<slider*>(s)->value_editor_w_ && !static_cast<slider*>(s)->edit_enable_; },
         [](const event& e) { return e.d_value == third; }},
        {"two-axis slider", [] { return new slider_2d("", 7, {third, 2 * third}, {0.0, 0.0}, {1.0, 1.0}); },
         [](item* s) { static_cast<slider_2d*>(s)->open_value_editor(); },
         [](item* s) { return static_cast<slider_2d*>(s)->value_ == vector2d{third, 2 * third}; },
         [](item* s) {
             return !static_cast<slider_2d*>(s)->value_editor_w_ && !static_cast<slider_2d*>(s)->edit_enable_;
         },
         [](const event& e) { return e.a_data == third && e.b_data == 2 * third; }},
        {"time-code slider", [] { return new slider_ltc("", 7, 45.5, 0.0, 1000.0); },
         [](item* s) { static_cast<slider_ltc*>(s)->open_value_editor(); },
         [](item* s) { return static_cast<slider_ltc*>(s)->value_ == 45.5; },
         [](item* s) {
             return !static_cast<slider_ltc*>(s)->value_editor_w_ && !static_cast<slider_ltc*>(s)->edit_enable_;
         },
         [](const event& e) { return e.d_value == 45.5; }},
    };
    for (const row& r : rows) {
        for (const bool escape : {true, false}) {
            SCOPED_TRACE(std::string(r.name) + (escape ? ", Escape" : ", Enter"));
            item* s = place(r.make());
            r.open(s);
            // The typed 25 differs from all three values, so an Escape that took the text would
            // show up. For Enter nothing is typed, which leaves the opening text as it was.
            if (escape) type("25");
            press(escape ? vk_escape : vk_return);
            EXPECT_TRUE(r.unchanged(s));
            EXPECT_TRUE(r.closed(s));
            EXPECT_EQ(ui->get_focused_item(), s);
            const std::vector<event> got = value_events();
            // Even a cancelled edit sends one final event with the old value, so a receiver learns
            // that the edit has ended. b_value false tells it that nothing changed.
            ASSERT_EQ(got.size(), 1u);
            EXPECT_TRUE(r.carries_value(got[0]));
            EXPECT_TRUE(got[0].need_remote_update);
            EXPECT_FALSE(got[0].b_value);
            // The list is emptied and the slider deleted so that the next round counts its own
            // event alone and can use the same place.
            delivered.clear();
            top_->remove_item(s, true);
        }
    }
}

TEST_F(value_editors, a_press_elsewhere_commits_once_and_closes) {
    // Through the interface's mouse entry: the press outside the pop-up moves
    // the focus away from the editor, which commits what was typed, then the
    // editor closes; the item pressed keeps the focus.
    struct row {
        const char* name;
        std::function<item*()> make;
        std::function<void(item*)> open;
        std::string typed;
        std::function<bool(item*)> committed;
        std::function<bool(item*)> closed;
    };
    // The two-axis row types 0.5 and expects {0.5, 0.2}: the editor opens with x selected, so
    // typing replaces x and leaves the text of y. The time-code row reads "200" as 2 seconds and 0
    // frames, which is 60 frames.
    const std::vector<row> rows = {
        {"slider", [] { return new slider("", 7, 10.0, 0.0, 30.0); },
         [](item* s) { static_cast<slider*>(s)->open_value_editor(); }, "12.5",
         [](item* s) { return static_cast<slider*>(s)->value_ == 12.5; },
         [](item* s) { return !static_cast<slider*>(s)->edit_enable_ && !static_cast<slider*>(s)->value_editor_w_; }},
        {"two-axis slider", [] { return new slider_2d("", 7, {0.1, 0.2}, {0.0, 0.0}, {1.0, 1.0}); },
         [](item* s) { static_cast<slider_2d*>(s)->open_value_editor(); }, "0.5",
         [](item* s) { return static_cast<slider_2d*>(s)->value_ == vector2d{0.5, 0.2}; },
         [](item* s) {
             return !static_cast<slider_2d*>(s)->edit_enable_ && !static_cast<slider_2d*>(s)->value_editor_w_;
         }},
        {"time-code slider", [] { return new slider_ltc("", 7, 45.0, 0.0, 1000.0); },
         [](item* s) { static_cast<slider_ltc*>(s)->open_value_editor(); }, "200",
         [](item* s) { return static_cast<slider_ltc*>(s)->value_ == 60.0; },
         [](item* s) {
             return !static_cast<slider_ltc*>(s)->edit_enable_ && !static_cast<slider_ltc*>(s)->value_editor_w_;
         }},
    };
    auto* elsewhere = new probe_item("elsewhere", 15);
    elsewhere->set_placement(placement_free);
    top_->add_item(elsewhere);
    // The item lies well away from the slider and its pop-up but inside the 600 by 400 container,
    // so a press on it counts as outside the editor.
    elsewhere->set_position(300, 300);
    elsewhere->set_size(50, 20);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        item* s = place(r.make());
        r.open(s);
        type(r.typed);
        const vector2i at = elsewhere->get_absolute_position() + vector2i{10, 10};
        // The press goes through the interface rather than to an item, because closing the pop-up
        // and moving the focus are the interface's work.
        ui->on_mouse(at.x(), at.y(), mouse_button_left, mouse_pressed);
        ui->on_mouse(at.x(), at.y(), mouse_button_left, mouse_released);
        EXPECT_TRUE(r.committed(s));
        EXPECT_TRUE(r.closed(s));
        EXPECT_EQ(ui->get_popup(), nullptr);
        // After Enter or Escape the slider takes the focus back. Here it must not, or it would
        // pull the focus away from the item the user has just pressed.
        EXPECT_EQ(ui->get_focused_item(), elsewhere);  // the other item keeps the focus
        const std::vector<event> got = value_events();
        // Losing the focus and closing the pop-up both reach the slider, but the typed text is
        // sent a single time.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].b_value);
        delivered.clear();
        top_->remove_item(s, true);
    }
}

TEST_F(value_editors, closing_without_confirming_sends_nothing) {
    auto* s = place(new slider("", 7, 10.0, 0.0, 30.0));
    s->open_value_editor();
    event closed;
    closed.event_type = event_kind::popup_closed;
    // The close event arrives without an edited text before it, so there is nothing to take. The
    // editor is removed, and neither the value nor the event queue changes.
    s->on_value_editor_event(closed);
    EXPECT_EQ(s->value_editor_w_, nullptr);
    EXPECT_FALSE(s->edit_enable_);
    s->on_value_editor_event(closed);  // closing twice is harmless
    EXPECT_TRUE(value_events().empty());
    EXPECT_EQ(s->value_, 10.0);
}

TEST_F(value_editors, a_text_that_cannot_be_read_keeps_the_value) {
    struct row {
        std::string text;
        double value;
        bool changed;
    };
    // Reading takes the longest number at the start of the text: "12abc" gives 12, and leading
    // blanks are skipped. A text without a number, or one too large for a double such as 1e999,
    // keeps the value. -40 is accepted although the minimum is 0.
    const std::vector<row> rows = {
        {"", 10.0, false},     {"abc", 10.0, false}, {"-", 10.0, false}, {"1e999", 10.0, false},
        {"7.5", 7.5, true},    {"12abc", 12.0, true}, {" 3", 3.0, true},  {"-40", -40.0, true},
    };
    for (const row& r : rows) {
        auto* s = place(new slider("", 7, 10.0, 0.0, 30.0));
        s->open_value_editor();
        event typed;
        typed.event_type = event_kind::text_edited;
        typed.s_value = r.text;
        // The event is handed straight to the slider's handler, so the reading of the text is
        // tested apart from the label's key handling.
        s->on_value_editor_event(typed);
        EXPECT_EQ(s->value_, r.value) << r.text;
        EXPECT_EQ(s->value_editor_w_, nullptr) << r.text;
        const std::vector<event> got = value_events();
        // An unreadable text still ends the edit with one event; b_value shows whether the value
        // really changed.
        ASSERT_EQ(got.size(), 1u) << r.text;
        EXPECT_EQ(got[0].b_value, r.changed) << r.text;
        delivered.clear();
        top_->remove_item(s, true);
    }

    // The two-axis slider keeps the coordinate it cannot read.
    struct pair_row {
        std::string text;
        vector2d value;
        bool changed;
    };
    // A single number without a blank after it sets both coordinates: "0.5" gives {0.5, 0.5}. Once
    // there is a blank, each half stands for itself, so "0.25 " keeps y at 0.2 and "x 0.75" keeps
    // x at 0.1. Typing the old numbers again is not a change.
    const std::vector<pair_row> pairs = {
        {"0.25 0.75", {0.25, 0.75}, true}, {"0.5", {0.5, 0.5}, true},  {"2 -3", {2.0, -3.0}, true},
        {"x 0.75", {0.1, 0.75}, true},     {"0.25 ", {0.25, 0.2}, true}, {"", {0.1, 0.2}, false},
        {"0.1 0.2", {0.1, 0.2}, false},
    };
    for (const pair_row& r : pairs) {
        auto* s = place(new slider_2d("", 8, {0.1, 0.2}, {0.0, 0.0}, {1.0, 1.0}));
        s->open_value_editor();
        event typed;
        typed.event_type = event_kind::text_edited;
        typed.s_value = r.text;
        s->on_value_editor_event(typed);
        EXPECT_EQ(s->value_, r.value) << r.text;
        EXPECT_EQ(s->value_editor_w_, nullptr) << r.text;
        EXPECT_FALSE(s->edit_enable_) << r.text;
        const std::vector<event> got = value_events();
        ASSERT_EQ(got.size(), 1u) << r.text;
        // The two coordinates travel in a_data and b_data; a receiver has to read these and not
        // d_value, which the one-axis sliders use.
        EXPECT_EQ(got[0].a_data, r.value.x()) << r.text;
        EXPECT_EQ(got[0].b_data, r.value.y()) << r.text;
        EXPECT_TRUE(got[0].need_remote_update) << r.text;
        EXPECT_EQ(got[0].b_value, r.changed) << r.text;
        delivered.clear();
        top_->remove_item(s, true);
    }

    // The time-code slider: a time code, or a step from the current value.
    struct time_row {
        std::string text;
        double value;
        bool changed;
    };
    // A sign makes the text a step from 45: "+10" gives 55, and "-1:00" takes away one second of
    // 30 frames and gives 15. Without a sign it is a full time: 2 seconds are 60 frames, and one
    // hour is 3600 * 30 = 108000, far above the maximum of 100.
    const std::vector<time_row> codes = {
        {"00:00:02:00", 60.0, true}, {"+10", 55.0, true}, {"-1:00", 15.0, true},
        {"", 45.0, false},           {"00:00:01:15", 45.0, false}, {"01:00:00:00", 108000.0, true},
    };
    for (const time_row& r : codes) {
        auto* s = place(new slider_ltc("", 9, 45.0, 0.0, 100.0));
        s->open_value_editor();
        event typed;
        typed.event_type = event_kind::text_edited;
        typed.s_value = r.text;
        s->on_value_editor_event(typed);
        EXPECT_EQ(s->value_, r.value) << r.text;  // not clamped to the range
        EXPECT_EQ(s->value_editor_w_, nullptr) << r.text;
        const std::vector<event> got = value_events();
        ASSERT_EQ(got.size(), 1u) << r.text;
        EXPECT_EQ(got[0].d_value, r.value) << r.text;
        EXPECT_EQ(got[0].b_value, r.changed) << r.text;
        delivered.clear();
        top_->remove_item(s, true);
    }
}

TEST_F(value_editors, time_code_typed_through_the_editor) {
    auto* s = place(new slider_ltc("", 9, 45.0, 0.0, 1000.0));
    s->open_value_editor();
    type("200");  // digit pairs from the right: 2 seconds, 0 frames
    press(vk_return);
    ui->process_event_queues();
    EXPECT_EQ(s->value_, 60.0);
    EXPECT_EQ(s->get_value_text(), "00:00:02:00");
    EXPECT_EQ(ui->get_focused_item(), s);
    EXPECT_EQ(value_events().size(), 1u);
}

TEST_F(value_editors, a_second_opening_keeps_the_open_editor) {
    // The capture counts reported conditions, which is how the test sees that a second opening was
    // refused and noted.
    test::log_capture log;
    auto* s = place(new slider("", 7, 10.0, 0.0, 30.0));
    auto* s2 = place(new slider_2d("", 8, {0.5, 0.5}, {0.0, 0.0}, {1.0, 1.0}), 200, 40);
    auto* s3 = place(new slider_ltc("", 9, 10.0, 0.0, 30.0), 350, 40);
    struct opener {
        item* slider;
        std::function<void()> open;
        std::function<item*()> editor;
        // The three sliders keep these members in their own types, so the row wraps them in
        // functions and one loop can serve all of them.
        std::function<bool(const item_mouse_event&)> mouse;
    };
    const std::vector<opener> openers = {
        {s, [s] { s->open_value_editor(); }, [s] { return s->value_editor_w_.get(); },
         [s](const item_mouse_event& m) { return s->on_mouse(m); }},
        {s2, [s2] { s2->open_value_editor(); }, [s2] { return s2->value_editor_w_.get(); },
         [s2](const item_mouse_event& m) { return s2->on_mouse(m); }},
        {s3, [s3] { s3->open_value_editor(); }, [s3] { return s3->value_editor_w_.get(); },
         [s3](const item_mouse_event& m) { return s3->on_mouse(m); }},
    };
    int reports = 0;
    for (const opener& o : openers) {
        o.open();
        item* first = o.editor();
        ASSERT_NE(first, nullptr);
        label* l = editor_label();
        // A press on the slider beside the pop-up closes the pop-up
        // (popup_closed queued) and then comes the double press.
        ui->set_popup(nullptr);
        // Taking the pop-up from the interface has only queued its closing. The slider still holds
        // the editor, so the double press arrives at a moment when the editor is gone from view
        // but not yet closed.
        item_mouse_event m;
        m.button = mouse_button_left;
        m.state = mouse_double_clicked;
        EXPECT_TRUE(o.mouse(m));
        // The same editor object must remain. A new one would replace a pop-up whose close event
        // is still queued, and that event would then close the new editor.
        EXPECT_EQ(o.editor(), first);
        EXPECT_EQ(editor_label(), l);
        // The searched text is the checked condition as written in the source, so rewording that
        // condition makes this count fail. One more report is expected for each slider.
        EXPECT_EQ(log.count("edit_enable_ == false && value_editor_w_ == 0"), ++reports);
        ui->process_event_queues();  // the queued 23 closes it
        EXPECT_EQ(o.editor(), nullptr);
        // Once the queue has run, the editor is closed and the slider has the focus, as after a
        // normal close.
        EXPECT_EQ(ui->get_focused_item(), o.slider);
    }
    // The editors were closed without a confirmed text, so none of the three sliders sent a value.
    EXPECT_TRUE(value_events().empty());
}

TEST_F(value_editors, a_double_press_opens_the_slider_editor) {
    auto* s = place(new slider("", 7, 10.0, 0.0, 30.0));
    item_mouse_event m;
    m.button = mouse_button_left;
    m.state = mouse_double_clicked;
    EXPECT_TRUE(s->on_mouse(m));
    EXPECT_NE(s->value_editor_w_, nullptr);
    EXPECT_EQ(ui->get_popup(), s->value_editor_w_.get());
    // F2 while open reaches the label, not the slider; on the slider itself it
    // does nothing more.
    int action = 1;
    // The key is given to the slider directly, past the focus, to reach the case where its editor
    // is already open. The pop-up must still be the same one.
    EXPECT_FALSE(s->on_key(vk_f2, &action));
    EXPECT_EQ(ui->get_popup(), s->value_editor_w_.get());
}

TEST_F(value_editors, f2_through_the_interface_edits_the_focused_slider) {
    auto* s = place(new slider_2d("Pan", 8, {0.5, 0.5}, {0.0, 0.0}, {1.0, 1.0}));
    // Keys go to the focused item, so the slider needs the focus before F2 can open its editor.
    ui->move_focus(s);
    ASSERT_EQ(ui->get_focused_item(), s);
    press(vk_f2);
    release(vk_f2);
    ASSERT_NE(s->value_editor_w_, nullptr);
    EXPECT_EQ(ui->get_popup(), s->value_editor_w_.get());
    // F2 again goes to the editor's label: no second editor, nothing reported.
    test::log_capture log;
    press(vk_f2);
    release(vk_f2);
    // The capture starts after the first opening, so it covers the second F2 alone. A report here
    // would mean that the key had reached the slider instead of the label.
    EXPECT_EQ(log.asserts(), 0);
    type("0.25");  // the editor starts with x selected
    press(vk_return);
    ui->process_event_queues();
    // Typing replaces the selected x, and the old y stays in the text and is read back as 0.5.
    EXPECT_EQ(s->value_, (vector2d{0.25, 0.5}));
    EXPECT_EQ(s->get_value_text(), "0.25 0.50");
    EXPECT_EQ(s->value_editor_w_, nullptr);
    EXPECT_EQ(ui->get_focused_item(), s);
    const std::vector<event> got = value_events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].b_value);
}

TEST_F(value_editors, a_slider_deleted_with_its_editor_open_gets_no_callback) {
    auto* s = place(new slider("", 7, 10.0, 0.0, 30.0));
    auto* s2 = place(new slider_2d("", 8, {0.5, 0.5}, {0.0, 0.0}, {1.0, 1.0}), 200, 40);
    auto* s3 = place(new slider_ltc("", 9, 10.0, 0.0, 30.0), 350, 40);
    // The sliders take turns because one editor can be open at a time. Each is deleted before the
    // next one opens.
    for (item* victim : std::vector<item*>{s, s2, s3}) {
        if (victim == s) s->open_value_editor();
        if (victim == s2) s2->open_value_editor();
        if (victim == s3) s3->open_value_editor();
        type("2");
        // Something queued for the editor's callback before the slider goes.
        ui->get_popup()->notify(event_kind::popup_closed);
        // Ending the edit adds a second waiting event to the close event queued above, so both
        // kinds are pending when the slider goes.
        editor_label()->set_editing(false);
        // The slider is deleted directly and not through its container, so its destructor has to
        // leave the container and take down the pop-up by itself.
        delete victim;
        EXPECT_EQ(ui->get_popup(), nullptr);
        ui->process_event_queues();  // under ASan: no use of the dead slider
    }
    // The typed "2" of each slider is dropped with it: a commit still waiting in the queue must
    // not be sent for a slider that no longer exists.
    EXPECT_TRUE(value_events().empty());
}

TEST_F(value_editors, a_copied_slider_has_no_editor_and_a_link_of_its_own) {
    auto* s = place(new slider("", 7, 10.0, 0.0, 30.0));
    s->open_value_editor();
    // The copy is made while the editor is open, the case in which copying the pop-up pointer or
    // the flag would give one editor two owners.
    auto copy = std::make_unique<slider>(*s);
    copy->parent_ = nullptr;  // a copy is in no container
    EXPECT_EQ(copy->value_editor_w_, nullptr);
    EXPECT_FALSE(copy->edit_enable_);
    // The original goes with events for its editor queued: the copy living
    // on must not keep the original's callbacks alive.
    type("5");
    ui->get_popup()->notify(event_kind::popup_closed);
    editor_label()->set_editing(false);
    // With the original gone, its waiting events find no target. If both sliders shared one sign
    // of life, the copy would keep it valid and the callback would run on freed memory.
    delete s;
    ui->process_event_queues();  // under ASan: no use of the dead original
    // The "5" typed into the original's editor must not end up in the copy either.
    EXPECT_EQ(copy->value_, 10.0);
    EXPECT_TRUE(value_events().empty());
}

TEST_F(value_editors, every_slider_sends_its_commit_before_closing_the_editor) {
    // One order for the three kinds: the typed value is taken and sent while
    // the editor is still open, then the editor closes and the slider has
    // the focus back.
    struct row {
        const char* name;
        std::function<value_slider_base*()> make;
        const char* typed;
        // The function returns a reference, so the lambdas below spell out their return type.
        // Without it they would return a copy of the list, and the reference would point to a
        // temporary that is already gone.
        std::function<const std::vector<bool>&(value_slider_base*)> sends;
    };
    const std::vector<row> rows = {
        {"slider", [] { return new watched_slider<slider>("", 7, 10.0, 0.0, 30.0); }, "40",
         [](value_slider_base* s) -> const std::vector<bool>& {
             return static_cast<watched_slider<slider>*>(s)->editor_open_at_send;
         }},
        {"two-axis slider",
         [] { return new watched_slider<slider_2d>("", 7, {0.5, 0.5}, {0.0, 0.0}, {1.0, 1.0}); }, "0.25 0.75",
         [](value_slider_base* s) -> const std::vector<bool>& {
             return static_cast<watched_slider<slider_2d>*>(s)->editor_open_at_send;
         }},
        {"time-code slider", [] { return new watched_slider<slider_ltc>("", 7, 45.0, 0.0, 1000.0); }, "200",
         [](value_slider_base* s) -> const std::vector<bool>& {
             return static_cast<watched_slider<slider_ltc>*>(s)->editor_open_at_send;
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        value_slider_base* s = place(r.make());
        s->open_value_editor();
        type(r.typed);
        press(vk_return);
        // One entry that is true proves two things: the value was sent once, and the editor was
        // still open at that moment. Closing first would give false, and a second commit from the
        // lost focus would add an entry.
        EXPECT_EQ(r.sends(s), std::vector<bool>{true});
        EXPECT_FALSE(s->edit_enable_);
        EXPECT_EQ(s->value_editor_w_, nullptr);
        EXPECT_EQ(ui->get_focused_item(), s);
        const std::vector<event> got = value_events();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].need_remote_update);
        EXPECT_TRUE(got[0].b_value);
        delivered.clear();
        top_->remove_item(s, true);
    }
}

TEST_F(value_editors, a_copy_keeps_every_member_but_the_open_editor) {
    // The copy writes the same stored state as the original and keeps its
    // reset and press values; the original's open editor stays with it.
    struct row {
        const char* name;
        std::function<value_slider_base*()> make;
        // The copy has to be made from the real type. Copying through the base class would lose
        // the members that the three sliders add.
        std::function<std::unique_ptr<value_slider_base>(value_slider_base*)> copy;
        std::function<bool(value_slider_base*, value_slider_base*)> same_values;
    };
    const std::vector<row> rows = {
        {"slider",
         [] {
             auto* s = new slider("Gain", 7, 10.0, -5.0, 30.0);
             // The value differs from the 10 given to the constructor, so a copy that rebuilt the
             // reset value from the current value would be noticed. The members below are set for
             // the same reason: one that was not copied shows in the stored state or the text.
             s->value_ = 12.5;
             s->set_slider_precision(4);
             s->slider_edit_precision_ = 3;
             s->vertical_ = true;
             s->show_value_ = false;
             s->editable_ = false;
             return s;
         },
         [](value_slider_base* s) { return std::make_unique<slider>(*static_cast<slider*>(s)); },
         [](value_slider_base* a, value_slider_base* b) {
             auto* x = static_cast<slider*>(a);
             auto* y = static_cast<slider*>(b);
             return x->reset_value_ == y->reset_value_ && x->press_value_ == y->press_value_ &&
                    x->get_value_text() == y->get_value_text();
         }},
        {"two-axis slider",
         [] {
             auto* s = new slider_2d("Pad", 8, {0.5, 0.5}, {-1.0, 0.0}, {1.0, 2.0});
             s->value_ = {0.25, 1.5};
             s->mouse_precision_ = 0.5;
             s->slider_size_ = 80;
             s->slider_precision_ = 3;
             s->slider_edit_precision_ = 1;
             s->show_value_ = false;
             // The members above are written directly, which leaves the stored text out of date.
             // It is rebuilt here so that the comparison with the copy uses the new value and
             // precision.
             s->update_value_text();
             return s;
         },
         [](value_slider_base* s) { return std::make_unique<slider_2d>(*static_cast<slider_2d*>(s)); },
         [](value_slider_base* a, value_slider_base* b) {
             auto* x = static_cast<slider_2d*>(a);
             auto* y = static_cast<slider_2d*>(b);
             return x->reset_value_ == y->reset_value_ && x->press_value_ == y->press_value_ &&
                    x->get_value_text() == y->get_value_text() && x->get_label_text() == y->get_label_text();
         }},
        {"time-code slider",
         [] {
             auto* s = new slider_ltc("Clock", 9, 45.0, 10.0, 900.0);
             s->value_ = 75.0;
             s->show_value_ = false;
             s->editable_ = false;
             // As for the two-axis slider, the text must follow the value that was written
             // directly.
             s->update_value_text();
             return s;
         },
         [](value_slider_base* s) { return std::make_unique<slider_ltc>(*static_cast<slider_ltc*>(s)); },
         [](value_slider_base* a, value_slider_base* b) {
             auto* x = static_cast<slider_ltc*>(a);
             auto* y = static_cast<slider_ltc*>(b);
             return x->press_value_ == y->press_value_ && x->get_value_text() == y->get_value_text();
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        value_slider_base* s = place(r.make());
        // The editor is opened before the copy is made, so the copy has something it must leave
        // behind.
        s->open_value_editor();
        std::unique_ptr<value_slider_base> copy = r.copy(s);
        copy->parent_ = nullptr;  // a copy is in no container
        EXPECT_EQ(copy->value_editor_w_, nullptr);
        EXPECT_FALSE(copy->edit_enable_);
        // Either result is accepted: the copy may start with an empty editor text or carry the
        // original's, since opening an editor of its own comes later.
        EXPECT_TRUE(copy->editor_text_.empty() || copy->editor_text_ == s->editor_text_);
        EXPECT_TRUE(r.same_values(s, copy.get()));
        std::ostringstream original_state, copied_state;
        s->write_state(original_state);
        copy->write_state(copied_state);
        // The states match although just one of the two has an open editor, so an open editor
        // leaves no trace in what is stored.
        EXPECT_EQ(copied_state.str(), original_state.str());
        // The copy opens an editor of its own, and the original's stays.
        item* original_editor = s->value_editor_w_.get();
        copy->open_value_editor();
        // The copy can open an editor without being in a container. Both sliders then hold a
        // pop-up of their own, and the original's pointer must not be touched by it.
        EXPECT_NE(copy->value_editor_w_, nullptr);
        EXPECT_EQ(s->value_editor_w_.get(), original_editor);
        // The copy goes first and takes its own pop-up with it. Closing the original's editor
        // afterwards shows that this one was still intact.
        copy.reset();
        s->close_value_editor();
        top_->remove_item(s, true);
        // Opening and closing two editors can leave events waiting. They are run and thrown away
        // here, so the next row starts with an empty queue and list.
        ui->process_event_queues();
        delivered.clear();
    }
}

}  // namespace
}  // namespace kesh::kglui::input_test
