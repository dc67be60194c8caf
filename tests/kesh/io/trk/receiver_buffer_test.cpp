// A receiver keeps the smaller receive buffer for a small population and
// takes the large one once a transmitter's devices pass the bound, so that a
// full cycle of a large transmitter is not lost in the kernel.

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fake_station.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "tests/support/monitoring_access.h"
#include "support/netns.h"

namespace kesh::trk {
namespace {

using namespace std::chrono_literals;

bool loopback_lookup(unsigned, kesh::Socket::Adapter& out) {
    out = kesh::socket::make_loopback_adapter();
    return true;
}

int receive_buffer(merrow_monitoring_interface& m) {
    int bytes = 0;
    socklen_t size = sizeof bytes;
    if (getsockopt(trk::merrow_monitoring_interface_access::data_socket(m).handle(), SOL_SOCKET, SO_RCVBUF, &bytes, &size) != 0) return -1;
    return bytes;
}

TEST(receiver_buffer, grows_once_the_population_passes_the_bound) {
    KESH_REQUIRE_NETNS();
    if (geteuid() != 0) GTEST_SKIP() << "buffers past the system's cap need the privilege";
    merrow_monitoring_interface m(false, {}, loopback_lookup);
    m.set_display_live(true);
    ASSERT_TRUE(m.start());
    // The kernel reports twice the size asked for.
    EXPECT_EQ(receive_buffer(m), 2 * receive_buffer_bytes);

    test::fake_station station;
    const int devices = static_cast<int>(large_receive_buffer_devices) + 10;
    std::string datagram;
    for (int id = 0; id < devices; ++id) {
        datagram += test::hand_written_element(id);
        if (datagram.size() > 1000 || id == devices - 1) {
            ASSERT_TRUE(station.send(datagram, test::data_port));
            datagram.clear();
            if (id == 1000) {
                ASSERT_TRUE(test::wait_for([&] { return m.datagrams_taken() > 0; }, 5000ms));
                EXPECT_EQ(receive_buffer(m), 2 * receive_buffer_bytes);  // still a small population
            }
        }
    }
    EXPECT_TRUE(test::wait_for([&] { return receive_buffer(m) == 2 * large_receive_buffer_bytes; }, 5000ms));
    m.read([&](const auto& s) {
        EXPECT_GT(s.devices_.size(), large_receive_buffer_devices);
    });
}

}  // namespace
}  // namespace kesh::trk
