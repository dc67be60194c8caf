#include "kesh/timing/rate_meter.h"

#include <atomic>
#include <cmath>
#include <iostream>

#include "kesh/timing/clocks.h"

namespace kesh {

namespace {
std::atomic<bool> g_status_lines{true};
}  // namespace

void rate_meter::set_status_lines(bool enabled) { g_status_lines.store(enabled); }
bool rate_meter::status_lines() { return g_status_lines.load(); }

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
    if (dt > 0 && static_cast<double>(dt) >= period_ * 1000000.0) {
        rate_ = count_ / static_cast<double>(dt) * 1000000.0;
        last_ = now;
        count_ = 0.0;
        if (print_ && g_status_lines.load()) {
            std::cout << name_ << rate_ << std::endl;
        }
    }
    return rate_;
}

}  // namespace kesh
