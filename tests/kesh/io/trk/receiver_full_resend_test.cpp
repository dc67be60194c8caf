// After devices were removed or the map cleared, the receiver asks every
// transmitter for a full resend before it takes the next datagram, so that a
// device heard again does not come back with default values.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>

#include "fake_station.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "support/netns.h"

namespace kesh::trk {
namespace {

using namespace std::chrono_literals;
using test::fake_station;
using test::hand_written_element;
using test::wait_for;

bool loopback_lookup(unsigned, kesh::Socket::Adapter& out) {
    out = kesh::socket::make_loopback_adapter();
    return true;
}

bool has_device(merrow_monitoring_interface& m, int id) {
    return m.read([&](const auto& s) { return s.devices_.count(id) != 0; });
}

TEST(merrow_monitoring_receiver, a_request_follows_a_clear_or_a_removal) {
    KESH_REQUIRE_NETNS();
    fake_station requests;
    ASSERT_TRUE(requests.listen(test::request_port));
    fake_station transmitter;
    merrow_monitoring_interface m(false, {}, loopback_lookup);
    m.set_display_live(true);
    ASSERT_TRUE(m.start());

    ASSERT_TRUE(transmitter.send(hand_written_element(1, "Maple"), test::data_port));
    ASSERT_TRUE(wait_for([&] { return has_device(m, 1); }));
    ASSERT_TRUE(requests.receive(2000ms).has_value());  // the first datagram's request

    // A datagram after a clear: one request before it is taken.
    m.clear_devices();
    EXPECT_TRUE(m.full_resend_pending());
    ASSERT_TRUE(transmitter.send(hand_written_element(2), test::data_port));
    ASSERT_TRUE(wait_for([&] { return has_device(m, 2); }));
    auto request = requests.receive(2000ms);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, "request_all_data");
    EXPECT_FALSE(m.full_resend_pending());

    // Once only: the next datagram asks for nothing.
    ASSERT_TRUE(transmitter.send(hand_written_element(3), test::data_port));
    ASSERT_TRUE(wait_for([&] { return has_device(m, 3); }));
    EXPECT_FALSE(requests.receive(100ms).has_value());

    // A removal asks the same way.
    m.update([&](auto& s) {
        s.devices_.erase(3);
    });
    m.request_full_resend();
    ASSERT_TRUE(transmitter.send(hand_written_element(4), test::data_port));
    ASSERT_TRUE(wait_for([&] { return has_device(m, 4); }));
    request = requests.receive(2000ms);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, "request_all_data");
    EXPECT_FALSE(requests.receive(100ms).has_value());
    m.stop();
}

}  // namespace
}  // namespace kesh::trk
