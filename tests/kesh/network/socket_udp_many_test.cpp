// Several datagrams per system call: sent in order and whole, received with
// their own lengths, and a receive waiting for them still woken by a close.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "kesh/network/socket.h"
#include "log_capture.h"
#include "support/netns.h"

namespace ks = kesh::socket;

namespace {

constexpr int port = 55520;

TEST(socket_udp_many, sends_and_receives_many_datagrams_whole_and_in_order) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    ks::socket_udp receiver;
    ASSERT_TRUE(receiver.bind(port, "127.0.0.1"));
    receiver.set_receive_buffer_size(4 * 1024 * 1024);
    ks::socket_udp sender;

    // More than one batch of the system call, of changing sizes, one empty.
    std::vector<std::string> payloads;
    for (int i = 0; i < 150; ++i) payloads.push_back(std::string(static_cast<std::size_t>(i * 37 % 1400), 'a' + i % 26));
    payloads[70].clear();
    EXPECT_EQ(sender.send_many(payloads.data(), payloads.size(), port, "127.0.0.1"), payloads.size());

    constexpr int slot = 2048;
    constexpr int slots = 16;
    std::vector<char> buffer(static_cast<std::size_t>(slot) * slots);
    int lengths[slots];
    std::size_t got = 0;
    while (got < payloads.size()) {
        const int n = receiver.receive_many(buffer.data(), slot, slots, lengths);
        ASSERT_GT(n, 0) << "error " << ks::last_socket_error();
        ASSERT_LE(n, slots);
        for (int i = 0; i < n; ++i, ++got) {
            ASSERT_LT(got, payloads.size());
            ASSERT_EQ(std::string(buffer.data() + i * slot, static_cast<std::size_t>(lengths[i])), payloads[got])
                << "datagram " << got;
        }
    }
    EXPECT_EQ(receiver.get_last_sender_address(), "127.0.0.1");

    // A datagram longer than a slot gives its real length; the slot holds its start.
    const std::string longer(3000, 'z');
    EXPECT_EQ(sender.send_many(&longer, 1, port, "127.0.0.1"), 1u);
    ASSERT_EQ(receiver.receive_many(buffer.data(), slot, slots, lengths), 1);
    EXPECT_EQ(lengths[0], 3000);
    EXPECT_EQ(std::string(buffer.data(), slot), longer.substr(0, slot));

    // Hosts that do not parse send nothing and are reported as a single send reports them.
    EXPECT_EQ(sender.send_many(payloads.data(), 3, port, "1.2.3.x"), 0u);
    EXPECT_EQ(log.count("SOCKET_UDP_V3::send() - inet_addr Failed and returned INADDR_NONE.\nIP : 1.2.3.x:55520"), 1u);
    EXPECT_EQ(sender.send_many(payloads.data(), 0, port, "127.0.0.1"), 0u);
}

TEST(socket_udp_many, close_from_another_thread_wakes_a_waiting_receive) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    ks::socket_udp s;
    ASSERT_TRUE(s.bind(port, "127.0.0.1"));
    std::promise<void> entering;
    auto result = std::async(std::launch::async, [&] {
        entering.set_value();
        std::vector<char> buffer(4 * 64);
        int lengths[4];
        const int n = s.receive_many(buffer.data(), 64, 4, lengths);
        return std::make_pair(n, ks::last_socket_error());
    });
    entering.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.close();
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "receive_many after close did not return";
        std::_Exit(1);
    }
    const auto [n, error] = result.get();
    EXPECT_EQ(n, -1);
    EXPECT_EQ(error, ks::error_intr);
}

}  // namespace

namespace {

TEST(socket_udp_many, a_send_that_keeps_failing_is_reported_once_per_window) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    ks::socket_udp sender;
    sender.close();  // every send fails (not a socket)
    const std::vector<std::string> payloads(3, "x");
    // A sender that tries every cycle, 20 times a second.
    for (int cycle = 0; cycle < 20; ++cycle) EXPECT_EQ(sender.send_many(payloads.data(), 3, port, "127.0.0.1"), 0u);
    EXPECT_EQ(log.count("SOCKET_UDP_V3::send() : sendto() Failed."), 1u);
    EXPECT_EQ(log.count("(Note: This issue may have been triggered several times.)"), 1u);
}

// A flood of datagrams the arrival filter refuses ends a receive as "nothing
// there" after a bounded number of them, so that the caller's own bounds and
// timed work still come round while it lasts.
TEST(socket_udp_many, a_flood_of_refused_datagrams_ends_a_receive_after_a_bounded_number) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    ks::socket_udp receiver;
    ASSERT_TRUE(receiver.bind(port, ""));
    receiver.set_receive_buffer_size(4 * 1024 * 1024);
    ASSERT_TRUE(receiver.set_arrival_filter("236.10.10.11", 0));
    receiver.set_socket_mode(ks::socket_mode_non_blocking);
    ks::socket_udp sender;
    const std::vector<std::string> strays(300, std::string("stray"));
    ASSERT_EQ(sender.send_many(strays.data(), strays.size(), port, "127.0.0.1"), strays.size());

    char buffer[64];
    EXPECT_EQ(receiver.receive(buffer, sizeof buffer), -1);
    EXPECT_EQ(ks::last_socket_error(), ks::error_wouldblock);
    EXPECT_EQ(receiver.filtered_count(), 256u);
    // The next call reads past the rest, and finds nothing after them.
    EXPECT_EQ(receiver.receive(buffer, sizeof buffer), -1);
    EXPECT_EQ(ks::last_socket_error(), ks::error_wouldblock);
    EXPECT_EQ(receiver.filtered_count(), 300u);
}

}  // namespace

TEST(socket_udp_many, a_fixed_destination_takes_the_group_datagrams_and_others_still_go_where_they_are_sent) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    const std::string group = "236.10.10.11";
    ks::socket_udp member;
    ASSERT_TRUE(member.bind(port, ""));
    ASSERT_EQ(member.join_multicast_group(group, "127.0.0.1"), 0);
    ASSERT_TRUE(member.set_receive_timeout(2000));
    ks::socket_udp other;
    ASSERT_TRUE(other.bind(port + 1, "127.0.0.1"));
    ASSERT_TRUE(other.set_receive_timeout(2000));

    ks::socket_udp sender;
    ASSERT_EQ(sender.set_multicast_interface("127.0.0.1"), 0);
    EXPECT_FALSE(sender.set_destination(port, "not an address"));
    ASSERT_TRUE(sender.set_destination(port, group));
    auto receive = [](ks::socket_udp& s) {
        char buffer[2048];
        const int n = s.receive(buffer, sizeof buffer);
        return n < 0 ? std::string("(nothing)") : std::string(buffer, static_cast<std::size_t>(n));
    };
    struct send_case {
        const char* what;
        int port;
        std::string host;
        ks::socket_udp* to;
    };
    const std::vector<send_case> cases = {
        {"the destination", port, group, &member},
        {"another port of the group", port + 1, "127.0.0.1", &other},
        {"the destination again", port, group, &member},
    };
    for (const send_case& c : cases) {
        const std::vector<std::string> payloads = {std::string("first ") + c.what, std::string("second ") + c.what};
        EXPECT_EQ(sender.send_many(payloads.data(), payloads.size(), c.port, c.host), 2u) << c.what;
        EXPECT_EQ(receive(*c.to), payloads[0]) << c.what;
        EXPECT_EQ(receive(*c.to), payloads[1]) << c.what;
        EXPECT_EQ(sender.send_string(std::string("single ") + c.what, c.port, c.host),
                  static_cast<int>(std::string("single ").size() + std::string(c.what).size()))
            << c.what;
        EXPECT_EQ(receive(*c.to), std::string("single ") + c.what) << c.what;
    }
    // A socket made again has no destination: its sends name theirs.
    sender.create();
    ASSERT_EQ(sender.set_multicast_interface("127.0.0.1"), 0);
    const std::string after = "after create";
    EXPECT_EQ(sender.send_many(&after, 1, port, group), 1u);
    EXPECT_EQ(receive(member), after);
    EXPECT_EQ(log.count("SOCKET_UDP_V3"), 0u);
}
