#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "tests/support/monitoring_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <unordered_set>
#include <vector>

#include "fake_station.h"
#include "kesh/config_singleton.h"
#include "kesh/io/trk/recent_datagrams.h"
#include "monitoring_log_capture.h"
#include "support/netns.h"

// Every test here opens monitoring sockets and so runs inside a network
// namespace of its own (only loopback); without one it is skipped.

namespace kesh::trk {
namespace {

using namespace std::chrono_literals;
using test::fake_station;
using test::hand_written_element;
using test::monitoring_log_capture;
using test::occurrences;
using test::wait_for;

const std::thread::id main_thread = std::this_thread::get_id();

bool loopback_lookup(unsigned, kesh::Socket::Adapter& out) {
    out = kesh::socket::make_loopback_adapter();
    return true;
}

// A monitor on loopback with an optional injected clock.
std::unique_ptr<merrow_monitoring_interface> make_monitor(monitoring_mode mode,
                                                          merrow_monitoring_interface::clock_fn clock = {}) {
    auto m = std::make_unique<merrow_monitoring_interface>(false, std::move(clock), loopback_lookup);
    m->set_mode(mode);
    return m;
}

// A receiver on loopback whose device and request clocks are the test's
// `clock` (the same bytes sent at two readings of it some milliseconds apart
// are a station's cycles, not copies), live and started.
std::unique_ptr<merrow_monitoring_interface> start_clocked_receiver(std::atomic<std::int64_t>& clock) {
    auto m = make_monitor(monitoring_mode::receiver, [&clock] { return clock.load(); });
    m->set_request_clock([&clock] { return clock.load(); });
    m->set_display_live(true);
    if (!m->start()) return nullptr;
    return m;
}

bool has_device(merrow_monitoring_interface& m, int id) {
    return m.read([&](const auto& s) { return s.devices_.count(id) != 0; });
}

double receive_cycles(merrow_monitoring_interface& m) {
    return m.read([&](const auto& s) { return s.receive_rate_.get_count(); });
}

// Sends `bytes` and waits until `m` has taken one more datagram, counted in
// `taken`; false when the send fails or the datagram is not taken.
bool send_taken(fake_station& transmitter, merrow_monitoring_interface& m, const std::string& bytes,
                std::uint64_t& taken) {
    if (!transmitter.send(bytes, test::data_port)) return false;
    ++taken;
    return wait_for([&] { return m.datagrams_taken() == taken; });
}

std::vector<std::string> column_names() {
    return {"Strell ID",         "Label",      "Moving Light Count", "Camera Count",
            "Residual (mm)",     "Signal Strength (%)", "Filter Group Name", "Smoothness",
            "Extrapolation (s)", "Longevity (ms)",      "Last Seen"};
}

// ---------------------------------------------------------------------------
// Stored state of the interface

TEST(merrow_monitoring_interface_state, default_interface_writes_the_exact_element) {
    KESH_REQUIRE_NETNS();
    merrow_monitoring_interface m(false, {}, loopback_lookup);
    std::string expected =
        "<mmi>\n<mmi_active>\n0\n</mmi_active>\n<mmi_cfd>\n-1\n</mmi_cfd>\n<mmi_tm>\n1\n</mmi_tm>\n"
        "<mmi_acm>\n0\n</mmi_acm>\n<mmi_ni>\n0\n</mmi_ni>\n<mmi_sf>\n50\n</mmi_sf>\n<mmi_cmc>\n3\n</mmi_cmc>\n"
        "<mmi_mr>\n0.015\n</mmi_mr>\n<mmi_ts>\n1340 400\n</mmi_ts>\n";
    int id = 0;
    for (const auto& name : column_names()) {
        expected += "<mmi_tci_v2>\n<tci>\n<tcin>\n" + name + "\n</tcin>\n<tcid>\n" + std::to_string(id++) +
                    "\n</tcid>\n<tciw>\n120\n</tciw>\n</tci>\n\n</mmi_tci_v2>\n";
    }
    expected += "</mmi>\n";
    std::ostringstream os;
    os << m;
    EXPECT_EQ(os.str(), expected);
}

TEST(merrow_monitoring_interface_state, reading_applies_the_state_and_starts_or_stops) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    merrow_monitoring_interface m(false, {}, loopback_lookup);
    // The table's layout read with the state goes to the caller's.
    table_layout layout;
    read_reports reports;

    // Same active flag as the running one: nothing starts.
    std::istringstream stopped("<mmi>\n<mmi_active>\n0\n</mmi_active>\n<mmi_ts>\n0 500\n</mmi_ts>\n"
                               "<mmi_sf>\n25\n</mmi_sf>\n</mmi>\n");
    m.load_state(stopped, reports, &layout);
    EXPECT_FALSE(m.running());
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::sync_thread(m).joinable());
    m.read([](const monitoring_shared_state& s) { EXPECT_EQ(s.send_period_, 25.0); });
    EXPECT_EQ(layout.size, (kesh::math::vector<2, int>(1340, 400)));  // 0 x 500 is ignored

    monitoring_state st;
    st.active = true;
    st.current_filter = 0;
    st.devices[7] = strell_monitoring_data();
    st.devices[7].id = {7};
    st.filter_groups = {search_filter_data("G", "1-9")};
    st.columns = default_columns();
    st.columns[2].width = 44;
    st.table_width = 700;
    st.table_height = 200;
    std::istringstream active(state_text(st));
    m.load_state(active, reports, &layout);
    EXPECT_TRUE(m.running());
    EXPECT_TRUE(trk::merrow_monitoring_interface_access::sync_thread(m).joinable());
    m.read([&](const auto& s) {
        EXPECT_EQ(s.devices_.size(), 1u);
        // The default adapter is in use; the stored choice stays "default".
        EXPECT_EQ(s.network_id_, 0u);
    });
    EXPECT_EQ(layout.columns.at(2).width, 44);
    EXPECT_EQ(layout.size, (kesh::math::vector<2, int>(700, 200)));
    EXPECT_EQ(m.adapter_in_use().network, 2130706433u);
    std::ostringstream saved;
    saved << m;
    EXPECT_NE(saved.str().find("<mmi_active>\n1\n</mmi_active>\n"), std::string::npos);
    // Written with the layout, the state is the one read.
    monitoring_state written = m.get_state(layout);
    EXPECT_EQ(written.columns, st.columns);
    EXPECT_EQ(written.table_width, 700);
    EXPECT_EQ(written.table_height, 200);

    // Not a state: nothing changes, monitoring goes on.
    std::istringstream junk("<cmd>\n</cmd>\n");
    junk >> m;
    EXPECT_TRUE(m.running());

    std::istringstream inactive("<mmi>\n<mmi_active>\n0\n</mmi_active>\n</mmi>\n");
    inactive >> m;
    EXPECT_FALSE(m.running());
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::sync_thread(m).joinable());
    m.read([&](const auto& s) {
        EXPECT_TRUE(s.devices_.empty());
    });
}

TEST(merrow_monitoring_interface_state, a_new_mode_restarts_a_running_monitor_in_that_mode) {
    KESH_REQUIRE_NETNS();
    merrow_monitoring_interface m(false, {}, loopback_lookup);
    ASSERT_TRUE(m.start());  // receiver, bound to the data port
    monitoring_state st;
    st.active = true;
    st.mode = monitoring_mode::transmitter;
    st.send_period = 10;
    st.devices[1] = strell_monitoring_data();
    st.devices[1].id = {1};
    std::istringstream transmit(state_text(st));
    transmit >> m;
    EXPECT_TRUE(m.running());
    fake_station receiver;  // the data port is free again
    ASSERT_TRUE(receiver.listen(test::data_port));
    auto sent = receiver.receive(2000ms);  // the new sync thread transmits
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(occurrences(*sent, "<cmd_ci>\n1\n</cmd_ci>"), 1);
}

TEST(merrow_monitoring_interface_state, a_transmitter_loaded_as_receiver_restarts_without_a_spurious_end) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    fake_station transmitter;
    merrow_monitoring_interface m(false, {}, loopback_lookup);
    m.set_mode(monitoring_mode::transmitter);
    ASSERT_TRUE(m.start());
    std::this_thread::sleep_for(20ms);  // the transmission loop is polling
    monitoring_state st;
    st.active = true;
    st.mode = monitoring_mode::receiver;
    std::istringstream receive(state_text(st));
    receive >> m;
    EXPECT_TRUE(m.running());
    EXPECT_EQ(m.mode(), monitoring_mode::receiver);
    m.set_display_live(true);
    ASSERT_TRUE(transmitter.send(hand_written_element(12), test::data_port));
    EXPECT_TRUE(wait_for([&] { return has_device(m, 12); }));
    // The old loop was stopped, not ended by the change of mode.
    EXPECT_EQ(log.count("Merrow Monitoring : transmission ended"), 0);
    EXPECT_TRUE(m.running());
}

TEST(merrow_monitoring_interface_state, current_filter_filtered_devices_and_clear) {
    KESH_REQUIRE_NETNS();
    merrow_monitoring_interface m(false, {}, loopback_lookup);
    m.update([](monitoring_shared_state& s) {
        for (auto [id, label] : std::vector<std::pair<int, std::string>>{{1, "a"}, {4, "b"}, {20, "Unit x"},
                                                                          {30, "unit y"}}) {
            strell_monitoring_data d;
            d.id = {id};
            d.user_data = {label};
            s.devices_[id] = d;
        }
    });
    const auto choose = [&m](int index) { m.update([index](monitoring_shared_state& s) { s.current_filter_ = index; }); };
    // The current group's name, "(none)" without one.
    const auto current = [&m] {
        return m.read([](const monitoring_shared_state& s) {
            const search_filter_data* g = s.current_filter();
            return g != nullptr ? g->name : std::string("(none)");
        });
    };
    EXPECT_EQ(current(), "(none)");  // -1 at construction
    EXPECT_EQ(m.filtered_devices().size(), 4u);

    m.update([](monitoring_shared_state& s) {
        s.filter_groups_ = {search_filter_data("labels", "Unit"), search_filter_data("mixed", "3-8, Unit")};
    });
    choose(2);  // equal to the number of groups
    EXPECT_EQ(current(), "(none)");
    EXPECT_EQ(m.filtered_devices().size(), 4u);

    choose(0);
    EXPECT_EQ(current(), "labels");
    EXPECT_EQ(m.filtered_devices().size(), 4u);  // labels only: every device

    choose(1);
    auto shown = m.filtered_devices();
    std::vector<int> ids;
    for (const auto& [id, d] : shown) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{4, 20}));

    m.clear_devices();
    EXPECT_TRUE(m.filtered_devices().empty());
}

// ---------------------------------------------------------------------------
// Receiver

// A thread that goes through the devices in slices lets a thread waiting for
// the mutex take it between two slices, instead of taking it straight back.
TEST(monitoring_mutex, a_waiter_takes_the_mutex_between_two_slices) {
    monitoring_mutex mutex;
    mutex.let_waiters_in();  // nobody waits: returns at once
    std::atomic<int> slices_done{0};
    std::atomic<int> taken_after{-1};
    mutex.lock();
    std::thread waiter([&] {
        mutex.lock();
        taken_after = slices_done.load();
        mutex.unlock();
    });
    while (mutex.waiting() == 0) std::this_thread::yield();
    // The slices: the waiter gets in after the first (no time limit here, so
    // that a slow machine cannot make it miss its turn).
    for (int slice = 0; slice < 5; ++slice) {
        slices_done = slice + 1;
        mutex.unlock();
        mutex.let_waiters_in(std::chrono::seconds(60));
        mutex.lock();
    }
    mutex.unlock();
    waiter.join();
    EXPECT_EQ(taken_after.load(), 1);
    EXPECT_EQ(mutex.waiting(), 0);
}

// The walker meets each device held throughout the walk once, in ascending
// ids, whatever comes and goes between its slices (devices removed ahead of
// it are not met, devices added behind it are not met again), and a between
// function that says stop ends it.
TEST(monitoring_walker, meets_every_device_held_throughout_once_while_devices_come_and_go) {
    merrow_monitoring_interface m(false, {}, loopback_lookup);
    m.update([](monitoring_shared_state& s) {
        for (int id = 10; id <= 100; id += 10) s.devices_[id].id.assign(id);
        s.devices_[std::numeric_limits<int>::max()].id.assign(std::numeric_limits<int>::max());
    });
    std::vector<int> met;
    std::vector<std::size_t> slice_sizes;
    int between_calls = 0;
    const bool walked = m.update_in_slices(
        3,
        [&](monitoring_shared_state& s, std::size_t first, std::size_t end) {
            slice_sizes.push_back(end - first);
            for (std::size_t i = first; i < end; ++i) met.push_back(s.devices_.at_position(i).first);
        },
        [&](bool more) {
            ++between_calls;
            if (between_calls == 1) {
                EXPECT_TRUE(more);
                // Between slices: one behind the walk comes, one ahead goes,
                // one ahead comes.
                m.update([](monitoring_shared_state& s) {
                    s.devices_[5].id.assign(5);
                    s.devices_.erase(60);
                    s.devices_[75].id.assign(75);
                });
            }
            return true;
        });
    EXPECT_TRUE(walked);
    EXPECT_EQ(met, (std::vector<int>{10, 20, 30, 40, 50, 70, 75, 80, 90, 100, std::numeric_limits<int>::max()}));
    EXPECT_EQ(slice_sizes, (std::vector<std::size_t>{3, 3, 3, 2}));
    EXPECT_EQ(between_calls, 4);

    // A stop asked for after the second slice.
    met.clear();
    between_calls = 0;
    EXPECT_FALSE(m.update_in_slices(
        4,
        [&](monitoring_shared_state& s, std::size_t first, std::size_t end) {
            for (std::size_t i = first; i < end; ++i) met.push_back(s.devices_.at_position(i).first);
        },
        [&](bool) { return ++between_calls < 2; }));
    EXPECT_EQ(met.size(), 8u);

    // An empty table: one slice of nothing.
    merrow_monitoring_interface empty(false, {}, loopback_lookup);
    int slices = 0;
    empty.read_in_slices(3, [&](const monitoring_shared_state&, std::size_t first, std::size_t end) {
        EXPECT_EQ(first, end);
        ++slices;
    });
    EXPECT_EQ(slices, 1);

    // Through a list of ids.
    std::vector<int> held;
    m.read_ids_in_slices(std::vector<int>{5, 6, 60, 75, 7}, 2, [&](const monitoring_shared_state& s, int id) {
        if (s.devices_.contains(id)) held.push_back(id);
    });
    EXPECT_EQ(held, (std::vector<int>{5, 75}));
}

// A function given to read or update that calls the interface again would
// wait for itself for ever: the lock fails an assertion and ends the program
// instead, whichever of the interface's locking calls it makes.
TEST(monitoring_mutex, a_function_given_to_read_or_update_that_calls_the_interface_ends_the_program) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct reentry_case {
        const char* name;
        std::function<void(merrow_monitoring_interface&)> call;
    };
    const std::vector<reentry_case> cases = {
        {"read in read", [](auto& m) { m.read([&](const auto&) { return m.read([](const auto&) { return 0; }); }); }},
        {"update in read", [](auto& m) { m.read([&](const auto&) { m.update([](auto&) {}); }); }},
        {"filtered_devices in update", [](auto& m) { m.update([&](auto&) { m.filtered_devices(); }); }},
        {"get_state in read", [](auto& m) { m.read([&](const auto&) { m.get_state(); }); }},
        {"adapter_in_use in update", [](auto& m) { m.update([&](auto&) { m.adapter_in_use(); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                merrow_monitoring_interface m(false, {}, loopback_lookup);
                c.call(m);
            },
            "holds the monitoring mutex already");
    }

    // What stays allowed: the interface called after the function, a second
    // interface called inside the first one's function, and the mutex taken
    // again once it was let go (also when two were let go out of order).
    merrow_monitoring_interface a(false, {}, loopback_lookup);
    merrow_monitoring_interface b(false, {}, loopback_lookup);
    a.update([](monitoring_shared_state& s) { s.add_mode_ = 1; });
    EXPECT_EQ(a.get_state().add_mode, 1);
    EXPECT_EQ(a.read([&](const auto&) { return b.read([](const auto& s) { return s.add_mode_; }); }), 0);
    monitoring_mutex first;
    monitoring_mutex second;
    first.lock();
    second.lock();
    EXPECT_TRUE(first.held_by_this_thread() && second.held_by_this_thread());
    first.unlock();
    EXPECT_FALSE(first.held_by_this_thread());
    EXPECT_TRUE(second.held_by_this_thread());
    first.lock();
    second.unlock();
    first.unlock();
    EXPECT_FALSE(first.held_by_this_thread() || second.held_by_this_thread());
    ASSERT_TRUE(first.try_lock());
    first.unlock();
}

// The transmitter keeps its period on average however late its loop wakes,
// makes a late cycle up without sending two back to back (a receiver's
// display would show only the second), and a loop that fell behind does not
// send the missed cycles in a burst.
TEST(merrow_monitoring_transmitter, send_cycles_keep_the_period_whatever_the_wake_ups) {
    struct wake_case {
        const char* name;
        double period;
        std::vector<int> lateness;  // ms added to each 1-ms sleep, in turn
        int seconds;
        int expected_per_second;
    };
    std::vector<int> now_and_then_late(200, 0);  // a 45-ms hold every quarter of a second
    now_and_then_late.back() = 45;
    const std::vector<wake_case> cases = {
        {"on time", 50, {0}, 5, 20},
        {"a busy machine", 50, {0, 3, 1, 7, 0, 2, 12, 0, 1, 4}, 5, 20},
        {"every wake-up late", 50, {9}, 5, 20},
        {"now and then most of a period late", 50, now_and_then_late, 5, 20},
        {"a short period", 20, {0, 2, 5, 1}, 5, 50},
        {"one second", 1000, {3, 0, 15}, 5, 1},
    };
    for (const auto& c : cases) {
        std::int64_t now = 0, last = 0, run = 0;
        std::int64_t previous = -1'000'000, closest = 1'000'000;
        int cycles = 0;
        std::size_t turn = 0;
        while (now < c.seconds * 1000) {
            now += 1 + c.lateness[turn++ % c.lateness.size()];
            if (send_cycle_due(now, last, run, c.period)) {
                ++cycles;
                closest = std::min(closest, now - previous);
                previous = now;
            }
        }
        const int expected = c.expected_per_second * c.seconds;
        EXPECT_GE(cycles, expected - 1) << c.name;
        EXPECT_LE(cycles, expected) << c.name;
        EXPECT_GE(static_cast<double>(closest), c.period / 2) << c.name;
    }
    // A loop held for 400 ms sends one cycle when it comes back, then goes on
    // with the period from there.
    std::int64_t last = 0, run = 0;
    ASSERT_TRUE(send_cycle_due(51, last, run, 50));
    ASSERT_TRUE(send_cycle_due(451, last, run, 50));
    EXPECT_EQ(last, 451);
    for (std::int64_t t = 452; t <= 501; ++t) EXPECT_FALSE(send_cycle_due(t, last, run, 50)) << t;
    EXPECT_TRUE(send_cycle_due(502, last, run, 50));
    // A cycle 40 ms late: the next is due by the period at once, but waits
    // half a period after it.
    last = 1000;
    run = 1000;
    ASSERT_TRUE(send_cycle_due(1090, last, run, 50));
    EXPECT_EQ(last, 1050);
    EXPECT_FALSE(send_cycle_due(1101, last, run, 50));
    EXPECT_FALSE(send_cycle_due(1114, last, run, 50));
    EXPECT_TRUE(send_cycle_due(1115, last, run, 50));
    EXPECT_EQ(last, 1100);
    // Not more than a period: nothing is due, whatever the clock did before.
    last = 1000;
    EXPECT_FALSE(send_cycle_due(1050, last, run, 50));
    EXPECT_FALSE(send_cycle_due(990, last, run, 50));
    EXPECT_EQ(last, 1000);
}

TEST(merrow_monitoring_transmitter, only_the_request_itself_is_a_request) {
    const std::pair<std::string, bool> cases[] = {
        {"request_all_data", true},
        {"request_all_data\n", true},
        {"request_all_data \r\n\t", true},
        {"", false},
        {"request_all_dat", false},
        {" request_all_data", false},
        {"request_all_data_please", false},
        {"request_all_data x", false},
        {"junk request_all_data", false},
        {"request_all_data\nrequest_all_data", false},
        {std::string("request_all_data\0", 17), false},
        {"REQUEST_ALL_DATA", false},
    };
    for (const auto& [bytes, request] : cases) EXPECT_EQ(is_request_datagram(bytes), request) << bytes;
}

TEST(merrow_monitoring_transmitter, requests_give_at_most_one_whole_cycle_a_second_and_the_round_waits_after_it) {
    request_answers answers;
    // No request: no whole cycle, the round goes on.
    EXPECT_FALSE(answers.whole_cycle(0, false));
    EXPECT_FALSE(answers.round_paused(0, 1000));
    // The first request is answered at once, and the round waits a round.
    EXPECT_TRUE(answers.whole_cycle(50, true));
    EXPECT_TRUE(answers.round_paused(100, 1000));
    EXPECT_TRUE(answers.round_paused(1049, 1000));
    EXPECT_FALSE(answers.round_paused(1050, 1000));
    // 20 requests a second, one every cycle: a whole cycle once a second.
    int whole = 0;
    std::int64_t last_whole = 50;
    for (std::int64_t t = 100; t <= 10050; t += 50) {
        if (answers.whole_cycle(t, true)) {
            ++whole;
            EXPECT_GE(t - last_whole, request_answer_interval_ms) << t;
            last_whole = t;
        }
        EXPECT_TRUE(answers.round_paused(t, 1000)) << "a whole cycle each second stands for the round";
    }
    EXPECT_EQ(whole, 10);
    // A request within the second after a whole cycle is kept and answered
    // once the second is over, with no request in between.
    request_answers late;
    EXPECT_TRUE(late.whole_cycle(0, true));
    EXPECT_FALSE(late.whole_cycle(300, true));
    EXPECT_FALSE(late.whole_cycle(950, false));
    EXPECT_TRUE(late.whole_cycle(1000, false));
    EXPECT_FALSE(late.whole_cycle(1050, false));
    EXPECT_FALSE(late.whole_cycle(5000, false)) << "answered once";
    EXPECT_EQ(late.answers(), 2u);
}

TEST(merrow_monitoring_receiver, a_datagram_is_a_plain_copy_only_moments_after_the_same_bytes) {
    recent_datagrams recent;
    const auto a = recent_datagrams::digest("<mmi_cmd>a");
    const auto b = recent_datagrams::digest("<mmi_cmd>b");
    EXPECT_NE(a, b);
    EXPECT_FALSE(recent.is_copy(a, 1000));
    EXPECT_TRUE(recent.is_copy(a, 1000)) << "a copy right after";
    EXPECT_FALSE(recent.is_copy(b, 1001));
    EXPECT_TRUE(recent.is_copy(b, 1003));
    EXPECT_TRUE(recent.is_copy(a, 1004));
    // The same bytes a send period later: the station's next cycle.
    EXPECT_FALSE(recent.is_copy(a, 1000 + recent_datagrams::copy_window_ms));
    EXPECT_FALSE(recent.is_copy(b, 1050));
    EXPECT_FALSE(recent.is_copy(a, 1100));
    EXPECT_EQ(recent.copies(), 3u);
}

// The digests of the window against a plain map of them: bursts of
// thousands of datagrams (the table grows), digests that share a home slot
// and runs of them that expire out of order within their run.
TEST(merrow_monitoring_receiver, plain_copies_are_told_as_a_map_of_the_window_tells_them) {
    std::mt19937_64 rng(3);
    recent_datagrams recent;
    std::map<std::uint64_t, std::int64_t> window;  // digest, when taken
    std::int64_t now = 0;
    std::uint64_t copies = 0;
    for (int step = 0; step < 200000; ++step) {
        if (rng() % 8 == 0) now += static_cast<std::int64_t>(rng() % 3);
        if (step % 50000 == 0) now += 100;  // a silence: everything expires
        // Few distinct digests (many copies), some differing only in bits
        // above the ones a small table looks at, and 0.
        std::uint64_t d = rng() % 3000;
        if (rng() % 4 == 0) d <<= 40;
        std::erase_if(window, [now](const auto& e) { return now - e.second >= recent_datagrams::copy_window_ms; });
        const bool copy = window.count(d != 0 ? d : 1) != 0;
        if (copy) {
            ++copies;
        } else {
            window.emplace(d != 0 ? d : 1, now);
        }
        ASSERT_EQ(recent.is_copy(d, now), copy) << "step " << step;
    }
    EXPECT_EQ(recent.copies(), copies);
    EXPECT_GT(copies, 1000u);
}

// Datagrams of a cycle differ in a few digits: no two of them may share a
// digest (the second would be dropped as a copy of the first).
TEST(merrow_monitoring_receiver, datagrams_that_differ_in_a_byte_have_different_digests) {
    std::unordered_set<std::uint64_t> seen;
    std::size_t digested = 0;
    auto add = [&](std::string_view bytes) {
        ++digested;
        seen.insert(recent_datagrams::digest(bytes));
    };
    // A cycle of 100,000 unchanged devices, 26 ids a datagram, and every
    // length of its first datagram.
    std::string first;
    for (int start = 0; start < 100000; start += 26) {
        std::string datagram;
        for (int id = start; id < start + 26; ++id)
            datagram += "<mmi_cmd>\n<cmd>\n<cmd_ci>\n" + std::to_string(id) + "\n</cmd_ci>\n</cmd>\n\n</mmi_cmd>\n";
        if (first.empty()) first = datagram;
        add(datagram);
    }
    for (std::size_t n = 0; n < first.size(); ++n) add(std::string_view(first).substr(0, n));
    // Each byte of a datagram changed, each bit at a time; bytes swapped.
    for (std::size_t at = 0; at < first.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string changed = first;
            changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
            add(changed);
        }
        if (at + 8 < first.size() && first[at] != first[at + 8]) {
            std::string swapped = first;
            std::swap(swapped[at], swapped[at + 8]);
            add(swapped);
        }
    }
    EXPECT_EQ(seen.size(), digested);
}

TEST(merrow_monitoring_receiver, request_is_sent_before_the_first_taken_datagram_and_after_a_drop) {
    KESH_REQUIRE_NETNS();
    fake_station requests;
    ASSERT_TRUE(requests.listen(test::request_port));
    fake_station transmitter;
    auto m = make_monitor(monitoring_mode::receiver);
    m->set_display_live(true);
    ASSERT_TRUE(m->start());

    ASSERT_TRUE(transmitter.send(hand_written_element(1), test::data_port));
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 1); }));
    auto request = requests.receive(2000ms);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, "request_all_data");
    EXPECT_EQ(request->size(), 16u);

    ASSERT_TRUE(transmitter.send(hand_written_element(2), test::data_port));
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 2); }));
    EXPECT_FALSE(requests.receive(100ms).has_value());  // once only

    m->set_display_live(false);  // panel off screen: datagrams are dropped
    ASSERT_TRUE(transmitter.send(hand_written_element(3), test::data_port));
    ASSERT_TRUE(wait_for([&] { return m->datagrams_received() == 3; }));
    EXPECT_FALSE(has_device(*m, 3));
    EXPECT_FALSE(requests.receive(100ms).has_value());

    m->set_display_live(true);
    ASSERT_TRUE(transmitter.send(hand_written_element(4), test::data_port));
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 4); }));
    request = requests.receive(2000ms);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, "request_all_data");
    EXPECT_FALSE(requests.receive(100ms).has_value());
    EXPECT_EQ(m->datagrams_taken(), 3u);
}

TEST(merrow_monitoring_receiver, devices_silent_for_more_than_5000_ms_are_swept) {
    KESH_REQUIRE_NETNS();
    std::atomic<std::int64_t> clock{0};
    fake_station transmitter;
    auto m = make_monitor(monitoring_mode::receiver, [&] { return clock.load(); });
    m->set_display_live(true);
    ASSERT_TRUE(m->start());

    transmitter.send(hand_written_element(1), test::data_port);
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 1); }));
    clock = 1;
    transmitter.send(hand_written_element(2), test::data_port);
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 2); }));
    m->read([&](const auto& s) { EXPECT_EQ(s.devices_.get(2)->receive_time.value, 1); });
    clock = 5001;
    transmitter.send(hand_written_element(3), test::data_port);
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 3); }));
    EXPECT_FALSE(has_device(*m, 1));  // silent for 5001 ms
    EXPECT_TRUE(has_device(*m, 2));   // silent for exactly 5000 ms

    // The next sweep waits for more than 1000 ms after this one.
    clock = 6001;
    transmitter.send(hand_written_element(4), test::data_port);
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 4); }));
    EXPECT_TRUE(has_device(*m, 2));
    clock = 6002;
    transmitter.send(hand_written_element(5), test::data_port);
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 5); }));
    EXPECT_FALSE(has_device(*m, 2));
}

TEST(merrow_monitoring_receiver, expired_devices_go_while_nothing_arrives) {
    KESH_REQUIRE_NETNS();
    std::atomic<std::int64_t> clock{0};
    fake_station transmitter;
    auto m = make_monitor(monitoring_mode::receiver, [&] { return clock.load(); });
    m->set_display_live(true);
    ASSERT_TRUE(m->start());
    transmitter.send(hand_written_element(1) + hand_written_element(2), test::data_port);
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 2); }));
    // The group falls silent; time passes the devices' expiry.
    clock = 5001;
    EXPECT_TRUE(wait_for([&] { return !has_device(*m, 1) && !has_device(*m, 2); }, 10000ms));
    EXPECT_TRUE(m->running());
    // Reception goes on after the waits that timed out.
    transmitter.send(hand_written_element(3), test::data_port);
    EXPECT_TRUE(wait_for([&] { return has_device(*m, 3); }));
    EXPECT_EQ(m->datagrams_taken(), 2u);
}

// A sweep that takes most of a large table hands the storage it gave up to
// be freed after the mutex: the devices still heard keep their records whole,
// and the table takes back the devices that went as new ones.
TEST(merrow_monitoring_receiver, a_sweep_of_most_of_a_large_table_keeps_the_devices_still_heard_whole) {
    KESH_REQUIRE_NETNS();
    std::atomic<std::int64_t> clock{0};
    fake_station transmitter;
    auto m = start_clocked_receiver(clock);
    ASSERT_NE(m, nullptr);
    constexpr int devices = 20000;
    constexpr int still_heard = 1500;  // the last ids
    const auto label = [](int id) { return "unit " + std::to_string(id) + " on the far rail"; };
    std::size_t sent = 0;
    const auto send = [&](int first, int last) {
        for (int id = first; id <= last;) {
            std::string datagram;
            for (int k = 0; k < 400 && id <= last; ++k, ++id) datagram += hand_written_element(id, label(id));
            ASSERT_TRUE(transmitter.send(datagram, test::data_port));
            ++sent;
            ASSERT_TRUE(wait_for([&] { return m->datagrams_taken() == sent; }));
        }
    };
    send(1, devices);
    ASSERT_EQ(m->read([](const auto& s) { return s.devices_.size(); }), std::size_t{devices});
    clock = 3000;
    send(devices - still_heard + 1, devices);
    // Past the expiry of the devices heard at 0 only; nothing arrives, so
    // the sweep runs on the receiver's waits.
    clock = 5001;
    ASSERT_TRUE(wait_for([&] { return m->read([](const auto& s) { return s.devices_.size(); }) == still_heard; },
                         10000ms));
    m->read([&](const auto& s) {
        int expected = devices - still_heard + 1;
        for (const auto& [id, d] : s.devices_) {
            EXPECT_EQ(id, expected);
            EXPECT_EQ(d.user_data.value, label(id));
            EXPECT_EQ(d.receive_time.value, 3000);
            ++expected;
        }
        EXPECT_EQ(expected, devices + 1);
    });
    // The devices that went come back as new ones, beside those kept.
    clock = 5002;
    send(1, devices - still_heard);
    m->read([&](const auto& s) {
        EXPECT_EQ(s.devices_.size(), std::size_t{devices});
        for (int id : {1, 2048, 9999, devices - still_heard, devices - still_heard + 1, devices}) {
            const auto* d = s.devices_.get(id);
            ASSERT_NE(d, nullptr) << id;
            EXPECT_EQ(d->user_data.value, label(id)) << id;
        }
    });
    EXPECT_TRUE(m->running());
}

// Sets the receiver's table bounds while it lives.
class table_bounds {
public:
    table_bounds(std::int64_t devices, std::int64_t text_bytes) {
        config_singleton* c = config_singleton::instance();
        std::lock_guard<std::recursive_mutex> lock(c->mutex());
        devices_ = std::exchange(c->monitoring_max_devices, devices);
        text_bytes_ = std::exchange(c->monitoring_max_text_bytes, text_bytes);
    }
    ~table_bounds() {
        config_singleton* c = config_singleton::instance();
        std::lock_guard<std::recursive_mutex> lock(c->mutex());
        c->monitoring_max_devices = devices_;
        c->monitoring_max_text_bytes = text_bytes_;
    }

private:
    std::int64_t devices_ = 0;
    std::int64_t text_bytes_ = 0;
};

TEST(merrow_monitoring_receiver, the_default_table_bounds_hold_100000_devices_with_ordinary_labels) {
    const device_limits limits = merrow_monitoring_interface::configured_limits();
    device_table t;
    std::vector<strell_monitoring_data> records;
    for (int id = 1; id <= 100000; ++id) {
        strell_monitoring_data d;
        d.id = {id};
        d.user_data = {"Spot light unit " + std::to_string(id) + " stage left"};
        d.filter_group_name = {"Floor group " + std::to_string(id % 40)};
        records.push_back(std::move(d));
    }
    EXPECT_FALSE(t.merge(records, limits).any());
    EXPECT_EQ(t.size(), 100000u);
}

TEST(merrow_monitoring_receiver, past_its_bounds_the_table_refuses_new_devices_with_one_report) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    table_bounds bounds(4, 1u << 20);
    fake_station transmitter;
    auto m = make_monitor(monitoring_mode::receiver);
    m->set_display_live(true);
    ASSERT_TRUE(m->start());
    std::string six;
    for (int id = 1; id <= 6; ++id) six += hand_written_element(id, "unit " + std::to_string(id));
    transmitter.send(six, test::data_port);
    ASSERT_TRUE(wait_for([&] { return m->datagrams_taken() == 1; }));
    for (int id = 1; id <= 4; ++id) EXPECT_TRUE(has_device(*m, id)) << id;
    EXPECT_FALSE(has_device(*m, 5));
    EXPECT_FALSE(has_device(*m, 6));
    EXPECT_EQ(log.count("the device table is full (4 devices of at most 4"), 1);
    EXPECT_EQ(log.count("2 new devices refused"), 1);

    // More refusals within the window add no record; held devices update.
    for (int round = 0; round < 20; ++round)
        transmitter.send(hand_written_element(100 + round) + hand_written_element(2, "renamed"), test::data_port);
    ASSERT_TRUE(wait_for([&] { return m->datagrams_taken() == 21; }));
    EXPECT_EQ(log.count("the device table is full"), 1);
    m->read([&](const auto& s) {
        EXPECT_EQ(s.devices_.size(), 4u);
        EXPECT_EQ(s.devices_.get(2)->user_data.value, "renamed");
    });
}

TEST(merrow_monitoring_receiver, at_its_bound_a_new_device_takes_the_place_of_devices_silent_for_the_expiry_time) {
    // A host that keeps the table full of devices it sends once cannot keep
    // a station that starts later out for longer than the expiry time; the
    // devices still heard keep their places.
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    table_bounds bounds(4, 1u << 20);
    std::atomic<std::int64_t> clock{0};
    fake_station transmitter;
    // Device 10 is sent twice, 10 ms apart: not a copy.
    auto m = start_clocked_receiver(clock);
    ASSERT_TRUE(m);
    std::uint64_t sent = 0;
    auto send = [&](std::int64_t t, std::initializer_list<int> ids) {
        clock = t;
        std::string datagram;
        for (int id : ids) datagram += hand_written_element(id);
        ASSERT_TRUE(send_taken(transmitter, *m, datagram, sent));
    };
    send(0, {1, 2});
    send(1000, {3, 4});
    send(4000, {3});       // device 3 heard again
    send(5000, {10});      // full, nothing silent for more than 5000 ms: refused
    EXPECT_FALSE(has_device(*m, 10));
    send(5010, {10});      // devices 1 and 2 are: device 10 takes a place at once
    EXPECT_TRUE(has_device(*m, 10));
    EXPECT_FALSE(has_device(*m, 1));
    EXPECT_FALSE(has_device(*m, 2));
    for (int id : {3, 4}) EXPECT_TRUE(has_device(*m, id)) << id;
    send(5200, {11, 12});  // one place left; device 4 is not silent long enough
    EXPECT_TRUE(has_device(*m, 11));
    EXPECT_FALSE(has_device(*m, 12));
    for (int id : {3, 4, 10}) EXPECT_TRUE(has_device(*m, id)) << id;
    // Refusals are reported as before: at most once in the report's window
    // (another test's report may have opened it).
    EXPECT_LE(log.count("the device table is full"), 1);
}

TEST(merrow_monitoring_receiver, its_state_taken_and_applied_again_under_a_flood_of_new_devices_keeps_the_bound) {
    // The state's device list is copied in slices while the receiver goes on
    // merging: under a flood that keeps replacing devices it can hold more
    // than the bound. Applied again, the table still keeps the bound.
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    constexpr std::size_t bound = 3000;  // three copy slices and some
    table_bounds bounds(bound, 64u << 20);
    // A clock a hundred times faster than real time: the flood's devices go
    // stale within 50 ms and new ones take their places all the time.
    const auto start = std::chrono::steady_clock::now();
    auto m = make_monitor(monitoring_mode::receiver, [start] {
        return 100 * std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                         .count();
    });
    m->set_display_live(true);
    ASSERT_TRUE(m->start());
    auto held = [&] { return m->read([](const auto& s) { return s.devices_.size(); }); };
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        fake_station junk;
        int next_id = 1;
        while (flooding.load()) {
            std::string datagram;
            while (datagram.size() < 1300) datagram += hand_written_element(next_id++);
            junk.send(datagram, test::data_port);
            if (next_id % 64 == 0) std::this_thread::yield();
        }
    });
    const bool filled = wait_for([&] { return held() >= bound; });
    std::size_t largest_copy = 0;
    std::size_t largest_held = 0;
    for (int round = 0; filled && round < 200; ++round) {
        const monitoring_state st = m->get_state();
        largest_copy = std::max(largest_copy, st.devices.size());
        const merge_refusals refused = m->apply_state(st);
        EXPECT_EQ(refused.devices, st.devices.size() > bound ? st.devices.size() - bound : 0u) << round;
        largest_held = std::max(largest_held, held());
    }
    flooding = false;
    flood.join();
    ASSERT_TRUE(filled);
    EXPECT_LE(largest_held, bound) << "copies of up to " << largest_copy << " devices";
    EXPECT_LE(held(), bound);
    m->stop();
}

TEST(merrow_monitoring_receiver, a_cycle_counts_when_as_many_records_as_devices_arrived) {
    KESH_REQUIRE_NETNS();
    std::atomic<std::int64_t> clock{100};
    fake_station transmitter;
    auto m = make_monitor(monitoring_mode::receiver, [&] { return clock.load(); });
    m->set_display_live(true);
    ASSERT_TRUE(m->start());

    transmitter.send(hand_written_element(1) + hand_written_element(2) + hand_written_element(3), test::data_port);
    ASSERT_TRUE(wait_for([&] { return m->datagrams_taken() == 1; }));
    EXPECT_EQ(receive_cycles(*m), 1.0);
    clock = 200;
    transmitter.send(hand_written_element(1) + hand_written_element(2), test::data_port);
    ASSERT_TRUE(wait_for([&] { return m->datagrams_taken() == 2; }));
    EXPECT_EQ(receive_cycles(*m), 1.0);
    m->read([&](const auto& s) {
        EXPECT_EQ(s.last_receive_cycle_, 100);
    });
    clock = 300;
    transmitter.send(hand_written_element(3), test::data_port);
    ASSERT_TRUE(wait_for([&] { return m->datagrams_taken() == 3; }));
    EXPECT_EQ(receive_cycles(*m), 2.0);
    m->read([&](const auto& s) {
        EXPECT_EQ(s.last_receive_cycle_, 300);
    });
}

TEST(merrow_monitoring_receiver, a_station_that_keeps_sending_keeps_the_cycles_coming_among_many_other_devices) {
    // A thousand other devices heard once (a flood of made-up ones) would
    // hold back a count of as many records as devices; a device heard again
    // counts the cycle of the station that keeps sending.
    KESH_REQUIRE_NETNS();
    std::atomic<std::int64_t> clock{100};
    fake_station transmitter;
    // The same bytes come every 100 ms of this clock: the station's cycles,
    // not copies.
    auto m = start_clocked_receiver(clock);
    ASSERT_TRUE(m);

    std::string junk;
    std::uint64_t sent = 0;
    for (int id = 1000; id < 2000; ++id) {
        junk += hand_written_element(id);
        if (junk.size() > 8000 || id == 1999) {
            ASSERT_TRUE(send_taken(transmitter, *m, junk, sent));
            junk.clear();
        }
    }
    const double after_junk = receive_cycles(*m);
    const std::string good = hand_written_element(1) + hand_written_element(2) + hand_written_element(3);
    for (std::int64_t t : {500, 600, 700, 800}) {
        clock = t;
        ASSERT_TRUE(send_taken(transmitter, *m, good, sent));
        m->read([&](const auto& s) {
            if (t > 500) {
                EXPECT_EQ(s.last_receive_cycle_, t) << "the good station's cycle at " << t << " counts";
            }
        });
    }
    EXPECT_EQ(receive_cycles(*m), after_junk + 3.0);
}

TEST(merrow_monitoring_receiver, the_records_that_begin_a_cycle_counted_by_a_device_heard_again_count_towards_it) {
    // Device 1 heard twice ends a cycle; that second record begins the next
    // one, so 2 and 3 complete it and the cycle counts when 3 arrives, not
    // one cycle late.
    KESH_REQUIRE_NETNS();
    std::atomic<std::int64_t> clock{100};
    fake_station transmitter;
    auto m = start_clocked_receiver(clock);
    ASSERT_TRUE(m);
    std::uint64_t sent = 0;
    auto send_at = [&](std::int64_t t, const std::string& element) {
        clock = t;
        return send_taken(transmitter, *m, element, sent);
    };
    ASSERT_TRUE(send_at(100, hand_written_element(1) + hand_written_element(2) + hand_written_element(3)));
    const double first = receive_cycles(*m);
    ASSERT_TRUE(send_at(200, hand_written_element(1)));
    ASSERT_TRUE(send_at(210, hand_written_element(1)));
    EXPECT_EQ(receive_cycles(*m), first + 1.0);
    ASSERT_TRUE(send_at(300, hand_written_element(2)));
    ASSERT_TRUE(send_at(310, hand_written_element(3)));
    EXPECT_EQ(receive_cycles(*m), first + 2.0);
    m->read([&](const auto& s) {
        EXPECT_EQ(s.last_receive_cycle_, 310);
    });
}

TEST(merrow_monitoring_receiver, plain_copies_of_datagrams_count_no_cycle) {
    // A path that sends every datagram twice: the copies are not taken and
    // make no cycle; the same bytes a period later are the next cycle.
    KESH_REQUIRE_NETNS();
    std::atomic<std::int64_t> clock{100};
    fake_station transmitter;
    auto m = start_clocked_receiver(clock);
    ASSERT_TRUE(m);
    const std::string first = hand_written_element(1) + hand_written_element(2);
    const std::string second = hand_written_element(3);
    std::uint64_t taken = 0;
    for (int cycle = 0; cycle < 5; ++cycle) {
        clock = 100 + cycle * 50;
        for (const std::string* d : {&first, &first, &second, &second}) transmitter.send(*d, test::data_port);
        taken += 2;
        ASSERT_TRUE(wait_for([&] { return m->datagrams_taken() == taken && m->datagrams_copied() == taken; }))
            << "cycle " << cycle << ": taken " << m->datagrams_taken() << ", copies " << m->datagrams_copied();
    }
    EXPECT_EQ(receive_cycles(*m), 5.0);
    EXPECT_EQ(m->receive_cycles(), 5u);
}

std::atomic<int> g_data_calls{0};
void count_data_call() { g_data_calls.fetch_add(1); }

TEST(merrow_monitoring_receiver, tells_a_display_of_new_datagrams_once_per_look_and_when_it_took_the_oldest) {
    // A display is woken by the first datagram merged after it armed the
    // listener (not by each one of a burst) and learns when the receiver took
    // the oldest datagram it has not read yet.
    KESH_REQUIRE_NETNS();
    g_data_calls = 0;
    fake_station transmitter;
    auto m = make_monitor(monitoring_mode::receiver);
    m->set_display_live(true);
    m->set_data_listener(&count_data_call);
    EXPECT_FALSE(m->new_data_taken());
    EXPECT_EQ(m->take_unshown_since_us(), 0);
    ASSERT_TRUE(m->start());

    const auto before_first = static_cast<std::int64_t>(kesh::qpc_microseconds());
    transmitter.send(hand_written_element(1), test::data_port);
    ASSERT_TRUE(wait_for([&] { return m->datagrams_taken() == 1; }));
    const auto after_first = static_cast<std::int64_t>(kesh::qpc_microseconds());
    EXPECT_EQ(g_data_calls.load(), 1);
    EXPECT_TRUE(m->new_data_taken());
    for (int i = 0; i < 3; ++i) transmitter.send(hand_written_element(2 + i), test::data_port);
    ASSERT_TRUE(wait_for([&] { return m->datagrams_taken() == 4; }));
    EXPECT_EQ(g_data_calls.load(), 1) << "not armed again: the burst wakes the display once";
    // The oldest datagram not read yet is the first one.
    const std::int64_t since = m->take_unshown_since_us();
    EXPECT_GE(since, before_first);
    EXPECT_LE(since, after_first);
    EXPECT_EQ(m->take_unshown_since_us(), 0) << "taken: nothing new since";

    // The display looks (arms the listener): the next datagram wakes it again.
    // (Other bytes than the first one's: a copy of a datagram taken moments
    // before is not taken.)
    m->arm_data_listener();
    EXPECT_FALSE(m->new_data_taken());
    transmitter.send(hand_written_element(1, "Again"), test::data_port);
    ASSERT_TRUE(wait_for([&] { return m->datagrams_taken() == 5; }));
    EXPECT_EQ(g_data_calls.load(), 2);
    EXPECT_TRUE(m->new_data_taken());
    EXPECT_GT(m->take_unshown_since_us(), after_first);
    m->set_data_listener(nullptr);
    m->stop();
}

TEST(merrow_monitoring_receiver, merges_only_the_fields_a_record_carries) {
    KESH_REQUIRE_NETNS();
    fake_station transmitter;
    auto m = make_monitor(monitoring_mode::receiver);
    m->set_display_live(true);
    ASSERT_TRUE(m->start());
    transmitter.send("<mmi_cmd>\n<cmd>\n<cmd_ci>\n9\n</cmd_ci>\n<cmd_ud>\nSpot 9\n</cmd_ud>\n<cmd_v>\n0.8\n</cmd_v>\n"
                     "</cmd>\n\n</mmi_cmd>\n",
                     test::data_port);
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 9); }));
    transmitter.send("<mmi_cmd>\n<cmd>\n<cmd_ci>\n9\n</cmd_ci>\n<cmd_v>\n0\n</cmd_v>\n</cmd>\n\n</mmi_cmd>\n",
                     test::data_port);
    ASSERT_TRUE(wait_for([&] { return m->datagrams_taken() == 2; }));
    m->read([&](const auto& s) {
        ASSERT_TRUE(s.devices_.contains(9));
        EXPECT_EQ(s.devices_.get(9)->user_data.value, "Spot 9");
        EXPECT_EQ(s.devices_.get(9)->signal_strength.value, 0.0);
    });
}

TEST(merrow_monitoring_receiver, an_empty_datagram_does_not_end_reception) {
    KESH_REQUIRE_NETNS();
    fake_station transmitter;
    auto m = make_monitor(monitoring_mode::receiver);
    m->set_display_live(true);
    ASSERT_TRUE(m->start());
    ASSERT_TRUE(transmitter.send("", test::data_port));
    ASSERT_TRUE(transmitter.send(hand_written_element(5), test::data_port));
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 5); }));
    EXPECT_TRUE(m->running());
}

TEST(merrow_monitoring_receiver, a_loop_that_ends_by_itself_clears_running_and_logs) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    auto m = make_monitor(monitoring_mode::receiver);
    ASSERT_TRUE(m->start());
    std::this_thread::sleep_for(20ms);
    trk::merrow_monitoring_interface_access::data_socket(*m).close();  // not through stop: the loop's receive fails
    ASSERT_TRUE(wait_for([&] { return !m->running(); }));
    EXPECT_TRUE(wait_for([&] { return log.count("Merrow Monitoring : reception ended") == 1; }));
    m->stop();
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::sync_thread(*m).joinable());
}

TEST(merrow_monitoring_receiver, a_mode_change_without_a_stop_ends_reception_and_clears_running) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    fake_station transmitter;
    auto m = make_monitor(monitoring_mode::receiver);
    m->set_display_live(true);
    ASSERT_TRUE(m->start());
    ASSERT_TRUE(transmitter.send(hand_written_element(1), test::data_port));
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 1); }));
    m->set_mode(monitoring_mode::transmitter);  // not between a stop and a start
    ASSERT_TRUE(transmitter.send(hand_written_element(2), test::data_port));
    ASSERT_TRUE(wait_for([&] { return !m->running(); }));
    EXPECT_FALSE(has_device(*m, 2));
    EXPECT_TRUE(wait_for([&] {
        return log.count("Merrow Monitoring : reception ended, the mode changed while monitoring.") == 1;
    }));
    m->stop();
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::sync_thread(*m).joinable());
}

TEST(merrow_monitoring_receiver, start_stop_and_set_active_from_the_sync_thread_are_refused) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    // The injected clock is read on the sync thread when its loop begins;
    // from there it tries to restart and to stop the monitor.
    merrow_monitoring_interface* self = nullptr;
    std::atomic<int> calls{0};
    std::atomic<bool> start_result{true}, set_active_result{true}, tried{false};
    auto m = make_monitor(monitoring_mode::receiver, [&]() -> std::int64_t {
        if (self && calls++ == 0 && std::this_thread::get_id() != main_thread) {
            start_result = self->start();
            self->stop();
            set_active_result = self->set_active(false);
            tried = true;
        }
        return 0;
    });
    self = m.get();
    ASSERT_TRUE(m->start());
    ASSERT_TRUE(wait_for([&] { return tried.load(); }));
    EXPECT_FALSE(start_result.load());
    EXPECT_FALSE(set_active_result.load());
    EXPECT_TRUE(m->running());  // the stops were refused as well
    EXPECT_EQ(log.count("merrow_monitoring_interface::start : called from the sync thread"), 1);
    EXPECT_EQ(log.count("merrow_monitoring_interface::stop : called from the sync thread"), 2);
    m->stop();
    EXPECT_FALSE(m->running());
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::sync_thread(*m).joinable());
}

TEST(merrow_monitoring_receiver, stop_while_blocked_in_a_receive_joins_promptly) {
    KESH_REQUIRE_NETNS();
    auto m = make_monitor(monitoring_mode::receiver);
    ASSERT_TRUE(m->start());
    std::this_thread::sleep_for(50ms);  // the sync thread is now blocked in its receive
    auto before = std::chrono::steady_clock::now();
    m->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_FALSE(m->running());
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::sync_thread(*m).joinable());
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::data_socket(*m).is_open());
}

TEST(merrow_monitoring_receiver, set_active_twice_restarts_the_sync_thread) {
    KESH_REQUIRE_NETNS();
    fake_station requests;
    ASSERT_TRUE(requests.listen(test::request_port));
    fake_station transmitter;
    auto m = make_monitor(monitoring_mode::receiver);
    m->set_display_live(true);

    EXPECT_TRUE(m->set_active(true));
    EXPECT_TRUE(m->running());
    transmitter.send(hand_written_element(1), test::data_port);
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 1); }));
    ASSERT_TRUE(requests.receive(2000ms).has_value());

    EXPECT_TRUE(m->set_active(true));  // already running: nothing happens
    transmitter.send(hand_written_element(2), test::data_port);
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 2); }));
    EXPECT_FALSE(requests.receive(100ms).has_value());

    EXPECT_TRUE(m->set_active(false));
    EXPECT_FALSE(m->running());
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::sync_thread(*m).joinable());
    EXPECT_TRUE(m->set_active(true));
    EXPECT_TRUE(m->running());
    // A new receive loop: its first taken datagram is preceded by a request again.
    transmitter.send(hand_written_element(3), test::data_port);
    ASSERT_TRUE(wait_for([&] { return has_device(*m, 3); }));
    EXPECT_TRUE(requests.receive(2000ms).has_value());
}

// ---------------------------------------------------------------------------
// Start and sockets

TEST(merrow_monitoring_start, a_start_without_its_adapter_is_on_and_waits_for_it) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    merrow_monitoring_interface m(false, {}, [](unsigned, kesh::Socket::Adapter&) { return false; });
    m.update([&](auto& s) {
        s.network_id_ = kesh::socket::ipv4_to_uint("10.77.2.0");
    });
    // The user's Active holds: monitoring is on, with its sockets closed,
    // and begins once the adapter is there.
    EXPECT_TRUE(m.start());
    EXPECT_TRUE(m.running());
    EXPECT_TRUE(m.adapter_missing());
    EXPECT_TRUE(trk::merrow_monitoring_interface_access::sync_thread(m).joinable());
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::data_socket(m).is_open());
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::request_socket(m).is_open());
    EXPECT_TRUE(m.set_active(true));
    EXPECT_TRUE(m.running());
    EXPECT_EQ(log.count("Merrow Monitoring : failed to find an adapter.\n(Note: This issue may have been "
                        "triggered several times.)"),
              1);
    EXPECT_EQ(log.count("Merrow Monitoring : the chosen adapter (network 10.77.2.0) is not present; monitoring "
                        "begins when it is."),
              1);
    // Saved as the user left it: active, on the chosen adapter.
    std::ostringstream os;
    os << m;
    EXPECT_NE(os.str().find("<mmi_active>\n1\n</mmi_active>\n"), std::string::npos);
    EXPECT_NE(os.str().find("<mmi_ni>\n" + std::to_string(kesh::socket::ipv4_to_uint("10.77.2.0")) + "\n</mmi_ni>"),
              std::string::npos);
    m.stop();
    EXPECT_FALSE(m.running());
}

TEST(merrow_monitoring_start, a_start_whose_bind_fails_stays_stopped) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    // The data port is taken by a socket that does not share it.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(test::data_port);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    auto m = make_monitor(monitoring_mode::receiver);
    EXPECT_FALSE(m->start());
    EXPECT_FALSE(m->running());
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::sync_thread(*m).joinable());
    ::close(fd);
    EXPECT_TRUE(m->start());  // the port is free again
    EXPECT_TRUE(m->running());
}

TEST(merrow_monitoring_start, network_number_0_uses_the_default_adapter_and_stays_0) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    // The process-wide adapter list, read inside the namespace: loopback only.
    merrow_monitoring_interface m(false);
    const auto chosen = [&m] { return m.read([](const monitoring_shared_state& s) { return s.network_id_; }); };
    EXPECT_EQ(chosen(), 0u);
    ASSERT_TRUE(m.start());
    EXPECT_EQ(m.adapter_in_use().network, kesh::socket::make_loopback_adapter().network);
    EXPECT_EQ(m.adapter_in_use().network, 2130706433u);
    EXPECT_EQ(log.count("Merrow Monitoring : monitoring on adapter localhost 127.0.0.1."), 1);
    // Only a choice is stored: the default follows the network on the next start.
    EXPECT_EQ(chosen(), 0u);
}

// ---------------------------------------------------------------------------
// Transmitter

std::unique_ptr<merrow_monitoring_interface> make_manual_transmitter() {
    auto m = make_monitor(monitoring_mode::transmitter);
    m->update([](monitoring_shared_state& s) {
        s.send_period_ = 1e12;  // the sync thread never sends by itself; the test runs the cycles
        // Whole records only after a request, so that each cycle shows what changed.
        s.full_refresh_round_ms_ = 0;
    });
    return m;
}

void add_devices(merrow_monitoring_interface& m, int first, int count, std::size_t label_size = 5) {
    m.update([&](auto& s) {
        for (int id = first; id < first + count; ++id) {
            strell_monitoring_data d;
            d.id = {id};
            d.user_data = {std::string(label_size, 'L')};
            s.devices_[id] = d;
        }
    });
}

std::vector<std::size_t> datagram_sizes(fake_station& receiver) {
    std::vector<std::size_t> sizes;
    while (auto d = receiver.receive(200ms)) sizes.push_back(d->size());
    return sizes;
}

TEST(merrow_monitoring_transmitter, packs_whole_elements_into_datagrams_of_at_most_1400_bytes) {
    KESH_REQUIRE_NETNS();
    fake_station receiver;
    ASSERT_TRUE(receiver.listen(test::data_port));
    auto m = make_manual_transmitter();
    add_devices(*m, 1000, 10);
    ASSERT_TRUE(m->start());

    m->send_cycle();  // new records: every field
    EXPECT_EQ(datagram_sizes(receiver), (std::vector<std::size_t>{1400, 1400}));

    m->send_cycle();  // nothing changed: ids only, one datagram
    auto ids_only = receiver.receive(1000ms);
    ASSERT_TRUE(ids_only.has_value());
    EXPECT_EQ(occurrences(*ids_only, "<cmd_ci>"), 10);
    EXPECT_EQ(occurrences(*ids_only, "<cmd_ud>"), 0);

    add_devices(*m, 1000, 10, 25);  // 300-byte elements
    m->send_cycle();
    EXPECT_EQ(datagram_sizes(receiver), (std::vector<std::size_t>{1200, 1200, 600}));

    // An element longer than 1400 bytes travels alone, its texts whole; the
    // next element does not join it.
    m->update([&](auto& s) {
        s.devices_.clear();
    });
    add_devices(*m, 1, 1);
    m->update([&](auto& s) {
        s.devices_[1].user_data = {std::string(3000, 'x')};
        s.devices_[1].filter_group_name = {std::string(2000, 'y')};
    });
    add_devices(*m, 2, 1);
    m->send_cycle();
    auto first = receiver.receive(1000ms);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 5272u);
    EXPECT_EQ(occurrences(*first, std::string(3000, 'x')), 1);
    EXPECT_EQ(occurrences(*first, std::string(2000, 'y')), 1);
    EXPECT_EQ(datagram_sizes(receiver), (std::vector<std::size_t>{277}));
    EXPECT_EQ(m->datagrams_sent(), 8u);

    // Texts at their longest would not fit any datagram: they are shortened
    // to fit one, and that is reported.
    monitoring_log_capture log;
    m->update([&](auto& s) {
        s.devices_[1].set_all_changed(true);
        s.devices_[1].user_data = {std::string(max_text_length, 'x')};
        s.devices_[1].filter_group_name = {std::string(max_text_length, 'y')};
    });
    m->send_cycle();
    // Then device 2, its id alone.
    EXPECT_EQ(datagram_sizes(receiver), (std::vector<std::size_t>{max_datagram_payload, 56}));
    EXPECT_EQ(log.count("Merrow Monitoring : the texts of device 1 were shortened to fit one datagram."), 1);
}

TEST(merrow_monitoring_transmitter, full_send_after_a_request_and_changes_only_after_it) {
    KESH_REQUIRE_NETNS();
    fake_station receiver;
    ASSERT_TRUE(receiver.listen(test::data_port));
    fake_station requester;
    auto m = make_manual_transmitter();
    add_devices(*m, 1, 3);
    ASSERT_TRUE(m->start());
    m->send_cycle();
    receiver.drain();

    // Junk on the request port cannot starve a real request.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(requester.send("junk " + std::to_string(i), test::request_port));
    ASSERT_TRUE(requester.send("request_all_data", test::request_port));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(requester.send(std::string(400, 'j'), test::request_port));
    std::this_thread::sleep_for(50ms);

    m->send_cycle();
    auto full = receiver.receive(1000ms);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(occurrences(*full, "<cmd_ud>"), 3);
    EXPECT_EQ(occurrences(*full, "<cmd_lts>"), 3);
    EXPECT_EQ(occurrences(*full, "<cmd_kfl>"), 3);

    m->send_cycle();
    auto changes = receiver.receive(1000ms);
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(occurrences(*changes, "<cmd_ci>"), 3);
    EXPECT_EQ(occurrences(*changes, "<cmd_ud>"), 0);

    // An edited label goes out in the next cycle only.
    m->update([&](auto& s) {
        s.devices_[2].user_data.assign("Edited");
    });
    m->send_cycle();
    auto edited = receiver.receive(1000ms);
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(occurrences(*edited, "<cmd_ud>\nEdited\n</cmd_ud>"), 1);
    EXPECT_EQ(occurrences(*edited, "<cmd_ud>"), 1);
    m->send_cycle();
    auto after = receiver.receive(1000ms);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(occurrences(*after, "<cmd_ud>"), 0);

    // A request datagram without the exact token gives an ordinary cycle.
    ASSERT_TRUE(requester.send("request_all_data_please", test::request_port));
    std::this_thread::sleep_for(50ms);
    m->send_cycle();
    auto ordinary = receiver.receive(1000ms);
    ASSERT_TRUE(ordinary.has_value());
    EXPECT_EQ(occurrences(*ordinary, "<cmd_ud>"), 0);
}

TEST(merrow_monitoring_transmitter, a_flood_of_requests_gets_one_whole_cycle_a_second) {
    KESH_REQUIRE_NETNS();
    fake_station receiver;
    ASSERT_TRUE(receiver.listen(test::data_port));
    fake_station requester;
    std::atomic<std::int64_t> clock{10000};
    auto m = make_monitor(monitoring_mode::transmitter, [&] { return clock.load(); });
    m->update([](monitoring_shared_state& s) {
        s.send_period_ = 1e12;
        s.full_refresh_round_ms_ = 0;
    });
    add_devices(*m, 1, 3);
    ASSERT_TRUE(m->start());
    m->send_cycle();
    receiver.drain();
    auto labels_sent = [&] {
        int labels = 0;
        while (auto d = receiver.receive(200ms)) labels += occurrences(*d, "<cmd_ud>");
        return labels;
    };
    // 50 requests in each of 30 cycles of 50 ms: whole cycles at 0, 1 and
    // 1.5 s only (one a second, and the requests after the last one are
    // answered a second after it).
    std::vector<std::int64_t> whole_at;
    for (int cycle = 0; cycle < 30; ++cycle) {
        clock = 20000 + cycle * 50;
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(requester.send("request_all_data", test::request_port));
        std::this_thread::sleep_for(20ms);
        m->send_cycle();
        const int labels = labels_sent();
        EXPECT_TRUE(labels == 0 || labels == 3) << cycle;
        if (labels == 3) whole_at.push_back(clock.load());
    }
    EXPECT_EQ(whole_at, (std::vector<std::int64_t>{20000, 21000}));
    EXPECT_EQ(m->requests_answered(), 2u);
}

TEST(merrow_monitoring_transmitter, a_stop_during_a_cycle_drops_the_rest_without_failed_sends) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    fake_station receiver;
    ASSERT_TRUE(receiver.listen(test::data_port));
    auto m = make_monitor(monitoring_mode::transmitter);
    m->update([](monitoring_shared_state& s) { s.send_period_ = 5; });
    add_devices(*m, 1, 20000);  // a first cycle of 4000 full datagrams
    ASSERT_TRUE(m->start());
    ASSERT_TRUE(receiver.receive(5000ms).has_value());  // the cycle is under way
    m->stop();
    // A send racing the close may fail once; the rest of the cycle is dropped.
    EXPECT_LE(log.count("SOCKET_UDP_V3::send() : sendto() Failed."), 1);
    EXPECT_LE(log.count("set_socket_mode() - ioctlsocket() Failed."), 1);
    EXPECT_FALSE(m->running());
}

TEST(merrow_monitoring_transmitter, sends_every_period_from_a_stored_state) {
    KESH_REQUIRE_NETNS();
    fake_station receiver;
    ASSERT_TRUE(receiver.listen(test::data_port));
    monitoring_state st;
    st.active = true;
    st.mode = monitoring_mode::transmitter;
    st.send_period = 20;
    for (int id = 1; id <= 3; ++id) {
        st.devices[id] = strell_monitoring_data();
        st.devices[id].id = {id};
    }
    merrow_monitoring_interface m(false, {}, loopback_lookup);
    m.update([](monitoring_shared_state& s) { s.full_refresh_round_ms_ = 0; });  // whole records only after a request
    std::istringstream file(state_text(st));
    file >> m;
    ASSERT_TRUE(m.running());

    auto first = receiver.receive(2000ms);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(occurrences(*first, "<cmd_ud>"), 3);  // stored records carry every field
    int cycles = 0;
    for (int i = 0; i < 5; ++i) {
        auto next = receiver.receive(2000ms);
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(occurrences(*next, "<cmd_ci>"), 3);
        EXPECT_EQ(occurrences(*next, "<cmd_ud>"), 0);
        ++cycles;
    }
    EXPECT_EQ(cycles, 5);
    // The cycle counts itself just after its last datagram left.
    EXPECT_TRUE(wait_for([&] {
        return m.read([&](const auto& s) { return s.send_rate_.get_count() >= 6.0; });
    }));
}

}  // namespace
}  // namespace kesh::trk
