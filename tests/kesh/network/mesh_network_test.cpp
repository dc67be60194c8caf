/*
 * Tests the packet queue by itself and then the mesh network over real UDP sockets on loopback,
 * inside a network namespace. Listeners run on the receiver's thread, so a collector stores their
 * datagrams under a mutex and lets the test wait for a given one; usually a marker sent last shows
 * that the earlier ones were handled. Tests that need a certain timing or failure inside start()
 * override make_thread, which start() calls for the sender first and then for the receiver. Log
 * records are read from a capture that also resets the throttled reports.
 */
#include "kesh/network/mesh_network.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <future>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kesh/throttle.h"
#include "log_capture.h"
#include "support/netns.h"

namespace ks = kesh::socket;
using kesh::mesh_network;
using kesh::mesh_peer;
using kesh::packet_queue;
using kesh::test::network_log_capture;

namespace {

// The number also stands literally in the expected record texts, as ":55520", and has to be
// changed there too.
constexpr std::uint16_t mesh_port = 55520;

// Collects the datagrams a listener is given.
class collector {
public:
    void add(const char* data, std::size_t length) {
        {
            // The inner scope gives the mutex back before the notification, so a woken waiter does
            // not run straight into it.
            std::lock_guard<std::mutex> lock(mutex_);
            // Pointer and length are both used, so zero bytes inside a datagram are kept.
            got_.emplace_back(data, length);
        }
        cv_.notify_all();
    }
    // Waits (bounded) until a datagram equal to `text` has arrived.
    bool wait_for(const std::string& text) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate looks through everything received so far, so a datagram that came before
        // the call is found without waiting. Ten seconds without a match give false.
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const std::string& g : got_) {
                if (g == text) return true;
            }
            return false;
        });
    }
    std::vector<std::string> got() const {
        // The copy is made under the lock, so callers can compare it while further datagrams
        // arrive.
        std::lock_guard<std::mutex> lock(mutex_);
        return got_;
    }
    std::size_t count(const std::string& text) const {
        std::size_t n = 0;
        // Counts on the copy from got(), which takes the mutex itself; holding it here as well
        // would lock a non-recursive mutex twice.
        for (const std::string& g : got()) n += g == text ? 1 : 0;
        return n;
    }
    mesh_network::listener listener() {
        // The function keeps a bare `this`, so the collector must outlive the connection. The
        // tests declare the collector first, which makes the connection go first.
        return [this](const char* data, std::size_t length) { add(data, length); };
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> got_;
};

void send_to(const std::string& payload, const std::string& host = "127.0.0.1", int port = mesh_port) {
    ks::socket_udp s;
    // ASSERT_EQ returns only from this helper on failure: the test is marked as failed, but its
    // next statements still run.
    ASSERT_EQ(s.send_string(payload, port, host), static_cast<int>(payload.size()));
}

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    // The values run 3, 10, 17 and so on and repeat only after 256 bytes, so most cuts or shifts
    // of the data would show in a comparison.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

}  // namespace

TEST(packet_queue, keeps_every_packet_in_order_beyond_any_count) {
    packet_queue q;
    for (int i = 0; i < 3000; ++i) q.push(std::to_string(i));
    EXPECT_EQ(q.size(), 3000u);
    std::string p;
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(q.pop(p, 0));
        ASSERT_EQ(p, std::to_string(i));
    }
    // Filled beforehand to show that a failed pop empties the string rather than leaving it alone.
    p = "left over";
    EXPECT_FALSE(q.pop(p, 0));
    EXPECT_EQ(p, "");

    q.push("a");
    q.push("b");
    // clear() returns how many packets it discarded.
    EXPECT_EQ(q.clear(), 2u);
    EXPECT_FALSE(q.pop(p, 0));
}

TEST(packet_queue, pop_waits_for_a_push_from_another_thread) {
    packet_queue q;
    std::thread producer([&] {
        // The pause makes it likely that pop is already waiting when the push comes; the test
        // passes either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        q.push("late");
    });
    std::string p;
    EXPECT_TRUE(q.pop(p, 10000));
    EXPECT_EQ(p, "late");
    producer.join();
}

TEST(mesh_network, listeners_get_every_datagram_whole) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    mesh_network net(mesh_port);
    collector a;
    collector b;
    auto ca = net.connect(a.listener());
    auto cb = net.connect(b.listener());
    ASSERT_TRUE(net.start());

    const std::string full = pattern(32768);  // exactly the buffer size
    // Without the explicit length the string would end at the zero byte and hold only "x".
    const std::string binary("x\0y", 3);
    send_to("hello");
    send_to(full);
    send_to(binary);
    for (collector* c : {&a, &b}) {
        // This datagram was sent last, so the complete list can be compared once it is there.
        ASSERT_TRUE(c->wait_for(binary));
        EXPECT_EQ(c->got(), (std::vector<std::string>{"hello", full, binary}));
    }

    // A disconnected listener gets nothing more.
    cb.reset();
    // Sent after the reset of the connection object, which is what disconnects the second
    // listener.
    send_to("only a");
    ASSERT_TRUE(a.wait_for("only a"));
    EXPECT_EQ(b.count("only a"), 0u);
    EXPECT_TRUE(net.stop());
}

TEST(mesh_network, empty_datagram_does_not_end_reception) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    mesh_network net(mesh_port);
    collector c;
    auto conn = net.connect(c.listener());
    ASSERT_TRUE(net.start());
    send_to("");
    send_to("still listening");
    ASSERT_TRUE(c.wait_for("still listening"));
    EXPECT_EQ(c.got().size(), 1u) << "the empty datagram is not handed to the listeners";
    EXPECT_TRUE(net.is_receiving());
}

TEST(mesh_network, oversized_datagrams_are_dropped_with_a_throttled_record) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    mesh_network net(mesh_port);
    collector c;
    auto conn = net.connect(c.listener());
    ASSERT_TRUE(net.start());
    send_to(pattern(40000));
    send_to(pattern(40000));
    send_to("after the big ones");
    ASSERT_TRUE(c.wait_for("after the big ones"));
    EXPECT_EQ(c.got().size(), 1u);

    const auto reports = log.find("mesh_network::receiver_thread() - :55520 - Packet is too big (>32768) - Dropped.");
    ASSERT_EQ(reports.size(), 1u) << "the second drop falls within the 5000 ms window";
    // This report carries the note already on its first record, unlike the reception error tested
    // further down.
    EXPECT_TRUE(reports[0].message.ends_with(kesh::throttled_report_note));
    EXPECT_EQ(reports[0].level, kesh::log_level_error);
    EXPECT_EQ(reports[0].module, "global");
    net.stop();
}

TEST(mesh_network, stop_ends_a_waiting_receiver_quietly_and_can_restart) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    mesh_network net(mesh_port);
    collector c;
    auto conn = net.connect(c.listener());
    ASSERT_TRUE(net.start());
    EXPECT_TRUE(net.start()) << "a second start does nothing";
    // Gives the receiver time to block in its receive, so that stop() has a waiting thread to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(net.stop());
    EXPECT_FALSE(net.is_receiving());
    EXPECT_FALSE(net.stop()) << "a second stop finds no threads";
    // Ending the wait must not be logged as a reception error.
    EXPECT_EQ(log.count("mesh_network"), 0u);

    ASSERT_TRUE(net.start());
    send_to("second life");
    EXPECT_TRUE(c.wait_for("second life"));
}

TEST(mesh_network, no_destinations_means_nothing_is_queued) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    mesh_network net(mesh_port);
    ASSERT_TRUE(net.start());
    EXPECT_FALSE(net.has_destinations());
    net.send("record", 6);
    EXPECT_EQ(net.queue().size(), 0u);
    EXPECT_EQ(net.get_local_name(), "");
    // A name that is not in the table gives an empty address.
    EXPECT_EQ(net.get_peer_address("anyone"), "");
    EXPECT_EQ(net.receiver_thread_name(), "mesh_network::receiver_thread() - :55520");
}

TEST(mesh_network, sends_to_enabled_linked_peers_only) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    mesh_network net(mesh_port);
    collector c;
    auto conn = net.connect(c.listener());
    // The own node links to an enabled peer and a disabled one, both on this
    // machine, so whatever is sent comes back to the own receiver.
    std::map<std::string, mesh_peer> peers;
    // "unknown" has no entry in the table and must simply be passed over, so one of the three
    // links is usable.
    peers["me"] = mesh_peer{"me", "", false, {"off", "other", "unknown"}};
    peers["other"] = mesh_peer{"other", "127.0.0.1", false, {}};
    peers["off"] = mesh_peer{"off", "127.0.0.2", true, {}};
    net.set_peers("", "me", peers);
    EXPECT_EQ(net.get_local_name(), "me");
    EXPECT_EQ(net.get_peer_address("other"), "127.0.0.1");
    EXPECT_FALSE(net.has_destinations()) << "destinations are made by the running sender";

    ASSERT_TRUE(net.start());
    EXPECT_TRUE(net.has_destinations());
    net.send("ping 1", 6);
    net.send("ping 2", 6);
    ASSERT_TRUE(c.wait_for("ping 2"));
    EXPECT_EQ(c.count("ping 1"), 1u) << "the disabled peer must not be sent to";

    // Taking the link away while running removes the destination.
    peers["me"].links.clear();
    net.set_peers("", "me", peers);
    EXPECT_FALSE(net.has_destinations());
    net.send("dropped", 7);
    EXPECT_EQ(net.queue().size(), 0u);
    EXPECT_TRUE(net.stop());
}

TEST(mesh_network, group_membership_follows_the_peer_table) {
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    mesh_network net(mesh_port);
    collector c;
    auto conn = net.connect(c.listener());
    net.set_peers("236.10.10.11", "", {});
    ASSERT_TRUE(net.start());
    EXPECT_EQ(net.receiver_thread_name(), "mesh_network::receiver_thread() - 236.10.10.11:55520");

    ks::socket_udp sender;
    // Makes multicast leave through loopback, where the receiver of this test can get it.
    ASSERT_EQ(sender.set_multicast_interface("127.0.0.1"), 0);
    // The receiver joins when its thread begins; retry until it has.
    bool arrived = false;
    for (int i = 0; i < 100 && !arrived; ++i) {
        // A datagram sent before the join is lost, so it is sent anew in each round, for about two
        // seconds at most.
        sender.send_string("to the group", mesh_port, "236.10.10.11");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        arrived = c.count("to the group") > 0;
    }
    EXPECT_TRUE(arrived);
    net.stop();
}

namespace {

// A network whose n-th thread cannot be started.
class failing_mesh : public mesh_network {
public:
    failing_mesh(std::uint16_t port, int failing_call) : mesh_network(port), failing_call_(failing_call) {}
    // Counted from 1 in the order of the make_thread calls: 1 is the sender, 2 the receiver.
    int failing_call_;
    int calls_ = 0;

protected:
    std::thread make_thread(std::function<void()> body) override {
        // The counter runs on across starts and is compared for equality, so a single call fails
        // and the next start() gets both its threads. The exception is of the kind std::thread
        // itself throws when the system has no thread to give.
        if (++calls_ == failing_call_) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return mesh_network::make_thread(std::move(body));
    }
};

}  // namespace

TEST(mesh_network, a_thread_that_cannot_start_is_reported) {
    KESH_REQUIRE_NETNS();
    // In the second round the sender is already running when the receiver fails, so start() has to
    // end it again; stop() returning false shows that it did.
    for (int failing : {1, 2}) {
        // Made anew in each round, so that the count of one report applies to this round alone.
        network_log_capture log;
        failing_mesh net(mesh_port, failing);
        EXPECT_FALSE(net.start()) << failing;
        const char* which = failing == 1 ? "the sender thread could not be started" : "the receiver thread could not be started";
        const auto reports = log.find(which);
        ASSERT_EQ(reports.size(), 1u) << failing;
        EXPECT_EQ(reports[0].level, kesh::log_level_error);
        EXPECT_FALSE(net.is_receiving());
        EXPECT_FALSE(net.stop()) << "nothing is left running";

        // The next start works and the network receives.
        collector c;
        auto conn = net.connect(c.listener());
        ASSERT_TRUE(net.start());
        send_to("recovered");
        EXPECT_TRUE(c.wait_for("recovered"));
        net.stop();
    }
}

namespace {

// A network that, while start() makes its sender thread, lets another thread
// change the peer table, and gives that change a while to finish.
class peers_changed_while_starting : public mesh_network {
public:
    using mesh_network::mesh_network;
    // Filled by the test before start() and read on the changer thread, so it must be left alone
    // until that thread is joined.
    std::map<std::string, mesh_peer> peers;
    std::thread changer;
    bool change_finished_during_start = false;

protected:
    std::thread make_thread(std::function<void()> body) override {
        // The thread stays joinable until the test joins it, so the second call, for the receiver,
        // does not start another change.
        if (!changer.joinable()) {
            std::promise<void> done;
            std::future<void> finished = done.get_future();
            // The lambda is mutable because set_value() changes the promise it owns. std::thread
            // takes such a move-only callable, which a std::function would not.
            changer = std::thread([this, d = std::move(done)]() mutable {
                set_peers("", "me", peers);
                d.set_value();
            });
            // The change is expected to be held back until start() is done, so waiting for it
            // without a limit would hang here.
            change_finished_during_start =
                finished.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
        }
        return mesh_network::make_thread(std::move(body));
    }
};

}  // namespace

TEST(mesh_network, a_peer_table_set_on_another_thread_during_start_takes_effect) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    peers_changed_while_starting net(mesh_port);
    net.peers["me"] = mesh_peer{"me", "", false, {"other"}};
    net.peers["other"] = mesh_peer{"other", "127.0.0.1", false, {}};
    ASSERT_TRUE(net.start());
    // The table has certainly been set once this returns, so the checks below do not race with the
    // change.
    net.changer.join();
    // The change waited for the start (the thread handles were in the making)
    // and was then applied to the running sender; had it slipped in, the
    // sender would have kept the empty table's destinations.
    EXPECT_FALSE(net.change_finished_during_start);
    EXPECT_TRUE(net.has_destinations());
    collector c;
    auto conn = net.connect(c.listener());
    net.send("to other", 8);
    EXPECT_TRUE(c.wait_for("to other"));
    EXPECT_TRUE(net.stop());
}

namespace {

// A network whose receiver thread gets a datagram, and lets its listener
// finish, before start() has stored the thread's handle.
class listener_runs_before_start_returns : public mesh_network {
public:
    using mesh_network::mesh_network;
    // Set by the test's listener once it has changed the peer table.
    std::promise<void> listened;

protected:
    std::thread make_thread(std::function<void()> body) override {
        // The thread runs from here on, but start() cannot store its handle until this method
        // returns, and the loop below delays that.
        std::thread t = mesh_network::make_thread(std::move(body));
        if (++calls_ == 2) {  // the receiver: its socket is bound already
            auto done = listened.get_future();
            // Sends about every 10 ms until the listener is done, at most 500 times. After some
            // five seconds it gives up, so that a change that never finishes does not hang
            // start().
            for (int i = 0; i < 500 && done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; ++i)
                send_to("early");
        }
        return t;
    }

private:
    int calls_ = 0;
};

}  // namespace

TEST(mesh_network, a_listener_that_changes_the_peer_table_during_start_takes_effect) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    listener_runs_before_start_returns net(mesh_port);
    std::atomic<bool> changed{false};
    collector c;
    auto conn = net.connect([&](const char* data, std::size_t length) {
        // Several "early" datagrams may arrive; exchange() lets only the first one in, as a second
        // set_value() would throw.
        if (!changed.exchange(true)) {
            // Runs on the receiver's thread while start() is still inside make_thread waiting for
            // this listener. Here set_peers must not wait for start() to finish, as it does on an
            // unrelated thread in the test above, or neither would get on until the sending loop
            // gives up.
            net.set_peers("236.10.10.11", "", {});
            net.listened.set_value();
        }
        c.add(data, length);
    });
    ASSERT_TRUE(net.start());
    ASSERT_TRUE(changed.load());
    // The change joined the group although the handle was not yet stored.
    ks::socket_udp sender;
    ASSERT_EQ(sender.set_multicast_interface("127.0.0.1"), 0);
    bool arrived = false;
    for (int i = 0; i < 100 && !arrived; ++i) {
        sender.send_string("to the group", mesh_port, "236.10.10.11");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        arrived = c.count("to the group") > 0;
    }
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(net.stop());
}

TEST(mesh_network, a_listener_may_change_the_peer_table_while_the_network_stops) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    mesh_network net(mesh_port);
    std::map<std::string, mesh_peer> peers;
    peers["me"] = mesh_peer{"me", "", false, {"other"}};
    peers["other"] = mesh_peer{"other", "127.0.0.1", false, {}};
    std::promise<void> entered;
    std::atomic<bool> changed{false};
    auto conn = net.connect([&](const char*, std::size_t) {
        // The promise can be set only once, so datagrams after the change leave here.
        if (changed.load()) return;
        entered.set_value();
        // The stop below is under way (waiting for this thread) when the
        // table changes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // stop() is waiting for this very thread, so set_peers must return without waiting for
        // stop(); otherwise neither would ever end.
        net.set_peers("", "me", peers);
        changed = true;
    });
    ASSERT_TRUE(net.start());
    send_to("change the table");
    // Ensures that the listener is running before stop() is called; its pause of 200 ms then
    // leaves stop() time to get under way.
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(net.stop());
    EXPECT_TRUE(changed.load());
    EXPECT_EQ(net.get_local_name(), "me");
}

namespace {

// Polls a condition for a bounded time.
template <typename F>
bool eventually(F condition) {
    // Bounds the wait to about ten seconds, so a condition that never holds fails the test instead
    // of hanging it.
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// The descriptor of the IPv4 datagram socket bound to the port: the
// network's receive socket. -1 when there is none.
int find_bound_udp_socket(std::uint16_t port) {
    // The entries of this folder are named after the open descriptors of the process, which is how
    // a socket held inside the network can be found.
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int found = -1;
    while (dirent* e = readdir(dir)) {
        // atoi would turn "." and ".." into 0, a valid descriptor number.
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        int type = 0;
        socklen_t type_len = sizeof type;
        // getsockopt fails on descriptors that are no sockets, so files and the folder's own
        // descriptor drop out here, as do stream sockets.
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_len) != 0 || type != SOCK_DGRAM) continue;
        sockaddr_in a{};
        socklen_t a_len = sizeof a;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &a_len) == 0 && a.sin_family == AF_INET &&
            ntohs(a.sin_port) == port) {
            // The loop runs on, so closedir is reached in this case too; with several matches the
            // last one listed counts.
            found = fd;
        }
    }
    closedir(dir);
    return found;
}

// A network that keeps the system handles of the threads it starts (the
// sender first, then the receiver).
class thread_recording_mesh : public mesh_network {
public:
    using mesh_network::mesh_network;
    std::vector<pthread_t> threads;

protected:
    std::thread make_thread(std::function<void()> body) override {
        std::thread t = mesh_network::make_thread(std::move(body));
        // Taken before the thread object goes to start(). The handle may be used only until the
        // thread is joined, that is, before stop().
        threads.push_back(t.native_handle());
        return t;
    }
};

}  // namespace

TEST(mesh_network, reception_error_is_reported_once_and_reception_goes_on) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    mesh_network net(mesh_port);
    collector c;
    auto conn = net.connect(c.listener());
    ASSERT_TRUE(net.start());
    ASSERT_TRUE(eventually([&] { return net.is_receiving(); }));

    // Let the receive socket report ICMP errors, then make it send to a port
    // nobody listens on: the port-unreachable answer fails the waiting
    // receive with "connection refused".
    const int fd = find_bound_udp_socket(mesh_port);
    ASSERT_GE(fd, 0);
    const int one = 1;
    // Without this option Linux does not pass such errors to an unconnected datagram socket.
    ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_RECVERR, &one, sizeof one), 0);
    sockaddr_in nobody{};
    nobody.sin_family = AF_INET;
    nobody.sin_port = htons(mesh_port + 7);
    nobody.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string expected =
        "mesh_network::receiver_thread() - :55520 - Network reception error: KESH_SOCKET_ERROR_CONNREFUSED";
    // Sent through the network's own descriptor, because the error goes to the socket that the
    // datagram came from.
    ASSERT_EQ(sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr*>(&nobody), sizeof nobody), 1);
    // Waits for the first record before causing the next failure, so that the two cannot merge
    // into one.
    ASSERT_TRUE(eventually([&] { return log.count(expected) > 0; }));

    // The second failure falls within the window: no second record.
    ASSERT_EQ(sendto(fd, "y", 1, 0, reinterpret_cast<const sockaddr*>(&nobody), sizeof nobody), 1);
    send_to("after the errors");
    ASSERT_TRUE(c.wait_for("after the errors"));
    EXPECT_TRUE(net.is_receiving());

    const auto reports = log.find("Network reception error");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, expected) << "a single failure is reported as it is, without the note";
    EXPECT_EQ(reports[0].level, kesh::log_level_error);
    EXPECT_EQ(reports[0].module, "global");
    EXPECT_TRUE(net.stop());
}

TEST(mesh_network, signals_do_not_end_reception) {
    KESH_REQUIRE_NETNS();
    network_log_capture log;
    // A handler installed without SA_RESTART: a blocked receive returns with
    // EINTR when the signal arrives.
    struct sigaction quiet {};
    struct sigaction previous {};
    // The handler does nothing but must exist, since the default action of SIGUSR1 ends the
    // process.
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGUSR1, &quiet, &previous), 0);

    thread_recording_mesh net(mesh_port);
    collector c;
    auto conn = net.connect(c.listener());
    ASSERT_TRUE(net.start());
    // Guards the index used below: threads[0] is the sender, threads[1] the receiver.
    ASSERT_EQ(net.threads.size(), 2u);
    ASSERT_TRUE(eventually([&] { return net.is_receiving(); }));
    for (int i = 0; i < 20; ++i) {
        // Aims at the receiver alone; a signal sent to the process could be taken by another
        // thread. The pause after it lets the receiver go back to waiting before the next one.
        ASSERT_EQ(pthread_kill(net.threads[1], SIGUSR1), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    send_to("after the signals");
    EXPECT_TRUE(c.wait_for("after the signals"));
    EXPECT_TRUE(net.is_receiving());
    EXPECT_EQ(log.count("mesh_network"), 0u) << "an interrupted wait is not a failure";
    EXPECT_TRUE(net.stop());
    // The disposition belongs to the whole process, so the saved one is put back for the tests
    // that follow.
    sigaction(SIGUSR1, &previous, nullptr);
}
