#include "kesh/network/log_network.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "kesh/log_message.h"
#include "log_capture.h"
#include "support/netns.h"
#include "support/temp_dir.h"

namespace ks = kesh::socket;
using kesh::log_manager;
using kesh::log_message;

namespace {

// Polls a condition for a bounded time.
template <typename F>
bool eventually(F condition) {
    // 1000 tries 10 ms apart bound the wait to about ten seconds; a condition that already holds
    // returns without sleeping.
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

bool has_record_from(const log_manager& m, const std::string& server, const std::string& text) {
    for (const log_message& r : m.get_messages()) {
        // The text must be equal, not just contained, so a record that is altered on arrival has
        // to be looked for in its altered form.
        if (r.server_name == server && r.message == text) return true;
    }
    return false;
}

}  // namespace

// A log manager of its own whose transport is the mesh network on 55507.
struct networked_manager {
    explicit networked_manager(kesh::log_network_limits limits = {}) {
        // Records made while the writer starts the network go to `early`.
        kesh::log_manager_options o;
        o.period_ms = 20;
        o.echo_to_stdout = false;
        o.use_directory = true;
        o.directory = dir.str();
        o.computer_name = "thisstation";
        o.network_factory = [this, limits](log_manager& m) -> std::unique_ptr<kesh::log_network> {
            auto n = std::make_unique<kesh::mesh_log_network>(m, kesh::log_network_port, limits);
            // The unique_ptr passes ownership to the manager, so this raw pointer is good only
            // while the manager exists. Stopping the manager does not end the object: the first
            // test still asks it for is_receiving() after stop_and_wait().
            transport = n.get();
            return n;
        };
        manager = std::make_unique<log_manager>(std::move(o));
        // The sockets' and the receiver's own records go to this manager too.
        previous = log_manager::replace_instance(manager.get());
    }
    // Takes records from the loopback address, as from a peer.
    void trust_loopback() {
        std::map<std::string, kesh::mesh_peer> peers;
        // Acceptance goes by the sending address and not by the server name inside the record, so
        // records naming station9 or somestation also get through once this entry is set.
        peers["station7"] = kesh::mesh_peer{"station7", "127.0.0.1", false, {}};
        transport.load()->network().set_peers("", "thisstation", peers);
    }
    ~networked_manager() {
        // The previous instance is put back before the manager is destroyed, so that no log call
        // in between reaches a dead one.
        log_manager::replace_instance(previous);
        manager.reset();
    }
    // The capture and the folder are declared ahead of the manager and therefore still exist while
    // it is being destroyed.
    kesh::test::network_log_capture early;
    kesh::test::temp_dir dir;
    std::atomic<kesh::mesh_log_network*> transport{nullptr};
    std::unique_ptr<log_manager> manager;
    log_manager* previous = nullptr;
};

TEST(log_network, records_from_another_station_land_in_the_log) {
    KESH_REQUIRE_NETNS();
    networked_manager n;
    auto& transport = n.transport;
    log_manager& manager = *n.manager;
    ASSERT_NE(transport.load(), nullptr);
    EXPECT_EQ(transport.load()->network().port(), 55507);
    // The writer starts the network on its first pass.
    ASSERT_TRUE(eventually([&] { return transport.load()->network().is_receiving(); }));
    // The peer table is still empty here, so there is nobody to send this station's own records
    // to.
    EXPECT_FALSE(transport.load()->has_destinations());
    n.trust_loopback();

    log_message remote;
    remote.module = "station.tools";
    remote.level = kesh::log_level_warning;
    remote.message = "hello\nfrom <far> & away";
    remote.server_name = "station7";

    ks::socket_udp sender;
    // The 0 is the number of bytes sent, which for an empty payload is success.
    ASSERT_EQ(sender.send_string("", 55507, "127.0.0.1"), 0);  // an empty datagram first
    const std::string xml = remote.to_xml();
    ASSERT_EQ(sender.send_string(xml, 55507, "127.0.0.1"), static_cast<int>(xml.size()));
    // Its line break is written escaped: the record stays one line.
    ASSERT_TRUE(eventually([&] { return has_record_from(manager, "station7", "hello\\x0afrom <far> & away"); }));

    for (const log_message& r : manager.get_messages()) {
        if (r.server_name != "station7") continue;
        // The module was sent without the "global." prefix and gets it on arrival.
        EXPECT_EQ(r.module, "global.station.tools");
        EXPECT_EQ(r.level, kesh::log_level_warning);
    }
    const std::string path = manager.get_log_file_path();
    // Waiting for the writer to end first lets the file be read once, without polling.
    manager.stop_and_wait();
    EXPECT_FALSE(transport.load()->network().is_receiving()) << "the writer stops the network at its end";
    const std::string file = kesh::test::read_file(path);
    EXPECT_NE(file.find(" - station7 - [global.station.tools] - WARNING : hello\\x0afrom <far> & away\r\n"),
              std::string::npos)
        << file;
}

TEST(log_network, hostile_datagrams_do_not_stop_reception) {
    KESH_REQUIRE_NETNS();
    networked_manager n;
    ASSERT_TRUE(eventually([&] { return n.transport.load()->network().is_receiving(); }));
    n.trust_loopback();

    // The length is needed because the first byte is zero, where a plain C string would end. Eight
    // counts the seven written bytes and the literal's own terminating zero.
    const std::string binary("\x00\xff<id>\x01", 8);
    // The sizes lie around the receive buffer of 32768 bytes: 9 + 32000 = 32009 fits, 32768 fills
    // it exactly and 40000 does not fit, though it is still within what one UDP datagram can
    // carry.
    const std::string hostile[] = {
        "",
        binary,
        "<id>12",                                 // unterminated element
        "<message>" + std::string(32000, 'x'),    // long, unterminated
        std::string(32768, '<'),                  // a full buffer of tag openers
        "<level>999</level><module>a.b</module>", // unknown level
        std::string(40000, 'y'),                  // larger than the receive buffer
    };
    ks::socket_udp sender;
    for (const std::string& d : hostile) sender.send_string(d, 55507, "127.0.0.1");

    log_message remote;
    remote.message = "still here";
    remote.server_name = "station9";
    // Sent last and from the same socket, so its arrival shows that the receiver has got past the
    // datagrams above.
    sender.send_string(remote.to_xml(), 55507, "127.0.0.1");
    EXPECT_TRUE(eventually([&] { return has_record_from(*n.manager, "station9", "still here"); }));
    EXPECT_TRUE(n.transport.load()->network().is_receiving());
}

TEST(log_network, records_from_hosts_outside_the_peer_table_are_dropped_and_reported) {
    KESH_REQUIRE_NETNS();
    networked_manager n;
    log_manager& manager = *n.manager;
    ASSERT_TRUE(eventually([&] { return n.transport.load()->network().is_receiving(); }));

    // The table is empty: nobody's records are wanted.
    log_message forged;
    forged.message = "forged line";
    forged.server_name = "somestation";
    ks::socket_udp sender;
    for (int i = 0; i < 50; ++i) sender.send_string(forged.to_xml(), 55507, "127.0.0.1");
    // Once the counter stands at 50 every forged datagram has been dealt with, so a record missing
    // below is not merely late.
    ASSERT_TRUE(eventually([&] { return n.transport.load()->dropped_from_strangers() == 50; }));
    EXPECT_FALSE(has_record_from(manager, "somestation", "forged line"));
    std::size_t reports = 0;
    for (const log_message& r : manager.get_messages()) {
        if (r.message.find("datagram(s) from hosts outside the peer table") != std::string::npos) ++reports;
    }
    EXPECT_EQ(reports, 1u) << "reported once a minute, not once a datagram";

    // Once the sender is a peer its records are taken.
    n.trust_loopback();
    // The text differs from the dropped one, so that the search of the file at the end can tell
    // the two apart.
    forged.message = "from a peer";
    sender.send_string(forged.to_xml(), 55507, "127.0.0.1");
    EXPECT_TRUE(eventually([&] { return has_record_from(manager, "somestation", "from a peer"); }));
    const std::string path = manager.get_log_file_path();
    manager.stop_and_wait();
    EXPECT_EQ(kesh::test::read_file(path).find("forged line"), std::string::npos);
}

// Drops are reported once the window has passed also when no datagram comes
// after them: the log manager's pass reports what is left.
TEST(log_network, drops_left_unreported_in_the_window_are_reported_when_it_ends) {
    KESH_REQUIRE_NETNS();
    kesh::log_network_limits limits;
    // The window has to end well within the ten seconds that eventually() waits.
    limits.drop_report_window_ms = 300;
    networked_manager n(limits);
    log_manager& manager = *n.manager;
    ASSERT_TRUE(eventually([&] { return n.transport.load()->network().is_receiving(); }));
    // The datagrams the reports name, summed.
    auto reported = [&] {
        const std::string marker = " - dropped ";
        std::size_t total = 0;
        for (const log_message& r : manager.get_messages()) {
            const std::size_t p = r.message.find(marker);
            if (p == std::string::npos || r.message.find("from hosts outside the peer table") == std::string::npos)
                continue;
            // stoul stops at the first character that is no digit and throws if there is no
            // number. Summing makes the split unimportant: reports of 1 and 5 give 6, and so do 1,
            // 2 and 3.
            total += std::stoul(r.message.substr(p + marker.size()));
        }
        return total;
    };
    log_message forged;
    forged.message = "forged line";
    ks::socket_udp sender;
    sender.send_string(forged.to_xml(), 55507, "127.0.0.1");
    ASSERT_TRUE(eventually([&] { return reported() == 1; }));  // the first at once
    for (int i = 0; i < 5; ++i) sender.send_string(forged.to_xml(), 55507, "127.0.0.1");
    ASSERT_TRUE(eventually([&] { return n.transport.load()->dropped_from_strangers() == 6; }));
    // Nothing more arrives; the five are reported all the same.
    EXPECT_TRUE(eventually([&] { return reported() == 6; }));
}

TEST(log_network, a_peer_is_bounded_per_second) {
    KESH_REQUIRE_NETNS();
    kesh::log_network_limits limits;
    limits.datagrams_per_second = 5;
    // 1 MiB is far more than 20 short records need, so only the datagram limit can take effect.
    limits.bytes_per_second = 1 << 20;
    networked_manager n(limits);
    log_manager& manager = *n.manager;
    ASSERT_TRUE(eventually([&] { return n.transport.load()->network().is_receiving(); }));
    n.trust_loopback();

    ks::socket_udp sender;
    log_message r;
    r.server_name = "station7";
    // Few enough to fit the receive buffer together.
    constexpr std::size_t sent = 20;
    for (std::size_t i = 0; i < sent; ++i) {
        r.message = "record " + std::to_string(i);
        sender.send_string(r.to_xml(), 55507, "127.0.0.1");
    }
    auto taken = [&] {
        std::size_t t = 0;
        for (const log_message& m : manager.get_messages()) t += m.server_name == "station7" ? 1 : 0;
        return t;
    };
    // A datagram ends up either taken or counted as dropped, so a sum of 20 means that none is
    // still on its way.
    ASSERT_TRUE(eventually([&] { return taken() + n.transport.load()->dropped_over_limit() == sent; }));
    // No exact number is asked for, because a burst that runs on into further allowance may get
    // more than 5 through.
    EXPECT_GE(taken(), 5u);
    EXPECT_LT(taken(), sent) << "the burst is received within far less than the 4 s it would need";
}
