#include "app/frame_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "kesh/gl/gl_input_sink.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/platform/x11/x_display.h"
#include "support/recording_input_sink.h"
#include "support/x_display.h"

// Xlib last: its macros clash with GoogleTest.
#include <X11/Xlib.h>

namespace {

using kesh::gl::pump_result;

// A scripted loop: a queue of pump answers, a fake clock that frames and
// sleeps advance, and a log of what happened in order.
struct scripted_loop {
    std::deque<pump_result> answers;
    std::vector<std::int64_t> frame_costs;  // ms each frame takes, in order
    std::int64_t now = 1000;
    std::vector<std::string> log;
    std::size_t frames = 0;

    kesh::frame_loop_hooks hooks() {
        kesh::frame_loop_hooks h;
        h.pump_one = [this] {
            const pump_result r = answers.empty() ? pump_result::quit : answers.front();
            if (!answers.empty()) answers.pop_front();
            log.push_back(r == pump_result::handled ? "event" : r == pump_result::none ? "idle" : "quit");
            return r;
        };
        h.frame = [this] {
            now += frames < frame_costs.size() ? frame_costs[frames] : 0;
            ++frames;
            log.push_back("frame");
            return true;
        };
        h.clock_ms = [this] { return now; };
        h.sleep_ms = [this](std::uint32_t ms) {
            now += ms;
            log.push_back("sleep " + std::to_string(ms));
        };
        return h;
    }
};

TEST(frame_loop, sleeps_what_is_left_of_16_ms_and_only_yields_after_a_long_frame) {
    struct row {
        std::int64_t frame_ms;
        std::string sleep_after;
    };
    // The 1 ms sleep of the pass counts: a 4 ms frame makes 5 ms, so 11 ms
    // are left; 15 + 1 = 16 leaves 0; 39 + 1 = 40 is over and only yields.
    for (const row& r : {row{4, "sleep 11"}, row{15, "sleep 0"}, row{16, "sleep 0"}, row{39, "sleep 0"},
                         row{0, "sleep 15"}}) {
        scripted_loop loop;
        loop.answers = {pump_result::none};
        loop.frame_costs = {r.frame_ms};
        EXPECT_EQ(kesh::run_frame_loop(loop.hooks()), 1u);
        const std::vector<std::string> expected = {"sleep 1", "idle", "frame", r.sleep_after, "sleep 1", "quit"};
        EXPECT_EQ(loop.log, expected) << "frame of " << r.frame_ms << " ms";
    }
    EXPECT_EQ(kesh::sleep_after_frame(5), 11u);
    EXPECT_EQ(kesh::sleep_after_frame(40), 0u);
}

TEST(frame_loop, the_events_waiting_are_handled_in_order_before_one_frame_pass) {
    scripted_loop loop;
    loop.answers = {pump_result::handled, pump_result::handled, pump_result::handled, pump_result::none,
                    pump_result::none};
    EXPECT_EQ(kesh::run_frame_loop(loop.hooks()), 2u);
    const std::vector<std::string> expected = {"sleep 1", "event", "event",    "event",   "idle",  "frame",
                                               "sleep 15", "sleep 1", "idle",  "frame",   "sleep 15", "sleep 1",
                                               "quit"};
    EXPECT_EQ(loop.log, expected);
}

// The loop's log cut into passes (each begins with its 1 ms sleep): the
// events a pass handled and whether it ran a frame pass, e.g. "3 events, frame".
std::vector<std::string> passes_of(const std::vector<std::string>& log) {
    std::vector<std::string> passes;
    int events = 0;
    bool frame = false;
    bool open = false;
    const auto close = [&] {
        if (open) passes.push_back(std::to_string(events) + " events" + (frame ? ", frame" : ""));
        events = 0;
        frame = false;
    };
    for (const std::string& entry : log) {
        if (entry == "sleep 1") {
            close();
            open = true;
        } else if (entry == "event") {
            ++events;
        } else if (entry == "frame") {
            frame = true;
        } else if (entry == "quit") {
            passes.push_back(std::to_string(events) + " events, quit");
            open = false;
        }
    }
    return passes;
}

TEST(frame_loop, a_pass_handles_at_most_its_share_of_waiting_events_and_leaves_the_frame_to_the_pass_that_empties_the_queue) {
    struct row {
        int waiting;
        std::vector<std::string> passes;
    };
    const int most = kesh::max_events_per_pass;
    const std::string full = std::to_string(most) + " events";
    for (const row& r : {row{0, {"0 events, frame", "0 events, quit"}},
                         row{1, {"1 events, frame", "0 events, quit"}},
                         row{most - 1, {std::to_string(most - 1) + " events, frame", "0 events, quit"}},
                         // A full pass cannot tell whether more wait: the next one looks.
                         row{most, {full, "0 events, frame", "0 events, quit"}},
                         row{most + 1, {full, "1 events, frame", "0 events, quit"}},
                         row{2 * most + 5, {full, full, "5 events, frame", "0 events, quit"}}}) {
        scripted_loop loop;
        loop.answers.assign(static_cast<std::size_t>(r.waiting), pump_result::handled);
        loop.answers.push_back(pump_result::none);
        EXPECT_EQ(kesh::run_frame_loop(loop.hooks()), 1u) << r.waiting << " events waiting";
        EXPECT_EQ(passes_of(loop.log), r.passes) << r.waiting << " events waiting";
    }
}

TEST(frame_loop, a_quit_among_the_waiting_events_ends_the_loop_before_the_events_after_it_and_any_frame) {
    scripted_loop loop;
    loop.answers = {pump_result::handled, pump_result::handled, pump_result::quit, pump_result::handled,
                    pump_result::none};
    EXPECT_EQ(kesh::run_frame_loop(loop.hooks()), 0u);
    const std::vector<std::string> expected = {"sleep 1", "event", "event", "quit"};
    EXPECT_EQ(loop.log, expected);
    EXPECT_EQ(loop.answers.size(), 2u);  // left unasked
}

TEST(frame_loop, the_elapsed_time_is_taken_as_32_bits_without_sign) {
    // A clock reading that went backwards by a little gives a huge 32-bit
    // difference, which counts as a long frame: a yield, not a long sleep.
    scripted_loop loop;
    loop.answers = {pump_result::none};
    loop.frame_costs = {-5};
    kesh::run_frame_loop(loop.hooks());
    ASSERT_GE(loop.log.size(), 4u);
    EXPECT_EQ(loop.log[3], "sleep 0");
}

// A loop that waits: frame passes draw only when asked, and between them the
// loop waits for the next event or the next due time instead of spinning.
struct waiting_loop : scripted_loop {
    std::deque<bool> draws;        // what each frame pass answers
    std::deque<std::int64_t> dues;  // next_wake_ms answers (absolute)

    kesh::frame_loop_hooks hooks() {
        kesh::frame_loop_hooks h = scripted_loop::hooks();
        h.frame = [this] {
            const bool drawn = draws.empty() ? false : draws.front();
            if (!draws.empty()) draws.pop_front();
            log.push_back(drawn ? "frame" : "no frame");
            return drawn;
        };
        h.event_handled = [this] { log.push_back("redraw asked"); };
        h.next_wake_ms = [this] {
            const std::int64_t due = dues.empty() ? kesh::nothing_due : dues.front();
            if (!dues.empty()) dues.pop_front();
            return due;
        };
        h.wait_ms = [this](std::uint32_t ms) {
            now += ms;
            log.push_back("wait " + std::to_string(ms));
        };
        return h;
    }
};

TEST(frame_loop, a_pass_without_a_frame_waits_until_the_next_due_time_or_event) {
    waiting_loop loop;
    loop.answers = {pump_result::none, pump_result::none, pump_result::handled, pump_result::none};
    loop.draws = {true, false, true};
    // After the drawn frame (1016 then), the next thing is due at 1100; then
    // nothing is due (the longest wait); after the event's frame it is due at
    // once. A pass after a wait does not sleep its 1 ms: the wait gave the
    // processor up already.
    loop.dues = {1100, kesh::nothing_due, 0};
    EXPECT_EQ(kesh::run_frame_loop(loop.hooks()), 2u);
    const std::vector<std::string> expected = {
        "sleep 1", "idle",  "frame", "sleep 15", "wait 84",   // a drawn frame keeps the 16 ms pace
        "idle",    "no frame", "wait 500",                    // nothing drawn: no frame sleep, a capped wait
        "event",   "redraw asked", "idle", "frame", "sleep 16",  // the event, then its frame: due at once, no wait
        "sleep 1", "quit"};
    EXPECT_EQ(loop.log, expected);
}

TEST(frame_loop, the_wait_is_what_is_left_until_the_due_time_and_at_most_the_cap) {
    EXPECT_EQ(kesh::wait_until_due(1000, 900), 0u);
    EXPECT_EQ(kesh::wait_until_due(1000, 1000), 0u);
    EXPECT_EQ(kesh::wait_until_due(1000, 1037), 37u);
    EXPECT_EQ(kesh::wait_until_due(1000, kesh::nothing_due), kesh::max_frame_wait_ms);
}

using recording_sink = kesh::test::recording_input_sink;

TEST(frame_loop, pointer_motions_and_a_click_waiting_in_the_window_queue_reach_the_toolkit_in_order_before_one_frame_pass) {
    KESH_REQUIRE_X_DISPLAY();
    kesh::gl::reset_quit_request();
    kesh::gl::gl_window_x11 window("loop", 0, 0, 200, 150, kesh::gl::ws_popup, false);
    ASSERT_TRUE(window.is_created());
    Display* dpy = kesh::x11::display();
    XSync(dpy, False);
    kesh::gl::pump_window_messages();  // whatever creating the window queued
    recording_sink sink;
    kesh::gl::set_input_sink(&sink);

    // As the server queues them while a frame is drawn: motions, a click
    // among them, more motions; the last puts the pointer at (50, 60).
    Display* other = kesh::test::open_x_display();
    ASSERT_NE(other, nullptr);
    const auto send = [&](int type, int x, int y, unsigned state) {
        XEvent ev{};
        if (type == MotionNotify) {
            ev.xmotion.type = MotionNotify;
            ev.xmotion.window = window.get_handle();
            ev.xmotion.state = state;
            ev.xmotion.x = x;
            ev.xmotion.y = y;
        } else {
            ev.xbutton.type = type;
            ev.xbutton.window = window.get_handle();
            ev.xbutton.button = Button1;
            ev.xbutton.state = state;
            ev.xbutton.x = x;
            ev.xbutton.y = y;
        }
        XSendEvent(other, window.get_handle(), False, NoEventMask, &ev);
    };
    send(MotionNotify, 10, 12, 0);
    send(MotionNotify, 20, 24, 0);
    send(ButtonPress, 30, 36, 0);
    send(ButtonRelease, 30, 36, Button1Mask);
    send(MotionNotify, 40, 48, 0);
    send(MotionNotify, 50, 60, 0);
    XSync(other, False);
    XCloseDisplay(other);
    XSync(dpy, False);  // all of them in this connection's queue

    std::vector<std::vector<std::string>> seen_by_frames;
    int handled = 0;
    int passes_begun = 0;  // the passes' 1 ms sleeps
    kesh::frame_loop_hooks hooks = kesh::window_frame_loop_hooks(
        [&] {
            seen_by_frames.push_back(sink.calls);
            kesh::gl::post_quit_message(0);
            return false;
        },
        [&] { ++handled; }, [] { return std::int64_t{0}; });
    hooks.sleep_ms = [&, sleep = hooks.sleep_ms](std::uint32_t ms) {
        if (ms == 1 && seen_by_frames.empty()) ++passes_begun;
        sleep(ms);
    };
    kesh::run_frame_loop(hooks);
    kesh::gl::set_input_sink(nullptr);
    kesh::gl::reset_quit_request();

    const std::vector<std::string> expected = {"move 10 12",       "move 20 24", "mouse 0 0 30 36",
                                               "mouse 0 1 30 36", "move 40 48", "move 50 60"};
    ASSERT_EQ(seen_by_frames.size(), 1u);
    EXPECT_EQ(seen_by_frames[0], expected);
    EXPECT_EQ(handled, 6);
    EXPECT_EQ(passes_begun, 1);  // one pass took them all
}

}  // namespace
