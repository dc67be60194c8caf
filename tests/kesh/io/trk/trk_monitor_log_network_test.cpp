// The headless monitor tool takes log records of other stations on UDP port
// 55507 from its start. Runs the tool (built beside the test binaries) inside
// this test's own network namespace.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kesh/log_message.h"
#include "kesh/network/log_network.h"
#include "kesh/network/socket.h"
#include "support/netns.h"
#include "support/temp_dir.h"

namespace kesh::trk {
namespace {

namespace fs = std::filesystem;

fs::path monitor_tool() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    for (const fs::path& candidate :
         {self.parent_path().parent_path() / "trk_monitor", self.parent_path() / "trk_monitor"}) {
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

std::string log_text_in(const fs::path& folder) {
    std::string all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("log_") && name.ends_with(".txt")) all += test::read_file(entry.path());
    }
    return all;
}

TEST(trk_monitor_tool, writes_log_records_of_other_stations_into_its_log) {
    KESH_REQUIRE_NETNS();
    const fs::path tool = monitor_tool();
    if (tool.empty()) GTEST_SKIP() << "trk_monitor is not built beside the tests";
    test::temp_dir work;

    const std::string tool_text = tool.string(), folder = work.str();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
        }
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execl(tool_text.c_str(), tool_text.c_str(), "--mode", "receiver", "--seconds", "3", "--rows", "0",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }

    log_message remote;
    remote.module = "station.tools";
    remote.level = log_level_warning;
    remote.message = "calibration drift on rig 4";
    remote.server_name = "station7";
    const std::string datagram = remote.to_xml();
    socket::socket_udp sender;
    // The tool listens once its log writer has started; keep offering the
    // record while it runs.
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        sender.send_string(datagram, log_network_port, "127.0.0.1");
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        ASSERT_EQ(r, 0);
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the tool did not stop";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string log = log_text_in(work / "logs");
    EXPECT_NE(log.find("station7 - [global.station.tools] - WARNING : calibration drift on rig 4"), std::string::npos)
        << log.substr(0, 2000);
}

}  // namespace
}  // namespace kesh::trk
