// The panel refreshing while a fast local transmitter sends: the receiver
// takes every datagram it receives (the panel-visible flag never drops to
// false while the panel stays on screen). Runs in a network namespace of its
// own, with only loopback.

#include <atomic>
#include <chrono>
#include <thread>

#include "kesh/io/trk/fake_station.h"
#include "monitoring_panel_test_support.h"
#include "support/netns.h"

namespace kesh::panel_tests {
namespace {

using namespace std::chrono_literals;

// The network numbers the monitoring interface looked up, as a set of flags.
std::atomic<bool> g_asked_for_chosen{false};
constexpr unsigned chosen_network = 2130706432u;  // 127.0.0.0

bool loopback_lookup(unsigned network, kesh::Socket::Adapter& out) {
    if (network == chosen_network) g_asked_for_chosen = true;
    out = kesh::socket::make_loopback_adapter();
    return true;
}

class panel_network : public panel_test {
protected:
    void SetUp() override {
        // The namespace first, before any thread exists.
        std::string why;
        if (!test::enter_isolated_netns(&why)) GTEST_SKIP() << "no isolated network namespace: " << why;
        panel_test::SetUp();
        monitoring_.reset();
        panel_.reset();
        monitoring_ = std::make_unique<trk::merrow_monitoring_interface>(false, [this] { return now_.load(); },
                                                                         loopback_lookup);
        panel_ = std::make_unique<monitoring_panel>(*monitoring_);
        build();
    }
};

TEST_F(panel_network, every_datagram_received_is_taken_while_the_panel_refreshes) {
    trk::test::fake_station requests;
    ASSERT_TRUE(requests.listen(trk::test::request_port));
    ASSERT_TRUE(m().start());
    refresh();
    ASSERT_TRUE(m().display_live());

    constexpr int datagrams = 20000;
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        trk::test::fake_station transmitter;
        for (int i = 0; i < datagrams; ++i) {
            // Whole records: the receiver has no reason of its own to ask again.
            transmitter.send(trk::test::whole_element(i % 50 + 1, "Unit"), trk::test::data_port);
            if (i % 256 == 0) std::this_thread::sleep_for(1ms);
        }
        sending = false;
    });
    // Frames as the application runs them, most of them held back by the
    // send period, some refreshing.
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while ((sending || m().datagrams_received() < static_cast<std::uint64_t>(datagrams)) &&
           std::chrono::steady_clock::now() < limit) {
        now_ += 3;
        panel_->update_panel();
    }
    sender.join();
    // The last datagrams finish merging. (The same 50 records go round
    // faster than a sender's period: a datagram may come moments after the
    // same bytes, and is then dropped as a plain copy, not taken.)
    auto handled = [&] { return m().datagrams_taken() + m().datagrams_copied(); };
    trk::test::wait_for([&] { return m().datagrams_received() == handled(); }, 2000ms);
    EXPECT_GT(m().datagrams_received(), 0u);
    EXPECT_EQ(handled(), m().datagrams_received());
    EXPECT_GT(panel_->refresh_count(), 10u);
    // One request, before the first datagram: none after drops.
    int requests_seen = 0;
    while (requests.receive(100ms)) ++requests_seen;
    EXPECT_EQ(requests_seen, 1);
    m().stop();
}

TEST_F(panel_network, every_value_a_sender_sends_each_period_is_shown) {
    // The sender's period and the panel's refresh beat: a value that arrives
    // just after a refresh and is followed by the next one a period later
    // (before a timer of the same period would refresh again) must still be
    // shown, within a frame period of its arrival.
    trk::test::fake_station requests;
    ASSERT_TRUE(requests.listen(trk::test::request_port));
    ASSERT_TRUE(m().start());
    refresh();
    trk::test::fake_station transmitter;
    transmitter.send(trk::test::whole_element(1, "start"), trk::test::data_port);
    ASSERT_TRUE(trk::test::wait_for([&] { return m().datagrams_taken() == 1; }, 5000ms));
    now_ += 100;
    panel_->update_panel();
    ASSERT_NE(panel_->table_text().find("start"), std::string::npos);

    // Each value arrives 2 ms after the panel refreshed, and a timer of the
    // send period would not refresh before the next one came. Passes every
    // 2 ms.
    const std::int64_t period = static_cast<std::int64_t>(state().send_period_);
    std::int64_t refreshed = now_.load();
    for (int k = 0; k < 4; ++k) {
        now_ = refreshed + 2;
        const std::string value = "value " + std::to_string(k);
        const std::uint64_t taken = m().datagrams_taken();
        transmitter.send(trk::test::whole_element(1, value), trk::test::data_port);
        ASSERT_TRUE(trk::test::wait_for([&] { return m().datagrams_taken() == taken + 1; }, 5000ms));
        // Due a frame period after the last refresh, not a send period.
        EXPECT_EQ(panel_->next_refresh_ms(), refreshed + data_refresh_interval_ms) << value;
        std::int64_t shown_at = -1;
        while (now_.load() < refreshed + period) {
            panel_->update_panel();
            if (panel_->table_text().find(value) != std::string::npos) {
                shown_at = now_.load();
                break;
            }
            now_ += 2;
        }
        EXPECT_EQ(shown_at, refreshed + data_refresh_interval_ms) << value << " is shown once a frame period passed";
        if (shown_at < 0) break;
        refreshed = shown_at;
    }
    m().stop();
}

TEST_F(panel_network, the_active_toggle_starts_and_stops_monitoring) {
    kglui::event e = action(panel_id_active);
    e.b_value = true;
    EXPECT_TRUE(panel_->on_action(e));
    EXPECT_TRUE(m().running());
    refresh();
    EXPECT_TRUE(panel_->find_group()->get_toggle_value(base + panel_id_active));
    e.b_value = false;
    panel_->on_action(e);
    EXPECT_FALSE(m().running());
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::sync_thread(m()).joinable());
}

TEST_F(panel_network, choosing_an_adapter_reopens_the_sockets_on_it) {
    ASSERT_TRUE(m().start());
    kglui::event e = action(panel_id_adapter_combo);
    e.i_value = static_cast<int>(chosen_network);
    EXPECT_TRUE(panel_->on_action(e));
    EXPECT_TRUE(g_asked_for_chosen.load());
    EXPECT_TRUE(m().running());  // started again
    // The adapter now in use: nothing is stopped or reopened.
    g_asked_for_chosen = false;
    const auto received = m().datagrams_received();
    m().update([&](auto& s) {
        s.network_id_ = chosen_network;
    });
    e.i_value = static_cast<int>(chosen_network);
    EXPECT_TRUE(panel_->on_action(e));
    EXPECT_FALSE(g_asked_for_chosen.load());
    EXPECT_EQ(m().datagrams_received(), received);
    EXPECT_TRUE(m().running());
    m().stop();
}

TEST_F(panel_network, no_selection_from_the_adapter_drop_down_changes_nothing) {
    m().update([&](auto& s) {
        s.network_id_ = chosen_network;
    });
    ASSERT_TRUE(m().start());
    // An arrow key past the end of the open drop-down selects no entry.
    kglui::event e = action(panel_id_adapter_combo);
    e.i_value = -1;
    EXPECT_TRUE(panel_->on_action(e));
    EXPECT_TRUE(m().running());
    m().read([&](const auto& s) {
        EXPECT_EQ(s.network_id_, chosen_network);
    });
}

}  // namespace
}  // namespace kesh::panel_tests
