// A running monitor follows its adapter: an address that changed, an
// interface made again under the same name and address, an adapter that went
// and came back. Each change is logged once with the adapter's name and both
// addresses, the sockets are made again and the group joined again; while the
// adapter is missing nothing is sent and no send cycle is counted.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "fake_station.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "tests/support/monitoring_access.h"
#include "monitoring_log_capture.h"
#include "support/netns.h"

namespace kesh::trk {
namespace {

using namespace std::chrono_literals;
using test::fake_station;
using test::hand_written_element;
using test::wait_for;
using test::monitoring_log_capture;

// The list the lookup reads: loopback under the name "lo" and an interface
// number the test changes, or nothing.
struct fake_adapters {
    std::mutex mutex;
    bool present = true;
    int index = 1;
    bool elsewhere = false;  // an address no interface of the namespace holds

    bool lookup(kesh::Socket::Adapter& out) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!present) return false;
        out = kesh::socket::make_loopback_adapter();
        out.adapter_name = "lo";
        out.index = index;
        if (elsewhere) out.ip = "10.99.99.99";
        return true;
    }
    void set_elsewhere(bool e, int i) {
        std::lock_guard<std::mutex> lock(mutex);
        elsewhere = e;
        index = i;
    }
    void set(bool p, int i) {
        std::lock_guard<std::mutex> lock(mutex);
        present = p;
        index = i;
    }
};

std::size_t held(merrow_monitoring_interface& m) {
    return m.read([&](const auto& s) { return s.devices_.size(); });
}

TEST(follow_adapter, a_receiver_follows_an_interface_made_again_and_one_that_went_and_came_back) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    fake_adapters adapters;
    fake_station transmitter;
    merrow_monitoring_interface m(false, {}, [&](unsigned, kesh::Socket::Adapter& out) { return adapters.lookup(out); });
    m.set_display_live(true);
    ASSERT_TRUE(m.start());
    EXPECT_EQ(m.adapter_in_use().index, 1);
    EXPECT_EQ(log.count("Merrow Monitoring : monitoring on adapter lo 127.0.0.1."), 1);
    EXPECT_FALSE(m.follow_adapter());  // nothing changed: nothing made again

    // Made again under the same name and address: another interface number.
    adapters.set(true, 2);
    ASSERT_TRUE(wait_for([&] { return m.adapter_in_use().index == 2; }, 10000ms));
    // The line follows the change (the sync thread logs it once the sockets are made).
    EXPECT_TRUE(wait_for([&] {
        return log.count("Merrow Monitoring : adapter lo 127.0.0.1 was made again as lo 127.0.0.1; its sockets "
                         "were made again and the group 236.10.10.11 joined again on 127.0.0.1.") == 1;
    }));
    ASSERT_TRUE(transmitter.send(hand_written_element(1), test::data_port));
    ASSERT_TRUE(wait_for([&] { return held(m) == 1; }));

    // Gone: the sockets are closed, monitoring stays on and waits.
    adapters.set(false, 2);
    ASSERT_TRUE(wait_for([&] { return m.adapter_missing(); }, 10000ms));
    EXPECT_TRUE(wait_for([&] {
        return log.count("Merrow Monitoring : adapter lo 127.0.0.1 is gone; its sockets are closed, monitoring "
                         "goes on when it is back.") == 1;
    }));
    EXPECT_FALSE(trk::merrow_monitoring_interface_access::data_socket(m).is_open());
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(m.running());

    // Back: joined again, datagrams are taken again.
    adapters.set(true, 3);
    ASSERT_TRUE(wait_for([&] { return !m.adapter_missing(); }, 10000ms));
    EXPECT_TRUE(wait_for([&] { return log.count("Merrow Monitoring : adapter lo 127.0.0.1 is back as lo 127.0.0.1") == 1; }));
    ASSERT_TRUE(transmitter.send(hand_written_element(2), test::data_port));
    ASSERT_TRUE(wait_for([&] { return held(m) == 2; }));
    // One line per change, not one per check.
    EXPECT_EQ(log.count("Merrow Monitoring : adapter lo"), 3);
    m.stop();
}

// The sockets are tried again every second while they cannot be made on a
// changed adapter: the first failure is logged with the socket layer's
// details, the tries after it add nothing until a minute has passed, and the
// recovery is logged.
TEST(follow_adapter, sockets_that_cannot_be_made_again_are_reported_once_and_their_recovery_logged) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    fake_adapters adapters;
    fake_station transmitter;
    merrow_monitoring_interface m(false, {}, [&](unsigned, kesh::Socket::Adapter& out) { return adapters.lookup(out); });
    m.set_display_live(true);
    ASSERT_TRUE(m.start());
    const int errors_before = log.count_at(log_level_error, "");

    adapters.set_elsewhere(true, 2);
    ASSERT_TRUE(wait_for([&] { return m.remake_failures() >= 1; }, 10000ms));
    ASSERT_TRUE(wait_for([&] {
        return log.count_at(log_level_error, "Merrow Monitoring : could not prepare the sockets on lo 10.99.99.99 "
                                             "(receiver mode); trying again every 1 s.") == 1;
    }));
    const int errors_of_first_try = log.count_at(log_level_error, "") - errors_before;
    EXPECT_GE(errors_of_first_try, 2);  // the socket layer's details and the line above
    ASSERT_TRUE(wait_for([&] { return m.remake_failures() >= 4; }, 20000ms));
    EXPECT_EQ(log.count_at(log_level_error, "") - errors_before, errors_of_first_try);
    EXPECT_TRUE(m.running());

    adapters.set_elsewhere(false, 3);
    ASSERT_TRUE(wait_for([&] { return m.remake_failures() == 0; }, 10000ms));
    EXPECT_TRUE(wait_for([&] {
        return log.count_at(log_level_info, "Merrow Monitoring : the sockets were made on lo 127.0.0.1 after ") == 1;
    }));
    ASSERT_TRUE(transmitter.send(hand_written_element(1), test::data_port));
    EXPECT_TRUE(wait_for([&] { return held(m) == 1; }));
    EXPECT_EQ(log.count_at(log_level_error, "") - errors_before, errors_of_first_try);
    m.stop();
}

TEST(follow_adapter, a_transmitter_without_its_adapter_sends_nothing_and_counts_no_cycle) {
    KESH_REQUIRE_NETNS();
    fake_adapters adapters;
    fake_station receiver;
    ASSERT_TRUE(receiver.listen(test::data_port));
    // A clock that stands still: the test runs the cycles itself.
    merrow_monitoring_interface m(
        false, [] { return std::int64_t{0}; },
        [&](unsigned, kesh::Socket::Adapter& out) { return adapters.lookup(out); });
    m.set_mode(monitoring_mode::transmitter);
    m.update([&](auto& s) {
        strell_monitoring_data d;
        d.id = {1};
        s.devices_[1] = d;
    });
    ASSERT_TRUE(m.start());
    auto cycles = [&] {
        return m.read([&](const auto& s) { return s.send_rate_.get_count(); });
    };
    m.send_cycle();
    EXPECT_TRUE(receiver.receive(2000ms).has_value());
    EXPECT_EQ(cycles(), 1.0);
    const auto sent = m.datagrams_sent();

    adapters.set(false, 1);
    ASSERT_TRUE(wait_for([&] { return m.adapter_missing(); }, 10000ms));
    m.send_cycle();
    EXPECT_FALSE(receiver.receive(200ms).has_value());
    EXPECT_EQ(cycles(), 1.0);
    EXPECT_EQ(m.datagrams_sent(), sent);
    EXPECT_TRUE(m.running());

    adapters.set(true, 1);
    ASSERT_TRUE(wait_for([&] { return !m.adapter_missing(); }, 10000ms));
    m.send_cycle();
    EXPECT_TRUE(receiver.receive(2000ms).has_value());
    EXPECT_EQ(cycles(), 2.0);
    m.stop();
}

}  // namespace
}  // namespace kesh::trk
