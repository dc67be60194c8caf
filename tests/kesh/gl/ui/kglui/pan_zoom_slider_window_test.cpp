// A pan-zoom slider dragged with X events through the GL window and the
// toolkit's input sink: each step moves the window by the hidden pointer's
// motion since its last report, a pointer that stays near the press point is
// not warped, and the release leaves it moved by the window's travel, inside
// the slider.

#include <gtest/gtest.h>

#include <vector>

#include "kesh/gl/ui/kglui/pan_zoom_slider.h"
#include "slider_window_test_support.h"
#include "support/private_x_server.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Reads and warps the pointer, which tests beside it on a shared server move too.
KESH_PRIVATE_X_SERVER_FOR_SUITE(pan_zoom_window);

class pan_zoom_window : public slider_window_test {
protected:
    void SetUp() override {
        slider_window_test::SetUp();
        if (!window_ready()) return;
        slider_ = new pan_zoom_slider(7, 0.25, 0.75, 0.0, 1.0);
        place(slider_);
        ASSERT_EQ(slider_->size_, (vector2i{120, 10}));
    }

    pan_zoom_slider* slider_ = nullptr;
};

TEST_F(pan_zoom_window, a_window_drag_follows_the_pointer_and_ends_at_the_travel) {
    const vector2i before = pointer();
    const vector2i press = on_slider({60, 5});
    button(true, press);
    ASSERT_TRUE(slider_->pressed_);
    ASSERT_TRUE(slider_->window_grabbed_);
    motion(press + vector2i{27, 2});
    EXPECT_NEAR(slider_->low_value_, 0.5, 1e-12);
    // Near the press point the pointer is not warped: the synthetic reports
    // leave it where it was.
    EXPECT_EQ(pointer(), before);
    motion(press + vector2i{18, 0});
    EXPECT_NEAR(slider_->low_value_, 0.5 - 9.0 / 108.0, 1e-12);
    EXPECT_EQ(pointer(), before);
    button(false, press + vector2i{18, 0});
    EXPECT_FALSE(slider_->pressed_);
    // 18 pixels of travel in all.
    EXPECT_EQ(pointer(), on_slider({60 + 18, 5}));
    std::vector<event> got = take_events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FALSE(got[0].need_remote_update);
    EXPECT_FALSE(got[1].need_remote_update);
    EXPECT_TRUE(got[2].need_remote_update);
    EXPECT_NEAR(got[2].a_data, 0.5 - 9.0 / 108.0, 1e-12);
}

TEST_F(pan_zoom_window, far_from_the_press_point_the_pointer_is_warped_and_that_motion_changes_nothing) {
    const vector2i press = on_slider({60, 5});
    button(true, press);
    ASSERT_TRUE(slider_->window_grabbed_);
    // Shift keeps the long step inside the range.
    const unsigned held = Button1Mask | ShiftMask;
    const int far_x = pan_zoom_slider::pointer_.home().x() + drag_pointer::far_distance + 30;
    test::send_x_motion(*x11_, far_x, press.y(), time_ += 50, held);
    const double after_step = slider_->low_value_;
    EXPECT_NEAR(after_step, 0.25 + 0.01 * (far_x - press.x()) / 108.0, 1e-9);
    const vector2i warped = pointer();
    EXPECT_EQ(warped, pan_zoom_slider::pointer_.home());
    EXPECT_TRUE(pan_zoom_slider::pointer_.warp_on_its_way());
    take_events();
    // The motion the warp causes lands where the warp put the pointer: no change.
    test::send_x_motion(*x11_, warped.x(), warped.y(), time_ += 50, held);
    EXPECT_EQ(slider_->low_value_, after_step);
    EXPECT_TRUE(take_events().empty());
    EXPECT_FALSE(pan_zoom_slider::pointer_.warp_on_its_way());
    // The next motion counts from there.
    test::send_x_motion(*x11_, warped.x() + 30, warped.y(), time_ += 50, held);
    EXPECT_NEAR(slider_->low_value_, after_step + 0.01 * 30 / 108.0, 1e-9);
    EXPECT_TRUE(pan_zoom_slider::pointer_.follows_warps());
    test::send_x_button(*x11_, false, warped.x() + 30, warped.y(), time_ += 50, held);
    EXPECT_FALSE(slider_->pressed_);
}

TEST_F(pan_zoom_window, a_knob_dragged_past_the_end_leaves_the_pointer_at_the_slider_edge) {
    const vector2i press = on_slider({90, 5});
    button(true, press);
    ASSERT_TRUE(slider_->high_grabbed_);
    motion(press + vector2i{40, 0});
    EXPECT_EQ(slider_->high_value_, 1.0);
    button(false, press);
    // A knob's travel counts as asked (40 pixels), not as taken: the pointer
    // stops at the slider's right edge.
    EXPECT_EQ(pointer(), on_slider({120, 5}));

    slider_->low_value_ = 0.25;
    slider_->high_value_ = 0.75;
    const vector2i left = on_slider({2, 5});
    button(true, left);
    motion(left + vector2i{-60, 0});
    EXPECT_EQ(slider_->low_value_, 0.0);
    button(false, left);
    // The window travelled 27 pixels left of the press at 2.
    EXPECT_EQ(pointer(), on_slider({0, 5}));
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
