/*
 * Accumulates counts and, once a period has elapsed, divides them by the time that really passed.
 * The constructor takes the first clock reading, so the first period starts there.
 */
#include "kesh/timing/rate_meter.h"

#include <cmath>
#include <sstream>

#include "kesh/status_output.h"
#include "kesh/timing/clocks.h"

namespace kesh {

rate_meter::rate_meter(std::string name, double period_seconds, bool print, usec_clock clock)
    : name_(std::move(name)), period_(period_seconds), print_(print), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return qpc_microseconds(); };
    last_ = elapsed_usec();
}

std::int64_t rate_meter::elapsed_usec() {
    const double x = clock_();
    if (base_ == 0) base_ = static_cast<std::int64_t>(std::trunc(x));
    return static_cast<std::int64_t>(std::trunc(x - static_cast<double>(base_)));
}

double rate_meter::update() {
    const std::int64_t now = elapsed_usec();
    const std::int64_t dt = now - last_;
    // The test for dt > 0 keeps a period of zero from leading to a division by zero.
    if (dt > 0 && static_cast<double>(dt) >= period_ * 1000000.0) {
        // Dividing by the measured span keeps a late call from inflating the rate: 50 counted over
        // 2000000 microseconds give 25 per second.
        rate_ = count_ / static_cast<double>(dt) * 1000000.0;
        last_ = now;
        count_ = 0.0;
        if (print_ && status_output_enabled()) {
            std::ostringstream line;
            line << name_ << rate_;
            print_status_line(line.str());
        }
    }
    return rate_;
}

}  // namespace kesh
