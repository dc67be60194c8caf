/*
 * Checks the conversion between calendar fields and a day number whose fraction is the time since
 * midnight, then stepping back a day, ordering, text and stream forms. Most cases are tables of
 * plain int fields, which make turns into a date_time and expect_fields compares with the result.
 * The weekday is kept out of these tables and checked on its own, because the conversions do not
 * work it out but leave it 0.
 */
#include "kesh/timing/date_time.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace kesh {
namespace {

struct fields {
    int year, month, day, hour, minute, second, ms;
};

void expect_fields(const date_time& t, const fields& f) {
    EXPECT_EQ(t.year, f.year);
    EXPECT_EQ(t.month, f.month);
    EXPECT_EQ(t.day, f.day);
    EXPECT_EQ(t.hour, f.hour);
    EXPECT_EQ(t.minute, f.minute);
    EXPECT_EQ(t.second, f.second);
    EXPECT_EQ(t.milliseconds, f.ms);
}

// The fourth constructor argument is the weekday, passed as 0. The casts keep values up to 65535,
// so year 40000 arrives unchanged.
date_time make(const fields& f) {
    return date_time(static_cast<std::uint16_t>(f.year), static_cast<std::uint16_t>(f.month),
                     static_cast<std::uint16_t>(f.day), 0, static_cast<std::uint16_t>(f.hour),
                     static_cast<std::uint16_t>(f.minute), static_cast<std::uint16_t>(f.second),
                     static_cast<std::uint16_t>(f.ms));
}

TEST(date_time_test, default_value_is_year_one_with_default_separators) {
    const date_time t;
    expect_fields(t, {1, 1, 1, 0, 0, 0, 0});
    EXPECT_EQ(t.day_of_week, 0);
    EXPECT_EQ(t.date_separator, "/");
    EXPECT_EQ(t.time_separator, ":");
}

// Day numbers are whole at midnight: 2000/01/01 00:00 is 2451545.0 and 18:00 adds 18/24, or 0.75.
// The astronomical Julian date reaches 2451545.0 only at noon of that day, so these values are
// half a day higher.
TEST(date_time_test, julian_day_of_known_dates) {
    struct {
        fields f;
        double jd;
    } cases[] = {
        {{2000, 1, 1, 0, 0, 0, 0}, 2451545.0},
        {{2000, 1, 1, 12, 0, 0, 0}, 2451545.5},
        {{2000, 1, 1, 18, 0, 0, 0}, 2451545.75},   // no change of day at noon
        {{2000, 2, 29, 0, 0, 0, 0}, 2451604.0},    // leap day of a year divisible by 400
        {{2000, 3, 1, 0, 0, 0, 0}, 2451605.0},
        {{1900, 3, 1, 0, 0, 0, 0}, 2415080.0},     // 1900 has no 29 February
        {{1900, 2, 28, 0, 0, 0, 0}, 2415079.0},
        {{2024, 2, 29, 0, 0, 0, 0}, 2460370.0},
        {{1970, 1, 1, 0, 0, 0, 0}, 2440588.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(make(c.f).date_to_string());
        EXPECT_DOUBLE_EQ(make(c.f).to_julian_day(), c.jd);
    }
}

// Doubles near 2.46 million are about 40 microseconds apart when they count days, so a millisecond
// survives the trip if the way back rounds to the nearest one. Truncating could turn 999 into 998.
TEST(date_time_test, from_julian_day_inverts_to_julian_day) {
    const fields samples[] = {
        {2000, 1, 1, 12, 0, 0, 0},  {2024, 2, 29, 23, 59, 59, 999}, {2023, 12, 31, 0, 0, 0, 0},
        {1999, 12, 31, 23, 59, 59, 0}, {2100, 3, 1, 6, 7, 8, 9},     {1600, 2, 29, 1, 2, 3, 4},
        // Years past 32767 still fit the 16-bit field and must count forward.
        {32768, 1, 1, 0, 0, 0, 0},     {40000, 6, 15, 12, 34, 56, 789},
    };
    for (const auto& f : samples) {
        const date_time back = date_time::from_julian_day(make(f).to_julian_day());
        SCOPED_TRACE(make(f).date_to_string() + " " + make(f).time_to_string());
        expect_fields(back, f);
        EXPECT_EQ(back.day_of_week, 0);
    }
}

// A day has 86400000 ms, and 2460371.0 is one more than the 2460370.0 of 2024/02/29 above.
// Rounding must happen before the value is split into fields, so that a carry reaches seconds,
// hours, day and month together.
TEST(date_time_test, from_julian_day_rounds_to_nearest_millisecond_across_midnight) {
    // 0.4 ms before midnight of 2024/02/29 belongs to 2024/03/01 00:00:00.000.
    const double before_midnight = 2460371.0 - 0.4 / 86400000.0;
    expect_fields(date_time::from_julian_day(before_midnight), {2024, 3, 1, 0, 0, 0, 0});
    // 1.4 ms before midnight stays on the day, at its last millisecond.
    const double earlier = 2460371.0 - 1.4 / 86400000.0;
    expect_fields(date_time::from_julian_day(earlier), {2024, 2, 29, 23, 59, 59, 999});
}

// Converting such doubles to an integer is undefined in C++, so they must be caught before the
// conversion.
TEST(date_time_test, from_julian_day_of_values_outside_any_calendar_is_the_default) {
    for (double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
        expect_fields(date_time::from_julian_day(x), {1, 1, 1, 0, 0, 0, 0});
    }
}

TEST(date_time_test, previous_day_crosses_leap_days_months_and_years) {
    struct {
        fields from, to;
    } cases[] = {
        {{2024, 3, 1, 10, 0, 0, 0}, {2024, 2, 29, 10, 0, 0, 0}},
        {{2023, 3, 1, 10, 0, 0, 0}, {2023, 2, 28, 10, 0, 0, 0}},
        {{2023, 1, 1, 0, 0, 0, 0}, {2022, 12, 31, 0, 0, 0, 0}},
        {{2000, 3, 1, 23, 59, 59, 999}, {2000, 2, 29, 23, 59, 59, 999}},
    };
    for (const auto& c : cases) {
        date_time from = make(c.from);
        // Set to a value other than 0 to show that previous_day clears the weekday and does not
        // step it from 3 to 2.
        from.day_of_week = 3;
        const date_time prev = from.previous_day();
        SCOPED_TRACE(from.date_to_string());
        expect_fields(prev, c.to);
        EXPECT_EQ(prev.day_of_week, 0);
    }
}

TEST(date_time_test, ordering_follows_julian_day) {
    const date_time a = make({2024, 2, 29, 23, 59, 59, 999});
    const date_time b = make({2024, 3, 1, 0, 0, 0, 0});
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    // The order is strict, as std::sort and std::map require.
    EXPECT_FALSE(a < a);

    // Year 32768 is the first that a signed 16-bit number would turn negative, which would sort it
    // before 32767.
    const date_time last_short = make({32767, 12, 31, 23, 59, 59, 999});
    const date_time first_long = make({32768, 1, 1, 0, 0, 0, 0});
    EXPECT_TRUE(last_short < first_long);
    // One millisecond is about 1.157e-8 days, and doubles of this size are about 1.9e-9 apart. The
    // tolerance of 1e-8 allows for a few such steps and still rejects a difference of zero.
    EXPECT_NEAR(first_long.to_julian_day() - last_short.to_julian_day(), 1.0 / 86400000.0, 1e-8);
}

// Month, day and time parts are padded to two digits, the year is not. The time text drops the 42
// milliseconds.
TEST(date_time_test, text_forms) {
    EXPECT_EQ(make({5, 1, 1, 0, 0, 0, 0}).date_to_string(), "5/01/01");
    EXPECT_EQ(make({2024, 3, 5, 9, 5, 7, 42}).date_to_string(), "2024/03/05");
    EXPECT_EQ(make({2024, 3, 5, 9, 5, 7, 42}).time_to_string(), "09:05:07");
    EXPECT_EQ(make({2024, 12, 31, 23, 59, 58, 0}).time_to_string(), "23:59:58");
}

// The constructor takes day 5 and then weekday 2, but the stream holds weekday 2 and then day 5.
// Reader and writer must change together, or the two values swap without an error.
TEST(date_time_test, stream_form_puts_day_of_week_before_day_and_reads_back) {
    const date_time t(2024, 3, 5, 2, 9, 5, 7, 42);
    std::ostringstream out;
    t.write(out);
    EXPECT_EQ(out.str(), "2024 3 2 5 9 5 7 42");

    std::istringstream in(out.str());
    date_time back;
    back.read(in);
    // The last number ends the input, which sets the end flag but must not count as a failure.
    EXPECT_FALSE(in.fail());
    expect_fields(back, {2024, 3, 5, 9, 5, 7, 42});
    EXPECT_EQ(back.day_of_week, 2);
}

// The clock moves, so ranges are checked and not values. A machine set to a year before 2020 fails
// here.
TEST(date_time_test, now_is_a_plausible_local_time) {
    const date_time t = date_time::now();
    EXPECT_GE(t.year, 2020);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    EXPECT_LE(t.day_of_week, 6);
    EXPECT_LE(t.hour, 23);
    EXPECT_LE(t.minute, 59);
    EXPECT_LE(t.second, 59);
    EXPECT_LE(t.milliseconds, 999);
}

}  // namespace
}  // namespace kesh
