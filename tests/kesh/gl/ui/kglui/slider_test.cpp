// The slider: value text and tooltip, sizing and orientation, the drag,
// wheel and reset arithmetic with the flags of the value events, the scroll
// bar's knob, zones and steps, and values that would divide by zero or
// overflow an int.

#include "kesh/gl/ui/kglui/slider.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/kglui_math.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using counting_slider = counting_editor<slider>;

// Adds nothing to the drag fixture. It groups the slider tests and gives the scroll bar fixture
// below a base with the same gesture helpers and event queue.
class slider_test : public drag_test {};

TEST_F(slider_test, value_text_follows_label_and_precision) {
    struct row {
        std::string name;
        double value;
        int precision;
        std::string text;
    };
    // The value is rounded before its sign is chosen: -0.3 at no decimals gives "0", while -0.6
    // gives "-1". 2.5 and 31.25 are exact ties in binary and go to the even digit, so they print
    // as "2" and "31.2".
    const std::vector<row> rows = {
        {"Camera Min Count", 0.0, 2, "Camera Min Count: 0.00"},
        {"Camera Min Count", 0.0, 0, "Camera Min Count: 0"},
        {"", 0.0, 2, "0.00"},
        {"", -0.3, 0, "0"},       // never a negative zero
        {"", -0.0, 0, "0"},
        {"", -0.6, 0, "-1"},
        {"", -0.3, 1, "-0.3"},
        {"", 2.5, -3, "2"},       // a negative precision prints no decimals
        {"Gain", 31.25, 1, "Gain: 31.2"},
    };
    for (const row& r : rows) {
        slider s(r.name, 1, r.value, -100.0, 100.0);
        s.set_slider_precision(r.precision);
        EXPECT_EQ(s.get_value_text(), r.text) << r.name << " " << r.value << " " << r.precision;
        // The precision is stored exactly as it was set, -3 included. Treating a negative number
        // as no decimals happens when the text is printed.
        EXPECT_EQ(s.slider_precision_, r.precision);
    }
    // A new label rebuilds the text.
    slider s("Min", 1, 1.0, 0.0, 2.0);
    // The text is a stored string, so changing the label has to rebuild it. The two decimals come
    // from the default precision.
    s.set_label("Max");
    EXPECT_EQ(s.get_value_text(), "Max: 1.00");
}

TEST_F(slider_test, huge_precision_prints_capped_decimals_and_keeps_the_setting) {
    slider s("", 1, 1.0 / 3.0, 0.0, 1.0);
    s.set_slider_precision(std::numeric_limits<int>::max());
    EXPECT_EQ(s.slider_precision_, std::numeric_limits<int>::max());
    // The 2 stands for the leading "0."; the rest is the cap on decimals. Without the cap, INT_MAX
    // decimals would ask for a text of about two billion characters.
    EXPECT_EQ(s.get_value_text().size(), 2u + slider::max_printed_decimals);
    EXPECT_EQ(s.get_value_text().substr(0, 6), "0.3333");
}

TEST_F(slider_test, tooltip_lists_label_value_and_range) {
    slider s("Gain", 1, 1.0 / 3.0, 0.0, 1.0);
    // The tooltip has its own number format, independent of the slider precision: up to eight
    // significant digits without trailing zeros. So 1/3 gives 0.33333333 and 1234567.891 gives
    // 1234567.9.
    EXPECT_EQ(s.get_tooltip(), "Gain\nvalue : 0.33333333\nmin : 0\nmax : 1");
    s.set_tooltip("Input level");
    EXPECT_EQ(s.get_tooltip(), "Gain\nvalue : 0.33333333\nmin : 0\nmax : 1\nInput level");
    slider unnamed("", 2, 1234567.891, -5.0, 1e9);
    // An empty label still takes up its line, so the tooltip starts with a line break. Code that
    // splits the text by lines can rely on the value being on the second one.
    EXPECT_EQ(unnamed.get_tooltip(), "\nvalue : 1234567.9\nmin : -5\nmax : 1e+09");
    // The scroll bar look suppresses the whole tooltip, including the text set above.
    s.apply_skin_type(skin_type_scroll_bar);
    EXPECT_EQ(s.get_tooltip(), "");
}

TEST_F(slider_test, sizing_and_orientation) {
    slider s("", 1, 0.0, 0.0, 1.0);
    EXPECT_EQ(s.get_size(), (vector2i{120, 14}));
    EXPECT_EQ(s.get_skin_type(), skin_type_slider);
    EXPECT_EQ(s.text_alignment_, (std::array<int, 2>{1, 0}));
    // size_ is stored as length by thickness, whatever the orientation. Applying the slider skin
    // puts the thickness back to 14, so a height written by hand does not survive it.
    s.size_.y() = 30;
    s.apply_skin_type(skin_type_slider);
    EXPECT_EQ(s.size_.y(), 14);
    s.size_.y() = 30;
    s.apply_skin_type(skin_type_scroll_bar);  // no picture: the height stays
    EXPECT_EQ(s.size_, (vector2i{120, 30}));
    // Turning the slider vertical leaves size_ alone and swaps the two numbers in the getters: a
    // stored 120 by 30 is reported as 30 by 120. Code that reads size_ directly has to allow for
    // this.
    s.vertical_ = true;
    EXPECT_EQ(s.get_size(), (vector2i{30, 120}));
    EXPECT_EQ(s.get_width(), 30);
    EXPECT_EQ(s.get_height(), 120);
    // Lengths of zero or less are ignored, which leaves the last valid length of 120 in place.
    s.set_length(0);
    s.set_length(-4);
    EXPECT_EQ(s.size_.x(), 120);
    s.set_length(200);
    EXPECT_EQ(s.get_size(), (vector2i{30, 200}));
}

TEST_F(slider_test, fill_follows_value) {
    struct row {
        double value, min, max;
        int n, fill;
    };
    // Inside the range the fill is the value's share of the pixels: 15 of 30 over 118 pixels is
    // 59. Values outside are held to 0 or 118. An empty range (5 to 5) and a reversed one (2 down
    // to 0) give a full bar in these rows.
    const std::vector<row> rows = {
        {0.0, 0.0, 30.0, 118, 0},    {15.0, 0.0, 30.0, 118, 59}, {30.0, 0.0, 30.0, 118, 118},
        {45.0, 0.0, 30.0, 118, 118}, {-5.0, 0.0, 30.0, 118, 0},  {5.0, 5.0, 5.0, 118, 118},
        {1.0, 2.0, 0.0, 50, 50},
    };
    for (const row& r : rows) {
        slider s("", 1, r.value, r.min, r.max);
        EXPECT_EQ(s.fill_pixels(r.n), r.fill) << r.value << " in " << r.min << ".." << r.max;
    }
}

TEST_F(slider_test, drag_steps_on_a_120_pixel_slider) {
    struct row {
        const char* name;
        modifiers keys;
        double change;
    };
    // A drag over the full length covers the full range, so 12 of 120 pixels over a range of 30
    // change the value by 3. Shift takes a tenth of that, and shift with ctrl a thousandth. The
    // third flag of the modifiers is shift, the first is ctrl.
    const std::vector<row> rows = {
        {"plain", {}, 3.0},
        {"shift", {false, false, true}, 0.3},
        {"shift ctrl", {true, false, true}, 0.003},
    };
    for (const row& r : rows) {
        slider s("", 1, 10.0, 0.0, 30.0);
        ASSERT_EQ(s.size_.x(), 120);
        drag(s, {50, 7}, {{62, 7}}, r.keys);
        EXPECT_NEAR(s.value_, 10.0 + r.change, 1e-9) << r.name;
        // Dragging back the other way undoes it.
        drag(s, {50, 7}, {{38, 7}}, r.keys);
        EXPECT_NEAR(s.value_, 10.0, 1e-9) << r.name;
    }
}

TEST_F(slider_test, drag_clamps_unless_ctrl_and_vertical_grows_downwards) {
    slider s("", 1, 28.0, 0.0, 30.0);
    // 60 of 120 pixels are worth 15, so 28 would become 43 and is held at 30. The same drag with
    // ctrl then starts from 30 and reaches 45, past the maximum.
    drag(s, {50, 7}, {{110, 7}});
    EXPECT_EQ(s.value_, 30.0);
    drag(s, {50, 7}, {{110, 7}}, {true, false, false});
    EXPECT_EQ(s.value_, 45.0);
    // With the value beyond the range, the fill stops at the full bar while the text still shows
    // the real number.
    EXPECT_EQ(s.fill_pixels(118), 118);
    EXPECT_EQ(s.get_value_text(), "45.00");

    slider v("", 2, 10.0, 0.0, 30.0);
    v.vertical_ = true;
    // Screen y grows downwards and so does the value: 12 pixels down add 3. The second move
    // changes x alone, which a vertical slider ignores.
    drag(v, {7, 50}, {{7, 62}, {20, 62}});  // across moves change nothing
    EXPECT_NEAR(v.value_, 13.0, 1e-9);
}

TEST_F(slider_test, value_event_flags_per_gesture) {
    struct expected {
        double value;
        bool final;
        bool first;
    };
    // need_remote_update marks the last event of a gesture, and b_value tells whether the value
    // event is the first one. The event count is an ASSERT inside a lambda, so a mismatch leaves
    // the lambda but the rest of the test still runs.
    auto check = [&](const char* name, const std::vector<expected>& want) {
        const std::vector<event> got = take_events();
        ASSERT_EQ(got.size(), want.size()) << name;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].type, item_type_slider) << name << i;
            EXPECT_EQ(got[i].event_type, event_kind::value_changed) << name << i;
            EXPECT_EQ(got[i].id, 7) << name << i;
            EXPECT_EQ(got[i].string_id, "gain") << name << i;
            EXPECT_NEAR(got[i].d_value, want[i].value, 1e-9) << name << i;
            EXPECT_EQ(got[i].need_remote_update, want[i].final) << name << i;
            EXPECT_EQ(got[i].b_value, want[i].first) << name << i;
        }
    };
    counting_slider s("", 7, 10.0, 0.0, 30.0);
    s.set_string_id("gain");

    // A press and release without a move still sends one event on release. It is both first and
    // final, and carries the unchanged value.
    drag(s, {50, 7}, {});
    check("click", {{10.0, true, true}});

    drag(s, {50, 7}, {{54, 7}, {54, 7}, {58, 7}});  // a zero move sends nothing
    // Four pixels are worth 1, which gives 11 and then 12. The release repeats 12 as the final
    // event, so a receiver that acts on final events alone still gets the end value.
    check("drag", {{11.0, false, true}, {12.0, false, false}, {12.0, true, false}});
    // dragged_ belongs to the class and is shared by all sliders. If the release left it set, the
    // next gesture, even on another slider, would start as if a drag were under way.
    EXPECT_FALSE(slider::dragged_);
    EXPECT_FALSE(s.pressed_);

    // Ctrl together with the second modifier puts the value back to the one given to the
    // constructor. The press sends it at once, and the release sends it again as final.
    drag(s, {50, 7}, {}, {true, true, false});
    check("reset", {{10.0, false, true}, {10.0, true, true}});

    s.wheel_enabled_ = true;
    // A wheel notch moves the value by 5% of the range, here 1.5 of 30, and with shift by 1%, here
    // 0.3. The middle button in the first call shows that wheel events are not filtered by button.
    EXPECT_TRUE(s.on_mouse(mouse_at(mouse_wheel_forward, {5, 5}, {}, origin_, {}, mouse_button_middle)));
    EXPECT_TRUE(s.on_mouse(mouse_at(mouse_wheel_backward, {5, 5}, {}, origin_, {false, false, true})));
    check("wheel", {{11.5, false, false}, {11.2, false, false}});

    // The second press of a double press opens the editor instead of starting a drag. pressed_
    // must stay false, or the pointer's next move would change the value behind the editor.
    EXPECT_TRUE(s.on_mouse(mouse_at(mouse_double_clicked, {5, 5}, {5, 5}, origin_)));
    EXPECT_EQ(s.editor_opened, 1);
    EXPECT_FALSE(s.pressed_);
    check("double press", {});

    // Other buttons and moves without a press are not taken.
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_pressed, {5, 5}, {5, 5}, origin_, {}, mouse_button_right)));
    // This also proves that the refused right press left nothing behind: had it set pressed_, the
    // move would be taken as a drag.
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_dragged, {9, 5}, {5, 5}, origin_)));
    check("ignored", {});
}

TEST_F(slider_test, wheel_needs_the_flag_and_runs_against_a_vertical_slider) {
    slider s("", 1, 10.0, 0.0, 20.0);
    // With the flag off, which is the default, the wheel is refused, so the caller can offer it to
    // something else.
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_wheel_forward, {5, 5})));
    EXPECT_EQ(s.value_, 10.0);
    s.wheel_enabled_ = true;
    s.vertical_ = true;
    // A vertical slider has its minimum at the top, so wheeling forward lowers the value: 5% of 20
    // takes 10 to 9.
    EXPECT_TRUE(s.on_mouse(mouse_at(mouse_wheel_forward, {5, 5})));
    EXPECT_NEAR(s.value_, 9.0, 1e-12);
    // 19.5 plus a step of 1 would be 20.5; the wheel holds the result at the maximum.
    s.value_ = 19.5;
    EXPECT_TRUE(s.on_mouse(mouse_at(mouse_wheel_backward, {5, 5})));
    EXPECT_EQ(s.value_, 20.0);
}

TEST_F(slider_test, f2_opens_the_editor_only_without_modifiers) {
    counting_slider s("", 1, 0.0, 0.0, 1.0);
    int pressed = 1;
    int released = 3;
    // The key's action is passed by pointer: 1 is a press and 3 a release. on_key returns false
    // even when it opens the editor, so the result does not tell whether anything happened.
    EXPECT_FALSE(s.on_key(0x71, &released));
    EXPECT_EQ(s.editor_opened, 0);
    EXPECT_FALSE(s.on_key(0x71, &pressed));
    EXPECT_EQ(s.editor_opened, 1);
    EXPECT_FALSE(s.on_key(0x26, &pressed));  // no keyboard stepping
    EXPECT_EQ(s.value_, 0.0);
    // Setting the flag by hand imitates an open editor, which blocks a second opening. Afterwards
    // editable_ blocks both F2 and the double press, so the count stays at 1.
    s.edit_enable_ = true;
    EXPECT_FALSE(s.on_key(0x71, &pressed));
    s.edit_enable_ = false;
    s.editable_ = false;
    EXPECT_FALSE(s.on_key(0x71, &pressed));
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_double_clicked, {5, 5}, {5, 5})));
    EXPECT_EQ(s.editor_opened, 1);
}

// A container whose horizontal scroll bar is 200 long and 10 thick over a
// content `content` wide, with a view 200 wide.
class scroll_bar_test : public slider_test {
protected:
    // The container goes before the base fixture is torn down, so the bar does not outlive what
    // that fixture set up.
    void TearDown() override {
        box_.reset();
        slider_test::TearDown();
    }
    // One container serves the whole test, and a further call gives it a new content width and the
    // standard bar size again. box_ owns the returned bar. Changes to its length must come after
    // this call, which sets it back to 200.
    slider& bar(int content) {
        if (!box_) box_ = std::make_unique<probe_container>();
        box_->create_horizontal_scroll_bar();
        box_->h_bar_shown_ = true;
        box_->size_ = vector2i{200, 100};
        box_->content_size_ = vector2i{content, 100};
        slider& s = *box_->get_horizontal_scroll_bar();
        s.set_length(200);
        s.size_.y() = 10;
        return s;
    }
    std::unique_ptr<probe_container> box_;
};

TEST_F(scroll_bar_test, knob_geometry_and_zones) {
    slider& s = bar(400);
    EXPECT_EQ(s.get_skin_type(), skin_type_scroll_bar);
    EXPECT_DOUBLE_EQ(s.knob_fraction(), 0.5);
    struct row {
        double value;
        int start, end;
    };
    // The track runs from 15 to 185: 10 pixels of box and 5 of gap at each end of 200. The knob
    // covers half of those 170 pixels, so it has 85 left to travel. At 0.5 it starts at 15 + 42.5,
    // cut to 57.
    for (const row& r : {row{0.0, 15, 100}, row{0.5, 57, 142}, row{1.0, 100, 185}}) {
        s.value_ = r.value;
        EXPECT_EQ(s.knob_start(), r.start) << r.value;
        EXPECT_EQ(s.knob_end(), r.end) << r.value;
        EXPECT_EQ(s.knob_end() - s.knob_start(), 85);
    }
    s.value_ = 0.5;
    struct zone_row {
        vector2i at;
        int zone;
    };
    // With the knob from 57 to 142, the edges of the boxes and the track belong to neither. Points
    // such as x = 15 or y = 0 fall through to the knob, which is the answer when no other zone
    // claims the point.
    const std::vector<zone_row> zones = {
        {{5, 5}, scroll_zone_start_box},  {{195, 5}, scroll_zone_end_box},  {{30, 5}, scroll_zone_track_before},
        {{100, 5}, scroll_zone_knob},     {{160, 5}, scroll_zone_track_after}, {{15, 5}, scroll_zone_knob},
        {{5, 0}, scroll_zone_knob},       {{5, 10}, scroll_zone_knob},     {{0, 5}, scroll_zone_knob},
    };
    for (const zone_row& z : zones) EXPECT_EQ(s.zone_at(z.at), z.zone) << z.at.x() << "," << z.at.y();
    slider plain("", 1, 0.5, 0.0, 1.0);
    EXPECT_EQ(plain.zone_at({5, 5}), scroll_zone_none);
    plain.apply_skin_type(skin_type_scroll_bar);
    // A bar outside a container has no content to measure and uses a fixed share of 0.2. A bar
    // that its container marks as hidden reports 1.0 instead.
    EXPECT_DOUBLE_EQ(plain.knob_fraction(), 0.2);
    box_->h_bar_shown_ = false;
    EXPECT_DOUBLE_EQ(s.knob_fraction(), 1.0);
}

TEST_F(scroll_bar_test, knob_keeps_a_length_a_pointer_can_take) {
    // Track 200 - 20 - 10 = 170 pixels. The covered share falls to 3 pixels
    // at 50 times the view and to 0 far beyond; the knob stays 16 long,
    // starts at the track's start, ends at its end, and the zones agree.
    const int track_start = 15, track_end = 185;
    for (int content : {10'000, 100'000, 20'000'000}) {
        slider& s = bar(content);
        for (double v : {0.0, 0.5, 1.0}) {
            s.value_ = v;
            EXPECT_EQ(s.knob_end() - s.knob_start(), slider::scroll_knob_min_length) << content << " " << v;
            EXPECT_GE(s.knob_start(), track_start);
            EXPECT_LE(s.knob_end(), track_end);
        }
        s.value_ = 0.0;
        EXPECT_EQ(s.knob_start(), track_start) << content;
        s.value_ = 1.0;
        EXPECT_EQ(s.knob_end(), track_end) << content;
        s.value_ = 0.5;
        const int middle = (s.knob_start() + s.knob_end()) / 2;
        EXPECT_EQ(s.zone_at({middle, 5}), scroll_zone_knob) << content;
        // Two pixels beyond the knob's ends keep clear of the edge pixels, which may count as the
        // knob.
        EXPECT_EQ(s.zone_at({s.knob_start() - 2, 5}), scroll_zone_track_before) << content;
        EXPECT_EQ(s.zone_at({s.knob_end() + 2, 5}), scroll_zone_track_after) << content;
    }
    // A track shorter than the minimum is all knob.
    slider& s = bar(100'000);
    s.set_length(40);  // track 40 - 30 = 10
    s.value_ = 0.7;
    EXPECT_EQ(s.knob_start(), 15);
    EXPECT_EQ(s.knob_end(), 25);
}

TEST_F(scroll_bar_test, presses_step_and_stay_in_range) {
    slider& s = bar(400);
    struct row {
        double from;
        vector2i at;
        double to;
    };
    // An end box moves the value by 0.05 and the track by 0.1, while a press on the knob changes
    // nothing. Steps stop at the ends: 0.98 + 0.05 gives 1.0. The knob's place depends on the
    // starting value, so x = 160 is behind it at 0.0.
    const std::vector<row> rows = {
        {0.5, {195, 5}, 0.55}, {0.5, {5, 5}, 0.45},  {0.0, {160, 5}, 0.1}, {1.0, {30, 5}, 0.9},
        {0.98, {195, 5}, 1.0}, {0.02, {5, 5}, 0.0}, {0.5, {100, 5}, 0.5},
    };
    for (const row& r : rows) {
        s.value_ = r.from;
        ASSERT_TRUE(s.on_mouse(mouse_at(mouse_pressed, r.at, r.at, origin_)));
        EXPECT_NEAR(s.value_, r.to, 1e-12) << r.from << " at " << r.at.x();
        EXPECT_TRUE(s.on_mouse(mouse_at(mouse_released, r.at, r.at, origin_)));
        EXPECT_EQ(s.pressed_zone_, 0);
    }
}

TEST_F(scroll_bar_test, drag_scales_by_the_hidden_part_and_ctrl_keeps_the_range) {
    slider& s = bar(400);  // half hidden: 10 pixels move the value by 0.1
    s.value_ = 0.2;
    // Half of the content is hidden, so 10 pixels count as 10 / (200 * 0.5) = 0.1, twice the share
    // that a plain slider of this length would give.
    drag(s, {100, 5}, {{110, 5}});
    EXPECT_NEAR(s.value_, 0.3, 1e-12);
    // On a plain slider ctrl lifts the limits. A scroll bar has to keep them, because its value is
    // a position inside the content.
    drag(s, {100, 5}, {{400, 5}}, {true, false, false});
    EXPECT_EQ(s.value_, 1.0);
    drag(s, {100, 5}, {{-400, 5}}, {true, false, true});
    EXPECT_GE(s.value_, 0.0);
}

TEST_F(scroll_bar_test, no_step_when_a_divisor_is_not_positive) {
    // Content 0, content equal to the view, content narrower than the view.
    for (int content : {0, 200, 150}) {
        slider& s = bar(content);
        s.value_ = 0.4;
        // Equal widths leave a hidden part of 0, and a narrower content would make it negative and
        // turn the drag around. In these cases the value has to stay exactly as it was.
        drag(s, {100, 5}, {{130, 5}});
        EXPECT_EQ(s.value_, 0.4) << content;
        EXPECT_TRUE(std::isfinite(s.knob_fraction())) << content;
    }
}

TEST_F(slider_test, degenerate_ranges_and_sizes_never_divide_by_zero) {
    slider empty_range("", 1, 5.0, 5.0, 5.0);
    drag(empty_range, {50, 7}, {{80, 7}});
    EXPECT_EQ(empty_range.value_, 5.0);
    EXPECT_EQ(empty_range.fill_pixels(118), 118);
    // The wheel step is a share of the range, so an empty range gives a step of zero.
    empty_range.wheel_enabled_ = true;
    empty_range.on_mouse(mouse_at(mouse_wheel_forward, {5, 5}));
    EXPECT_EQ(empty_range.value_, 5.0);

    slider no_length("", 2, 5.0, 0.0, 10.0);
    // The length divides the pixels of a drag, so a length of zero must leave the value unchanged
    // rather than make it infinite or NaN.
    no_length.size_.x() = 0;
    drag(no_length, {0, 7}, {{30, 7}});
    EXPECT_EQ(no_length.value_, 5.0);
    EXPECT_EQ(no_length.fill_pixels(0), 0);

    slider nan_value("", 3, std::nan(""), 0.0, 10.0);
    EXPECT_EQ(nan_value.fill_pixels(118), 0);
    nan_value.apply_skin_type(skin_type_scroll_bar);
    // NaN counts as position 0, which puts the knob at the track's start: the thickness of 14 for
    // the box plus the gap of 5.
    EXPECT_EQ(nan_value.knob_start(), 14 + 5);

    // Values whose pixel positions do not fit an int.
    slider huge("", 4, 1e300, -1e308, 1e308);
    // The width of this range is itself too large for a double and becomes infinite, yet the fill
    // has to stay within the bar.
    EXPECT_GE(huge.fill_pixels(118), 0);
    EXPECT_LE(huge.fill_pixels(118), 118);
    huge.apply_skin_type(skin_type_scroll_bar);
    // The knob reads value_ as a position from 0 to 1 and does not look at the range, so 1e300
    // lands far outside and stops at the largest int. With -1e300 the knob lies far to the left,
    // and x = 30 comes after it.
    EXPECT_EQ(huge.knob_start(), std::numeric_limits<int>::max());
    huge.value_ = -1e300;
    EXPECT_EQ(huge.knob_start(), std::numeric_limits<int>::min());
    EXPECT_EQ(huge.zone_at({30, 5}), scroll_zone_track_after);
}

// Raising comes first and lowering second, so with the limits 10 and 0 the value 5 becomes 10 and
// then 0. The conversion has to check before it casts, because casting NaN or a number too large
// for an int is undefined in C++.
TEST(kglui_math, clamp_raises_then_lowers_and_conversion_saturates) {
    EXPECT_EQ(clamp_to_range(5, 0, 10), 5);
    EXPECT_EQ(clamp_to_range(-5, 0, 10), 0);
    EXPECT_EQ(clamp_to_range(15, 0, 10), 10);
    EXPECT_EQ(clamp_to_range(5, 10, 0), 0);   // low above high: high wins
    EXPECT_EQ(clamp_to_range(-5, 10, 0), 0);
    EXPECT_EQ(clamp_to_range(0.5, 1.0, 0.0), 0.0);
    EXPECT_EQ(to_int_truncated(2.9), 2);
    EXPECT_EQ(to_int_truncated(-2.9), -2);
    EXPECT_EQ(to_int_truncated(std::nan("")), 0);
    EXPECT_EQ(to_int_truncated(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(to_int_truncated(-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(to_int_truncated(std::numeric_limits<double>::infinity()), std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
