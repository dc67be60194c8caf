#include "app/frame_loop.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "kesh/timing/clocks.h"

namespace kesh {

std::uint32_t wait_until_due(std::int64_t now, std::int64_t due) {
    if (due <= now) return 0;
    const std::int64_t wait = std::min<std::int64_t>(due - now, max_frame_wait_ms);
    return static_cast<std::uint32_t>(wait);
}

std::uint64_t run_frame_loop(const frame_loop_hooks& hooks) {
    std::uint64_t frames = 0;
    const bool waits = hooks.wait_ms && hooks.next_wake_ms;
    bool waited = false;
    for (;;) {
        const std::int64_t t0 = hooks.clock_ms();
        // A pass that follows a wait, which gave the processor up until an
        // event or a due time, does not give it up once more.
        if (!waited) hooks.sleep_ms(1);
        waited = false;
        // The events already waiting, in order, before one frame pass: a
        // burst of pointer motions costs one pass, drawn where the last one
        // left the pointer.
        int handled = 0;
        gl::pump_result r = gl::pump_result::none;
        while (handled < max_events_per_pass && (r = hooks.pump_one()) == gl::pump_result::handled) {
            ++handled;
            if (hooks.event_handled) hooks.event_handled();
        }
        if (r == gl::pump_result::quit) break;
        // More may be waiting: they come before the frame.
        if (handled == max_events_per_pass) continue;
        const bool drawn = hooks.frame();
        if (drawn) ++frames;
        if (drawn || !waits) {
            // The difference of the two readings, as 32 bits without sign.
            const auto elapsed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hooks.clock_ms() - t0));
            hooks.sleep_ms(sleep_after_frame(elapsed));
        }
        if (waits) {
            const std::uint32_t wait = wait_until_due(hooks.clock_ms(), hooks.next_wake_ms());
            if (wait > 0) {
                hooks.wait_ms(wait);
                waited = true;
            }
        }
    }
    return frames;
}

frame_loop_hooks window_frame_loop_hooks(const std::function<bool()>& frame,
                                         const std::function<void()>& event_handled,
                                         const std::function<std::int64_t()>& next_wake_ms) {
    frame_loop_hooks hooks;
    hooks.pump_one = [] { return gl::pump_one_window_message(); };
    hooks.frame = frame;
    hooks.clock_ms = [] { return static_cast<std::int64_t>(qpc_milliseconds()); };
    hooks.sleep_ms = [](std::uint32_t ms) {
        if (ms == 0)
            ::sched_yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    hooks.event_handled = event_handled;
    hooks.next_wake_ms = next_wake_ms;
    hooks.wait_ms = [](std::uint32_t ms) { gl::wait_for_window_message(static_cast<int>(ms)); };
    return hooks;
}

std::uint64_t run_frame_loop(const std::function<bool()>& frame, const std::function<void()>& event_handled,
                             const std::function<std::int64_t()>& next_wake_ms) {
    return run_frame_loop(window_frame_loop_hooks(frame, event_handled, next_wake_ms));
}

}  // namespace kesh
