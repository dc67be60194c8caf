#pragma once

// Small numeric helpers the widgets share.
//
// clamp_to_range never asserts: where the lower bound exceeds the upper one
// (a range read from a state file, a slider whose minimum was set above its
// maximum) the value is first raised to the lower bound and then lowered to
// the upper one, so the upper bound wins. std::clamp is undefined there.
//
// to_int_truncated converts a double the way a C cast truncates, but clamps
// in double first so that a huge value gives the int limit instead of
// undefined behaviour, and NaN gives 0.

#include <cmath>
#include <limits>

namespace kesh::kglui {

template <typename T>
constexpr T clamp_to_range(T value, T low, T high) {
    if (value < low) value = low;
    if (value > high) value = high;
    return value;
}

inline int to_int_truncated(double value) {
    if (std::isnan(value)) return 0;
    constexpr double low = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<int>::max());
    if (value <= low) return std::numeric_limits<int>::min();
    if (value >= high) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

}  // namespace kesh::kglui
