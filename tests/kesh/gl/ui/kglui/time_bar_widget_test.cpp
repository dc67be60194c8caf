// The time bar: the division step for spans of hours, minutes, seconds and
// frames with its two lower bounds, the bars without a span or a width,
// scrubbing and jumping with the mouse, and replayed frame counts of any
// size.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "kesh/gl/ui/kglui/time_bar_widget.h"
#include "kesh/timing/time.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Drives one time bar with synthetic mouse and replay events and checks the frame it ends on, the
// events it queues and the tick spacing it computes. Input goes through the mouse helper into
// on_mouse or straight into apply_event. Results are read from the bar's own fields and from
// take_events, which hands over what was queued. The expected numbers rest on the fixture's setup
// of 160 pixels for 3000 frames at 30 frames a second, so one pixel is 18.75 frames. The default
// frame rate and the drag start frame are static state that outlives a single bar.
constexpr std::int64_t fps = 30;
constexpr std::int64_t minute = 60 * fps;
constexpr std::int64_t hour = 60 * minute;

class time_bar_test : public widget_test {
protected:
    void SetUp() override {
        widget_test::SetUp();
        // The rate is given in thousandths, so 30000 matches fps = 30. It is set before the bar
        // exists, because the frame counts expected below hold only at this rate.
        time::set_default_frame_rate(30000);
        bar_ = std::make_unique<time_bar_widget>(34);
        bar_->set_size(160, 30);
        bar_->set_max_frame(3000);
    }
    // The bar goes before the base fixture is torn down, and the shared frame rate is put back for
    // whatever test runs next.
    void TearDown() override {
        bar_.reset();
        time::set_default_frame_rate(30000);
        widget_test::TearDown();
    }

    // x is where the pointer is now and press_x where the button went down; a drag is measured as
    // the difference. The height stays at 10, inside the 30 pixel bar.
    bool mouse(int state, int x, int press_x) { return bar_->on_mouse(mouse_at(state, {x, 10}, {press_x, 10})); }

    std::unique_ptr<time_bar_widget> bar_;
};

TEST_F(time_bar_test, construction) {
    // A fresh bar is used because the fixture has already changed the size and span of its own.
    // Its id 5 also shows that type 34 does not come from the id.
    time_bar_widget bar(5);
    EXPECT_EQ(bar.get_type(), 34);
    EXPECT_EQ(bar.get_label(), "");
    EXPECT_EQ(bar.size_, (vector2i{120, 30}));
    EXPECT_EQ(bar.division_interval_, 160);
    EXPECT_EQ(bar.min_division_interval_, 80);
    EXPECT_EQ(bar.current_frame(), 0);
    EXPECT_EQ(bar.max_frame(), 0);
    EXPECT_FALSE(bar.show_reference_time_);
    EXPECT_EQ(bar.reference_time_alpha_, 0.0f);
}

TEST_F(time_bar_test, division_steps) {
    struct row {
        const char* what;
        int width;
        std::int64_t max_frames;
        int interval, min_interval;
        std::int64_t step_frames;
        double step_pixels;
    };
    // The span of one preferred interval is rounded down to a step, then doubled if it comes out
    // narrower than the minimum. For example, 3000 frames over 320 pixels give 1500 frames (50 s)
    // per 160 pixels, rounded to 45 s or 1350 frames, which is 1350 * 320 / 3000 = 144 pixels.
    // With a minimum of 100, the 96 pixels of one minute become 192.
    const row rows[] = {
        {"1 min 40 s rounds to 1 minute", 160, 3000, 160, 80, minute, 96.0},
        {"5 s rounds to 4 s", 160, 150, 160, 80, 4 * fps, 128.0},
        {"44 minutes round to 30", 160, 44 * minute, 160, 80, 30 * minute, 160.0 * 30 / 44},
        {"3 hours stay whole hours", 160, 3 * hour, 160, 80, 3 * hour, 160.0},
        {"17 s round to 15 s", 160, 17 * fps, 160, 80, 15 * fps, 160.0 * 15 / 17},
        {"12 frames round to 10", 160, 12, 160, 80, 10, 160.0 * 10 / 12},
        {"3 frames give at least 4", 160, 3, 160, 80, 4, 160.0 * 4 / 3},
        {"a narrow division is doubled", 160, 3000, 160, 100, 2 * minute, 192.0},
        {"doubled once only", 160, 3 * hour, 160, 500, 6 * hour, 320.0},
        {"the preferred width counts: 50 s round to 45 s", 320, 3000, 160, 80, 45 * fps, 144.0},
        {"no interval: 4 frames, at least 1 pixel when doubled", 160, 3000, 0, 80, 8, 1.0},
        {"negative interval", 160, 3000, -50, 80, 8, 1.0},
        {"no span", 160, 0, 160, 80, 0, 0.0},
        {"negative span", 160, -300, 160, 80, 0, 0.0},
        {"no width", 0, 3000, 160, 80, 0, 0.0},
    };
    for (const row& r : rows) {
        bar_->size_ = vector2i{r.width, 30};
        bar_->set_max_frame(r.max_frames);
        bar_->division_interval_ = r.interval;
        bar_->min_division_interval_ = r.min_interval;
        const time_bar_widget::division_step step = bar_->compute_division_step();
        EXPECT_EQ(step.frames, r.step_frames) << r.what;
        EXPECT_NEAR(step.pixels, r.step_pixels, 1e-9) << r.what;
    }
}

// Only the largest unit that isn't zero counts and the smaller ones are dropped: 1 h 59 min gives
// one hour. A single frame stays 1 here; the floor of 4 frames appears only in
// compute_division_step.
TEST_F(time_bar_test, span_rounding_by_the_largest_unit) {
    struct row {
        time span;
        std::int64_t frames;
    };
    const row rows[] = {
        {time(1, 59, 0, 0), hour},          {time(0, 1, 59, 0), minute},
        {time(0, 9, 0, 0), 8 * minute},     {time(0, 29, 0, 0), 25 * minute},
        {time(0, 0, 31, 0), 30 * fps},      {time(0, 0, 1, 29), fps},
        {time(0, 0, 0, 1), 1},              {time(0, 0, 0, 0), 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(time_bar_widget::round_division_span(r.span).get_time_frame(), r.frames) << r.span.to_string();
}

TEST_F(time_bar_test, dragging_moves_by_the_pointer_travel_inside_the_span) {
    bar_->set_current_frame(600);
    ASSERT_TRUE(mouse(mouse_pressed, 20, 20));
    EXPECT_EQ(time_bar_widget::drag_start_frame_, 600);
    EXPECT_TRUE(bar_->pressed_);
    // 40 of 160 pixels: a quarter of 3000 frames, from where the press found
    // the cursor.
    ASSERT_TRUE(mouse(mouse_dragged, 60, 20));
    EXPECT_EQ(bar_->current_frame(), 1350);
    ASSERT_TRUE(mouse(mouse_dragged, 1000, 20));
    EXPECT_EQ(bar_->current_frame(), 3000);
    ASSERT_TRUE(mouse(mouse_dragged, -1000, 20));
    EXPECT_EQ(bar_->current_frame(), 0);
    // One pixel from the press is 18.75 frames, so 600 becomes 618.75 and is cut to 618. The
    // earlier drags past both ends leave no trace, since each move counts from the frame held at
    // the press.
    ASSERT_TRUE(mouse(mouse_dragged, 21, 20));
    EXPECT_EQ(bar_->current_frame(), 618);
    ASSERT_TRUE(mouse(mouse_released, 21, 20));
    EXPECT_FALSE(bar_->pressed_);
    std::vector<event> got = take_events();
    // Four drags and the release queue one event each; the press queues none.
    ASSERT_EQ(got.size(), 5u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, 34);
        EXPECT_EQ(got[i].id, 34);
        EXPECT_EQ(got[i].event_type, event_kind::value_changed);
        EXPECT_EQ(got[i].value_type, event_value_double);
        // Only the release asks for the remote update, so a drag does not send every step on the
        // way.
        EXPECT_EQ(got[i].need_remote_update, i == 4);
    }
    EXPECT_EQ(got[0].d_value, 1350.0);
    EXPECT_EQ(got[4].d_value, 618.0);
}

TEST_F(time_bar_test, a_double_press_jumps_and_a_release_always_reports) {
    ASSERT_TRUE(mouse(mouse_double_clicked, 80, 80));
    // The jump is absolute: 80 of 160 pixels is half of 3000 frames. It also becomes the start for
    // a drag that follows.
    EXPECT_EQ(bar_->current_frame(), 1500);
    EXPECT_EQ(time_bar_widget::drag_start_frame_, 1500);
    EXPECT_TRUE(bar_->pressed_);
    // A release without a press on the bar still reports.
    bar_->pressed_ = false;
    ASSERT_TRUE(mouse(mouse_released, 10, 10));
    // Moves without a press, wheel turns and other kinds are not the bar's.
    EXPECT_FALSE(mouse(mouse_dragged, 30, 10));
    EXPECT_FALSE(mouse(mouse_wheel_forward, 30, 10));
    EXPECT_FALSE(mouse(mouse_moved, 30, 10));
    std::vector<event> got = take_events();
    // One event from the double press and one from the release; the three refused inputs queued
    // nothing.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].need_remote_update);
    EXPECT_EQ(got[0].d_value, 1500.0);
    EXPECT_TRUE(got[1].need_remote_update);
    EXPECT_EQ(bar_->current_frame(), 1500);
    // A double press outside the bar is used unchanged.
    ASSERT_TRUE(mouse(mouse_double_clicked, 320, 320));
    // 320 / 160 * 3000 = 6000, past the span's end of 3000. Unlike a drag, a jump is not clamped.
    EXPECT_EQ(bar_->current_frame(), 6000);
}

TEST_F(time_bar_test, a_bar_without_width_or_span_keeps_its_time) {
    bar_->set_current_frame(77);
    bar_->size_ = vector2i{0, 30};
    // The input is still accepted at zero width, but there is no scale to turn pixels into frames,
    // so the time stays at 77.
    ASSERT_TRUE(mouse(mouse_double_clicked, 10, 10));
    ASSERT_TRUE(mouse(mouse_dragged, 50, 10));
    EXPECT_EQ(bar_->current_frame(), 77);
    bar_->size_ = vector2i{160, 30};
    bar_->set_max_frame(0);
    ASSERT_TRUE(mouse(mouse_pressed, 10, 10));
    ASSERT_TRUE(mouse(mouse_dragged, 50, 10));
    EXPECT_EQ(bar_->current_frame(), 0);  // kept inside the empty span
    // A division by the zero width or span would show up here as an infinite or NaN value.
    for (const event& e : take_events()) EXPECT_TRUE(std::isfinite(e.d_value));
}

TEST_F(time_bar_test, replayed_frame_counts_of_any_size) {
    struct row {
        double value;
        std::int64_t frames;
    };
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // Fractions are cut off and negative counts pass without clamping to the span. NaN and values
    // beyond the 64-bit range need their own handling, as converting them directly to an integer
    // is undefined in C++.
    const row rows[] = {{1234.7, 1234},
                        {-20.0, -20},
                        {std::nan(""), 0},
                        {1e300, top},
                        {std::numeric_limits<double>::infinity(), top}};
    for (const row& r : rows) {
        event e(34, 34, r.value);
        e.event_type = event_kind::value_changed;
        bar_->apply_event(e);
        // The count as a time: exact for small counts, near the limit for
        // the huge ones.
        time expected;
        expected.set_time_frame(r.frames);
        // Times are compared in microseconds, with the expected one built through the same
        // set_time_frame, so the huge counts go through the same conversion on both sides.
        EXPECT_EQ(bar_->current_time_.get_usec(), expected.get_usec()) << r.value;
    }
    // Another id or another event type changes nothing.
    bar_->set_current_frame(5);
    event other(34, 35, 100.0);
    other.event_type = event_kind::value_changed;
    bar_->apply_event(other);
    event kind(34, 34, 100.0);
    kind.event_type = event_kind::selection_changed;
    bar_->apply_event(kind);
    EXPECT_EQ(bar_->current_frame(), 5);
    // Applying a replayed event queues none of its own, so a replay cannot echo back.
    EXPECT_TRUE(take_events().empty());
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
