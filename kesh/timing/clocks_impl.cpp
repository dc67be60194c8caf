/*
 * Reads the monotonic clock through one helper and scales its seconds and nanoseconds to whole
 * milliseconds or to floating-point microseconds.
 */
#include "kesh/timing/clocks.h"

#include <cmath>
#include <ctime>

namespace kesh {

namespace {

timespec monotonic_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}

}  // namespace

std::int64_t time_get_time() {
    const timespec ts = monotonic_now();
    // Integer division drops what is below a millisecond: 2 s and 3999999 ns give 2003.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + static_cast<std::int64_t>(ts.tv_nsec) / 1000000;
}

std::int64_t qpc_milliseconds() {
    const timespec ts = monotonic_now();
    // Counter / frequency * 1000, truncated; the frequency here is 1e9 Hz.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + static_cast<std::int64_t>(ts.tv_nsec) / 1000000;
}

double qpc_microseconds() {
    const timespec ts = monotonic_now();
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

}  // namespace kesh
