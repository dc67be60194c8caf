// The time bar on screen: the black bar with its white division ticks, the
// red cursor at the current time, the reference marker fading in and out
// over ten frames, a bar without a span showing its background only, and
// the label caches of bars scrolled far away or divided too finely.

#include <gtest/gtest.h>

#include "draw_test_support.h"
#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/time_bar_widget.h"
#include "kesh/timing/time.h"

namespace kesh::kglui::draw_tests {
namespace {

bool reddish(const rgb& c, int at_least) {
    return c[0] >= at_least && c[1] <= 20 && c[2] <= 20;
}

class time_bar_pixels : public gl_toolkit_test {
protected:
    void SetUp() override {
        gl_toolkit_test::SetUp();
        if (IsSkipped()) return;
        time::set_default_frame_rate(30000);
        box_ = add_box(0, 0, window_size, window_size);
        bar_ = new time_bar_widget(34);
        bar_->set_placement(placement_free);
        box_->add_item(bar_);
        bar_->set_position(20, 100);
        bar_->set_size(200, 30);
        bar_->set_max_frame(3000);  // 1 minute per 120 pixels
        now_ += 1000;               // past the box's fade-in
    }
    rgb at(int x, int y) { return pixel_of(*bar_, x, y); }

    probe_container* box_ = nullptr;
    time_bar_widget* bar_ = nullptr;
};

TEST_F(time_bar_pixels, ticks_and_the_red_cursor) {
    bar_->set_current_frame(1500);  // x 100
    frame();
    EXPECT_EQ(at(150, 2), (rgb{0, 0, 0})) << "the bar is black";
    EXPECT_EQ(at(0, 25), (rgb{255, 255, 255})) << "the first main tick";
    EXPECT_EQ(at(120, 25), (rgb{255, 255, 255})) << "the second main tick";
    EXPECT_EQ(at(60, 25), (rgb{255, 255, 255})) << "the middle minor tick";
    EXPECT_EQ(at(70, 25), (rgb{0, 0, 0})) << "between the ticks";
    // The cursor: red at 0.8 over black, its tip on the bottom edge.
    EXPECT_TRUE(reddish(at(100, 25), 190));
    EXPECT_TRUE(reddish(at(98, 23), 190));
    EXPECT_EQ(at(100, 18), (rgb{0, 0, 0})) << "above the cursor";
    EXPECT_EQ(at(92, 25), (rgb{0, 0, 0})) << "beside the cursor";

    bar_->set_current_frame(750);  // x 50
    frame();
    EXPECT_TRUE(reddish(at(50, 25), 190));
    EXPECT_EQ(at(100, 25), (rgb{0, 0, 0}));
}

TEST_F(time_bar_pixels, the_reference_marker_fades_in_and_out_over_ten_frames) {
    if (font_manager::instance().get_font(bar_->get_font()) == nullptr) GTEST_SKIP() << "no font";
    bar_->reference_time_.set_time_frame(600);  // x 40
    bar_->show_reference_time_ = true;
    frame();
    EXPECT_NEAR(bar_->reference_time_alpha_, 0.1f, 1e-6f);
    const rgb faint = at(40, 28);
    EXPECT_TRUE(reddish(faint, 15)) << faint[0];
    EXPECT_LT(faint[0], 40);
    for (int i = 0; i < 9; ++i) frame();
    EXPECT_EQ(bar_->reference_time_alpha_, 1.0f);
    EXPECT_EQ(at(40, 28), (rgb{255, 0, 0}));
    EXPECT_EQ(at(41, 28), (rgb{0, 0, 0})) << "a tick one pixel wide";
    // The text is drawn in red somewhere around the marker.
    int red_text = 0;
    for (int y = 15; y < 24; ++y)
        for (int x = 0; x < 80; ++x) red_text += reddish(at(x, y), 60) ? 1 : 0;
    EXPECT_GT(red_text, 5);

    bar_->show_reference_time_ = false;
    frame();
    EXPECT_NEAR(bar_->reference_time_alpha_, 0.9f, 1e-5f);
    EXPECT_TRUE(reddish(at(40, 28), 200));
    for (int i = 0; i < 9; ++i) frame();
    EXPECT_EQ(bar_->reference_time_alpha_, 0.0f);
    EXPECT_EQ(at(40, 28), (rgb{0, 0, 0}));
}

TEST_F(time_bar_pixels, a_bar_without_a_span_draws_its_background_only) {
    bar_->set_max_frame(0);
    bar_->set_current_frame(10);
    frame();
    for (int x : {0, 1, 60, 100, 120, 199}) EXPECT_EQ(at(x, 25), (rgb{0, 0, 0})) << x;
    EXPECT_TRUE(bar_->label_caches_.empty());
}

TEST_F(time_bar_pixels, label_caches_follow_the_labels_drawn_in_a_frame) {
    if (font_manager::instance().get_font(bar_->get_font()) == nullptr) GTEST_SKIP() << "no font";
    // A long bar scrolled far to the left: 4 frames per division of 266.7
    // pixels, and the first division drawn is number 374.
    bar_->set_position(-100000, 100);
    bar_->set_size(200000, 30);
    frame();
    EXPECT_GT(bar_->label_caches_.size(), 0u);
    EXPECT_LT(bar_->label_caches_.size(), 10u);

    // No division width asked for: 4 frames of a one-hour span are far under
    // a pixel; nothing is divided.
    bar_->set_position(20, 100);
    bar_->set_size(200, 30);
    bar_->label_caches_.clear();
    bar_->division_interval_ = 0;
    bar_->min_division_interval_ = 0;
    bar_->set_max_frame(108000);
    bar_->set_current_frame(54000);
    frame();
    EXPECT_TRUE(bar_->label_caches_.empty());
    EXPECT_EQ(at(0, 25), (rgb{0, 0, 0}));
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
