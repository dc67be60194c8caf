#include "app/frame_loop.h"

#include <sched.h>

#include <chrono>
#include <thread>

#include "kesh/timing/clocks.h"

namespace kesh {

std::uint64_t run_frame_loop(const frame_loop_hooks& hooks) {
    std::uint64_t frames = 0;
    for (;;) {
        const std::int64_t t0 = hooks.clock_ms();
        hooks.sleep_ms(1);
        const gl::pump_result r = hooks.pump_one();
        if (r == gl::pump_result::quit) break;
        if (r == gl::pump_result::handled) continue;  // no frame in a pass that handled an event
        hooks.frame();
        ++frames;
        // The difference of the two readings, as 32 bits without sign.
        const auto elapsed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hooks.clock_ms() - t0));
        hooks.sleep_ms(sleep_after_frame(elapsed));
    }
    return frames;
}

std::uint64_t run_frame_loop(const std::function<void()>& frame) {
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
    return run_frame_loop(hooks);
}

}  // namespace kesh
