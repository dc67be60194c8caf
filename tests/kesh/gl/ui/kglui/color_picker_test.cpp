// The colour picker: RGB and HSV conversions in all six sectors and for
// colours without a hue, the controls a press takes, the wheel, the sliders
// and the presets, the extended form, the colour event and the linked
// button, and pickers too narrow for a wheel or sliders.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/color_picker.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Exercises the colour picker's conversions, hit areas and mouse handling without drawing. A press
// picks a control through grab_at and stores it in grab_; drags act on that stored control until
// the release clears it. Controls change hsv_ and colour_ together, and mouse events report the
// colour under c_id_ and pass it to the linked button. Positions are worked out for the default
// width of 140, unless a test sets another width.
constexpr double eps = 1e-9;
using rgb = color_picker::rgb;

// The label and channel number go into the failure message, because the table tests call this many
// times from one line.
void expect_rgb(const rgb& got, const rgb& want, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], eps) << what << " channel " << i;
}

// Leaves out the fourth entry of colour_, which the conversions must not touch and which is
// checked apart.
rgb rgb_of_picker(const color_picker& p) {
    return {p.colour_[0], p.colour_[1], p.colour_[2]};
}

class color_picker_test : public widget_test {
protected:
    void SetUp() override {
        widget_test::SetUp();
        picker_ = std::make_unique<color_picker>("picker", 18);
    }
    // Passes the same point as the current and the press position, so a drag made here doesn't
    // reveal where the press was. What a held control does must therefore come from the picker's
    // own state.
    bool mouse(int state, const vector2i& at) { return picker_->on_mouse(mouse_at(state, at, at)); }
    // A press and a release at one point.
    void click(const vector2i& at) {
        // A failed ASSERT leaves only this helper, not the calling test, which runs on with its
        // later checks.
        ASSERT_TRUE(mouse(mouse_pressed, at));
        ASSERT_TRUE(mouse(mouse_released, at));
    }

    std::unique_ptr<color_picker> picker_;
};

TEST_F(color_picker_test, construction) {
    EXPECT_EQ(picker_->get_type(), 18);
    EXPECT_EQ(picker_->get_label(), "picker");
    EXPECT_EQ(picker_->size_, (vector2i{140, 320}));
    EXPECT_TRUE(picker_->is_extended_);
    EXPECT_EQ(picker_->c_id_, invalid_id);
    EXPECT_EQ(picker_->lb_id_, invalid_id);
    expect_rgb(rgb_of_picker(*picker_), {1.0, 1.0, 1.0}, "white");
    EXPECT_EQ(picker_->colour_[3], 1.0);
    // A hue of minus one degree, scaled to turns, marks a colour without a hue. It differs from 0,
    // which is red.
    EXPECT_NEAR(picker_->hsv_[0], -1.0 / 360.0, eps);
    EXPECT_EQ(picker_->hsv_[1], 0.0);
    EXPECT_EQ(picker_->hsv_[2], 1.0);
}

// Hue is in turns, not degrees: 30 degrees is 30 / 360. Differences as small as 0.001 count as
// grey, so near black gets saturation 0 and no hue. In the tie row red's formula gives 60 * (0 -
// 0.999) = -59.94, wrapped to 300.06 degrees, where blue's would give 300.
TEST_F(color_picker_test, rgb_to_hsv) {
    struct row {
        const char* what;
        rgb in;
        double hue, saturation, value;
    };
    const row rows[] = {
        {"white", {1.0, 1.0, 1.0}, -1.0 / 360.0, 0.0, 1.0},
        {"black", {0.0, 0.0, 0.0}, -1.0 / 360.0, 0.0, 0.0},
        {"grey", {0.4, 0.4, 0.4}, -1.0 / 360.0, 0.0, 0.4},
        {"near black", {0.001, 0.0, 0.0}, -1.0 / 360.0, 0.0, 0.001},
        {"green", {0.0, 1.0, 0.0}, 1.0 / 3.0, 1.0, 1.0},
        {"dull red", {0.5, 0.25, 0.25}, 0.0, 0.5, 0.5},
        {"sector 0", {1.0, 0.5, 0.0}, 30.0 / 360.0, 1.0, 1.0},
        {"sector 1", {0.5, 1.0, 0.0}, 90.0 / 360.0, 1.0, 1.0},
        {"sector 2", {0.0, 1.0, 0.5}, 150.0 / 360.0, 1.0, 1.0},
        {"sector 3", {0.0, 0.5, 1.0}, 210.0 / 360.0, 1.0, 1.0},
        {"sector 4", {0.5, 0.0, 1.0}, 270.0 / 360.0, 1.0, 1.0},
        {"sector 5", {1.0, 0.0, 0.5}, 330.0 / 360.0, 1.0, 1.0},
        // Red and blue equal within 1/255: red's formula wins.
        {"red ties with blue", {1.0, 0.0, 0.999}, (360.0 - 59.94) / 360.0, 1.0, 1.0},
    };
    for (const row& r : rows) {
        picker_->rgb_to_hsv(r.in[0], r.in[1], r.in[2]);
        EXPECT_NEAR(picker_->hsv_[0], r.hue, eps) << r.what;
        EXPECT_NEAR(picker_->hsv_[1], r.saturation, eps) << r.what;
        EXPECT_NEAR(picker_->hsv_[2], r.value, eps) << r.what;
    }
}

TEST_F(color_picker_test, hsv_to_rgb) {
    struct row {
        const char* what;
        double hue, saturation, value;
        rgb out;
    };
    // Hues half a degree into a whole degree: the conversion takes whole degrees.
    auto deg = [](double d) { return (d + 0.5) / 360.0; };
    const row rows[] = {
        {"sector 0", deg(30), 1.0, 1.0, {1.0, 0.5, 0.0}},
        {"sector 1", deg(90), 1.0, 1.0, {0.5, 1.0, 0.0}},
        {"sector 2", deg(150), 1.0, 1.0, {0.0, 1.0, 0.5}},
        {"sector 3", deg(210), 1.0, 1.0, {0.0, 0.5, 1.0}},
        {"sector 4", deg(270), 1.0, 1.0, {0.5, 0.0, 1.0}},
        {"sector 5", deg(330), 1.0, 1.0, {1.0, 0.0, 0.5}},
        {"sector 0 half saturated, half value", deg(0), 0.5, 0.5, {0.5, 0.25, 0.25}},
        {"sector 3 start", deg(180), 0.5, 1.0, {0.5, 1.0, 1.0}},
        {"grey below the saturation threshold", deg(120), 0.0009, 0.7, {0.7, 0.7, 0.7}},
        {"a hue of 359.5 degrees rounds to 0", 359.5 / 360.0, 1.0, 1.0, {1.0, 0.0, 0.0}},
        {"a hue of one turn is red", 1.0, 1.0, 1.0, {1.0, 0.0, 0.0}},
        // No hue with a saturation: the channel below 0 is held at 0.
        {"undefined hue, saturated", -1.0 / 360.0, 1.0, 1.0, {1.0, 0.0, 0.0}},
        {"undefined hue, half saturated", -1.0 / 360.0, 0.5, 1.0, {1.0, 0.5 - 0.5 / 60.0, 0.5}},
        {"a hue far below zero", -0.5, 1.0, 1.0, {1.0, 0.0, 1.0}},
    };
    for (const row& r : rows) {
        // Set again for every row, so that a conversion overwriting the fourth entry is noticed.
        picker_->colour_[3] = 0.25;
        picker_->hsv_to_rgb(r.hue, r.saturation, r.value);
        expect_rgb(rgb_of_picker(*picker_), r.out, r.what);
        EXPECT_EQ(picker_->colour_[3], 0.25) << r.what;
        // The comparison above allows an error of eps, so a channel at -1e-10 would pass it. The
        // range is checked strictly here.
        for (double c : rgb_of_picker(*picker_)) {
            EXPECT_GE(c, 0.0) << r.what;
            EXPECT_LE(c, 1.0) << r.what;
        }
    }
}

// Areas include both edges. The wheel answers in its whole square, so the corner {10, 40} counts
// though it is about 85 from the centre. Slider columns span x 10 to 60 and 80 to 130, with rows
// 30 apart. Preset cells start every 21 pixels, 11 plus a gap of 10: x = 52 is the third cell,
// which in the second row is 15 + 2 = 17.
TEST_F(color_picker_test, the_controls_a_press_takes) {
    // W 140: wheel radius 60 around (70, 100), preset cells of 11.
    struct row {
        vector2i at;
        int grab;
    };
    const row rows[] = {
        {{70, 100}, picker_grab_wheel}, {{10, 40}, picker_grab_wheel},   {{130, 160}, picker_grab_wheel},
        {{9, 100}, picker_grab_none},   {{70, 161}, picker_grab_none},   {{62, 182}, picker_grab_arrow},
        {{78, 184}, picker_grab_arrow}, {{79, 184}, picker_grab_none},   {{10, 190}, picker_grab_red},
        {{60, 203}, picker_grab_red},   {{61, 203}, picker_grab_none},   {{60, 204}, picker_grab_none},
        {{30, 220}, picker_grab_red + 1}, {{30, 250}, picker_grab_red + 2}, {{80, 190}, picker_grab_hue},
        {{130, 233}, picker_grab_hue + 1}, {{131, 233}, picker_grab_none}, {{100, 263}, picker_grab_hue + 2},
        {{10, 283}, 9},                 {{21, 294}, 9},                  {{22, 294}, picker_grab_none},
        {{115, 290}, 14},               {{126, 283}, 14},                {{20, 295}, picker_grab_none},
        {{10, 304}, 15},                {{52, 310}, 17},                 {{126, 315}, 20},
        {{126, 316}, picker_grab_none},
    };
    for (const row& r : rows) EXPECT_EQ(picker_->grab_at(r.at), r.grab) << r.at.x() << "," << r.at.y();
    // Folded: only the wheel and the arrow.
    picker_->is_extended_ = false;
    EXPECT_EQ(picker_->grab_at({10, 190}), picker_grab_none);
    EXPECT_EQ(picker_->grab_at({10, 283}), picker_grab_none);
    EXPECT_EQ(picker_->grab_at({70, 184}), picker_grab_arrow);
}

// Hue starts at 0 straight below the centre and grows clockwise on screen, a quarter turn per
// side. Saturation is the distance over the radius: 30 / 60 = 0.5. The corner {10, 40} lies midway
// between left and above, so its hue is (0.25 + 0.5) / 2 = 0.375, and its distance is capped at
// saturation 1.
TEST_F(color_picker_test, the_wheel_sets_hue_and_saturation_by_angle_and_distance) {
    struct row {
        const char* what;
        vector2i at;
        double hue, saturation;
        rgb out;
    };
    const row rows[] = {
        {"below the centre", {70, 130}, 0.0, 0.5, {1.0, 0.5, 0.5}},
        {"left of the centre", {40, 100}, 0.25, 0.5, {0.75, 1.0, 0.5}},
        {"above the centre", {70, 70}, 0.5, 0.5, {0.5, 1.0, 1.0}},
        {"right of the centre", {100, 100}, 0.75, 0.5, {0.75, 0.5, 1.0}},
        {"the centre", {70, 100}, 0.0, 0.0, {1.0, 1.0, 1.0}},
        {"a corner outside the disc", {10, 40}, 0.375, 1.0, {0.0, 1.0, 0.25}},
    };
    for (const row& r : rows) {
        ASSERT_TRUE(mouse(mouse_pressed, r.at));
        EXPECT_EQ(picker_->grab_, picker_grab_wheel) << r.what;
        EXPECT_NEAR(picker_->hsv_[0], r.hue, 1e-9) << r.what;
        EXPECT_NEAR(picker_->hsv_[1], r.saturation, 1e-12) << r.what;
        EXPECT_EQ(picker_->hsv_[2], 1.0) << r.what;
        expect_rgb(rgb_of_picker(*picker_), r.out, r.what);
        ASSERT_TRUE(mouse(mouse_released, r.at));
        EXPECT_EQ(picker_->grab_, picker_grab_none);
    }
    // The held wheel follows the angle outside the disc, at saturation 1.
    ASSERT_TRUE(mouse(mouse_pressed, {70, 130}));
    // 300 below the centre would be a saturation of 5 without the cap; the direction is unchanged,
    // so the hue stays 0.
    ASSERT_TRUE(mouse(mouse_dragged, {70, 400}));
    EXPECT_EQ(picker_->hsv_[1], 1.0);
    expect_rgb(rgb_of_picker(*picker_), {1.0, 0.0, 0.0}, "dragged out");
}

// A slider's value is the distance from its left edge over its width of 50, held to 0 to 1: red at
// x = 35 is (35 - 10) / 50 = 0.5. The y position matters only for the press.
TEST_F(color_picker_test, sliders_follow_the_pointer_x_only) {
    // Red slider: the held control keeps acting wherever the pointer goes.
    ASSERT_TRUE(mouse(mouse_pressed, {35, 195}));
    EXPECT_EQ(picker_->grab_, picker_grab_red);
    expect_rgb(rgb_of_picker(*picker_), {0.5, 1.0, 1.0}, "red at the middle");
    // Changing an RGB channel also refreshes hsv_, so the HSV sliders carry on from the new
    // colour. The value slider below relies on this hue.
    EXPECT_NEAR(picker_->hsv_[0], 0.5, eps);
    ASSERT_TRUE(mouse(mouse_dragged, {-50, 10}));
    expect_rgb(rgb_of_picker(*picker_), {0.0, 1.0, 1.0}, "red left of the slider");
    ASSERT_TRUE(mouse(mouse_released, {-50, 10}));

    // Value slider at the middle.
    ASSERT_TRUE(mouse(mouse_pressed, {105, 255}));
    EXPECT_EQ(picker_->grab_, picker_grab_hue + 2);
    // The right column starts at 80: (105 - 80) / 50 = 0.5.
    EXPECT_NEAR(picker_->hsv_[2], 0.5, eps);
    expect_rgb(rgb_of_picker(*picker_), {0.0, 0.5, 0.5}, "value at the middle");
    ASSERT_TRUE(mouse(mouse_dragged, {500, 255}));
    EXPECT_EQ(picker_->hsv_[2], 1.0);
    ASSERT_TRUE(mouse(mouse_released, {500, 255}));

    // Hue slider at a third, on a saturated colour.
    picker_->hsv_ = {0.0, 1.0, 1.0};
    ASSERT_TRUE(mouse(mouse_pressed, {80 + 17, 195}));
    EXPECT_NEAR(picker_->hsv_[0], 17.0 / 50.0, eps);
    ASSERT_TRUE(mouse(mouse_released, {80 + 17, 195}));
}

TEST_F(color_picker_test, saturation_dragged_from_white_stays_a_colour) {
    // White has no hue; the saturation slider pulls it towards red without
    // a channel below 0.
    ASSERT_TRUE(mouse(mouse_pressed, {130, 225}));
    EXPECT_EQ(picker_->grab_, picker_grab_hue + 1);
    EXPECT_EQ(picker_->hsv_[1], 1.0);
    expect_rgb(rgb_of_picker(*picker_), {1.0, 0.0, 0.0}, "saturated from white");
    // Green ends a little below 0.5 because hsv_ still holds the hue of minus one degree. Had the
    // hue been worked out again from the red of the previous step, it would be 0 and green exactly
    // 0.5.
    ASSERT_TRUE(mouse(mouse_dragged, {105, 225}));
    expect_rgb(rgb_of_picker(*picker_), {1.0, 0.5 - 0.5 / 60.0, 0.5}, "half saturated from white");
}

// A preset is only armed by the press and applied by the release, unlike the wheel and sliders,
// which act at once. The connected id is set so that the events can be counted at the end.
TEST_F(color_picker_test, presets_take_effect_when_released_on_the_pressed_cell) {
    picker_->c_id_ = 600;
    click({15, 288});  // red
    expect_rgb(rgb_of_picker(*picker_), {1.0, 0.0, 0.0}, "red preset");
    EXPECT_NEAR(picker_->hsv_[0], 0.0, eps);
    EXPECT_EQ(picker_->hsv_[1], 1.0);
    // Pressed on grey 0.2, released on grey 0.4: nothing.
    ASSERT_TRUE(mouse(mouse_pressed, {35, 310}));
    // x = 35 lies in the second cell, 31 to 42, of the second row: 15 + 1 = 16. The release at x =
    // 55 is in the third.
    EXPECT_EQ(picker_->grab_, 16);
    ASSERT_TRUE(mouse(mouse_released, {55, 310}));
    expect_rgb(rgb_of_picker(*picker_), {1.0, 0.0, 0.0}, "moved off the preset");
    // The release is measured with the unrounded cell, a = 70 / 6: the last
    // cell of row 2 starts at 118.3 there (115 for the press).
    ASSERT_TRUE(mouse(mouse_pressed, {115, 315}));
    EXPECT_EQ(picker_->grab_, 20);
    ASSERT_TRUE(mouse(mouse_released, {115, 315}));
    expect_rgb(rgb_of_picker(*picker_), {1.0, 0.0, 0.0}, "released left of the unrounded cell");
    // x = 120 lies in both the press cell, 115 to 126, and the release cell starting at 10 + 5 *
    // (70 / 6 + 10) = 118.3.
    click({120, 315});
    expect_rgb(rgb_of_picker(*picker_), {1.0, 1.0, 1.0}, "white preset");
    EXPECT_EQ(picker_->hsv_[1], 0.0);

    const std::vector<event> got = take_events();
    // Four presses and four releases, one event each. Index 2 is the press on the missed preset
    // and index 3 its release, which still reports the old red.
    ASSERT_EQ(got.size(), 8u);
    expect_rgb({got[3].a_data, got[3].b_data, got[3].c_data}, {1.0, 0.0, 0.0}, "final event of the missed preset");
    EXPECT_TRUE(got[3].b_value);
    EXPECT_FALSE(got[2].b_value);
}

TEST_F(color_picker_test, the_arrow_folds_and_unfolds_the_picker) {
    auto* box = new probe_container("box", 100);
    ui()->add_top_container(box);
    auto* picker = new color_picker("boxed", 19);
    picker->set_placement(placement_free);
    box->add_item(picker);
    auto click_at = [&](const vector2i& press, const vector2i& release) {
        ASSERT_TRUE(picker->on_mouse(mouse_at(mouse_pressed, press, press)));
        ASSERT_TRUE(picker->on_mouse(mouse_at(mouse_released, release, press)));
    };
    // Read after the picker was added, so that only updates caused by the click make the count
    // grow.
    const int updates = box->updates_;
    click_at({70, 184}, {70, 184});
    EXPECT_FALSE(picker->is_extended_);
    EXPECT_EQ(picker->size_, (vector2i{140, 200}));
    EXPECT_GT(box->updates_, updates);
    click_at({70, 184}, {70, 184});
    EXPECT_TRUE(picker->is_extended_);
    // Unfolding gives a height of 360, not the 320 the picker was constructed with.
    EXPECT_EQ(picker->size_, (vector2i{140, 360}));
    // Pressed on the arrow, released off it: nothing.
    click_at({70, 184}, {70, 150});
    EXPECT_TRUE(picker->is_extended_);
    // A picker wider than 140 is put back to 140.
    picker->size_ = vector2i{200, 360};
    // The arrow moves with the width: at 200 the wheel radius is (200 - 20) / 2 = 90, which puts
    // the arrow at y = 2 * 90 + 64 = 244. At 140 the same sum gives 2 * 60 + 64 = 184.
    click_at({100, 2 * 90 + 64}, {100, 2 * 90 + 64});
    EXPECT_EQ(picker->size_, (vector2i{140, 200}));
}

// The point {5, 5} lies on no control, so the colour stays as set while events still go out. Only
// the release sets b_value, which lets a receiver tell the final colour from passing ones.
TEST_F(color_picker_test, every_mouse_event_sends_the_colour_under_the_connected_id) {
    ASSERT_TRUE(mouse(mouse_dragged, {5, 5}));  // no id: nothing sent
    EXPECT_TRUE(take_events().empty());
    picker_->c_id_ = 600;
    picker_->c_sid_ = "fill";
    picker_->colour_ = {0.2, 0.4, 0.6, 0.5};
    EXPECT_TRUE(mouse(mouse_dragged, {5, 5}));
    EXPECT_TRUE(mouse(mouse_wheel_forward, {5, 5}));
    EXPECT_TRUE(mouse(mouse_released, {5, 5}));
    const std::vector<event> got = take_events();
    ASSERT_EQ(got.size(), 3u);
    for (const event& e : got) {
        EXPECT_EQ(e.type, 18);
        EXPECT_EQ(e.event_type, event_kind::value_changed);
        EXPECT_EQ(e.id, 600);
        EXPECT_EQ(e.string_id, "fill");
        EXPECT_EQ(e.a_data, 0.2);
        EXPECT_EQ(e.b_data, 0.4);
        EXPECT_EQ(e.c_data, 0.6);
        // The fourth entry of colour_ is 0.5 here, yet the event carries -1 in its place.
        EXPECT_EQ(e.d_data, -1.0);
    }
    EXPECT_FALSE(got[0].b_value);
    EXPECT_FALSE(got[1].b_value);
    EXPECT_TRUE(got[2].b_value);
}

// The picker is in no container itself, so the button is found through the toolkit, not among the
// picker's neighbours. Both the id and the string id have to match: with the id still 700 but
// another string id, the button keeps its red.
TEST_F(color_picker_test, the_linked_button_takes_the_colour) {
    auto* box = new probe_container("box", 100);
    ui()->add_top_container(box);
    auto* target = new button("target", 700);
    target->set_string_id("swatch");
    box->add_item(target);
    picker_->lb_id_ = 700;
    picker_->lb_sid_ = "swatch";
    click({15, 288});
    EXPECT_FALSE(target->auto_colours_);
    EXPECT_EQ(target->colour_, (colour4d{1.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(target->second_colour_, (colour4d{1.0, 0.0, 0.0, 1.0}));
    // A link that finds nothing is passed over.
    picker_->lb_sid_ = "other";
    click({15, 310});
    EXPECT_EQ(target->colour_, (colour4d{1.0, 0.0, 0.0, 1.0}));
}

TEST_F(color_picker_test, pickers_too_narrow_for_a_wheel_or_sliders_keep_their_colour) {
    struct row {
        int width;
        vector2i at;
    };
    // Width 20: no wheel radius; width 40: sliders of no width (the press
    // areas still reach them).
    const row rows[] = {{20, {10, 40}}, {21, {10, 40}}, {40, {10, 90}}, {40, {30, 90}}, {40, {10, 150}}};
    for (const row& r : rows) {
        color_picker narrow("narrow", 19);
        narrow.size_ = vector2i{r.width, 320};
        ASSERT_TRUE(narrow.on_mouse(mouse_at(mouse_pressed, r.at, r.at)));
        ASSERT_TRUE(narrow.on_mouse(mouse_at(mouse_dragged, r.at + vector2i{3, 3}, r.at)));
        // The control is still held through the drag; only its effect on the colour is skipped.
        EXPECT_NE(narrow.grab_, picker_grab_none) << r.width << " at " << r.at.x() << "," << r.at.y();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(narrow.colour_[i], 1.0) << r.width;
        EXPECT_EQ(narrow.hsv_[1], 0.0) << r.width;
        EXPECT_EQ(narrow.hsv_[2], 1.0) << r.width;
    }
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
