#pragma once

// The program's message and frame loop: on each pass it notes the time,
// sleeps 1 ms (not after a wait, which gave the processor up already),
// handles the window events already waiting, in order (at most
// max_events_per_pass: when that many were there, the pass ends without a
// frame and the next one takes the rest), then runs one frame pass. A pass
// that drew a frame sleeps what is left of a 16 ms frame (a zero sleep, which
// only yields, when the frame took longer), so that what moves on every
// frame moves at that pace. A frame pass draws only when what the window
// shows changed; then the loop waits, without spinning, until the next
// window event or the next time something is due (a time-driven look, the
// panel's next refresh). It leaves when a quit was posted.

#include <cstdint>
#include <functional>

#include "kesh/gl/gl_window.h"

namespace kesh {

inline constexpr std::uint32_t frame_period_ms = 16;
// The longest wait for an event or a due time: a pass now and then even when
// nothing is due.
inline constexpr std::uint32_t max_frame_wait_ms = 500;
// The most window events one pass handles before its frame pass.
inline constexpr int max_events_per_pass = 64;
// next_wake_ms's answer when nothing is due.
inline constexpr std::int64_t nothing_due = INT64_MAX;

// What the loop is given. pump_one, frame, clock_ms and sleep_ms are needed;
// without wait_ms and next_wake_ms every frame pass is followed by the sleep
// of a drawn frame.
struct frame_loop_hooks {
    std::function<gl::pump_result()> pump_one;   // handle at most one window event
    std::function<bool()> frame;                 // one frame pass; true when it drew a frame
    std::function<std::int64_t()> clock_ms;      // a millisecond clock
    std::function<void(std::uint32_t)> sleep_ms; // sleep; 0 yields
    std::function<void()> event_handled;         // a window event was handled (may be empty)
    std::function<std::int64_t()> next_wake_ms;  // when the next frame pass is due (clock_ms time)
    std::function<void(std::uint32_t)> wait_ms;  // wait up to that long for a window event
};

// The sleep after a frame of `elapsed` milliseconds (the 1 ms sleep of the
// pass included, when it slept).
inline std::uint32_t sleep_after_frame(std::uint32_t elapsed) {
    return elapsed > frame_period_ms ? 0 : frame_period_ms - elapsed;
}

// How long to wait at `now` for a pass due at `due`: 0 when it is due,
// at most max_frame_wait_ms.
std::uint32_t wait_until_due(std::int64_t now, std::int64_t due);

// Runs passes until pump_one reports a quit. Returns the number of frames drawn.
std::uint64_t run_frame_loop(const frame_loop_hooks& hooks);

// The window layer's pump and wait, the program's clock and a real sleep,
// around these.
frame_loop_hooks window_frame_loop_hooks(const std::function<bool()>& frame,
                                         const std::function<void()>& event_handled,
                                         const std::function<std::int64_t()>& next_wake_ms);

// The loop with the window layer's pump and wait, the program's clock and a
// real sleep.
std::uint64_t run_frame_loop(const std::function<bool()>& frame, const std::function<void()>& event_handled,
                             const std::function<std::int64_t()>& next_wake_ms);

}  // namespace kesh
