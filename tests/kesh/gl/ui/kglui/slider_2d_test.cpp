// The two-axis slider: its texts and tooltip, the drag arithmetic (upwards
// positive, Shift, the Ctrl diagonal with its bounds) with the flags of the
// value events, the crosshair's place in the box, and ranges or sizes that
// would divide by zero.

#include "kesh/gl/ui/kglui/slider_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using counting_slider_2d = counting_editor<slider_2d>;

class slider_2d_test : public drag_test {};

// Both reach the slider as values and as bounds below, where they must come out as printable text
// and a drawable point.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

TEST_F(slider_2d_test, construction_texts_and_tooltip) {
    slider_2d s("Pan", 3, {0.0, 0.0}, {-1.0, -1.0}, {1.0, 1.0});
    EXPECT_EQ(s.get_type(), item_type_slider_2d);
    EXPECT_EQ(s.get_size(), (vector2i{120, 40}));
    EXPECT_EQ(s.get_skin_type(), skin_type_clip_label);
    // The separator belongs to the label text and is left out when the name is empty, as the
    // unnamed slider shows.
    EXPECT_EQ(s.get_label_text(), "Pan : ");
    EXPECT_EQ(s.get_value_text(), "0.00 0.00");

    slider_2d unnamed("", 4, {0.125, -2.5}, {0.0, 0.0}, {1.0, 2.0});
    EXPECT_EQ(unnamed.get_label_text(), "");
    unnamed.slider_precision_ = 1;
    unnamed.value_ = vector2d{nan_value, inf_value};  // not finite: written as 0
    // The value text is stored, so after writing to the fields directly it must be rebuilt by
    // hand.
    unnamed.update_value_text();
    EXPECT_EQ(unnamed.get_value_text(), "0.0 0.0");
    // A negative precision counts as 0, so 2.6 is rounded to 3.
    unnamed.slider_precision_ = -4;
    unnamed.value_ = vector2d{2.6, -1.0};
    unnamed.update_value_text();
    EXPECT_EQ(unnamed.get_value_text(), "3 -1");

    slider_2d t("Pos", 5, {0.5, 1.0 / 3.0}, {0.0, 0.0}, {1.0, 2.0});
    // The tooltip ignores slider_precision_ and writes up to eight significant digits, without
    // trailing zeros.
    EXPECT_EQ(t.get_tooltip(), "Pos\nvalue : 0.5 0.33333333\nmin : 0 0\nmax : 1 2");
    t.set_tooltip("Where the light points");
    // The tooltip is built on request, so the changed bound shows without an update call. NaN and
    // infinity are written as 0, as in the value text.
    t.min_value_ = vector2d{nan_value, -inf_value};
    EXPECT_EQ(t.get_tooltip(), "Pos\nvalue : 0.5 0.33333333\nmin : 0 0\nmax : 1 2\nWhere the light points");
}

// A step is pixels times range over box size: 10 pixels up is 10 / 40 = 0.25, and 12 to the right
// is 12 / 120 = 0.1. Shift takes a tenth of that. With Ctrl both axes move by the greater of the
// two signed steps, so left 0.1 with no vertical move gives max(-0.1, 0) = 0, and left 0.1 with
// down 0.05 gives -0.05.
TEST_F(slider_2d_test, drag_steps_on_a_120_by_40_box) {
    struct row {
        const char* name;
        vector2d start;
        std::vector<vector2i> moves;  // where the pointer goes from the press at (60, 20)
        modifiers keys;
        vector2d end;
    };
    const std::vector<row> rows = {
        {"up 10 pixels", {0.5, 0.5}, {{60, 10}}, {}, {0.5, 0.75}},
        {"down is negative", {0.5, 0.5}, {{60, 30}}, {}, {0.5, 0.25}},
        {"right 12 pixels", {0.5, 0.5}, {{72, 20}}, {}, {0.6, 0.5}},
        {"shift", {0.5, 0.5}, {{60, 10}}, {false, false, true}, {0.5, 0.525}},
        {"clamped to the box", {0.9, 0.9}, {{120, -20}}, {}, {1.0, 1.0}},
        {"ctrl: diagonal by the larger step", {0.5, 0.5}, {{72, 20}}, {true, false, false}, {0.6, 0.6}},
        {"ctrl: up wins over left", {0.5, 0.5}, {{54, 16}}, {true, false, false}, {0.6, 0.6}},
        {"ctrl: left alone does not move", {0.5, 0.5}, {{48, 20}}, {true, false, false}, {0.5, 0.5}},
        {"ctrl: down and left moves down-left", {0.5, 0.5}, {{48, 22}}, {true, false, false}, {0.45, 0.45}},
        {"ctrl: stops at the first bound reached", {0.9, 0.7}, {{84, 20}}, {true, false, false}, {1.0, 0.8}},
        {"ctrl: y bound first", {0.7, 0.95}, {{84, 20}}, {true, false, false}, {0.75, 1.0}},
        {"ctrl+shift", {0.5, 0.5}, {{72, 20}}, {true, false, true}, {0.51, 0.51}},
        {"steps add up", {0.5, 0.5}, {{66, 20}, {72, 20}}, {}, {0.6, 0.5}},
        {"there and back", {0.5, 0.5}, {{72, 10}, {60, 20}}, {}, {0.5, 0.5}},
    };
    for (const row& r : rows) {
        // A new slider for each row, so no row starts from the value another one left.
        slider_2d s("", 1, r.start, {0.0, 0.0}, {1.0, 1.0});
        drag(s, {60, 20}, r.moves, r.keys);
        EXPECT_NEAR(s.value_.x(), r.end.x(), 1e-9) << r.name;
        EXPECT_NEAR(s.value_.y(), r.end.y(), 1e-9) << r.name;
    }
}

// The drag is 12 right and 10 up, worth 0.1 and 0.25 on a normal box. An axis without a usable
// size keeps its 0.5 while the other still moves.
TEST_F(slider_2d_test, zero_ranges_and_sizes_take_no_step) {
    struct row {
        const char* name;
        vector2i size;
        vector2d min, max, end;
    };
    const std::vector<row> rows = {
        {"no width", {0, 40}, {0.0, 0.0}, {1.0, 1.0}, {0.5, 0.75}},
        {"no height", {120, 0}, {0.0, 0.0}, {1.0, 1.0}, {0.6, 0.5}},
        {"negative size", {-5, -5}, {0.0, 0.0}, {1.0, 1.0}, {0.5, 0.5}},
        {"x range of zero width", {120, 40}, {0.5, 0.0}, {0.5, 1.0}, {0.5, 0.75}},
        // min above max: the upper bound wins the clamp.
        {"inverted x range", {120, 40}, {1.0, 0.0}, {0.0, 1.0}, {0.0, 0.75}},
    };
    for (const row& r : rows) {
        slider_2d s("", 1, {0.5, 0.5}, r.min, r.max);
        s.size_ = r.size;
        drag(s, {60, 20}, {{72, 10}});
        EXPECT_TRUE(std::isfinite(s.value_.x()) && std::isfinite(s.value_.y())) << r.name;
        EXPECT_NEAR(s.value_.x(), r.end.x(), 1e-9) << r.name;
        EXPECT_NEAR(s.value_.y(), r.end.y(), 1e-9) << r.name;
    }
}

TEST_F(slider_2d_test, value_event_flags_per_gesture) {
    struct expected {
        vector2d value;
        bool final;
        bool first;
    };
    // Takes the events gathered since the previous call, so each gesture is checked alone. The
    // size is asserted first because the loop indexes both lists.
    auto check = [&](const char* name, const std::vector<expected>& want) {
        const std::vector<event> got = take_events();
        ASSERT_EQ(got.size(), want.size()) << name;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].type, item_type_slider_2d) << name << i;
            EXPECT_EQ(got[i].event_type, event_kind::value_changed) << name << i;
            EXPECT_EQ(got[i].value_type, event_value_none) << name << i;
            EXPECT_EQ(got[i].id, 9) << name << i;
            EXPECT_EQ(got[i].string_id, "pan") << name << i;
            EXPECT_NEAR(got[i].a_data, want[i].value.x(), 1e-9) << name << i;
            EXPECT_NEAR(got[i].b_data, want[i].value.y(), 1e-9) << name << i;
            // Marks the event that ends the gesture, the one sent on release.
            EXPECT_EQ(got[i].need_remote_update, want[i].final) << name << i;
            // Marks the first change of a gesture; a release never carries it, even when nothing
            // came before.
            EXPECT_EQ(got[i].b_value, want[i].first) << name << i;
        }
    };
    counting_slider_2d s("", 9, {0.5, 0.5}, {0.0, 0.0}, {1.0, 1.0});
    s.set_string_id("pan");

    drag(s, {60, 20}, {});
    check("click: the release is never first", {{{0.5, 0.5}, true, false}});

    // 4 pixels up of 40 give 0.1, the repeated position gives nothing, and 12 right of 120 give
    // 0.1. The release repeats the last value with the final flag.
    drag(s, {60, 20}, {{60, 16}, {60, 16}, {72, 16}});  // a zero move sends nothing
    check("drag", {{{0.5, 0.6}, false, true}, {{0.6, 0.6}, false, false}, {{0.6, 0.6}, true, false}});
    EXPECT_FALSE(slider_2d::dragged_);
    EXPECT_FALSE(s.pressed_);

    // The slider stands at 0.6, 0.6 here. The press itself restores the value and sends the first
    // event, before any move.
    drag(s, {60, 20}, {}, {true, true, false});
    check("ctrl+alt restores the built value", {{{0.5, 0.5}, false, true}, {{0.5, 0.5}, true, false}});

    EXPECT_TRUE(s.on_mouse(mouse_at(mouse_double_clicked, {5, 5}, {5, 5}, origin_)));
    EXPECT_EQ(s.editor_opened, 1);
    // A double click must not leave the slider pressed, or the next move would drag it behind the
    // editor.
    EXPECT_FALSE(s.pressed_);
    s.editable_ = false;
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_double_clicked, {5, 5}, {5, 5}, origin_)));
    EXPECT_EQ(s.editor_opened, 1);

    // Other buttons, the wheel and moves without a press are not taken.
    s.wheel_enabled_ = true;
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_pressed, {5, 5}, {5, 5}, origin_, {}, mouse_button_right)));
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_wheel_forward, {5, 5}, {5, 5}, origin_, {}, mouse_button_middle)));
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_wheel_backward, {5, 5}, {5, 5}, origin_)));
    EXPECT_FALSE(s.on_mouse(mouse_at(mouse_dragged, {9, 5}, {5, 5}, origin_)));
    // This also covers the double clicks above: opening the editor sends no value event.
    check("ignored", {});
    EXPECT_EQ(s.value_, (vector2d{0.5, 0.5}));
}

// on_key() answers false even when it opens the editor, so the counter is what shows the effect. A
// state of 1 opens it and a state of 3 does not.
TEST_F(slider_2d_test, f2_opens_the_editor_only_without_modifiers) {
    counting_slider_2d s("", 1, {0.0, 0.0}, {0.0, 0.0}, {1.0, 1.0});
    int pressed = 1;
    int released = 3;
    EXPECT_FALSE(s.on_key(0x71, &released));
    EXPECT_EQ(s.editor_opened, 0);
    EXPECT_FALSE(s.on_key(0x71, &pressed));
    EXPECT_EQ(s.editor_opened, 1);
    // With the editor already open, the key must not open a second one.
    s.edit_enable_ = true;
    EXPECT_FALSE(s.on_key(0x71, &pressed));
    s.edit_enable_ = false;
    s.editable_ = false;
    EXPECT_FALSE(s.on_key(0x71, &pressed));
    EXPECT_EQ(s.editor_opened, 1);
}

// An incoming event is matched by id, and its pair is stored as it is, even outside the range. The
// text follows at once.
TEST_F(slider_2d_test, apply_event_takes_the_pair_unclamped) {
    slider_2d s("", 6, {0.0, 0.0}, {0.0, 0.0}, {1.0, 1.0});
    event e;
    e.id = 6;
    e.event_type = event_kind::value_changed;
    e.a_data = 2.0;
    e.b_data = -0.5;
    s.apply_event(e);
    EXPECT_EQ(s.value_, (vector2d{2.0, -0.5}));
    EXPECT_EQ(s.get_value_text(), "2.00 -0.50");
    e.id = 7;
    e.a_data = 0.0;
    s.apply_event(e);
    EXPECT_EQ(s.value_.x(), 2.0);
    // Applying an event sends none, which keeps two linked sides from answering each other without
    // end.
    EXPECT_TRUE(take_events().empty());
}

TEST_F(slider_2d_test, crosshair_stays_in_the_box) {
    struct row {
        const char* name;
        vector2d value, min, max;
        vector2d clamped;    // the drawn point, box of 123 x 43 at (10, 20)
        vector2d unclamped;
    };
    const std::vector<row> rows = {
        {"centre", {0.0, 0.0}, {-1.0, -1.0}, {1.0, 1.0}, {71.0, 41.0}, {71.0, 41.0}},
        {"bottom left", {0.0, 0.0}, {0.0, 0.0}, {1.0, 1.0}, {11.0, 61.0}, {11.0, 61.0}},
        {"top right", {1.0, 1.0}, {0.0, 0.0}, {1.0, 1.0}, {131.0, 21.0}, {131.0, 21.0}},
        {"outside: the nearest edge", {2.0, -1.0}, {0.0, 0.0}, {1.0, 1.0}, {131.0, 61.0}, {251.0, 101.0}},
        {"ranges of zero width: the middle", {3.0, 3.0}, {3.0, 3.0}, {3.0, 3.0}, {71.0, 41.0}, {71.0, 41.0}},
        {"inverted ranges: the middle", {0.5, 0.5}, {1.0, 1.0}, {0.0, 0.0}, {71.0, 41.0}, {71.0, 41.0}},
        {"not a number: the middle", {nan_value, nan_value}, {0.0, 0.0}, {1.0, 1.0}, {71.0, 41.0}, {71.0, 41.0}},
    };
    for (const row& r : rows) {
        slider_2d s("", 1, r.value, r.min, r.max);
        s.size_ = vector2i{123, 43};
        EXPECT_EQ(s.crosshair_point({10, 20}, true), r.clamped) << r.name;
        EXPECT_EQ(s.crosshair_point({10, 20}, false), r.unclamped) << r.name;
    }
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
