// The pan-zoom slider on screen: the black frame, the grey track, the window
// band between the two white knobs, the brighter track and knob under the
// pointer, and a slider without a track that shows its background only.

#include <gtest/gtest.h>

#include "draw_test_support.h"
#include "kesh/gl/ui/kglui/pan_zoom_slider.h"

namespace kesh::kglui::draw_tests {
namespace {

bool near(const rgb& got, int grey) {
    for (int c : got)
        if (c < grey - 2 || c > grey + 2) return false;
    return true;
}

class pan_zoom_pixels : public gl_toolkit_test {
protected:
    void SetUp() override {
        gl_toolkit_test::SetUp();
        if (IsSkipped()) return;
        box_ = add_box(0, 0, window_size, window_size);
        slider_ = new pan_zoom_slider(7, 0.25, 0.75, 0.0, 1.0);
        slider_->set_placement(placement_free);
        box_->add_item(slider_);
        slider_->set_position(30, 60);
        now_ += 1000;  // past the box's fade-in
    }
    rgb at(int x, int y) { return pixel_of(*slider_, x, y); }

    probe_container* box_ = nullptr;
    pan_zoom_slider* slider_ = nullptr;
};

TEST_F(pan_zoom_pixels, frame_track_window_and_knobs) {
    frame();
    EXPECT_EQ(at(60, 0), (rgb{0, 0, 0})) << "the frame";
    EXPECT_EQ(at(2, 5), (rgb{0, 0, 0})) << "the margin";
    // Factors count twice: in the colour and as the program's intensity.
    EXPECT_TRUE(near(at(15, 5), 10)) << "the track at 0.2";
    EXPECT_TRUE(near(at(60, 5), 23)) << "the window band at 0.3 of the draw colour";
    // The knobs cover local x 28 to 31 and 88 to 91.
    EXPECT_EQ(at(30, 5), (rgb{255, 255, 255})) << "the low knob";
    EXPECT_EQ(at(89, 5), (rgb{255, 255, 255})) << "the high knob";

    slider_->on_mouse_over({15, 5});
    frame();
    EXPECT_TRUE(near(at(15, 5), 41)) << "the hovered track";
    slider_->on_mouse_out();
    frame();
    EXPECT_TRUE(near(at(15, 5), 10));
}

TEST_F(pan_zoom_pixels, an_empty_track_shows_the_background_only) {
    slider_->set_size(12, 10);
    frame();
    for (int x = 0; x < 12; ++x) EXPECT_EQ(at(x, 5), (rgb{0, 0, 0})) << x;
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
