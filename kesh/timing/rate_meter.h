#pragma once

// A named counter that turns counted events into a rate per second over a
// fixed period. It has no lock of its own: callers that add and update from
// different threads hold their own mutex around both.

#include <cstdint>
#include <functional>
#include <string>

namespace kesh {

class rate_meter {
public:
    // Microseconds of a monotonic counter; the default reads qpc_microseconds.
    using usec_clock = std::function<double()>;

    rate_meter(std::string name, double period_seconds, bool print, usec_clock clock = {});

    void add(double n) { count_ += n; }
    // Closes a period when one has passed since the last computation and
    // returns the current rate (0 until the first period closes). With print
    // set, every computation writes the name and the rate to standard output
    // (unless the status lines are switched off, see kesh/status_output.h;
    // the meter goes on measuring).
    double update();
    // Microseconds since the first reading of the meter.
    std::int64_t elapsed_usec();

    const std::string& get_name() const { return name_; }
    double get_rate() const { return rate_; }
    double get_count() const { return count_; }

private:
    std::string name_;
    double period_;
    std::int64_t base_ = 0;
    std::int64_t last_ = 0;
    double count_ = 0.0;
    double rate_ = 0.0;
    bool print_;
    usec_clock clock_;
};

}  // namespace kesh
