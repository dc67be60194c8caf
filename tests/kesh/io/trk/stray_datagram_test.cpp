// The monitor takes only datagrams sent to the group on its adapter: a
// unicast device record does not reach the table, and a unicast request does
// not make a transmitter send its whole table. Such datagrams are counted and
// reported in the log, throttled.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fake_station.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "kesh/network/socket.h"
#include "monitoring_log_capture.h"
#include "support/netns.h"

namespace kesh::trk {
namespace {

using namespace std::chrono_literals;
using test::fake_station;
using test::hand_written_element;
using test::monitoring_log_capture;
using test::wait_for;

bool loopback(unsigned, kesh::Socket::Adapter& out) {
    out = kesh::socket::make_loopback_adapter();
    return true;
}

bool holds(merrow_monitoring_interface& m, int id) {
    return m.read([&](const auto& s) { return s.devices_.find(id) != s.devices_.end(); });
}

TEST(stray_datagrams, a_receiver_takes_only_records_sent_to_the_group) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    fake_station station;
    merrow_monitoring_interface m(false, {}, loopback);
    m.set_display_live(true);
    ASSERT_TRUE(m.start());

    kesh::socket::socket_udp unicast;
    for (int i = 0; i < 3; ++i) {
        ASSERT_GT(unicast.send_string(hand_written_element(777, "Injected"), test::data_port, "127.0.0.1"), 0);
    }
    // Sent after them on the same path: once it is held, they were seen.
    ASSERT_TRUE(station.send(hand_written_element(1, "Good"), test::data_port));
    ASSERT_TRUE(wait_for([&] { return holds(m, 1); }));
    EXPECT_FALSE(holds(m, 777));
    EXPECT_EQ(m.datagrams_strayed(), 3u);
    EXPECT_TRUE(wait_for([&] { return log.count("not sent to the group on adapter") == 1; }));
    m.stop();
}

TEST(stray_datagrams, a_transmitter_answers_only_requests_sent_to_the_group) {
    KESH_REQUIRE_NETNS();
    monitoring_log_capture log;
    fake_station receiver;
    ASSERT_TRUE(receiver.listen(test::data_port));
    merrow_monitoring_interface m(false, [] { return std::int64_t{0}; }, loopback);
    m.set_mode(monitoring_mode::transmitter);
    m.update([&](auto& s) {
        s.full_refresh_round_ms_ = 0;  // only changes and answers go out
        strell_monitoring_data d;
        d.id = {1};
        d.user_data = {"Whole record"};
        s.devices_[1] = d;
    });
    ASSERT_TRUE(m.start());
    // Each cycle sends the ids of its devices; their whole records (with the
    // label) go only with an answer (or a refresh, switched off here).
    auto whole_record_sent = [&] {
        bool whole = false;
        while (auto d = receiver.receive(0ms)) whole = whole || d->find("Whole record") != std::string::npos;
        return whole;
    };
    m.send_cycle();
    std::this_thread::sleep_for(100ms);
    (void)whole_record_sent();

    kesh::socket::socket_udp unicast;
    ASSERT_GT(unicast.send_string(request_all_data_text, test::request_port, "127.0.0.1"), 0);
    ASSERT_TRUE(wait_for([&] {
        m.send_cycle();
        return m.datagrams_strayed() == 1;
    }));
    m.send_cycle();
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(whole_record_sent()) << "a unicast request is not answered";

    fake_station requester;
    ASSERT_TRUE(requester.send(request_all_data_text, test::request_port));
    EXPECT_TRUE(wait_for([&] {
        m.send_cycle();
        return whole_record_sent();
    })) << "a request to the group is answered";
    EXPECT_EQ(m.datagrams_strayed(), 1u);
    m.stop();
}

}  // namespace
}  // namespace kesh::trk
