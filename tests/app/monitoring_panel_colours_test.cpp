// Validity colours of the camera and residual cells and the signal gauge's
// pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/monitoring_panel.h"
#include "support/log_capture.h"

namespace kesh {
namespace {

// Checks the functions that turn monitoring values into colours, gauge pixels and a send rate,
// without building a panel or a window. Camera counts pass through camera_count_value before
// validity_color, residuals are first divided by their maximum, and the results are compared
// channel by channel. The gauge tests read single pixels out of the returned byte image. The tests
// share no state, so they may run in any order.
struct colour_case {
    double value, l0, l1, l2;
    validity_color_result expected;
};

// The tolerance of 1e-3 lets a rounded expectation such as 0.667 stand for two thirds. EXPECT
// rather than ASSERT reports every channel that is off, not just the first.
void expect_colour(const validity_color_result& got, const validity_color_result& want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-3) << what;
    EXPECT_NEAR(got.g, want.g, 1e-3) << what;
    EXPECT_NEAR(got.b, want.b, 1e-3) << what;
    EXPECT_NEAR(got.a, want.a, 1e-3) << what;
}

TEST(monitoring_panel_colours, validity_color_ramps_from_green_through_yellow_to_red) {
    // NaN compares false with every limit, so its colour depends on how the comparisons are
    // written; the table pins it to green.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const colour_case cases[] = {
        {-0.1, 0, 0.5, 1, {0, 1, 0, 1}},     // below limit0: green
        {nan, 0, 0.5, 1, {0, 1, 0, 1}},      // NaN: green
        {0.0, 0, 0.5, 1, {0, 1, 0, 1}},
        {0.25, 0, 0.5, 1, {0.5, 1, 0, 1}},   // green to yellow
        {0.5, 0, 0.5, 1, {1, 1, 0, 1}},      // yellow
        {0.75, 0, 0.5, 1, {1, 0.5, 0, 1}},   // yellow to red
        {1.0, 0, 0.5, 1, {1, 0, 0, 1}},      // red from the yellow-to-red branch
        {1.5, 0, 0.5, 1, {1, 0, 0, 1}},      // above limit2: red
        {-5.0, 0, 7, 7, {0, 1, 0, 1}},       // below limit0 whatever the others are
    };
    for (const auto& c : cases) expect_colour(validity_color(c.value, c.l0, c.l1, c.l2), c.expected, "case");
}

TEST(monitoring_panel_colours, limits_without_room_are_reported_and_give_black) {
    // Made before the first call, so that what that call reports is counted.
    test::log_capture log;
    // The value lies on both upper limits, where a yellow-to-red ramp would have zero length. The
    // result is opaque black and one report.
    expect_colour(validity_color(0.5, 0, 0.5, 0.5), {0, 0, 0, 1}, "limit2 == limit1");
    EXPECT_EQ(log.count("limit2 > limit1"), 1);
    expect_colour(validity_color(0.0, 0, 0, 1), {1, 1, 0, 1}, "value on limit1 takes the upper branch");
    expect_colour(validity_color(0.2, 0.3, 0.3, 1), {0, 1, 0, 1}, "below limit0");
    // With limit1 below limit0 the upper ramp still runs from limit1: green is (1 - 0.3) / (1 -
    // 0.2) = 0.875.
    expect_colour(validity_color(0.3, 0.3, 0.2, 1), {1, 0.875, 0, 1}, "upper branch");
    // Red although limit2 equals limit1: a value above limit2 never needs the ramp's length.
    expect_colour(validity_color(0.25, 0.2, 0.2, 0.2), {1, 0, 0, 1}, "above limit2");
    EXPECT_EQ(log.count("limit1 > limit0"), 0);
}

// The colour the panel gives a camera cell.
validity_color_result camera_colour(int cameras, double minimum) {
    // With these limits a count value of 0 or less is green, 0.5 yellow, and 1 or more red.
    return validity_color(camera_count_value(cameras, minimum), 0, 0.5, 1.0);
}

TEST(monitoring_panel_colours, camera_and_residual_cases) {
    expect_colour(camera_colour(3, 3), {0, 1, 0, 1}, "minimum 3, 3 cameras");
    expect_colour(camera_colour(2, 3), {1, 0, 0, 1}, "minimum 3, 2 cameras");
    expect_colour(camera_colour(5, 3), {0, 1, 0, 1}, "minimum 3, 5 cameras");
    // The expectations fit (minimum - cameras) / (minimum - 2): here (5 - 4) / 3 is one third,
    // which is two thirds of the way to limit1, hence red 0.667.
    expect_colour(camera_colour(4, 5), {0.667, 1, 0, 1}, "minimum 5, 4 cameras");
    expect_colour(camera_colour(2, 2), {0, 1, 0, 1}, "minimum 2, 2 cameras");
    expect_colour(camera_colour(1, 2), {1, 0, 0, 1}, "minimum 2, 1 camera");
    // A minimum of 2 or less: two cameras or more green, fewer red, whatever
    // the minimum is.
    for (double minimum : {2.0, 1.5, 1.0, 0.0, -4.0}) {
        for (int cameras : {2, 3, 40}) {
            // At these minimums the divisor minimum - 2 would be zero or negative, so exact steps
            // of 0 and 1 are expected instead of a ramp.
            EXPECT_EQ(camera_count_value(cameras, minimum), 0.0) << minimum << " " << cameras;
            expect_colour(camera_colour(cameras, minimum), {0, 1, 0, 1}, "two or more");
        }
        for (int cameras : {1, 0, -1}) {
            EXPECT_EQ(camera_count_value(cameras, minimum), 1.0) << minimum << " " << cameras;
            expect_colour(camera_colour(cameras, minimum), {1, 0, 0, 1}, "fewer than two");
        }
    }
    // Just above 2 the ramp is steep but still a ramp.
    EXPECT_DOUBLE_EQ(camera_count_value(2, 2.5), 1.0);
    // (2.5 - 3) / 0.5 = -1: the count value is not clamped at 0, and validity_color shows anything
    // below limit0 as green.
    EXPECT_DOUBLE_EQ(camera_count_value(3, 2.5), -1.0);
    const double max = 0.015;
    // 0.0075 / 0.015 = 0.5 falls on limit1, so yellow.
    expect_colour(validity_color(0.0075 / max, 0, 0.5, 1), {1, 1, 0, 1}, "7.5 of 15 mm");
    expect_colour(validity_color(0.015 / max, 0, 0.5, 1), {1, 0, 0, 1}, "15 of 15 mm");
    expect_colour(validity_color(0.016 / max, 0, 0.5, 1), {1, 0, 0, 1}, "16 of 15 mm");
}

// The image is 8 pixels wide, row by row, four bytes each: row 3, column 1 starts at byte (3 * 8 +
// 1) * 4 = 100. Indexes are not checked, so row and column must be 0 to 7.
std::vector<int> pixel(const std::vector<std::uint8_t>& p, int row, int column) {
    const std::size_t i = (static_cast<std::size_t>(row) * 8 + static_cast<std::size_t>(column)) * 4;
    return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

TEST(monitoring_panel_colours, gauge_pixels_show_frame_and_bar) {
    const auto p = signal_strength_pixels(0.5);
    // 8 * 8 * 4 bytes. An ASSERT, because pixel() would read past the end of a shorter image.
    ASSERT_EQ(p.size(), 256u);
    EXPECT_EQ(signal_strength_level(0.5), 4);
    for (int row : {3, 4}) {
        for (int column = 1; column <= 3; ++column) {
            // Level 4 colours the columns below 4, less column 0, which is frame. Red falls and
            // green rises with the signal; at 0.5 both are 127.5, cut to 127.
            EXPECT_EQ(pixel(p, row, column), (std::vector<int>{127, 127, 255, 255})) << row << "," << column;
        }
        for (int column = 4; column <= 6; ++column) EXPECT_EQ(pixel(p, row, column), (std::vector<int>{0, 0, 0, 255}));
        EXPECT_EQ(pixel(p, row, 0), (std::vector<int>{0, 0, 255, 255}));
        EXPECT_EQ(pixel(p, row, 7), (std::vector<int>{0, 0, 255, 255}));
    }
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(pixel(p, 2, column), (std::vector<int>{0, 0, 255, 255}));
        EXPECT_EQ(pixel(p, 5, column), (std::vector<int>{0, 0, 255, 255}));
        for (int row : {0, 1, 6, 7}) EXPECT_EQ(pixel(p, row, column), (std::vector<int>{0, 0, 0, 255}));
    }
    // Full signal: the bar fills columns 1 to 6, green and blue.
    const auto full = signal_strength_pixels(1.0);
    EXPECT_EQ(signal_strength_level(1.0), 8);
    EXPECT_EQ(pixel(full, 3, 6), (std::vector<int>{0, 255, 255, 255}));
}

TEST(monitoring_panel_colours, signal_outside_the_range_is_clamped) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        double in;
        int level;
    } cases[] = {{-3.0, 0}, {-inf, 0}, {nan, 0}, {2.5, 8}, {inf, 8}, {1e300, 8}, {0.999, 7}};
    for (const auto& c : cases) {
        // The level is cut, not rounded: 0.999 * 8 = 7.992 gives 7. Only 1.0 and above reach 8.
        EXPECT_EQ(signal_strength_level(c.in), c.level) << c.in;
        // The first bar pixel: black at level 0, else coloured by the clamped value.
        const auto bar = pixel(signal_strength_pixels(c.in), 3, 1);
        if (c.level == 0) {
            EXPECT_EQ(bar, (std::vector<int>{0, 0, 0, 255})) << c.in;
        } else if (c.level == 8) {
            EXPECT_EQ(bar, (std::vector<int>{0, 255, 255, 255})) << c.in;
        }
    }
    // Column 3 lies well inside the bar, so the clamp is seen to hold for the colour and the
    // length together.
    EXPECT_EQ(pixel(signal_strength_pixels(7.0), 3, 3), (std::vector<int>{0, 255, 255, 255}));
    EXPECT_EQ(pixel(signal_strength_pixels(-7.0), 3, 3), (std::vector<int>{0, 0, 0, 255}));
}

TEST(monitoring_panel_colours, rate_text_reads_the_leading_number) {
    struct {
        const char* text;
        double value;
    } cases[] = {{"20", 20}, {" 12.5fps", 12.5}, {"abc", 0}, {"", 0}, {"inf", 0}, {"nan", 0},
                 {"-3", -3}, {"1e3", 1000}, {"1e", 1}, {"0x10", 0}, {".5", 0.5}, {"+7", 7}};
    // Leading blanks and trailing text are skipped, an unfinished exponent is dropped, and
    // hexadecimal, "inf" and "nan" are not read as such. Text with no number gives 0.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(read_rate_text(c.text), c.value) << c.text;
    // A number too large for a double comes back non-finite, so whoever uses the result must test
    // for that before dividing by it.
    EXPECT_FALSE(std::isfinite(read_rate_text("1e999")));
}

}  // namespace
}  // namespace kesh
