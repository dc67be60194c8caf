#pragma once

// Millisecond clocks of the process.
//
// time_get_time is the clock of time-outs, throttles and intervals; it counts
// milliseconds of the monotonic system clock in 64 bits and never wraps, so
// callers may compare differences without caring for overflow.
// qpc_milliseconds is the frame loop's clock: the same monotonic clock read
// at full resolution and truncated to milliseconds.

#include <cstdint>

namespace kesh {

// Milliseconds of CLOCK_MONOTONIC (64-bit, never wraps).
std::int64_t time_get_time();

// Milliseconds of the high-resolution monotonic counter.
std::int64_t qpc_milliseconds();

// Microseconds of the high-resolution monotonic counter (as a double, the
// way the rate meters read it).
double qpc_microseconds();

}  // namespace kesh
