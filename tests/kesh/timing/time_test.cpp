/*
 * Checks a position in microseconds that carries its own frame rate, its split into hours,
 * minutes, seconds and frames, and its text and tag forms. Rates are in thousandths of a frame per
 * second and are rounded to whole frames before any frame arithmetic; a rate of 0 stands for the
 * program-wide default. read_time works token by token, and the tests check both the value and
 * what is left in the stream after it. An assert_recorder counts the reports that damaged input
 * raises. The last test compares the millisecond clocks.
 */
#include "kesh/timing/time.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "kesh/timing/clocks.h"
#include "kesh/assert_recorder.h"

namespace kesh {
namespace {

time at_rate(double usec, std::int64_t rate) {
    time t(usec);
    t.set_frame_rate(rate);
    return t;
}

// 3723500000 us is 1 h 2 min 3.5 s; the half second is 15 frames at 30 and 12.5, cut to 12, at 25.
// The last case is 1 us short of a minute and must stay on frame 29.
TEST(time_test, text_at_various_rates_and_signs) {
    struct {
        double usec;
        std::int64_t rate;
        const char* text;
    } cases[] = {
        {3723500000.0, 30000, "01:02:03:15"},
        {3723500000.0, 25000, "01:02:03:12"},
        {-1500000.0, 30000, "-00:00:01:15"},
        {-1500000.0, 0, "-00:00:01:15"},        // 0 means the default rate
        {500000.0, 29970, "00:00:00:15"},       // 29.97 counts 30 frames a second
        {0.0, 0, "00:00:00:00"},
        {360000000000.0, 30000, "100:00:00:00"},  // hours may have more digits
        {59999999.0, 30000, "00:00:59:29"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(at_rate(c.usec, c.rate).to_string(), c.text);
    }
}

TEST(time_test, parts_truncate_toward_zero) {
    const time t(3723500000.0);  // 1 h 2 min 3.5 s
    EXPECT_EQ(t.get_hours(), 1);
    EXPECT_EQ(t.get_minutes(), 2);
    EXPECT_EQ(t.get_seconds(), 3);
    EXPECT_EQ(t.get_frames(), 15);
    EXPECT_EQ(t.get_time_frame(), 111705);

    // Cutting toward zero gives every part the sign of the whole: -1.5 s is -1 s and -15 frames,
    // where rounding down would give -2 s.
    const time negative(-1500000.0);
    EXPECT_EQ(negative.get_seconds(), -1);
    EXPECT_EQ(negative.get_frames(), -15);
    EXPECT_EQ(negative.get_time_frame(), -45);
}

// Any tolerance used for this must stay below 0.00003 of a frame, which is 1 us at 30 fps.
// Otherwise 59999999 us, in the text cases above, would move on to the next frame.
TEST(time_test, exact_frame_boundaries_do_not_fall_one_short) {
    // At 30 fps frame n starts at n * 33333.33 us, which is not exact in
    // binary; converting back must give n, not n - 1.
    for (std::int64_t n : {1, 2, 3, 7, 29, 30, 31, 1000, 107892}) {
        time t;
        t.set_frame_rate(30000);
        t.set_time_frame(n);
        EXPECT_EQ(t.get_time_frame(), n) << n;
    }
}

TEST(time_test, hmsf_constructor_uses_the_default_rate) {
    const time t(1, 2, 3, 15);
    EXPECT_DOUBLE_EQ(t.get_usec(), 3723500000.0);
    // The rate stays 0, so the object keeps following the default; 15 frames became 0.5 s with the
    // default of 30.
    EXPECT_EQ(t.get_frame_rate(), 0);
    EXPECT_EQ(t.to_string(), "01:02:03:15");
}

// A rate of 499 rounds to 0 whole frames and is raised to 1, so 2 s is frame 2 and frame 3 is 3 s.
// From 500 on, plain rounding already gives at least 1.
TEST(time_test, rate_below_one_frame_per_second_counts_one) {
    // Such a rate used to divide by zero when it was rounded to whole frames.
    for (std::int64_t rate : {1, 100, 499}) {
        time t = at_rate(2000000.0, rate);
        EXPECT_EQ(t.frames_per_second(), 1) << rate;
        EXPECT_EQ(t.get_time_frame(), 2) << rate;
        t.set_time_frame(3);
        EXPECT_DOUBLE_EQ(t.get_usec(), 3000000.0) << rate;
    }
    EXPECT_EQ(whole_frames_per_second(500), 1);
    EXPECT_EQ(whole_frames_per_second(1500), 2);
    EXPECT_EQ(whole_frames_per_second(23976), 24);
}

TEST(time_test, positions_read_from_records_may_hold_anything) {
    // No undefined conversion for values outside the 64-bit range.
    const double odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e300, -1e300};
    for (double usec : odd) {
        const time t(usec);
        // For the infinite and huge values it is enough that some text comes out; NaN alone has a
        // fixed one, checked below.
        EXPECT_FALSE(t.to_string().empty());
        (void)t.get_time_frame();
    }
    EXPECT_EQ(time(std::numeric_limits<double>::quiet_NaN()).to_string(), "00:00:00:00");
}

TEST(time_test, absurd_frame_rates_keep_frame_arithmetic_in_range) {
    // Whole frames per second times 1000 exceeds the 64-bit range here.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    time t;
    t.set_frame_rate(huge);
    t.set_time_frame(5);
    // About 9.2e15 frames a second make 5 frames roughly 5e-10 us: tiny, but still above zero. An
    // overflow would give a negative or a large value.
    EXPECT_GT(t.get_usec(), 0.0);
    EXPECT_LT(t.get_usec(), 1.0);

    const std::int64_t previous = time::get_default_frame_rate();
    time::set_default_frame_rate(huge);
    const time hmsf(0, 0, 1, 5);
    // The default rate is shared by every time object, so it is restored before the checks.
    time::set_default_frame_rate(previous);
    EXPECT_GE(hmsf.get_usec(), 1000000.0);
    EXPECT_LT(hmsf.get_usec(), 1000001.0);
}

TEST(time_test, arithmetic_keeps_the_frame_rate) {
    time t = at_rate(1000.0, 25000);
    // The right-hand side has rate 0, which must not replace the 25000 on the left.
    t += time(500.0);
    EXPECT_DOUBLE_EQ(t.get_usec(), 1500.0);
    t -= time(2000.0);
    EXPECT_DOUBLE_EQ(t.get_usec(), -500.0);
    EXPECT_EQ(t.get_frame_rate(), 25000);
    t.set_msec(-7);
    EXPECT_DOUBLE_EQ(t.get_usec(), -7000.0);
}

// A double needs up to 17 significant digits to read back unchanged, and 123456789.01234567 has
// 17. The writer therefore raises the stream's precision for the number and must put the caller's
// 3 back.
TEST(time_test, tag_form_round_trips_and_restores_precision) {
    std::ostringstream out;
    out.precision(3);
    const time t(123456789.0123456789);
    write_time(out, t);
    EXPECT_EQ(out.precision(), 3);
    EXPECT_EQ(out.str().rfind("<time>\n<usec> 123456789.01234567", 0), 0u) << out.str();
    EXPECT_NE(out.str().find(" </usec>\n</time>\n"), std::string::npos);

    std::istringstream in(out.str() + "after");
    time back;
    read_time(in, back);
    EXPECT_EQ(back.get_usec(), t.get_usec());
    std::string rest;
    in >> rest;
    // Reading stops right after the closing token, so elements can follow one another in a stream.
    EXPECT_EQ(rest, "after");
}

// Stream extraction does not portably read back the text of NaN or infinity, so the writer puts 0
// in their place.
TEST(time_test, tag_form_of_a_position_that_is_not_finite_reads_back_as_zero) {
    test::assert_recorder asserts;
    for (double usec : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()}) {
        std::ostringstream out;
        write_time(out, time(usec));
        EXPECT_EQ(out.str(), "<time>\n<usec> 0 </usec>\n</time>\n");
        std::istringstream in(out.str() + "after");
        // Starts at 9 so that the 0 below must come from the input.
        time back(9.0);
        read_time(in, back);
        EXPECT_EQ(back.get_usec(), 0.0);
        std::string rest;
        in >> rest;
        EXPECT_EQ(rest, "after");
    }
    EXPECT_EQ(asserts.count(), 0);
}

TEST(time_test, read_time_leaves_other_input_untouched) {
    std::istringstream in("<other> 5 </other>");
    time t(42.0);
    read_time(in, t);
    EXPECT_DOUBLE_EQ(t.get_usec(), 42.0);
    EXPECT_TRUE(in.good());
    std::string token;
    in >> token;
    EXPECT_EQ(token, "<other>");

    // A lone token at the very end is given back as well.
    std::istringstream last("<other>");
    read_time(last, t);
    // Reading the last token sets the end flag, and if that stayed set, the next read would fail.
    EXPECT_FALSE(last.fail());
    last >> token;
    EXPECT_EQ(token, "<other>");

    // At the end of the input nothing is read and the end stays visible.
    std::istringstream end(" \n ");
    read_time(end, t);
    EXPECT_DOUBLE_EQ(t.get_usec(), 42.0);
    // The failure tells a caller that reads elements in a loop to stop.
    EXPECT_TRUE(end.fail());
}

TEST(time_test, read_time_skips_unknown_tokens_and_reads_frame_counts) {
    test::assert_recorder asserts;
    {
        std::istringstream in("<time>\n<usec> 5 </usec>\nstray <x> </time>\nnext");
        time t;
        read_time(in, t);
        EXPECT_DOUBLE_EQ(t.get_usec(), 5.0);
        std::string token;
        in >> token;
        EXPECT_EQ(token, "next");
    }
    {
        std::istringstream in("<time> <time_frame> 45 </time_frame> </time>");
        time t;
        // The tag form carries no rate, so set it before reading: 45 frames at 25 a second are 1.8
        // s.
        t.set_frame_rate(25000);
        read_time(in, t);
        EXPECT_DOUBLE_EQ(t.get_usec(), 1800000.0);
        EXPECT_EQ(t.get_frame_rate(), 25000);
    }
    EXPECT_EQ(asserts.count(), 0);
}

// After the 5 comes </time> where </usec> is expected. That is reported once, and the token then
// closes the element; dropping it would make the reader swallow "next". The reports are counted by
// the text of the failed condition, so renaming token in read_time breaks these checks.
TEST(time_test, read_time_reports_missing_closing_tokens_and_goes_on) {
    test::assert_recorder asserts;
    std::istringstream in("<time> <usec> 5 </time> next");
    time t;
    read_time(in, t);
    EXPECT_DOUBLE_EQ(t.get_usec(), 5.0);
    EXPECT_EQ(asserts.count("token == \"</usec>\""), 1);
    EXPECT_EQ(asserts.count("token == \"</time>\""), 0);
    std::string token;
    in >> token;
    EXPECT_EQ(token, "next");  // the element's end was not overrun

    // Here the input ends inside the element: the loop must stop there, report the missing </time>
    // and keep the 7 already read.
    std::istringstream cut("<time> <usec> 7 </usec>");
    read_time(cut, t);
    EXPECT_DOUBLE_EQ(t.get_usec(), 7.0);
    EXPECT_EQ(asserts.count("token == \"</time>\""), 1);
}

TEST(clocks_test, millisecond_clocks_are_monotonic_and_agree) {
    const std::int64_t a = time_get_time();
    const std::int64_t q = qpc_milliseconds();
    const std::int64_t b = time_get_time();
    EXPECT_LE(a, b);
    EXPECT_LE(a, q);
    // Both clocks must share one origin for this to hold. The extra 1 allows for different
    // rounding to whole milliseconds.
    EXPECT_LE(q, b + 1);
    // The two readings are taken at different moments, so a whole second of difference is allowed;
    // the check is for a wrong unit or origin.
    EXPECT_NEAR(qpc_microseconds() / 1000.0, static_cast<double>(qpc_milliseconds()), 1000.0);
}

}  // namespace
}  // namespace kesh
