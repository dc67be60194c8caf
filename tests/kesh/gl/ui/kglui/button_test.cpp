// The button: inclusive release bounds, firing on press, the pressed flag
// following the pointer, other buttons, the hold repeat on every draw and
// the confirmation flag holding the action back.

#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/message_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Drives a button with made-up mouse events, draws and key presses and checks the events it sends.
// The behaviour tests take a fresh 60 x 20 button from make(), feed it positions local to the
// button plus a screen origin, and count the outcome with actions(). Reading empties the queue, so
// a count covers only what happened since the previous read and the order of inputs and reads
// matters. The confirmation test walks the queue itself, because a message box puts an event of
// its own there.
class button_test : public widget_test {
protected:
    // A 60 x 20 button with id 5 and string id "ok".
    button make() {
        button b("OK", 5);
        b.set_size(60, 20);
        b.set_string_id("ok");
        return b;
    }
    // Drains the queue and returns how many events it held, expecting each one to be a click from
    // make()'s button. An event of another type fails the expectations but is still counted.
    int actions() {
        int count = 0;
        for (const event& e : take_events()) {
            EXPECT_EQ(e.type, item_type_button);
            EXPECT_EQ(e.event_type, event_kind::clicked);
            EXPECT_EQ(e.id, 5);
            EXPECT_EQ(e.string_id, "ok");
            ++count;
        }
        return count;
    }
    // Kept away from zero so that mixing up local and screen coordinates shows: local {7, 8} is
    // {307, 48} on screen.
    vector2i origin_{300, 40};
};

// Both edges belong to the button: at a width of 60, x = 0 and x = 60 fire, x = -1 and x = 61 do
// not. The press is inside in every row, so the release position alone decides.
TEST_F(button_test, release_fires_inside_inclusive_bounds) {
    struct row {
        vector2i at;
        bool fires;
    };
    const std::vector<row> rows = {
        {{0, 0}, true},   {{60, 20}, true},  {{60, 0}, true},   {{0, 20}, true},  {{30, 10}, true},
        {{-1, 10}, false}, {{61, 10}, false}, {{30, -1}, false}, {{30, 21}, false},
    };
    for (const row& r : rows) {
        button b = make();
        EXPECT_TRUE(b.on_mouse(mouse_at(mouse_pressed, {30, 10}, {30, 10}, origin_)));
        EXPECT_TRUE(b.pressed_);
        // The release is taken and the flag cleared even when no action goes out, so a miss leaves
        // nothing held.
        EXPECT_TRUE(b.on_mouse(mouse_at(mouse_released, r.at, {30, 10}, origin_)));
        EXPECT_FALSE(b.pressed_);
        EXPECT_EQ(actions(), r.fires ? 1 : 0) << r.at.x() << "," << r.at.y();
    }
}

TEST_F(button_test, pressed_flag_follows_the_pointer_while_held) {
    button b = make();
    b.on_mouse(mouse_at(mouse_pressed, {30, 10}, {30, 10}, origin_));
    b.on_mouse(mouse_at(mouse_dragged, {70, 10}, {30, 10}, origin_));
    EXPECT_FALSE(b.pressed_);
    b.on_mouse(mouse_at(mouse_released, {70, 10}, {30, 10}, origin_));
    EXPECT_EQ(actions(), 0);

    b.on_mouse(mouse_at(mouse_pressed, {30, 10}, {30, 10}, origin_));
    b.on_mouse(mouse_at(mouse_dragged, {70, 10}, {30, 10}, origin_));
    // {60, 20} is the far corner, still inside, so the flag comes back without a new press and the
    // release fires.
    b.on_mouse(mouse_at(mouse_dragged, {60, 20}, {30, 10}, origin_));
    EXPECT_TRUE(b.pressed_);
    b.on_mouse(mouse_at(mouse_released, {60, 20}, {30, 10}, origin_));
    EXPECT_EQ(actions(), 1);
}

TEST_F(button_test, action_on_mouse_down_fires_on_every_press_never_on_release) {
    button b = make();
    b.action_on_mouse_down_ = true;
    EXPECT_TRUE(b.on_mouse(mouse_at(mouse_pressed, {30, 10}, {30, 10}, origin_)));
    EXPECT_EQ(actions(), 1);
    EXPECT_TRUE(b.on_mouse(mouse_at(mouse_released, {30, 10}, {30, 10}, origin_)));
    EXPECT_EQ(actions(), 0);
    // A double click counts as a press here, so quick repeated clicks lose no action.
    EXPECT_TRUE(b.on_mouse(mouse_at(mouse_double_clicked, {30, 10}, {30, 10}, origin_)));
    EXPECT_EQ(actions(), 1);
}

TEST_F(button_test, other_buttons_are_not_taken_but_move_the_last_pointer) {
    button b = make();
    for (int other : {mouse_button_right, mouse_button_middle}) {
        EXPECT_FALSE(b.on_mouse(mouse_at(mouse_pressed, {7, 8}, {7, 8}, origin_, {}, other)));
        EXPECT_EQ(b.last_pointer_position_, (vector2i{307, 48}));
        EXPECT_FALSE(b.pressed_);
    }
    // A plain move is not taken either, yet it updates the stored screen position: 300 + 9 = 309.
    EXPECT_FALSE(b.on_mouse(mouse_at(mouse_moved, {9, 8}, {7, 8}, origin_)));
    EXPECT_EQ(b.last_pointer_position_, (vector2i{309, 48}));
    EXPECT_EQ(actions(), 0);
}

TEST_F(button_test, hold_repeats_once_per_draw_while_pressed_inside) {
    button b = make();
    b.show_label_ = false;
    b.send_event_on_button_hold_ = true;
    // Not pressed yet, so a draw sends nothing even with the hold flag set.
    b.on_draw({0, 0}, 1.0f);
    EXPECT_EQ(actions(), 0);
    b.on_mouse(mouse_at(mouse_pressed, {30, 10}, {30, 10}, origin_));
    // The count is tied to draws, not to time: 60 draws give 60 events, and the press adds none.
    for (int frame = 0; frame < 60; ++frame) b.on_draw({0, 0}, 1.0f);
    EXPECT_EQ(actions(), 60);
    // x = 90 is past the width of 60, which clears the pressed flag and pauses the repeat;
    // dragging back in resumes it.
    b.on_mouse(mouse_at(mouse_dragged, {90, 10}, {30, 10}, origin_));
    for (int frame = 0; frame < 10; ++frame) b.on_draw({0, 0}, 1.0f);
    EXPECT_EQ(actions(), 0);
    b.on_mouse(mouse_at(mouse_dragged, {30, 10}, {30, 10}, origin_));
    b.on_draw({0, 0}, 1.0f);
    EXPECT_EQ(actions(), 1);
    b.on_mouse(mouse_at(mouse_released, {30, 10}, {30, 10}, origin_));
    EXPECT_EQ(actions(), 1);  // the click itself
    b.on_draw({0, 0}, 1.0f);
    EXPECT_EQ(actions(), 0);
}

// Key 13 confirms and key 27 cancels. Each pass makes its own button and looks at the newest
// window on the stack.
TEST_F(button_test, confirmation_box_sends_the_action_only_on_ok) {
    for (const int key : {13, 27}) {
        button b = make();
        b.confirm_ = true;
        b.confirm_text_ = "Really?";
        b.on_mouse(mouse_at(mouse_pressed, {30, 10}, {30, 10}, origin_));
        b.on_mouse(mouse_at(mouse_released, {30, 10}, {30, 10}, origin_));
        EXPECT_EQ(b.last_pointer_position_, (vector2i{330, 50}));
        EXPECT_TRUE(take_events().empty());
        ASSERT_FALSE(ui()->get_window_stack().empty());
        auto* box = dynamic_cast<message_box*>(ui()->get_window_stack().back());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title_, "Confirmation Box");
        EXPECT_EQ(box->text_, "Really?");
        EXPECT_TRUE(box->modal_);
        EXPECT_EQ(box->get_button_spec(0).caption, "OK");
        EXPECT_EQ(box->get_button_spec(1).caption, "Cancel");
        int pressed = 1;
        EXPECT_TRUE(box->on_key(key, &pressed));
        // The box's own result event is its business; the action goes out
        // only on "OK".
        int sent = 0;
        // actions() can't be used here, since it would fail on the box's own event; other types
        // are skipped instead.
        for (const event& e : take_events()) {
            if (e.type != item_type_button) continue;
            EXPECT_EQ(e.event_type, event_kind::clicked);
            EXPECT_EQ(e.id, 5);
            EXPECT_EQ(e.string_id, "ok");
            ++sent;
        }
        EXPECT_EQ(sent, key == 13 ? 1 : 0) << key;
    }
}

TEST_F(button_test, construction_and_copy) {
    button b("Apply", 9);
    EXPECT_EQ(b.get_type(), item_type_button);
    EXPECT_EQ(b.get_skin_type(), skin_type_button);
    EXPECT_FALSE(b.action_on_mouse_down_);
    EXPECT_FALSE(b.send_event_on_button_hold_);
    b.action_on_mouse_down_ = true;
    button copy(b);
    EXPECT_TRUE(copy.action_on_mouse_down_);
    EXPECT_EQ(copy.get_label(), "Apply");
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
