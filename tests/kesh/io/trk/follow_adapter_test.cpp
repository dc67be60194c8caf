// A running monitor follows its adapter: an address that changed, an
// interface made again under the same name and address, an adapter that went
// and came back. Each change is logged once with the adapter's name and both
// addresses, the sockets are made again and the group joined again; while the
// adapter is missing nothing is sent and no send cycle is counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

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

// Two interfaces as a host on two networks sees them, both on loopback's
// address (the only one a test namespace has) under the names eth0 and eth1:
// the default lookup gives what `default_name` says (as a list in the order
// the interfaces were made would), the interface lookup finds eth0 while it
// is there.
struct two_networks {
    std::mutex mutex;
    bool eth0_present = true;
    std::string default_name = "eth0";
    int eth0_index = 1;

    static kesh::Socket::Adapter make(const std::string& name, int index) {
        kesh::Socket::Adapter a = kesh::socket::make_loopback_adapter();
        a.adapter_name = name;
        a.index = index;
        return a;
    }
    bool lookup(kesh::Socket::Adapter& out) {
        std::lock_guard<std::mutex> lock(mutex);
        const bool eth0 = eth0_present && default_name == "eth0";
        out = eth0 ? make("eth0", eth0_index) : make("eth1", 7);
        return true;
    }
    bool find(const std::string& name, kesh::Socket::Adapter& out) {
        std::lock_guard<std::mutex> lock(mutex);
        if (name == "eth1") {
            out = make("eth1", 7);
            return true;
        }
        if (name != "eth0" || !eth0_present) return false;
        out = make("eth0", eth0_index);
        return true;
    }
    void set(bool present, const std::string& default_is, int index) {
        std::lock_guard<std::mutex> lock(mutex);
        eth0_present = present;
        default_name = default_is;
        eth0_index = index;
    }
};

TEST(follow_adapter, a_station_on_the_default_adapter_goes_back_to_its_interface_when_it_is_back) {
    // eth0 is re-plugged: while it is gone eth1 stands in; once it is back
    // (after eth1 in the system's order, so no longer the first) the station
    // goes back to eth0 all the same, and a start afresh chooses anew.
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    two_networks adapters;
    merrow_monitoring_interface m(false, {}, [&](unsigned, kesh::Socket::Adapter& out) { return adapters.lookup(out); });
    m.set_interface_lookup([&](const std::string& name, kesh::Socket::Adapter& out) { return adapters.find(name, out); });
    m.set_display_live(true);
    ASSERT_TRUE(m.start());
    EXPECT_EQ(m.adapter_in_use().adapter_name, "eth0");
    EXPECT_EQ(m.home_interface(), "eth0");

    adapters.set(false, "eth1", 1);
    ASSERT_TRUE(wait_for([&] { return m.adapter_in_use().adapter_name == "eth1"; }, 10000ms));
    EXPECT_EQ(m.home_interface(), "eth0") << "eth1 only stands in";
    adapters.set(true, "eth1", 2);
    ASSERT_TRUE(wait_for([&] { return m.adapter_in_use().adapter_name == "eth0"; }, 10000ms));
    EXPECT_EQ(m.adapter_in_use().index, 2);
    EXPECT_TRUE(wait_for([&] {
        return log.count("Merrow Monitoring : adapter eth1 127.0.0.1 changed to eth0 127.0.0.1;") == 1;
    }));
    // The same in transmission mode, after a start afresh (which keeps to
    // the interface the default then gives).
    m.stop();
    adapters.set(true, "eth1", 2);
    m.set_mode(monitoring_mode::transmitter);
    ASSERT_TRUE(m.start());
    EXPECT_EQ(m.home_interface(), "eth1");
    m.stop();
    adapters.set(true, "eth0", 2);
    ASSERT_TRUE(m.start());
    EXPECT_EQ(m.home_interface(), "eth0");
    adapters.set(false, "eth1", 2);
    ASSERT_TRUE(wait_for([&] { return m.adapter_in_use().adapter_name == "eth1"; }, 10000ms));
    adapters.set(true, "eth1", 3);
    ASSERT_TRUE(wait_for([&] { return m.adapter_in_use().adapter_name == "eth0"; }, 10000ms));
    m.stop();
}

TEST(follow_adapter, datagrams_fit_the_adapters_mtu_and_follow_it_when_it_changes) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    std::atomic<int> mtu{576};
    fake_station receiver;
    ASSERT_TRUE(receiver.listen(test::data_port));
    merrow_monitoring_interface m(false, [] { return std::int64_t{0}; }, [&](unsigned, kesh::Socket::Adapter& out) {
        out = kesh::socket::make_loopback_adapter();
        out.adapter_name = "lo";
        out.index = 1;
        out.mtu = mtu.load();
        return true;
    });
    m.set_mode(monitoring_mode::transmitter);
    m.update([&](auto& s) {
        s.send_period_ = 1e12;
        s.full_refresh_round_ms_ = 0;
        for (int id = 1; id <= 40; ++id) {
            strell_monitoring_data d;
            d.id = {id};
            d.user_data = {"Unit " + std::to_string(id)};
            s.devices_[id] = d;
        }
    });
    ASSERT_TRUE(m.start());
    auto sizes = [&] {
        std::vector<std::size_t> out;
        while (auto d = receiver.receive(200ms)) out.push_back(d->size());
        return out;
    };
    auto largest = [](const std::vector<std::size_t>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
    m.send_cycle();  // every field of 40 devices: elements of about 270 bytes
    EXPECT_LE(largest(sizes()), 548u);
    m.send_cycle();  // ids only: 40 elements of 56 bytes
    auto small = sizes();
    EXPECT_LE(largest(small), 548u);
    EXPECT_GT(largest(small), 490u) << "filled up to the MTU";
    EXPECT_EQ(small.size(), 5u);

    mtu = 1500;
    EXPECT_FALSE(m.follow_adapter()) << "the same interface: no sockets made again";
    EXPECT_EQ(m.adapter_in_use().mtu, 1500);
    EXPECT_EQ(log.count("Merrow Monitoring : the MTU of adapter lo 127.0.0.1 changed from 576 to 1500; datagrams of "
                        "at most 1400 bytes."),
              1);
    m.send_cycle();
    auto large = sizes();
    EXPECT_LE(largest(large), 1400u);
    EXPECT_GT(largest(large), 1300u);
    EXPECT_EQ(large.size(), 2u);

    EXPECT_EQ(datagram_payload_limit(0), 1400u);
    EXPECT_EQ(datagram_payload_limit(576), 548u);
    EXPECT_EQ(datagram_payload_limit(1428), 1400u);
    EXPECT_EQ(datagram_payload_limit(1500), 1400u);
    EXPECT_EQ(datagram_payload_limit(65536), 1400u);
    EXPECT_EQ(datagram_payload_limit(68), 40u);
    m.stop();
}

}  // namespace
}  // namespace kesh::trk
