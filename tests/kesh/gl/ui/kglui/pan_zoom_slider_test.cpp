// The pan-zoom slider: the parts under the pointer, knob and window drags
// with the smallest window and Shift, the release that moves the pointer by
// the window's travel, wheel zoom centred on the pointer, the double press,
// replayed events, and sliders whose range or track is empty.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kesh/gl/ui/kglui/pan_zoom_slider.h"
#include "kesh/system/system_tools.h"
#include "support/log_capture.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Feeds mouse records straight to a slider that sits in no container, then compares its window,
// low_value_ to high_value_, and the events it sent with numbers worked out by hand; one case goes
// through the interface's wheel input instead. The default slider is 120 pixels wide with 6 left
// free at each side, so 108 pixels stand for the whole range. A drag has to run press, moves,
// release: the press chooses what is grabbed, the moves change the values, and the release lets go
// and sends the final event. The press anchor and the accumulated shift are static, so sliders
// share them.
constexpr double eps = 1e-12;
const vector2i origin{200, 50};

class pan_zoom_test : public widget_test {
protected:
    void SetUp() override {
        widget_test::SetUp();
        // The arguments are the id, the low and high values, then the two limits of the range.
        slider_ = std::make_unique<pan_zoom_slider>(7, 0.25, 0.75, 0.0, 1.0);
        slider_->set_position(origin);
    }

    // x is where the pointer is and press_x where the press was, both in the slider's own pixels;
    // y stays at 5, inside the height of 10.
    bool mouse(int state, int x, int press_x, modifiers keys = {}, int button = mouse_button_left) {
        return slider_->on_mouse(mouse_at(state, {x, 5}, {press_x, 5}, origin, keys, button));
    }
    // A press at x, one move by dx (the pointer is put back after each
    // step), and the release.
    void drag(int x, int dx, modifiers keys = {}, int button = mouse_button_left) {
        // A failing ASSERT leaves only this helper, and the calling test goes on. The release at x
        // does not take the motion back: after a move by 27 the value stays a quarter of the range
        // higher.
        ASSERT_TRUE(mouse(mouse_pressed, x, x, keys, button));
        ASSERT_TRUE(mouse(mouse_dragged, x + dx, x, keys, button));
        ASSERT_TRUE(mouse(mouse_released, x, x, keys, button));
    }

    std::unique_ptr<pan_zoom_slider> slider_;
};

TEST_F(pan_zoom_test, construction_and_knob_positions) {
    EXPECT_EQ(slider_->get_type(), 7);
    EXPECT_EQ(slider_->get_label(), "");
    EXPECT_EQ(slider_->size_, (vector2i{120, 10}));
    EXPECT_TRUE(slider_->wheel_enabled_);
    // 6 + 0.25 x 108 = 33, and 6 + 0.75 x 108 = 87.
    EXPECT_DOUBLE_EQ(slider_->value_to_pixel(0.25), 33.0);
    EXPECT_DOUBLE_EQ(slider_->value_to_pixel(0.75), 87.0);

    struct row {
        int x;
        int part;
    };
    // Both sides of each border are tried. The knobs lie outside the window: the low one ends at
    // its value's pixel (28 to 33) and the high one begins at its own (87 to 92), which leaves 34
    // to 86 to the window.
    const row rows[] = {{0, pan_zoom_part_track},      {27, pan_zoom_part_track},    {28, pan_zoom_part_low_knob},
                        {33, pan_zoom_part_low_knob},  {34, pan_zoom_part_window},   {86, pan_zoom_part_window},
                        {87, pan_zoom_part_high_knob}, {92, pan_zoom_part_high_knob}, {93, pan_zoom_part_track},
                        {119, pan_zoom_part_track}};
    for (const row& r : rows) {
        slider_->on_mouse_over({r.x, 5});
        EXPECT_EQ(slider_->hover_part_, r.part) << "x " << r.x;
        const bool knob = r.part == pan_zoom_part_low_knob || r.part == pan_zoom_part_high_knob;
        EXPECT_EQ(slider_->cursor_, knob ? cursor_size_we : cursor_arrow) << "x " << r.x;
        EXPECT_TRUE(slider_->hovered_);
    }
    slider_->on_mouse_out();
    EXPECT_EQ(slider_->hover_part_, pan_zoom_part_none);
    EXPECT_EQ(slider_->cursor_, cursor_arrow);
    EXPECT_FALSE(slider_->hovered_);
}

TEST_F(pan_zoom_test, drags_move_a_knob_or_the_window_and_keep_the_smallest_window) {
    struct row {
        const char* what;
        int press_x;
        int dx;
        bool shift;
        int button;
        double low, high;
    };
    // A drag asks for dx / 108 of the range, so 54 pixels ask for 0.5. The low knob would land on
    // 0.75 and stops 0.000005 short of it; the window has room for 0.25 only and moves by that,
    // keeping its width. Shift takes a hundredth: 0.5 x 0.01 = 0.005.
    const row rows[] = {
        {"low knob 54 right stops short of high", 30, 54, false, mouse_button_left, 0.75 - 0.000005, 0.75},
        {"low knob far left stops at min", 30, -200, false, mouse_button_left, 0.0, 0.75},
        {"low knob 27 right", 30, 27, false, mouse_button_left, 0.5, 0.75},
        {"high knob far left stops above low", 90, -200, false, mouse_button_left, 0.25, 0.25 + 0.000005},
        {"high knob far right stops at max", 90, 200, false, mouse_button_left, 0.25, 1.0},
        {"window 54 right stays in the range", 60, 54, false, mouse_button_left, 0.5, 1.0},
        {"window 54 left stays in the range", 60, -54, false, mouse_button_left, 0.0, 0.5},
        {"window with Shift moves a hundredth", 60, 54, true, mouse_button_left, 0.255, 0.755},
        {"the track margin grabs the window", 2, 27, false, mouse_button_left, 0.5, 1.0},
        {"a right-button drag moves the window", 60, 54, false, mouse_button_right, 0.5, 1.0},
    };
    for (const row& r : rows) {
        // One slider serves all rows, so the window is put back first; a row would otherwise start
        // where the last one ended.
        slider_->low_value_ = 0.25;
        slider_->high_value_ = 0.75;
        drag(r.press_x, r.dx, modifiers{false, false, r.shift}, r.button);
        EXPECT_NEAR(slider_->low_value_, r.low, eps) << r.what;
        EXPECT_NEAR(slider_->high_value_, r.high, eps) << r.what;
        EXPECT_LT(slider_->low_value_, slider_->high_value_) << r.what;
        EXPECT_FALSE(slider_->pressed_) << r.what;
        EXPECT_FALSE(slider_->low_grabbed_ || slider_->high_grabbed_ || slider_->window_grabbed_) << r.what;
    }
}

TEST_F(pan_zoom_test, a_drag_sends_steps_and_a_final_event_and_a_still_move_sends_nothing) {
    ASSERT_TRUE(mouse(mouse_pressed, 60, 60));
    EXPECT_TRUE(slider_->window_grabbed_);
    EXPECT_TRUE(slider_->pressed_);
    // The anchor includes the slider's position: {200, 50} + {60, 5} = {260, 55}.
    EXPECT_EQ(pan_zoom_slider::press_anchor_, (origin + vector2i{60, 5}));
    EXPECT_TRUE(mouse(mouse_dragged, 60, 60));  // no travel: handled, nothing sent
    EXPECT_TRUE(take_events().empty());
    ASSERT_TRUE(mouse(mouse_dragged, 70, 60));
    ASSERT_TRUE(mouse(mouse_dragged, 65, 60));
    ASSERT_TRUE(mouse(mouse_released, 60, 60));
    std::vector<event> got = take_events();
    // The two moves with travel and the release send one event each; the press sends none.
    ASSERT_EQ(got.size(), 3u);
    for (const event& e : got) {
        EXPECT_EQ(e.type, 7);
        EXPECT_EQ(e.id, 7);
        EXPECT_EQ(e.event_type, event_kind::value_changed);
    }
    EXPECT_FALSE(got[0].need_remote_update);
    // The move to 70 adds 10 / 108; the move back to 65 takes 5 / 108 off again, which leaves 5 /
    // 108.
    EXPECT_NEAR(got[0].a_data, 0.25 + 10.0 / 108.0, eps);
    // Each step moves by the pointer's motion since the report before.
    EXPECT_NEAR(got[1].b_data, 0.75 + 5.0 / 108.0, eps);
    EXPECT_TRUE(got[2].need_remote_update);
    // The tolerance is zero because the final event carries exactly the values the slider holds.
    EXPECT_NEAR(got[2].a_data, slider_->low_value_, 0.0);
    EXPECT_NEAR(got[2].b_data, slider_->high_value_, 0.0);
    // A move without a press is not the slider's.
    EXPECT_FALSE(mouse(mouse_dragged, 70, 60));
}

TEST_F(pan_zoom_test, the_release_moves_the_anchor_by_the_window_travel_inside_the_slider) {
    // 54 pixels asked, 0.25 of the range (27 pixels) travelled.
    drag(60, 54);
    // The anchor follows what the window took, not what was asked: 200 + 60 + 27 = 287.
    EXPECT_EQ(pan_zoom_slider::press_anchor_, (origin + vector2i{60 + 27, 5}));
    EXPECT_EQ(pan_zoom_slider::accumulated_shift_, 0.0);
    // From the left margin 27 pixels back would leave the slider: the anchor
    // stops at its left edge.
    slider_->low_value_ = 0.25;
    slider_->high_value_ = 0.75;
    drag(2, -54);
    EXPECT_NEAR(slider_->low_value_, 0.0, eps);
    EXPECT_EQ(pan_zoom_slider::press_anchor_, (origin + vector2i{0, 5}));
}

TEST_F(pan_zoom_test, the_wheel_zooms_around_the_pointer) {
    // Forward: 0.0625 off each end, then centred on the pointer's value.
    ASSERT_TRUE(mouse(mouse_wheel_forward, 33, 33));
    // Pixel 33 is the value 0.25. The step takes an eighth of the width off each end, 0.5 / 8 =
    // 0.0625, giving [0.3125, 0.6875]; centred on 0.25 this becomes [0.0625, 0.4375].
    EXPECT_NEAR(slider_->high_value_ - slider_->low_value_, 0.375, eps);
    EXPECT_NEAR((slider_->low_value_ + slider_->high_value_) / 2.0, 0.25, eps);
    // Backward on [0.1, 0.3]: [0.06, 0.34], centred on 0.25.
    slider_->low_value_ = 0.1;
    slider_->high_value_ = 0.3;
    ASSERT_TRUE(mouse(mouse_wheel_backward, 33, 33));
    // A backward step adds a fifth of the width to each end, 0.2 x 0.2 = 0.04, so it does not
    // exactly undo a forward one. Moving the centre from 0.2 to 0.25 then shifts both ends by
    // 0.05.
    EXPECT_NEAR(slider_->low_value_, 0.11, eps);
    EXPECT_NEAR(slider_->high_value_, 0.39, eps);
    // Centring never leaves the range.
    ASSERT_TRUE(mouse(mouse_wheel_forward, 114, 114));
    // Pixel 114 is the value 1.0, (114 - 6) / 108. A window centred there would reach past the
    // range, so it ends at the limit instead.
    EXPECT_LE(slider_->high_value_, 1.0);
    EXPECT_GE(slider_->low_value_, 0.0);
    EXPECT_NEAR(slider_->high_value_, 1.0, eps);
    // With Shift a tenth of the step.
    slider_->low_value_ = 0.25;
    slider_->high_value_ = 0.75;
    ASSERT_TRUE(mouse(mouse_wheel_forward, 60, 60, modifiers{false, false, true}));
    // The width goes from 0.5 to 0.4875. In a drag, Shift gives a hundredth, not a tenth.
    EXPECT_NEAR(slider_->high_value_ - slider_->low_value_, 0.5 - 2 * 0.00625, eps);
    std::vector<event> got = take_events();
    ASSERT_EQ(got.size(), 4u);
    // No release follows a wheel step, so each step's own event asks for the remote update.
    for (const event& e : got) EXPECT_TRUE(e.need_remote_update);
}

TEST_F(pan_zoom_test, the_wheel_steps_by_a_fraction_of_the_window_whatever_the_range) {
    // Through the interface's wheel: a slider over [0, 100] zooms by the same
    // fractions of its window as one over [0, 1].
    auto* box = new probe_container("box", 100);
    ui()->add_top_container(box);
    box->set_scroll_policies(scroll_policy_never, scroll_policy_never);
    box->set_size(300, 100);
    box->set_position(50, 50);
    auto* wide = new pan_zoom_slider(8, 20.0, 60.0, 0.0, 100.0);
    box->add_item(wide);
    // Read only once the box is placed and holds the slider, as the absolute position depends on
    // both. (60 - 6) / 108 is half the track.
    const vector2i centre = wide->get_absolute_position() + vector2i{60, 5};  // the value 50
    ui()->on_mouse(centre.x(), centre.y(), mouse_button_none, mouse_wheel_forward);
    EXPECT_NEAR(wide->high_value_ - wide->low_value_, 30.0, 1e-9);  // 40 less 2 x 12.5 %
    EXPECT_NEAR((wide->low_value_ + wide->high_value_) / 2.0, 50.0, 1e-9);
    ui()->on_mouse(centre.x(), centre.y(), mouse_button_none, mouse_wheel_backward);
    EXPECT_NEAR(wide->high_value_ - wide->low_value_, 42.0, 1e-9);  // 30 plus 2 x 20 %
    std::vector<event> got = take_events();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 8);

    // Zooming in stops at the smallest window; zooming out reaches the whole
    // range and stops there.
    for (int i = 0; i < 200; ++i) ui()->on_mouse(centre.x(), centre.y(), mouse_button_none, mouse_wheel_forward);
    // At three quarters of the width a step, 42 falls below 0.000005 after about 56 steps, so 200
    // are ample. The smallest window is the same as over [0, 1]; it does not scale with the range.
    EXPECT_NEAR(wide->high_value_ - wide->low_value_, 0.000005, 1e-9);
    for (int i = 0; i < 200; ++i) ui()->on_mouse(centre.x(), centre.y(), mouse_button_none, mouse_wheel_backward);
    // Growing 1.4 times a step, the window fills the range after about 50 steps. Its ends are then
    // exactly the limits, so no tolerance is needed.
    EXPECT_EQ(wide->low_value_, 0.0);
    EXPECT_EQ(wide->high_value_, 100.0);
}

TEST_F(pan_zoom_test, without_the_wheel_flag_the_wheel_is_not_handled) {
    slider_->wheel_enabled_ = false;
    EXPECT_FALSE(mouse(mouse_wheel_forward, 60, 60));
    EXPECT_FALSE(mouse(mouse_wheel_backward, 60, 60));
    EXPECT_EQ(slider_->low_value_, 0.25);
    EXPECT_TRUE(take_events().empty());
}

TEST_F(pan_zoom_test, a_double_press_reports_the_window_and_changes_nothing) {
    ASSERT_TRUE(mouse(mouse_double_clicked, 60, 60));
    std::vector<event> got = take_events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event_type, event_kind::pan_zoom_double_pressed);
    EXPECT_EQ(got[0].type, 7);
    EXPECT_EQ(got[0].a_data, 0.25);
    EXPECT_EQ(got[0].b_data, 0.75);
    EXPECT_TRUE(got[0].need_remote_update);
    EXPECT_EQ(slider_->low_value_, 0.25);
    EXPECT_EQ(slider_->high_value_, 0.75);

    slider_->apply_event(got[0]);
    EXPECT_EQ(slider_->low_value_, 0.25);
    EXPECT_EQ(slider_->high_value_, 0.75);
}

TEST_F(pan_zoom_test, replayed_events_set_the_window_inside_the_range) {
    // Created before the first apply_event, so that the asserts of the calls below are captured.
    test::log_capture log;
    event e;
    e.id = 7;
    e.event_type = event_kind::value_changed;
    e.a_data = -1.0;
    e.b_data = 2.0;
    slider_->apply_event(e);
    // -1.0 and 2.0 are cut to the limits, and this sets off no assert.
    EXPECT_EQ(slider_->low_value_, 0.0);
    EXPECT_EQ(slider_->high_value_, 1.0);
    EXPECT_EQ(log.asserts(), 0);

    e.id = 8;
    e.a_data = 0.4;
    e.b_data = 0.6;
    slider_->apply_event(e);
    // The event names id 8 and the slider has 7, so it is ignored and 0.4 is not taken.
    EXPECT_EQ(slider_->low_value_, 0.0);

    // A window with low >= high is reported and kept as set.
    e.id = 7;
    e.a_data = 0.6;
    e.b_data = 0.4;
    slider_->apply_event(e);
    // 0.6 and 0.4 both lie inside the range, so the limits do not alter them; their order alone
    // sets off the assert.
    EXPECT_EQ(log.count("low_value_ < high_value_"), 1);
    EXPECT_EQ(slider_->low_value_, 0.6);
    // Applying an event sends none, so a replay does not produce further events.
    EXPECT_TRUE(take_events().empty());
}

TEST_F(pan_zoom_test, an_empty_track_or_range_changes_nothing) {
    struct row {
        const char* what;
        int width;
        double min, max;
    };
    // The track is the width less 12 pixels: 12 - 12 = 0 and 4 - 12 = -8. The last two rows have a
    // full track but no span from min up to max. Turning pixels into values, or back, has no
    // usable divisor in such cases.
    const row rows[] = {{"track of 0 pixels", 12, 0.0, 1.0},
                        {"track of -8 pixels", 4, 0.0, 1.0},
                        {"empty range", 120, 0.5, 0.5},
                        {"inverted range", 120, 1.0, 0.0}};
    for (const row& r : rows) {
        pan_zoom_slider s(9, 0.25, 0.75, r.min, r.max);
        s.set_size(r.width, 10);
        auto m = [&](int state, int x, int press_x) { return s.on_mouse(mouse_at(state, {x, 5}, {press_x, 5})); };
        for (int press_x : {0, 2, 3}) {
            // The input counts as handled even though nothing can move.
            EXPECT_TRUE(m(mouse_pressed, press_x, press_x));
            EXPECT_TRUE(m(mouse_dragged, press_x + 30, press_x));
            EXPECT_TRUE(m(mouse_released, press_x, press_x));
        }
        EXPECT_TRUE(m(mouse_wheel_forward, 2, 2));
        EXPECT_TRUE(m(mouse_wheel_backward, 2, 2));
        // Neither the constructor nor the input pulls the window into the range: 0.25 and 0.75
        // stay even where both limits are 0.5.
        EXPECT_EQ(s.low_value_, 0.25) << r.what;
        EXPECT_EQ(s.high_value_, 0.75) << r.what;
        // How many events are sent is left open; their numbers must be finite, which a division by
        // zero would break.
        for (const event& e : take_events()) {
            EXPECT_TRUE(std::isfinite(e.a_data)) << r.what;
            EXPECT_TRUE(std::isfinite(e.b_data)) << r.what;
        }
        s.on_mouse_over({3, 5});
        EXPECT_GE(s.hover_part_, pan_zoom_part_track) << r.what;
    }
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
