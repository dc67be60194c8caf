// The colour picker on screen: a press on the wheel makes the swatch the
// colour the wheel shows under the pointer, the marker sits where the
// colour lies on the wheel, and the presets and slider gradients show their
// colours.

#include <gtest/gtest.h>

#include <cstdlib>

#include "draw_test_support.h"
#include "kesh/gl/ui/kglui/color_picker.h"
#include "widget_test_support.h"

namespace kesh::kglui::draw_tests {
namespace {

bool near(const rgb& got, const rgb& want, int tolerance) {
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > tolerance) return false;
    return true;
}

int channel(double value) {
    return static_cast<int>(value * 255.0 + 0.5);
}

class color_picker_pixels : public gl_toolkit_test {
protected:
    void SetUp() override {
        gl_toolkit_test::SetUp();
        if (IsSkipped()) return;
        box_ = add_box(0, 0, window_size, window_size);
        picker_ = new color_picker("picker", 18);
        picker_->set_placement(placement_free);
        box_->add_item(picker_);
        picker_->set_position(20, 4);
        now_ += 1000;  // past the box's fade-in
    }
    // A window pixel of a point local to the picker.
    rgb at(const vector2i& local) {
        const vector2i p = picker_->get_absolute_position() + local;
        return pixel(p.x(), p.y());
    }
    void mouse(int state, const vector2i& local) {
        picker_->on_mouse(toolkit_tests::mouse_at(state, local, local, picker_->get_absolute_position()));
    }

    probe_container* box_ = nullptr;
    color_picker* picker_ = nullptr;
};

TEST_F(color_picker_pixels, a_press_on_the_wheel_gives_the_colour_under_the_pointer) {
    // Points of the wheel (radius 60 around (70, 100)) in all six hue
    // sectors, near the rim and half-way in, away from the vertex seams.
    const vector2i points[] = {{58, 150}, {33, 120}, {30, 62}, {90, 60}, {110, 82}, {112, 128}, {90, 110}, {52, 92}};
    for (const vector2i& p : points) {
        mouse(mouse_pressed, {70, 100});  // the marker away from the probe
        mouse(mouse_released, {70, 100});
        frame();
        const rgb wheel = at(p);
        mouse(mouse_pressed, p);
        mouse(mouse_released, p);
        frame();
        const rgb swatch = at({70, 20});
        EXPECT_TRUE(near(swatch, wheel, 6)) << "at " << p.x() << "," << p.y() << ": wheel " << wheel[0] << " "
                                            << wheel[1] << " " << wheel[2] << ", swatch " << swatch[0] << " "
                                            << swatch[1] << " " << swatch[2];
        const rgb picked{channel(picker_->colour_[0]), channel(picker_->colour_[1]), channel(picker_->colour_[2])};
        EXPECT_TRUE(near(swatch, picked, 1)) << "at " << p.x() << "," << p.y();
    }
}

TEST_F(color_picker_pixels, the_marker_sits_on_the_picked_point_and_the_presets_show_their_colours) {
    // Moved up so that the presets lie inside the window.
    picker_->set_position(20, -60);
    mouse(mouse_pressed, {100, 100});  // hue 0.75, saturation 0.5
    mouse(mouse_released, {100, 100});
    frame();
    // The 4 × 4 outline around (100, 100): its corners are dark, its middle
    // keeps the wheel's colour.
    const rgb corner = at({98, 98});
    EXPECT_LT(corner[0] + corner[1] + corner[2], 3 * 110);
    EXPECT_TRUE(near(at({100, 100}), rgb{191, 128, 255}, 12));

    // The preset squares (a = 70 / 6).
    EXPECT_EQ(at({15, 289}), (rgb{255, 0, 0}));
    EXPECT_EQ(at({15 + 2 * 21, 289}), (rgb{0, 255, 0}));
    EXPECT_EQ(at({15 + 5 * 21, 289}), (rgb{255, 0, 255}));
    const rgb grey = at({15 + 21, 311});
    EXPECT_TRUE(near(grey, rgb{51, 51, 51}, 1));
    // The red gradient of the swatch's colour (0.75, 0.5, 1): red grows from
    // left to right, green and blue stay.
    const rgb left = at({12, 195});
    const rgb right = at({58, 195});
    EXPECT_LT(left[0], 30);
    EXPECT_GT(right[0], 225);
    EXPECT_NEAR(left[1], 128, 3);
    EXPECT_NEAR(right[2], 255, 3);
}

TEST_F(color_picker_pixels, a_folded_picker_shows_no_sliders) {
    mouse(mouse_pressed, {70, 184});
    mouse(mouse_released, {70, 184});
    ASSERT_FALSE(picker_->is_extended_);
    frame();
    // Where the red preset was, the box's background.
    const rgb gone = at({15, 289});
    EXPECT_LT(gone[0], 100);
    // The swatch still shows white.
    EXPECT_EQ(at({70, 20}), (rgb{255, 255, 255}));
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
