// The framed widget, the GL widget, the pop-up and the message box: sizes,
// children, focus hand-over, mouse events, button rows, keys, results and
// the order of the events a choice sends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../assert_recorder.h"
#include "input_test_items.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/message_box.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/gl/ui/kglui/widget_gl.h"

namespace kesh::kglui::input_test {
namespace {

// Checks widgets, pop-ups and message boxes by calling their handlers or pressing keys through the
// shared fixture, then comparing what comes out. Events are queued in the interface and reach
// `delivered` when process_event_queues runs, so a test pumps the queue before it looks at events.
// State such as visibility, focus or sizes is read straight from the items. The message box tests
// open a box by giving it the focus, reach its buttons through its last child, and compare events
// as short strings, where both the order and the number of events count.
constexpr int vk_return = 13, vk_escape = 27;

using widgets = interface_test;

// The height is 16 plus the bar's height, and the width is the bar's width, so the widget without
// a bar comes out as 0 by 16. The bar size is read from the widget itself, which keeps the
// expectation valid when the title measures differently.
TEST_F(widgets, widget_minimum_size_follows_the_bar) {
    widget bare("", invalid_id, true, false, true);
    EXPECT_EQ(bare.get_type(), item_type_widget);
    EXPECT_EQ(bare.get_min_size(), (vector2i{0, 16}));
    widget framed("A title", invalid_id, true, true, false);
    EXPECT_EQ(framed.get_min_size(), (vector2i{framed.get_bar_size().x(), 16 + framed.get_bar_size().y()}));
    EXPECT_GT(framed.get_min_size().x(), 0);
    EXPECT_TRUE(framed.closable_);
    EXPECT_FALSE(bare.closable_);
}

TEST_F(widgets, widget_ignores_a_null_item_and_adds_lists_from_a_copy) {
    // The recorder has to exist before the null is added: the test wants null to be ignored
    // quietly, without an assertion being raised.
    kesh::test::assert_recorder asserts;
    widget w("w", 3, true, false, true);
    w.add_item(nullptr);
    EXPECT_TRUE(w.get_items().empty());
    EXPECT_EQ(asserts.count(), 0);
    // The null stands between two real items to show that it is skipped and does not end the list:
    // two of the three entries arrive. The caller's vector is still intact afterwards, so
    // children[2] can be compared with the item found under id 2.
    std::vector<item*> children{new probe_item("a", 1), nullptr, new probe_item("b", 2)};
    w.add_items(children);
    EXPECT_EQ(w.get_items().size(), 2u);
    EXPECT_EQ(w.find_item(2, 0), children[2]);
}

TEST_F(widgets, gl_widget_answers_left_presses_and_double_presses) {
    auto* gl = new widget_gl("gl", 40, true, false, true);
    add_top("top", 100)->add_item(gl);
    EXPECT_EQ(gl->get_type(), item_type_widget_gl);
    // This is the size before any set_size call. With a margin of 0 and no bar, the content area
    // equals the whole widget.
    EXPECT_EQ(gl->get_size(), (vector2i{320, 240}));
    EXPECT_EQ(gl->get_margin(), 0);
    EXPECT_EQ(gl->get_content_size(), (vector2i{320, 240}));
    const struct {
        int state, button;
        bool handled;
        event_kind::kind event_type;  // none: nothing sent
    } cases[] = {
        {mouse_pressed, mouse_button_left, true, event_kind::pressed},
        {mouse_double_clicked, mouse_button_left, true, event_kind::double_pressed},
        {mouse_released, mouse_button_left, false, event_kind::none},
        {mouse_dragged, mouse_button_left, false, event_kind::none},
        {mouse_pressed, mouse_button_right, false, event_kind::none},
        {mouse_pressed, mouse_button_middle, false, event_kind::none},
    };
    // Each row checks two things separately: whether on_mouse claims the event, and what the
    // application receives after the queue is pumped. A row with event_kind::none must send
    // nothing as well as return false.
    for (const auto& c : cases) {
        item_mouse_event r;
        r.state = c.state;
        r.button = c.button;
        r.local_position = vector2i{100, 100};
        EXPECT_EQ(gl->on_mouse(r), c.handled) << c.state << " " << c.button;
        ui->process_event_queues();
        if (c.event_type == event_kind::none) {
            EXPECT_TRUE(delivered.empty());
        } else {
            ASSERT_EQ(delivered.size(), 1u);
            EXPECT_EQ(delivered[0].event_type, c.event_type);
            EXPECT_EQ(delivered[0].id, 40);
        }
        // Emptied for each row, since the next one expects either no event or exactly one.
        delivered.clear();
    }
}

// The margin counts on both sides: 300 - 2 * 5 = 290 wide, and 200 - 2 * 5 = 190 high before the
// bar's height is taken off.
TEST_F(widgets, gl_widget_client_area_leaves_out_margins_and_bar) {
    widget_gl gl("GL view", 41, true, true, false);
    gl.set_margin(5);
    gl.set_size(300, 200);
    EXPECT_EQ(gl.get_content_size(), (vector2i{290, 190 - gl.get_bar_size().y()}));
}

// ---- Pop-up ------------------------------------------------------------------------------

class focus_probe : public probe_item {
public:
    using probe_item::probe_item;
    // Notes the item that takes the focus, then lets the base class do its usual work, so the
    // probe still behaves like an ordinary item.
    void on_focus_lost(item* new_focus) override {
        lost.push_back(new_focus);
        probe_item::on_focus_lost(new_focus);
    }
    std::vector<item*> lost;
};

// Neither pop-up here has a parent, so the loss can go to the opener alone; the orphan has not
// even that and must cope with both missing.
TEST_F(widgets, popup_passes_its_focus_loss_to_its_parent_and_then_its_opener) {
    auto* top = add_top("top", 100);
    auto* opener = new focus_probe("opener", 1);
    top->add_item(opener);
    auto* other = new probe_item("other", 2);
    top->add_item(other);

    popup_widget orphan(nullptr);  // an opener may be null
    EXPECT_EQ(orphan.get_type(), item_type_popup_widget);
    orphan.on_focus_lost(other);

    popup_widget popup(opener);
    // Set by hand because this pop-up is never shown through the interface; the check below then
    // proves that on_focus_lost clears the flag.
    popup.focused_ = true;
    popup.on_focus_lost(other);
    EXPECT_FALSE(popup.focused_);
    ASSERT_EQ(opener->lost.size(), 1u);
    EXPECT_EQ(opener->lost[0], other);
}

// Visibility changes as soon as set_popup returns, while the close event waits for the queue. The
// exact comparison also proves that the second pop-up sends nothing when it opens.
TEST_F(widgets, opening_a_second_popup_closes_the_first_with_its_close_event_first) {
    std::vector<std::string> order;
    auto* first = new popup_widget(nullptr);
    auto* second = new popup_widget(nullptr);
    first->event_callback_ = [&](const event& e) { order.push_back("first " + std::to_string(e.event_type)); };
    second->event_callback_ = [&](const event& e) { order.push_back("second " + std::to_string(e.event_type)); };
    ui->set_popup(first);
    ui->set_popup(second);
    EXPECT_FALSE(first->is_visible());
    EXPECT_TRUE(second->is_visible());
    ui->process_event_queues();
    EXPECT_EQ(order, std::vector<std::string>{"first " + std::to_string(event_kind::popup_closed)});
    // The interface must let go of the second pop-up before it is deleted below.
    ui->set_popup(nullptr);
    delete first;
    delete second;
}

// ---- Message box -----------------------------------------------------------------------------

class message_boxes : public interface_test {
protected:
    // Relies on the button row being the last child of the box, with buttons as its children. The
    // casts are unchecked, so a change to that layout breaks this helper first.
    static std::vector<button*> buttons_of(message_box* box) {
        std::vector<button*> found;
        auto* row = static_cast<container*>(box->get_items().back());
        for (item* child : row->get_items()) found.push_back(static_cast<button*>(child));
        return found;
    }
    // Giving the box the focus is what opens it; the pointer is handed back so that creation and
    // opening fit in one expression.
    message_box* open(message_box* box) {
        ui->set_focus(box, true);
        return box;
    }
    // The delivered events as "type/event type/id/value".
    std::vector<std::string> trace() {
        // Pumps the queue and empties `delivered` at the end, so each call reports what happened
        // since the last one. A second call with no input in between gives an empty list.
        ui->process_event_queues();
        std::vector<std::string> out;
        for (const event& e : delivered) {
            out.push_back(std::to_string(e.type) + "/" + std::to_string(e.event_type) + "/" + std::to_string(e.id) +
                          "/" + std::to_string(e.i_value));
        }
        delivered.clear();
        return out;
    }
    // Builds the event a button would send for a click. In a trace, action(42, 9) reads
    // "2/0/42/9": item type, event type, id, value.
    static event action(int id, int value) {
        event e(item_type_button, id, value);
        e.event_type = event_kind::clicked;
        return e;
    }
};

// Both slots are empty, yet the user needs a way out, so one "Ok" button is put in. It has no key,
// so Enter leaves the box open, and clicking it gives result 0.
TEST_F(message_boxes, a_box_without_captions_offers_ok_which_no_key_chooses) {
    auto* box = open(new message_box("Title", "Text", 70, vector2i{0, 0}, true, message_box_button(),
                                     message_box_button()));
    EXPECT_EQ(box->get_type(), item_type_message_box);
    const auto row = buttons_of(box);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0]->get_label(), "Ok");
    press(vk_return);
    EXPECT_TRUE(box->is_active());
    EXPECT_TRUE(trace().empty());
    row[0]->on_click();
    // The trace pumps the queue, so it has to come before the checks that the box has closed.
    EXPECT_EQ(trace(), std::vector<std::string>{"20/-1/70/0"});
    EXPECT_FALSE(box->is_active());
    EXPECT_FALSE(box->is_window_open());
    EXPECT_FALSE(box->is_visible());
}

// The first slot is empty and the second becomes the sole button. The result is the value given to
// that slot, 7, and not its position in the row.
TEST_F(message_boxes, empty_slots_leave_no_gap_in_the_row) {
    auto* box = open(new message_box("Title", "Text", 71, vector2i{0, 0}, false, message_box_button(),
                                     message_box_button("Only", 7)));
    const auto row = buttons_of(box);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0]->get_label(), "Only");
    row[0]->on_click();
    EXPECT_EQ(trace(), std::vector<std::string>{"20/-1/71/7"});
}

TEST_F(message_boxes, keys_choose_buttons_and_the_action_comes_before_the_result) {
    const struct {
        const char* name;
        int key;
        std::vector<std::string> expected;
    } cases[] = {
        {"Enter: the action's event, then result 1", vk_return, {"2/0/42/9", "20/-1/72/1"}},
        {"Escape: result 0 alone", vk_escape, {"20/-1/72/0"}},
        {"another key chooses nothing", 65, {}},
    };
    // A fresh box is made for each row, because a box that has been answered stays inactive.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* box = open(new message_box("Confirmation Box", "Sure?", 72, vector2i{0, 0}, true,
                                         message_box_button("Ok", 1, action(42, 9), vk_return),
                                         message_box_button("Cancel", 0, event(), vk_escape)));
        // A key that chooses a button must be reported as handled; for the key that matches no
        // slot, either answer is accepted.
        EXPECT_TRUE(press(c.key) || c.expected.empty());
        release(c.key);
        EXPECT_EQ(trace(), c.expected);
        // A second key press finds the box inactive.
        press(c.key);
        release(c.key);
        // Skipped for the key that chose nothing, as that box is still active.
        if (!c.expected.empty()) {
            EXPECT_TRUE(trace().empty());
        }
        delete box;
        delivered.clear();
    }
}

// Both slots listen to key 65. The repeat leaves the box active and the real press then gives
// result 1 from slot A, with no second result from B.
TEST_F(message_boxes, the_first_matching_slot_wins_and_a_repeat_does_not_choose) {
    auto* box = open(new message_box("T", "x", 73, vector2i{0, 0}, false, message_box_button("A", 1, event(), 65),
                                     message_box_button("B", 2, event(), 65)));
    int repeat = key_action_repeated;
    box->on_key(65, &repeat);
    EXPECT_TRUE(box->is_active());
    press(65);
    EXPECT_EQ(trace(), std::vector<std::string>{"20/-1/73/1"});
}

// Three choices are made before the queue is pumped. One action and one result 1 come out:
// Cancel's 0 is missing, and Enter does not repeat the action of "Ok".
TEST_F(message_boxes, two_clicks_and_enter_in_one_frame_choose_once) {
    auto* box = open(new message_box("T", "x", 74, vector2i{0, 0}, true,
                                     message_box_button("Ok", 1, action(43, 1), vk_return),
                                     message_box_button("Cancel", 0)));
    const auto row = buttons_of(box);
    row[0]->on_click();
    row[1]->on_click();
    press(vk_return);
    EXPECT_EQ(trace(), (std::vector<std::string>{"2/0/43/1", "20/-1/74/1"}));

    // Clicks still queued when the box is gone do nothing.
    auto* gone = open(new message_box("T", "x", 75, vector2i{0, 0}, true, message_box_button("Ok", 1)));
    buttons_of(gone)[0]->on_click();
    buttons_of(gone)[0]->on_click();
    // Deleted with two clicks unprocessed; the trace below pumps the queue afterwards, which must
    // not reach the deleted box.
    delete gone;
    EXPECT_TRUE(trace().empty());
}

TEST_F(message_boxes, text_content_and_row_stand_in_that_order) {
    auto* content = new probe_item("content", 9);
    message_box with_all("T", "Some text", 76, vector2i{0, 0}, false, message_box_button("Ok", 0), content);
    auto children = with_all.get_items();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->get_type(), item_type_label);
    EXPECT_EQ(children[0]->get_label(), "Some text");
    EXPECT_EQ(static_cast<label*>(children[0])->text_mode_, 2);
    EXPECT_EQ(children[1], content);
    EXPECT_EQ(children[2]->get_type(), item_type_widget);
    EXPECT_EQ(with_all.get_margin(), 10);
    EXPECT_EQ(with_all.get_spacing(), 10);
    EXPECT_FALSE(with_all.closable_);
    EXPECT_FALSE(with_all.minimizable_);

    // An empty text adds no label at all, which leaves the row as the first and last child.
    message_box no_text("T", "", 77, vector2i{0, 0}, false, message_box_button("Ok", 0));
    ASSERT_EQ(no_text.get_items().size(), 1u);
    EXPECT_EQ(no_text.get_items()[0]->get_type(), item_type_widget);
}

TEST_F(message_boxes, content_taken_out_before_the_box_goes_is_not_deleted_twice) {
    auto* content = new probe_item("content", 9);
    {
        // The inner block makes the box's destructor run before the test ends, with its content
        // already deleted through remove_item.
        message_box box("T", "x", 78, vector2i{0, 0}, false, message_box_button("Ok", 0), content);
        box.remove_item(content, true);  // the box's content is gone already
    }
    auto* kept = new probe_item("kept", 10);
    {
        message_box box("T", "x", 79, vector2i{0, 0}, false, message_box_button("Ok", 0), kept);
        box.remove_item(kept, false);  // handed back to the caller
    }
    // Read after the box is destroyed: the item must have survived it and no longer point to it,
    // so the caller has to delete it.
    EXPECT_EQ(kept->get_parent(), nullptr);
    delete kept;
}

TEST_F(message_boxes, an_open_box_takes_the_focus_and_closes_the_popup) {
    auto* popup = new popup_widget(nullptr);
    ui->set_popup(popup);
    auto* box = open(new message_box("T", "x", 80, vector2i{0, 0}, true, message_box_button("Ok", 0)));
    EXPECT_EQ(ui->get_focused_item(), box);
    EXPECT_EQ(ui->get_popup(), nullptr);
    EXPECT_TRUE(box->dims_background());
    // Stops the test here if the stack is empty, since back() on an empty container is undefined.
    // The last element is the box just opened.
    ASSERT_FALSE(ui->get_window_stack().empty());
    EXPECT_EQ(ui->get_window_stack().back(), box);
    delete popup;
}

TEST_F(message_boxes, a_confirming_button_sends_its_action_only_after_ok) {
    // Escape and Enter run through the same steps, each with a new button and box, so that the
    // trace after the key is the one difference.
    for (int key_code : {vk_escape, vk_return}) {
        auto* top = add_top("top", 100);
        auto* b = new button("Delete", 50);
        b->confirm_ = true;
        b->confirm_text_ = "Really?";
        top->add_item(b);
        b->on_click();
        EXPECT_TRUE(trace().empty());  // nothing before the answer
        // The button does not hand out its box, so the test finds it as the focused item. The cast
        // gives null if something else holds the focus, and the assertion then ends the test.
        auto* box = dynamic_cast<message_box*>(ui->get_focused_item());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->get_label(), "Confirmation Box");
        EXPECT_EQ(box->text_, "Really?");
        EXPECT_TRUE(box->modal_);
        ASSERT_EQ(buttons_of(box).size(), 2u);
        // Spelled "OK" here, unlike the "Ok" of a box without captions; the comparison is
        // case-sensitive.
        EXPECT_EQ(buttons_of(box)[0]->get_label(), "OK");
        EXPECT_EQ(buttons_of(box)[1]->get_label(), "Cancel");
        press(key_code);
        // The box's own result event carries no id the application sees.
        const auto sent = trace();
        if (key_code == vk_escape) {
            EXPECT_TRUE(sent.empty());
        } else {
            EXPECT_EQ(sent, std::vector<std::string>{"2/0/50/0"});
        }
        EXPECT_FALSE(box->is_active());
        delete box;
        ui->remove_top_container(top, true);
    }
}

}  // namespace
}  // namespace kesh::kglui::input_test
