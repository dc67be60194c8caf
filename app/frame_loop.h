#pragma once

// The program's message and frame loop: on each pass it notes the time,
// sleeps 1 ms and either handles one pending window event or, when none is
// waiting, runs one frame and sleeps what is left of a 16 ms frame (a zero
// sleep, which only yields, when the frame took longer). It leaves when a
// quit was posted.

#include <cstdint>
#include <functional>

#include "kesh/gl/gl_window.h"

namespace kesh {

inline constexpr std::uint32_t frame_period_ms = 16;

// What the loop is given; every member is needed.
struct frame_loop_hooks {
    std::function<gl::pump_result()> pump_one;   // handle at most one window event
    std::function<void()> frame;                 // run one frame
    std::function<std::int64_t()> clock_ms;      // a millisecond clock
    std::function<void(std::uint32_t)> sleep_ms; // sleep; 0 yields
};

// The sleep after a frame of `elapsed` milliseconds (the 1 ms sleep of the
// pass included).
inline std::uint32_t sleep_after_frame(std::uint32_t elapsed) {
    return elapsed > frame_period_ms ? 0 : frame_period_ms - elapsed;
}

// Runs passes until pump_one reports a quit. Returns the number of frames run.
std::uint64_t run_frame_loop(const frame_loop_hooks& hooks);

// The loop with the window layer's pump, the program's clock and a real sleep.
std::uint64_t run_frame_loop(const std::function<void()>& frame);

}  // namespace kesh
