/*
 * Exercises the UDP socket class and its error mapping against real system sockets, with traffic
 * kept on the loopback interface. A typical test binds a receiver, sends from a second socket and
 * compares return values, received text and the messages gathered by the log capture. Errors show
 * up in three ways, and the tests tell them apart: a return value, last_socket_error(), and a log
 * record with a module name. Sharing must be set before bind, and close() may come from another
 * thread while a receive is blocked.
 */
#include "kesh/network/socket.h"

#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "kesh/throttle.h"
#include "log_capture.h"
#include "support/netns.h"

namespace ks = kesh::socket;
using kesh::test::network_log_capture;

namespace {

// An address in the IPv4 multicast range, so it can be joined as a group and needs no host that
// owns it.
constexpr const char* group = "236.10.10.11";
// The expected log texts below spell this port out as 55510, so changing it means changing them
// too.
constexpr int port_a = 55510;
constexpr int port_b = 55511;

// Waits for a future; a receive that never returns must not hang the run.
template <typename T>
T get_or_die(std::future<T>& f, const char* what) {
    if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not return";
        // Leaves the process without running destructors. The future of std::async waits for its
        // thread when destroyed, so an ordinary return or exception would hang on the same stuck
        // receive.
        std::_Exit(1);
    }
    return f.get();
}

std::string receive_text(ks::socket_udp& s, int size = 2048) {
    std::vector<char> buffer(static_cast<std::size_t>(size));
    const int n = s.receive(buffer.data(), size);
    // An error becomes text with its code, for example "<error 10035>", so a failed comparison
    // shows why nothing arrived.
    if (n < 0) return "<error " + std::to_string(ks::last_socket_error()) + ">";
    // Built from the returned length and not from a terminator, so zero bytes inside a datagram
    // survive and an empty datagram gives an empty string.
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Asks the kernel for the descriptor's flag instead of trusting mode(), which reports only the
// stored wish.
bool is_non_blocking(const ks::socket_udp& s) { return (fcntl(s.handle(), F_GETFL, 0) & O_NONBLOCK) != 0; }

}  // namespace

TEST(socket_errors, names_of_codes) {
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {10004, "KESH_SOCKET_ERROR_INTR"},       {10035, "KESH_SOCKET_ERROR_WOULDBLOCK"},
        {10038, "KESH_SOCKET_ERROR_NOTSOCK"},    {10040, "KESH_SOCKET_ERROR_MSGSIZE"},
        {10051, "KESH_SOCKET_ERROR_NETUNREACH"}, {10065, "KESH_SOCKET_ERROR_HOSTUNREACH"},
        {10093, "KESH_SOCKET_ERROR_NOTINITIALISED"},
    };
    for (const auto& c : cases) EXPECT_EQ(ks::socket_error_name(c.code), c.name) << c.code;

    // An unknown code has a side effect besides its return value: a line on standard output. The
    // capture must therefore start before the call.
    testing::internal::CaptureStdout();
    const std::string unknown = ks::socket_error_name(10101);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Default error : 10101\n");
    EXPECT_EQ(unknown, "WSA_UNKNOWN_ERROR : 10101");
}

// Two errno values may share one code: EBADF and ENOTSOCK both become 10038. This is why
// operations on a closed socket are expected to report KESH_SOCKET_ERROR_NOTSOCK in the tests
// below.
TEST(socket_errors, errno_maps_to_winsock_numbers) {
    const struct {
        int err;
        int code;
    } cases[] = {
        {EINTR, 10004},       {EACCES, 10013},      {EINVAL, 10022},       {EAGAIN, 10035},
        {EWOULDBLOCK, 10035}, {EBADF, 10038},       {ENOTSOCK, 10038},     {EMSGSIZE, 10040},
        {EADDRINUSE, 10048},  {EADDRNOTAVAIL, 10049}, {ENETUNREACH, 10051}, {ECONNRESET, 10054},
        {ENOBUFS, 10055},     {EHOSTUNREACH, 10065},
    };
    for (const auto& c : cases) EXPECT_EQ(ks::errno_to_socket_error(c.err), c.code) << c.err;
}

TEST(socket_life, first_socket_starts_and_last_ends_the_layer) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    // The user count belongs to the whole process, so the test works with differences from this
    // starting value.
    const int before = ks::wsa_user_count();
    {
        ks::socket_udp a;
        ks::socket_udp b;
        EXPECT_EQ(ks::wsa_user_count(), before + 2);
        EXPECT_EQ(log.count("SOCKET::end()"), 0u);
    }
    EXPECT_EQ(ks::wsa_user_count(), before);
    // The start and end messages belong to the count leaving and reaching zero. If another socket
    // was already alive, neither happens here and there is nothing to check.
    if (before == 0) {
        EXPECT_EQ(log.count("SOCKET::start() - WSAStartup() successful"), 1u);
        const auto ends = log.find("SOCKET::end() - WSACleanup() successful");
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].module, "global.network.socket");
    }
}

TEST(socket_udp_bind, same_port_keeps_socket_other_port_recreates_it) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    ks::socket_udp s;
    ASSERT_TRUE(s.bind(port_a, "127.0.0.1"));
    // The mode serves as a marker on the descriptor: a newly opened socket starts out blocking, so
    // the flag shows whether bind kept the old one or opened another.
    s.set_socket_mode(ks::socket_mode_non_blocking);
    ASSERT_TRUE(is_non_blocking(s));

    EXPECT_TRUE(s.bind(port_a, "127.0.0.1"));
    EXPECT_TRUE(is_non_blocking(s)) << "binding again to the same port and address must keep the socket";

    EXPECT_TRUE(s.bind(port_b, "127.0.0.1"));
    EXPECT_FALSE(is_non_blocking(s)) << "a bind to another port opens a fresh (blocking) socket";
    EXPECT_EQ(s.bound_port(), port_b);
    EXPECT_EQ(s.bound_address(), "127.0.0.1");

    // After a close, binding to the same port again opens and binds a socket.
    s.close();
    // The port equals the last one bound, so a remembered binding that outlived close() would make
    // this call return early with no socket open.
    EXPECT_TRUE(s.bind(port_b, "127.0.0.1"));
    ASSERT_TRUE(s.is_open());
    ks::socket_udp peer;
    ASSERT_EQ(peer.send_string("reopened", port_b, "127.0.0.1"), 8);
    EXPECT_EQ(receive_text(s), "reopened");
}

TEST(socket_udp_bind, failed_bind_is_not_remembered) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    // Held by pointer so that the port can be freed in the middle of the test by destroying the
    // socket.
    auto holder = std::make_unique<ks::socket_udp>();
    ASSERT_TRUE(holder->bind(port_a, ""));

    ks::socket_udp s;
    EXPECT_FALSE(s.bind(port_a, ""));
    // -1 means not bound. If the failed port were stored, the retry below would look like a
    // repeated bind and be skipped.
    EXPECT_EQ(s.bound_port(), -1);
    // The address is empty, so the text between "IP : " and ":55510" is empty as well.
    const auto failures = log.find("SOCKET_UDP_V3::bind() : bind() Failed.\nIP : :55510\nError: ");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].message.find("KESH_SOCKET_ERROR_ADDRINUSE"), std::string::npos);

    // Once the port is free, the same bind is tried again and works.
    holder.reset();
    EXPECT_TRUE(s.bind(port_a, ""));
    EXPECT_EQ(s.bound_port(), port_a);

    ks::socket_udp peer;
    ASSERT_EQ(peer.send_string("after retry", port_a, "127.0.0.1"), 11);
    EXPECT_EQ(receive_text(s), "after retry");
}

TEST(socket_udp_bind, unparsable_addresses_are_reported) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    ks::socket_udp s;
    // Only the reports are checked here, not the result of bind. Text that cannot be parsed and
    // text that parses to zero have separate messages, ending in INADDR_NONE and INADDR_ANY.
    s.bind(port_a, "1.2.3.x");
    EXPECT_EQ(log.count("SOCKET_UDP_V3::bind() - inet_addr Failed and returned INADDR_NONE.\nIP : 1.2.3.x:55510"), 1u);
    s.bind(port_a, "0.0.0.0");
    EXPECT_EQ(log.count("SOCKET_UDP_V3::bind() - inet_addr Failed and returned INADDR_ANY.\nIP : 0.0.0.0:55510"), 1u);
}

TEST(socket_udp_send, return_values_and_host_handling) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    ks::socket_udp receiver;
    ASSERT_TRUE(receiver.bind(port_a, "127.0.0.1"));
    ks::socket_udp sender;

    // A send that did not happen returns 0, not -1, so callers compare the result with the payload
    // length.
    EXPECT_EQ(sender.send_string("x", port_a, ""), 0);

    EXPECT_EQ(sender.send_string("not sent", port_a, "1.2.3.x"), 0);
    EXPECT_EQ(log.count("SOCKET_UDP_V3::send() - inet_addr Failed and returned INADDR_NONE.\nIP : 1.2.3.x:55510"), 1u);
    EXPECT_EQ(sender.send_string("not sent", port_a, "0.0.0.0"), 0);
    EXPECT_EQ(log.count("SOCKET_UDP_V3::send() - inet_addr Failed and returned INADDR_ANY.\nIP : 0.0.0.0:55510"), 1u);

    // A host with a dot is never looked up as a name, even one that would
    // resolve.
    EXPECT_EQ(sender.send_string("not sent", port_a, "localhost."), 0);
    EXPECT_EQ(log.count("SOCKET_UDP_V3::send() - inet_addr Failed and returned INADDR_NONE.\nIP : localhost.:55510"),
              1u);

    // A host without a dot is a name and is resolved first.
    EXPECT_EQ(sender.send_string("by name", port_a, "localhost"), 7);
    EXPECT_EQ(receive_text(receiver), "by name");
    EXPECT_EQ(receiver.get_last_sender_address(), "127.0.0.1");

    // Binary payloads travel whole, embedded zero bytes included.
    const std::string binary("a\0b\0c", 5);
    EXPECT_EQ(sender.send(binary.data(), binary.size(), port_a, "127.0.0.1"), 5);
    EXPECT_EQ(receive_text(receiver), binary);
}

TEST(socket_udp_send, unreachable_network_reports_are_throttled) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    ks::socket_udp s;
    // The namespace only has loopback: no route leads anywhere else, so the
    // send fails at once and nothing leaves.
    EXPECT_EQ(s.send_string("a", 55512, "10.20.30.40"), 0);
    EXPECT_EQ(s.send_string("b", 55512, "10.20.30.40"), 0);
    const auto reports = log.find("SOCKET_UDP_V3::send() : sendto() Failed.\nIP :  10.20.30.40:55512\nError: ");
    // Two sends failed but only one report is written. It carries the throttling note, and goes to
    // the "global" module instead of the socket's own channel.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("KESH_SOCKET_ERROR_NETUNREACH"), std::string::npos);
    EXPECT_TRUE(reports[0].message.ends_with(kesh::throttled_report_note));
    EXPECT_EQ(reports[0].module, "global");
}

TEST(socket_udp_receive, non_blocking_with_nothing_queued_would_block) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    ks::socket_udp s;
    ASSERT_TRUE(s.bind(port_a, "127.0.0.1"));
    s.set_socket_mode(ks::socket_mode_non_blocking);
    EXPECT_EQ(s.mode(), ks::socket_mode_non_blocking);
    char buffer[16];
    // -1 alone does not say what went wrong; the error code separates an empty queue from a real
    // failure.
    EXPECT_EQ(s.receive(buffer, sizeof buffer), -1);
    EXPECT_EQ(ks::last_socket_error(), ks::error_wouldblock);
}

TEST(socket_udp_receive, longer_datagram_than_buffer_gives_msgsize) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    ks::socket_udp receiver;
    ASSERT_TRUE(receiver.bind(port_a, "127.0.0.1"));
    ks::socket_udp sender;
    // Queues datagrams of 10, 4 and 0 bytes before anything is read, so the three receives below
    // take them in this order.
    ASSERT_EQ(sender.send_string("0123456789", port_a, "127.0.0.1"), 10);
    ASSERT_EQ(sender.send_string("0123", port_a, "127.0.0.1"), 4);
    // Sending an empty datagram returns 0, the same value as a failed send, so only the last
    // receive proves that it arrived.
    ASSERT_EQ(sender.send_string("", port_a, "127.0.0.1"), 0);

    char buffer[8] = {};
    // Ten bytes do not fit into eight, so the call fails although data was copied. The remaining
    // "89" is dropped and does not turn up in the next receive.
    EXPECT_EQ(receiver.receive(buffer, 8), -1);
    EXPECT_EQ(ks::last_socket_error(), ks::error_msgsize);
    EXPECT_EQ(std::string(buffer, 8), "01234567") << "the start of the datagram is kept";
    // The socket stays usable: the next datagram arrives intact, and an
    // empty datagram gives 0.
    EXPECT_EQ(receiver.receive(buffer, 8), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(receiver.receive(buffer, 8), 0);
}

TEST(socket_udp_receive, close_from_another_thread_wakes_a_blocked_receive) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    ks::socket_udp s;
    ASSERT_TRUE(s.bind(port_a, "127.0.0.1"));
    // Saved now because the handle is no longer available from the socket after close().
    const int fd = s.handle();

    std::promise<void> entering;
    // The future is declared after the socket and the promise, so it is destroyed first and waits
    // for the thread while both still exist.
    auto result = std::async(std::launch::async, [&] {
        entering.set_value();
        char buffer[64];
        const int n = s.receive(buffer, sizeof buffer);
        // Read in the receiving thread directly after the call, so the code belongs to this
        // receive and not to anything the closing thread does.
        return std::make_pair(n, ks::last_socket_error());
    });
    entering.get_future().wait();
    // Give the receive time to block; the outcome must not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.close();
    EXPECT_FALSE(s.is_open());
    const auto [n, error] = get_or_die(result, "receive after close");
    EXPECT_EQ(n, -1);
    // A receive woken by close() reports an interruption, which lets a reader loop tell a
    // deliberate shutdown from a socket that was already closed.
    EXPECT_EQ(error, ks::error_intr);
    // The descriptor was released: fcntl on it fails now.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);

    // Receiving on the closed socket fails at once; create() brings it back.
    char buffer[4];
    EXPECT_EQ(s.receive(buffer, sizeof buffer), -1);
    s.create();
    EXPECT_TRUE(s.is_open());
    // create() opens a new socket but does not restore the earlier binding; a caller that wants to
    // receive must bind again.
    EXPECT_EQ(s.bound_port(), -1);
}

TEST(socket_udp_receive, repeated_close_while_receiving_never_hangs) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    // Close races with the receive entering the system call in every way the
    // scheduler allows; each round must end.
    for (int round = 0; round < 200; ++round) {
        ks::socket_udp s;
        // Every round binds the same port, so this also shows that the previous round's socket
        // really let go of it.
        ASSERT_TRUE(s.bind(port_a, "127.0.0.1"));
        auto result = std::async(std::launch::async, [&] {
            char buffer[16];
            return s.receive(buffer, sizeof buffer);
        });
        // Yielding on even rounds only shifts the timing, so that close() lands sometimes before
        // and sometimes during the receive.
        if (round % 2 == 0) std::this_thread::yield();
        s.close();
        // Nothing is ever sent to the port, so -1 is the only valid outcome whichever side wins
        // the race.
        EXPECT_EQ(get_or_die(result, "receive racing close"), -1);
    }
}

TEST(socket_udp_closed, operations_fail_and_are_reported) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    ks::socket_udp s;
    s.close();
    s.close();  // closing a closed socket does nothing
    EXPECT_FALSE(s.set_send_buffer_size(4096));
    // The socket was never bound, so the address after "IP : " is empty.
    EXPECT_EQ(log.count("SOCKET::set_send_buffer_size() - setsockopt() Failed.\nIP : \nError : "
                        "KESH_SOCKET_ERROR_NOTSOCK"),
              1u);
    EXPECT_NE(s.join_multicast_group(group, "127.0.0.1"), 0);
    EXPECT_EQ(log.count("SOCKET::socket_udp::join_multicast_group() - Failed.\nError : KESH_SOCKET_ERROR_NOTSOCK"),
              1u);
    // Gives no result to check, so the log record is the only sign that the option could not be
    // set.
    s.set_socket_shared(true);
    EXPECT_EQ(log.count("SOCKET::socket_udp::set_socket_shared() - setsockopt() Failed, Error: "
                        "KESH_SOCKET_ERROR_NOTSOCK"),
              1u);
    EXPECT_EQ(log.find("SOCKET::socket_udp::set_socket_shared()")[0].module, "global.network.socket.udp");

    EXPECT_NE(s.leave_multicast_group(group, ""), 0);
    EXPECT_EQ(log.count("SOCKET::socket_udp::leave_multicast_group() - Failed.\nError : KESH_SOCKET_ERROR_NOTSOCK"),
              1u);
    s.set_socket_mode(ks::socket_mode_non_blocking);
    // Storing the mode lets mode() return what was asked for even with no descriptor to apply it
    // to.
    EXPECT_EQ(s.mode(), ks::socket_mode_non_blocking) << "the mode is stored even when it cannot be applied";
    EXPECT_EQ(log.count("SOCKET::socket_udp::set_socket_mode() - ioctlsocket() Failed.\nError: "
                        "KESH_SOCKET_ERROR_NOTSOCK"),
              1u);

    // A failed send that is neither "would block" nor "unreachable" is
    // reported through the socket's own channel, without the note, and
    // returns 0.
    EXPECT_EQ(s.send_string("lost", port_a, "127.0.0.1"), 0);
    const auto sends = log.find("SOCKET_UDP_V3::send() : sendto() Failed.");
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].message,
              "SOCKET_UDP_V3::send() : sendto() Failed.\nIP :  127.0.0.1:55510\nError: KESH_SOCKET_ERROR_NOTSOCK");
    EXPECT_EQ(sends[0].module, "global.network.socket.udp");

    // The multicast interface and receives only return their result.
    const std::size_t before = log.records().size();
    EXPECT_NE(s.set_multicast_interface("127.0.0.1"), 0);
    char buffer[8];
    EXPECT_EQ(s.receive(buffer, sizeof buffer), -1);
    EXPECT_EQ(ks::last_socket_error(), ks::error_notsock);
    EXPECT_EQ(log.records().size(), before);
}

TEST(socket_udp_closed, failed_system_close_still_gives_the_descriptor_up) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    // Declared outside the block because the descriptors must outlive the socket: the checks after
    // it also cover what the destructor does.
    int pipe_fds[2] = {-1, -1};
    {
        ks::socket_udp s;
        const int fd = s.handle();
        ASSERT_GE(fd, 0);
        // The descriptor goes away behind the socket's back, so the socket's
        // own close fails.
        ASSERT_EQ(::close(fd), 0);
        s.close();
        const auto reports = log.find("SOCKET::close() - closesocket() Failed.\nError : ");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, "SOCKET::close() - closesocket() Failed.\nError : KESH_SOCKET_ERROR_NOTSOCK");
        EXPECT_EQ(reports[0].module, "global.network.socket.udp");
        // The descriptor is given up even though the system close failed. Keeping it would make a
        // later close() hit whatever now uses that number.
        EXPECT_FALSE(s.is_open());

        // The number is handed out again; the socket must never touch it.
        ASSERT_EQ(pipe(pipe_fds), 0);
        // POSIX hands out the lowest free descriptor, so the pipe is expected to take the number
        // just freed. Without that reuse the checks below would prove nothing.
        ASSERT_TRUE(pipe_fds[0] == fd || pipe_fds[1] == fd) << "the freed number was not reused";
        s.close();
        s.create();
        // create() must open a descriptor of its own and not pick up the old number, which now
        // belongs to the pipe.
        EXPECT_NE(s.handle(), pipe_fds[0]);
        EXPECT_NE(s.handle(), pipe_fds[1]);
    }
    // F_GETFD fails with -1 on a closed descriptor, so any other value means the pipe end is still
    // open.
    EXPECT_NE(fcntl(pipe_fds[0], F_GETFD), -1) << "the socket closed a descriptor it no longer owned";
    EXPECT_NE(fcntl(pipe_fds[1], F_GETFD), -1) << "the socket closed a descriptor it no longer owned";
    // Still one failure: neither the repeated close() nor the destructor, which closed the newly
    // created descriptor, added another.
    EXPECT_EQ(log.count("SOCKET::close() - closesocket() Failed."), 1u);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);

    // The same failure while the socket is destroyed is reported under the
    // base channel, whose name is in force during the base destructor.
    {
        ks::socket_udp doomed;
        ASSERT_EQ(::close(doomed.handle()), 0);
    }
    const auto reports = log.find("SOCKET::close() - closesocket() Failed.");
    // The same log spans both blocks, so index 0 is the explicit close above and index 1 is the
    // one from the destructor.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].module, "global.network.socket");
}

TEST(socket_udp_multicast, exchange_over_the_group_on_loopback_and_leave) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    ks::socket_udp r1;
    ks::socket_udp r2;
    for (ks::socket_udp* r : {&r1, &r2}) {
        // Comes before bind because both sockets use the same port; without sharing, the second
        // bind would fail with an address in use.
        r->set_socket_shared(true);
        // Bound without an address on purpose: on Linux, a socket bound to a unicast address does
        // not receive datagrams sent to a group.
        ASSERT_TRUE(r->bind(port_a, ""));
        EXPECT_TRUE(r->shared()) << "address reuse survives the bind";
    }
    ASSERT_EQ(r1.join_multicast_group(group, "127.0.0.1"), 0);
    // An empty interface leaves the choice to the system, while r1 names loopback explicitly. Both
    // have to receive the same datagram.
    ASSERT_EQ(r2.join_multicast_group(group, ""), 0);

    ks::socket_udp sender;
    // Sets the outgoing side only. The sender does not join the group, because membership matters
    // for receiving and not for sending.
    ASSERT_EQ(sender.set_multicast_interface("127.0.0.1"), 0);
    ASSERT_EQ(sender.send_string("to the group", port_a, group), 12);
    EXPECT_EQ(receive_text(r1), "to the group");
    EXPECT_EQ(receive_text(r2), "to the group");
    EXPECT_EQ(r1.get_last_sender_address(), "127.0.0.1");

    // After leaving, r1 no longer gets the group's datagrams. Both members
    // are served by the same delivery, so once r2 holds the datagram r1
    // would hold it too.
    ASSERT_EQ(r1.leave_multicast_group(group, "127.0.0.1"), 0);
    ASSERT_EQ(sender.send_string("group again", port_a, group), 11);
    // r1 is expected to get nothing, so a blocking receive would wait for ever.
    r1.set_socket_mode(ks::socket_mode_non_blocking);
    EXPECT_EQ(receive_text(r2), "group again");
    char buffer[32];
    EXPECT_EQ(r1.receive(buffer, sizeof buffer), -1);
    EXPECT_EQ(ks::last_socket_error(), ks::error_wouldblock);

    // Leaving a group that was not joined is a reported failure.
    EXPECT_NE(r1.leave_multicast_group(group, "127.0.0.1"), 0);
}

// By default Linux also delivers group traffic to a wildcard-bound socket that did not join, once
// another socket on the host has. Passing therefore requires that default to be off for each
// socket, which the leave check above relies on too.
TEST(socket_udp_multicast, unjoined_socket_gets_no_group_traffic) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    ks::socket_udp joined;
    ks::socket_udp other;
    for (ks::socket_udp* r : {&joined, &other}) {
        r->set_socket_shared(true);
        ASSERT_TRUE(r->bind(port_a, ""));
    }
    ASSERT_EQ(joined.join_multicast_group(group, "127.0.0.1"), 0);
    ks::socket_udp sender;
    ASSERT_EQ(sender.set_multicast_interface("127.0.0.1"), 0);
    ASSERT_EQ(sender.send_string("members only", port_a, group), 12);
    // Reading from the member first proves that the datagram was delivered, so the empty queue of
    // the other socket is not just a matter of timing.
    EXPECT_EQ(receive_text(joined), "members only");
    other.set_socket_mode(ks::socket_mode_non_blocking);
    char buffer[32];
    EXPECT_EQ(other.receive(buffer, sizeof buffer), -1);
    EXPECT_EQ(ks::last_socket_error(), ks::error_wouldblock);
}
