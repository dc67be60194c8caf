// Lines: sizes, geometry with the grip dots, drag steps reported as
// increments across the line, presses on lines that cannot move. Icons: the
// keep-aspect fitting (also for pictures without a size) and the provider's
// pictures replacing each other.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/line.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using line_test = widget_test;
using icon_test = widget_test;

TEST_F(line_test, construction_and_geometry) {
    line named("sep", 3);
    EXPECT_EQ(named.get_type(), item_type_line);
    EXPECT_EQ(named.get_size(), (vector2i{120, 8}));
    EXPECT_TRUE(named.grip_dots_);
    EXPECT_FALSE(named.manipulable_);
    EXPECT_FALSE(named.vertical_);
    EXPECT_EQ(named.line_width_, 1.0f);

    // The arguments are width, height, line width, direction and id. A line built this way has no
    // name and takes the given size, not the default of 120 by 8.
    line column(0, 0, 1.0f, true, invalid_id);
    EXPECT_EQ(column.get_size(), (vector2i{0, 0}));
    EXPECT_TRUE(column.vertical_);
    EXPECT_FALSE(column.grip_dots_);
    EXPECT_EQ(column.get_label(), "");

    line h(101, 10, 2.0f, false, 1);
    h.init_draw();
    h.update_geometry({10, 20}, 1.0f);
    gl::vertex_v2f* v = h.geometry_.map_buffer();
    // The first four points are the bar's corners, left pair then right pair. With height 10 and
    // line width 2 it starts at 20 + (10 - 2) / 2 = 24 and ends at 26, from x 10 to 10 + 101 =
    // 111. The last three are the grip dots, 4 apart around x 60, the middle with its half pixel
    // dropped.
    const std::vector<std::pair<float, float>> want = {{10, 24}, {10, 26}, {111, 24}, {111, 26},
                                                       {56, 28},  {60, 28}, {64, 28}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(v[i].x, want[i].first) << i;
        EXPECT_EQ(v[i].y, want[i].second) << i;
    }
    h.geometry_.unmap_buffer();

    line vl(10, 50, 3.0f, true, 2);
    vl.init_draw();
    vl.update_geometry({0, 0}, 1.0f);
    v = vl.geometry_.map_buffer();
    // A vertical line is centred across its width instead: (10 - 3) / 2 = 3.5, and 3.5 + 3 = 6.5.
    EXPECT_EQ(v[0].x, 3.5f);
    EXPECT_EQ(v[3].x, 6.5f);
    EXPECT_EQ(v[3].y, 50.0f);
    vl.geometry_.unmap_buffer();
}

// Each event carries the movement since the previous one, not since the press, so a receiver can
// simply add them up. The sum equals the last point minus the first on the axis across the line.
TEST_F(line_test, drag_steps_report_increments_across_the_line) {
    struct row {
        bool vertical;
        std::vector<vector2i> path;  // press, moves; the release at the last point
        double a_total, b_total;
        std::size_t steps;
    };
    // In the second row y goes 5, 4, 8, 9, giving -1 + 4 + 1 = 4. Every row expects as many events
    // as its path has points, one fewer than the mouse calls made.
    const std::vector<row> rows = {
        {true, {{5, 5}, {7, 6}, {10, 8}}, 5.0, 0.0, 3},
        {false, {{5, 5}, {9, 4}, {12, 8}, {12, 9}}, 0.0, 4.0, 4},
        {true, {{5, 5}, {1, 5}}, -4.0, 0.0, 2},
    };
    for (const row& r : rows) {
        line l(20, 20, 1.0f, r.vertical, 8);
        l.manipulable_ = true;
        l.set_string_id("split");
        // An origin away from zero shows that the line's position does not enter the increments.
        const vector2i origin{200, 100};
        EXPECT_TRUE(l.on_mouse(mouse_at(mouse_pressed, r.path[0], r.path[0], origin)));
        for (std::size_t i = 1; i < r.path.size(); ++i)
            EXPECT_TRUE(l.on_mouse(mouse_at(mouse_dragged, r.path[i], r.path[0], origin)));
        EXPECT_TRUE(l.on_mouse(mouse_at(mouse_released, r.path.back(), r.path[0], origin)));
        EXPECT_FALSE(l.dragging_);
        double a = 0.0, b = 0.0;
        const std::vector<event> got = take_events();
        for (const event& e : got) {
            EXPECT_EQ(e.type, item_type_line);
            EXPECT_EQ(e.event_type, event_kind::line_dragged);
            EXPECT_EQ(e.id, 8);
            EXPECT_EQ(e.string_id, "split");
            // A vertical line reports in a_data and a horizontal one in b_data; the other field
            // stays 0 even when the mouse also moves along the line.
            EXPECT_EQ(r.vertical ? e.b_data : e.a_data, 0.0);
            a += e.a_data;
            b += e.b_data;
        }
        EXPECT_EQ(got.size(), r.steps);
        EXPECT_EQ(a, r.a_total);
        EXPECT_EQ(b, r.b_total);
    }
}

// A line that cannot be moved still accepts the left button's press, drag, double click and
// release, but sends no event for them. The right button and plain moves are refused.
TEST_F(line_test, presses_without_manipulation_send_nothing) {
    line l("sep", 4);
    EXPECT_TRUE(l.on_mouse(mouse_at(mouse_pressed, {3, 3}, {3, 3})));
    EXPECT_TRUE(l.on_mouse(mouse_at(mouse_dragged, {9, 9}, {3, 3})));
    EXPECT_TRUE(l.on_mouse(mouse_at(mouse_double_clicked, {3, 3}, {3, 3})));
    EXPECT_TRUE(l.on_mouse(mouse_at(mouse_released, {9, 9}, {3, 3})));
    EXPECT_FALSE(l.on_mouse(mouse_at(mouse_pressed, {3, 3}, {3, 3}, {}, {}, mouse_button_right)));
    EXPECT_FALSE(l.on_mouse(mouse_at(mouse_moved, {3, 3}, {3, 3})));
    EXPECT_TRUE(take_events().empty());
    // The same double click now sends an event, so the flag alone makes the difference.
    l.manipulable_ = true;
    EXPECT_TRUE(l.on_mouse(mouse_at(mouse_double_clicked, {3, 3}, {3, 3})));
    const std::vector<event> got = take_events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event_type, event_kind::double_pressed);
    EXPECT_EQ(got[0].type, item_type_line);
}

TEST(icon_fit, keep_aspect_cases) {
    struct row {
        int pw, ph, w, h;
        double x, y, width, height;
    };
    // The smaller of the two scales wins and the rest is split evenly. For 100x50 in 40x40 that is
    // min(0.4, 0.8) = 0.4, so 40x20 with (40 - 20) / 2 = 10 above. A picture side of 0 gives no
    // scale to work with, and the whole box is filled.
    const std::vector<row> rows = {
        {100, 50, 40, 40, 0, 10, 40, 20},  // wide picture, room above and below
        {100, 50, 40, 10, 10, 0, 20, 10},  // wide picture in a wider box
        {50, 100, 40, 40, 10, 0, 20, 40},  // tall picture
        {50, 100, 10, 40, 0, 10, 10, 20},  // tall picture in a taller box
        {64, 64, 30, 20, 5, 0, 20, 20},    // square
        {0, 50, 40, 30, 0, 0, 40, 30},     // no size: stretched
        {100, 0, 40, 30, 0, 0, 40, 30},
        {0, 0, 40, 30, 0, 0, 40, 30},
    };
    for (const row& r : rows) {
        const icon_target t = fit_keeping_aspect(r.pw, r.ph, r.w, r.h);
        EXPECT_DOUBLE_EQ(t.x, r.x) << r.pw << "x" << r.ph << " in " << r.w << "x" << r.h;
        EXPECT_DOUBLE_EQ(t.y, r.y) << r.pw << "x" << r.ph;
        EXPECT_DOUBLE_EQ(t.width, r.width) << r.pw << "x" << r.ph;
        EXPECT_DOUBLE_EQ(t.height, r.height) << r.pw << "x" << r.ph;
    }
}

TEST_F(icon_test, provider_pictures_replace_each_other) {
    icon ic("logo", 5);
    EXPECT_EQ(ic.get_type(), item_type_icon);
    // The icon holds a picture object even when nothing is loaded, so validity is asked through
    // has_valid_picture and not by a null check.
    ASSERT_NE(ic.picture_, nullptr);
    EXPECT_FALSE(ic.has_valid_picture());
    gl::texture_2d source;
    int asked = 0;
    const gl::texture* answer = &source;
    ic.picture_provider_ = [&]() {
        ++asked;
        return answer;
    };
    // A weak pointer watches the old picture without keeping it alive, so it expires only if the
    // draw really released it.
    std::weak_ptr<gl::texture> first = ic.picture_;
    ic.on_draw({0, 0}, 1.0f);
    EXPECT_TRUE(first.expired());
    std::weak_ptr<gl::texture> second = ic.picture_;
    ic.on_draw({0, 0}, 1.0f);
    EXPECT_TRUE(second.expired());
    // The provider is asked once per draw.
    EXPECT_EQ(asked, 2);
    // The icon wraps the answer in an object of its own; source lives on the stack and must not
    // end up owned by picture_.
    EXPECT_NE(ic.picture_.get(), &source);
    // The lambda captures by reference, so the next draw gets null. The icon then falls back to an
    // empty picture instead of keeping the last one or holding null.
    answer = nullptr;
    ic.on_draw({0, 0}, 1.0f);
    ASSERT_NE(ic.picture_, nullptr);
    EXPECT_FALSE(ic.has_valid_picture());
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
