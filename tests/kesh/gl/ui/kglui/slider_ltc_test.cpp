// The time-code slider: the range corrections of its constructor, the time
// code of the value (huge and NaN frame counts included), the drag
// arithmetic with the flags of the value events, the fill, and ranges or
// sizes that would divide by zero.

#include "kesh/gl/ui/kglui/slider_ltc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using counting_slider_ltc = counting_editor<slider_ltc>;

// Sliders take their frame rate from a shared default, so it is set before each test. The rate is
// in thousandths: 30000 is 30 frames a second.
class slider_ltc_test : public drag_test {
protected:
    void SetUp() override {
        drag_test::SetUp();
        kesh::time::set_default_frame_rate(30000);
    }
};

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

// A negative or NaN minimum becomes 0, and then a maximum that is NaN or below the minimum becomes
// the minimum. So (-5, -10) ends as (0, 0) and (20, 10) as (20, 20), while an infinite maximum is
// kept.
TEST_F(slider_ltc_test, constructor_corrects_the_range) {
    struct row {
        double min, max;
        double want_min, want_max;
    };
    const std::vector<row> rows = {
        {0.0, 100.0, 0.0, 100.0},   {10.0, 100.0, 10.0, 100.0}, {-5.0, -10.0, 0.0, 0.0},
        {-5.0, 50.0, 0.0, 50.0},    {20.0, 10.0, 20.0, 20.0},   {nan_value, 10.0, 0.0, 10.0},
        {5.0, nan_value, 5.0, 5.0}, {0.0, inf_value, 0.0, inf_value},
    };
    for (const row& r : rows) {
        slider_ltc s("", 1, 0.0, r.min, r.max);
        EXPECT_EQ(s.min_value_, r.want_min) << r.min << " " << r.max;
        EXPECT_EQ(s.max_value_, r.want_max) << r.min << " " << r.max;
    }
    slider_ltc s("Time", 2, 0.0, 0.0, 10.0);
    EXPECT_EQ(s.get_type(), item_type_slider_ltc);
    EXPECT_EQ(s.get_size(), (vector2i{120, 20}));
    EXPECT_EQ(s.get_skin_type(), skin_type_clip_label);
}

// Fractions of a frame are cut off, not rounded: 29.99 is still frame 29. At 30 frames a second 45
// is one second and 15 frames, and 108000 is 3600 x 30, one hour.
TEST_F(slider_ltc_test, value_text_is_the_time_code_of_whole_frames) {
    struct row {
        double value;
        std::string text;
    };
    const std::vector<row> rows = {
        {0.0, "00:00:00:00"},     {45.0, "00:00:01:15"},  {30.9, "00:00:01:00"},
        {29.99, "00:00:00:29"},   {108000.0, "01:00:00:00"}, {nan_value, "00:00:00:00"},
    };
    for (const row& r : rows) {
        slider_ltc s("", 1, r.value, 0.0, 1e9);
        EXPECT_EQ(s.get_value_text(), r.text) << r.value;
    }
    // Frame counts beyond the 64-bit range are clamped before they become integers.
    for (double huge : {1e300, -1e300, inf_value, -inf_value, 9.3e18}) {
        slider_ltc s("", 1, huge, 0.0, 1e9);
        EXPECT_EQ(s.frame_count(), huge > 0 ? std::numeric_limits<std::int64_t>::max()
                                            : std::numeric_limits<std::int64_t>::min())
            << huge;
        EXPECT_FALSE(s.get_value_text().empty());
    }
    // The slider's own frame rate.
    slider_ltc s("", 1, 45.0, 0.0, 100.0);
    // 45 frames at 25 a second are one second and 20 frames. The text is stored, so the new rate
    // shows after the update.
    s.time_.set_frame_rate(25000);
    s.update_value_text();
    EXPECT_EQ(s.get_value_text(), "00:00:01:20");
}

// 12 of 120 pixels over a range of 300 are 30 frames, and Shift makes that 3. Ctrl has no second
// axis to tie here, so it gives the plain step; from 290, 60 pixels ask for 150 more and stop at
// 300.
TEST_F(slider_ltc_test, drag_steps_and_clamps) {
    struct row {
        const char* name;
        double start;
        std::vector<vector2i> moves;  // where the pointer goes from the press at (60, 10)
        modifiers keys;
        double end;
    };
    const std::vector<row> rows = {
        {"right 12 pixels of 120 over 0..300", 100.0, {{72, 10}}, {}, 130.0},
        {"left", 100.0, {{48, 10}}, {}, 70.0},
        {"across changes nothing", 100.0, {{60, 30}}, {}, 100.0},
        {"shift: a tenth", 100.0, {{72, 10}}, {false, false, true}, 103.0},
        {"ctrl adds nothing", 100.0, {{72, 10}}, {true, false, false}, 130.0},
        {"ctrl does not leave the range", 290.0, {{120, 10}}, {true, false, false}, 300.0},
        {"clamped below", 10.0, {{0, 10}}, {}, 0.0},
    };
    for (const row& r : rows) {
        slider_ltc s("", 1, r.start, 0.0, 300.0);
        drag(s, {60, 10}, r.moves, r.keys);
        EXPECT_NEAR(s.value_, r.end, 1e-9) << r.name;
    }
}

TEST_F(slider_ltc_test, degenerate_ranges_and_sizes_never_divide_by_zero) {
    // The value 0 lies below the range, since the constructor corrects the bounds and not the
    // value. The first move then clamps it to 5, although its step is 0.
    slider_ltc flat("", 1, 0.0, 5.0, 5.0);
    EXPECT_EQ(flat.fill_pixels(118), 118);  // a range of zero width: a full bar
    drag(flat, {60, 10}, {{90, 10}});
    EXPECT_EQ(flat.value_, 5.0);  // clamped into [5, 5]

    slider_ltc narrow("", 2, 100.0, 0.0, 300.0);
    // No width means no step, however far the pointer goes.
    narrow.size_ = vector2i{0, 20};
    drag(narrow, {0, 10}, {{12, 10}});
    EXPECT_EQ(narrow.value_, 100.0);

    // Bounds crossed after construction (a stored range): the upper one wins.
    slider_ltc crossed("", 3, 100.0, 0.0, 300.0);
    // Written straight to the fields, as the constructor would have corrected them. The clamp must
    // cope with a lower bound of 200 above an upper one of 50.
    crossed.min_value_ = 200.0;
    crossed.max_value_ = 50.0;
    drag(crossed, {60, 10}, {{61, 10}});
    EXPECT_EQ(crossed.value_, 50.0);
    EXPECT_EQ(crossed.fill_pixels(118), 118);
}

// The fill is the value's share of the range times n: 150 of 300 over 118 pixels is 59. Beyond the
// range it stops at n, and NaN draws nothing.
TEST_F(slider_ltc_test, fill_follows_value) {
    struct row {
        double value, min, max;
        int n, fill;
    };
    const std::vector<row> rows = {
        {0.0, 0.0, 300.0, 118, 0},   {150.0, 0.0, 300.0, 118, 59},  {300.0, 0.0, 300.0, 118, 118},
        {900.0, 0.0, 300.0, 118, 118}, {nan_value, 0.0, 300.0, 118, 0},
    };
    for (const row& r : rows) {
        slider_ltc s("", 1, r.value, r.min, r.max);
        EXPECT_EQ(s.fill_pixels(r.n), r.fill) << r.value;
    }
}

TEST_F(slider_ltc_test, value_event_flags_per_gesture) {
    struct expected {
        double value;
        bool final;
        bool first;
    };
    // Takes the events since the last call, so each gesture starts from an empty list. Here the
    // value travels in d_value, with a value type that says so, where the two-axis slider uses
    // a_data and b_data.
    auto check = [&](const char* name, const std::vector<expected>& want) {
        const std::vector<event> got = take_events();
        ASSERT_EQ(got.size(), want.size()) << name;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].type, item_type_slider_ltc) << name << i;
            EXPECT_EQ(got[i].event_type, event_kind::value_changed) << name << i;
            EXPECT_EQ(got[i].value_type, event_value_double) << name << i;
            EXPECT_EQ(got[i].id, 8) << name << i;
            EXPECT_EQ(got[i].string_id, "cue") << name << i;
            EXPECT_NEAR(got[i].d_value, want[i].value, 1e-9) << name << i;
            EXPECT_EQ(got[i].need_remote_update, want[i].final) << name << i;
            EXPECT_EQ(got[i].b_value, want[i].first) << name << i;
        }
    };
    counting_slider_ltc s("", 8, 100.0, 0.0, 300.0);
    s.set_string_id("cue");

    drag(s, {60, 10}, {});
    check("click: the release is never first", {{100.0, true, false}});

    // Each 4 pixels of 120 are 10 frames, so the moves give 110 and 120; the release repeats 120
    // as the final event.
    drag(s, {60, 10}, {{64, 10}, {64, 10}, {68, 10}});  // a zero move sends nothing
    check("drag", {{110.0, false, true}, {120.0, false, false}, {120.0, true, false}});
    EXPECT_FALSE(slider_ltc::dragged_);

    // The two-axis slider restores its first value on these keys. This one keeps 120 and sends
    // just the release.
    drag(s, {60, 10}, {}, {true, true, false});
    check("no reset with ctrl+alt", {{120.0, true, false}});

    s.wheel_enabled_ = true;
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_wheel_forward, {5, 5}, {5, 5}, origin_, {}, mouse_button_middle)));
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_wheel_backward, {5, 5}, {5, 5}, origin_)));
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_pressed, {5, 5}, {5, 5}, origin_, {}, mouse_button_right)));
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_dragged, {9, 5}, {5, 5}, origin_)));
    check("ignored", {});

    EXPECT_TRUE(s.on_mouse(mouse_at(mouse_double_clicked, {5, 5}, {5, 5}, origin_)));
    EXPECT_EQ(s.editor_opened, 1);
    int pressed = 1;
    // Double click and key both lead to the same editor, so the counter goes to 2, though on_key()
    // itself answers false.
    EXPECT_FALSE(s.on_key(0x71, &pressed));
    EXPECT_EQ(s.editor_opened, 2);
    // Without editing, both ways are closed and the counter stays at 2.
    s.editable_ = false;
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_double_clicked, {5, 5}, {5, 5}, origin_)));
    EXPECT_FALSE(s.on_key(0x71, &pressed));
    EXPECT_EQ(s.editor_opened, 2);
}

// The id decides whether an event is meant for this slider: 6 sets the value and its text, 5 is
// ignored. Nothing is sent in reply, so an applied change does not travel back.
TEST_F(slider_ltc_test, apply_event_sets_a_changed_value) {
    slider_ltc s("", 6, 0.0, 0.0, 100.0);
    event e(item_type_slider_ltc, 6, 45.0);
    e.event_type = event_kind::value_changed;
    s.apply_event(e);
    EXPECT_EQ(s.value_, 45.0);
    EXPECT_EQ(s.get_value_text(), "00:00:01:15");
    e.id = 5;
    e.d_value = 3.0;
    s.apply_event(e);
    EXPECT_EQ(s.value_, 45.0);
    EXPECT_TRUE(take_events().empty());
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
