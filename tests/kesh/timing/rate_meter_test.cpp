/*
 * Moves a hand-driven clock past a rate_meter, so periods close at exact times and no test sleeps.
 * update divides the added counts by the time that really passed once the period is over, and
 * until then returns the last closed rate. The printing tests capture standard output around the
 * update that closes a period.
 */
#include "kesh/timing/rate_meter.h"

#include <gtest/gtest.h>

#include "kesh/status_output.h"

namespace kesh {
namespace {

// The returned function holds a pointer to this object, so declare the clock before the meter that
// reads it. The start value is not 0, which shows that times are taken relative to the first
// reading.
struct fake_clock {
    double usec = 5000000.0;
    rate_meter::usec_clock fn() {
        return [this] { return usec; };
    }
};

TEST(rate_meter_test, rate_is_computed_when_the_period_closes) {
    fake_clock clock;
    rate_meter meter("sent: ", 1.0, false, clock.fn());
    EXPECT_EQ(meter.update(), 0.0);

    meter.add(20);
    clock.usec += 500000;
    EXPECT_EQ(meter.update(), 0.0);  // period not over yet
    meter.add(30);
    clock.usec += 750000;
    EXPECT_DOUBLE_EQ(meter.update(), 40.0);  // 50 over 1.25 s
    EXPECT_EQ(meter.get_count(), 0.0);

    // The new period starts at the late update, not at the nominal end: 10 counts over 0.4 + 0.6 s
    // give 10. Carrying over the 0.25 s overrun would give 8.
    meter.add(10);
    clock.usec += 400000;
    EXPECT_DOUBLE_EQ(meter.update(), 40.0);  // keeps the last closed rate
    clock.usec += 600000;
    EXPECT_DOUBLE_EQ(meter.update(), 10.0);
}

TEST(rate_meter_test, elapsed_counts_from_first_reading) {
    fake_clock clock;
    rate_meter meter("m", 1.0, false, clock.fn());
    clock.usec += 1234.9;
    // The fraction is cut off, not rounded.
    EXPECT_EQ(meter.elapsed_usec(), 1234);
}

TEST(rate_meter_test, zero_period_with_no_time_passed_does_not_divide_by_zero) {
    fake_clock clock;
    rate_meter meter("m", 0.0, false, clock.fn());
    meter.add(5);
    EXPECT_EQ(meter.update(), 0.0);
}

TEST(rate_meter_test, printing_meter_writes_name_and_rate) {
    fake_clock clock;
    rate_meter meter("fps: ", 1.0, true, clock.fn());
    meter.add(30);
    clock.usec += 1000000;
    testing::internal::CaptureStdout();
    meter.update();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "fps: 30\n");
}

TEST(rate_meter_test, switched_off_status_lines_leave_standard_output_to_the_program) {
    fake_clock clock;
    rate_meter meter("fps: ", 1.0, true, clock.fn());
    ASSERT_TRUE(status_output_enabled());
    set_status_output(false);
    meter.add(30);
    clock.usec += 1000000;
    testing::internal::CaptureStdout();
    const double rate = meter.update();
    const std::string printed = testing::internal::GetCapturedStdout();
    // The switch is program-wide, so it goes back on before the checks.
    set_status_output(true);
    EXPECT_EQ(printed, "");
    EXPECT_DOUBLE_EQ(rate, 30.0);  // still measured
    meter.add(10);
    clock.usec += 1000000;
    testing::internal::CaptureStdout();
    meter.update();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "fps: 10\n");
}

}  // namespace
}  // namespace kesh
