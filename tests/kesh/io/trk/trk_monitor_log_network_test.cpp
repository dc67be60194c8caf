// The headless monitor tool listens for log records of other stations on UDP
// port 55507 from its start, and takes them only from the peers of its table,
// which is empty: a record from anyone else is dropped and counted. Runs the tool (built beside the test binaries) inside
// this test's own network namespace.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kesh/log_message.h"
#include "kesh/network/log_network.h"
#include "kesh/network/socket.h"
#include "monitor_tool.h"
#include "support/netns.h"
#include "support/temp_dir.h"

namespace kesh::trk {
namespace {

namespace fs = std::filesystem;

TEST(trk_monitor_tool, takes_no_log_records_from_hosts_outside_its_peer_table) {
    KESH_REQUIRE_NETNS();
    const fs::path tool = test::monitor_tool();
    if (tool.empty()) GTEST_SKIP() << "trk_monitor is not built beside the tests";
    kesh::test::temp_dir work;

    kesh::test::child_process running =
        test::start_monitor_tool(tool, work.path(), {"--mode", "receiver", "--seconds", "3", "--rows", "0"});
    ASSERT_TRUE(running);

    log_message remote;
    remote.module = "station.tools";
    remote.level = log_level_warning;
    remote.message = "calibration drift on rig 4";
    remote.server_name = "station7";
    const std::string datagram = remote.to_xml();
    socket::socket_udp sender;
    // The tool listens once its log writer has started; keep offering the
    // record while it runs.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::optional<kesh::test::child_result> ended;
    while (!(ended = running.poll())) {
        ASSERT_TRUE(running) << "the tool is no child of the test";
        sender.send_string(datagram, log_network_port, "127.0.0.1");
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the tool did not stop";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(ended->exited);
    EXPECT_EQ(ended->exit_code, 0);

    const std::string log = test::log_text_in(work / "logs");
    EXPECT_EQ(log.find("calibration drift on rig 4"), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find("datagram(s) from hosts outside the peer table"), std::string::npos) << log.substr(0, 2000);
}

}  // namespace
}  // namespace kesh::trk
