// A slider dragged with X events through the GL window and the toolkit's
// input sink: the hidden pointer is put back only when it came far from the
// press point, and placed at the value on release; at zoom 1.5 the motion the
// warp itself causes changes nothing.

#include <gtest/gtest.h>

#include <vector>

#include "kesh/gl/ui/kglui/slider.h"
#include "slider_window_test_support.h"
#include "support/private_x_server.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Reads and warps the pointer, which tests beside it on a shared server move too.
KESH_PRIVATE_X_SERVER_FOR_SUITE(slider_window);

class slider_window : public slider_window_test {
protected:
    void SetUp() override {
        slider_window_test::SetUp();
        if (!window_ready()) return;
        slider_ = new slider("", 7, 10.0, 0.0, 30.0);
        place(slider_);
        ASSERT_EQ(slider_->size_, (vector2i{120, 14}));
    }

    slider* slider_ = nullptr;
};

TEST_F(slider_window, a_short_drag_leaves_the_pointer_alone_and_the_release_puts_it_on_the_value) {
    const vector2i before = pointer();
    const vector2i press = on_slider({20, 7});
    button(true, press);
    ASSERT_TRUE(slider_->pressed_);
    motion(press + vector2i{12, 3});
    EXPECT_NEAR(slider_->value_, 13.0, 1e-9);
    motion(press + vector2i{20, 3});
    EXPECT_NEAR(slider_->value_, 15.0, 1e-9);
    // Near the press point the pointer is not warped: the synthetic reports
    // leave it where it was.
    EXPECT_EQ(pointer(), before);
    button(false, press + vector2i{20, 3});
    // 15 of 0..30 on a 120 long slider: 60 pixels from its start edge, on
    // the press point's row.
    EXPECT_EQ(pointer(), on_slider({60, 7}));
    std::vector<event> got = take_events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0].b_value);
    EXPECT_FALSE(got[1].b_value);
    EXPECT_TRUE(got[2].need_remote_update);
    EXPECT_FALSE(got[2].b_value);
}

TEST_F(slider_window, far_from_the_press_point_the_pointer_is_warped_and_that_motion_changes_nothing_at_zoom_one_and_a_half) {
    ui()->set_zoom(1.5f);
    ASSERT_FLOAT_EQ(ui()->get_zoom(), 1.5f);
    const vector2i press = on_slider({20, 7});
    button(true, press);
    ASSERT_TRUE(slider_->pressed_);
    // Shift keeps the long step inside the range.
    const unsigned held = Button1Mask | ShiftMask;
    test::send_x_motion(*x11_, press.x() + drag_pointer::far_distance + 30, press.y(), time_ += 50, held);
    const double after_step = slider_->value_;
    EXPECT_GT(after_step, 10.0);
    EXPECT_LT(after_step, 30.0);
    const vector2i warped = pointer();
    EXPECT_EQ(warped, slider::pointer_.home());
    EXPECT_TRUE(slider::pointer_.warp_on_its_way());
    take_events();
    // The motion the warp causes lands where the warp put the pointer: no change.
    test::send_x_motion(*x11_, warped.x(), warped.y(), time_ += 50, held);
    EXPECT_EQ(slider_->value_, after_step);
    EXPECT_TRUE(take_events().empty());
    EXPECT_FALSE(slider::pointer_.warp_on_its_way());
    // The next motion counts from there.
    test::send_x_motion(*x11_, warped.x() + 30, warped.y(), time_ += 50, held);
    EXPECT_NEAR(slider_->value_, after_step + 0.1 * 20 * 30.0 / 120.0, 0.03);
    EXPECT_TRUE(slider::pointer_.follows_warps());
    const double dragged_to = slider_->value_;
    test::send_x_button(*x11_, false, warped.x() + 30, warped.y(), time_ += 50, held);
    EXPECT_EQ(slider_->value_, dragged_to);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
