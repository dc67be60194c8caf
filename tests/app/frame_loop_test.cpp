#include "app/frame_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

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

TEST(frame_loop, a_burst_of_events_is_handled_one_a_pass_without_frames_then_frames_resume) {
    scripted_loop loop;
    loop.answers = {pump_result::handled, pump_result::handled, pump_result::handled, pump_result::none,
                    pump_result::none};
    EXPECT_EQ(kesh::run_frame_loop(loop.hooks()), 2u);
    const std::vector<std::string> expected = {"sleep 1", "event",    "sleep 1", "event",    "sleep 1",
                                               "event",   "sleep 1",  "idle",    "frame",    "sleep 15",
                                               "sleep 1", "idle",     "frame",   "sleep 15", "sleep 1",
                                               "quit"};
    EXPECT_EQ(loop.log, expected);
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
    // nothing is due (the longest wait); after the event's frame it is due at once.
    loop.dues = {1100, kesh::nothing_due, 0};
    EXPECT_EQ(kesh::run_frame_loop(loop.hooks()), 2u);
    const std::vector<std::string> expected = {
        "sleep 1", "idle",  "frame", "sleep 15", "wait 84",  // a drawn frame keeps the 16 ms pace
        "sleep 1", "idle",  "no frame", "wait 500",          // nothing drawn: no frame sleep, a capped wait
        "sleep 1", "event", "redraw asked",                  // one event per pass, no frame
        "sleep 1", "idle",  "frame", "sleep 15",             // due at once: no wait
        "sleep 1", "quit"};
    EXPECT_EQ(loop.log, expected);
}

TEST(frame_loop, the_wait_is_what_is_left_until_the_due_time_and_at_most_the_cap) {
    EXPECT_EQ(kesh::wait_until_due(1000, 900), 0u);
    EXPECT_EQ(kesh::wait_until_due(1000, 1000), 0u);
    EXPECT_EQ(kesh::wait_until_due(1000, 1037), 37u);
    EXPECT_EQ(kesh::wait_until_due(1000, kesh::nothing_due), kesh::max_frame_wait_ms);
}

}  // namespace
