#include "kesh/network/log_network.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

bool has_record_from(const log_manager& m, const std::string& server, const std::string& text) {
    for (const log_message& r : m.get_messages()) {
        if (r.server_name == server && r.message == text) return true;
    }
    return false;
}

}  // namespace

// A log manager of its own whose transport is the mesh network on 55507.
struct networked_manager {
    networked_manager() {
        // Records made while the writer starts the network go to `early`.
        kesh::log_manager_options o;
        o.period_ms = 20;
        o.echo_to_stdout = false;
        o.use_directory = true;
        o.directory = dir.str();
        o.computer_name = "thisstation";
        o.network_factory = [this](log_manager& m) -> std::unique_ptr<kesh::log_network> {
            auto n = std::make_unique<kesh::mesh_log_network>(m);
            transport = n.get();
            return n;
        };
        manager = std::make_unique<log_manager>(std::move(o));
        // The sockets' and the receiver's own records go to this manager too.
        previous = log_manager::replace_instance(manager.get());
    }
    ~networked_manager() {
        log_manager::replace_instance(previous);
        manager.reset();
    }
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
    EXPECT_FALSE(transport.load()->has_destinations());

    log_message remote;
    remote.module = "station.tools";
    remote.level = kesh::log_level_warning;
    remote.message = "hello\nfrom <far> & away";
    remote.server_name = "station7";

    ks::socket_udp sender;
    ASSERT_EQ(sender.send_string("", 55507, "127.0.0.1"), 0);  // an empty datagram first
    const std::string xml = remote.to_xml();
    ASSERT_EQ(sender.send_string(xml, 55507, "127.0.0.1"), static_cast<int>(xml.size()));
    ASSERT_TRUE(eventually([&] { return has_record_from(manager, "station7", remote.message); }));

    for (const log_message& r : manager.get_messages()) {
        if (r.server_name != "station7") continue;
        EXPECT_EQ(r.module, "global.station.tools");
        EXPECT_EQ(r.level, kesh::log_level_warning);
    }
    const std::string path = manager.get_log_file_path();
    manager.stop_and_wait();
    EXPECT_FALSE(transport.load()->network().is_receiving()) << "the writer stops the network at its end";
    const std::string file = kesh::test::read_file(path);
    EXPECT_NE(file.find(" - station7 - [global.station.tools] - WARNING : hello"), std::string::npos) << file;
}

TEST(log_network, hostile_datagrams_do_not_stop_reception) {
    KESH_REQUIRE_NETNS();
    networked_manager n;
    ASSERT_TRUE(eventually([&] { return n.transport.load()->network().is_receiving(); }));

    const std::string binary("\x00\xff<id>\x01", 8);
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
    sender.send_string(remote.to_xml(), 55507, "127.0.0.1");
    EXPECT_TRUE(eventually([&] { return has_record_from(*n.manager, "station9", "still here"); }));
    EXPECT_TRUE(n.transport.load()->network().is_receiving());
}
