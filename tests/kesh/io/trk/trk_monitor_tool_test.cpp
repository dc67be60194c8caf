// Runs the headless monitor tool (built beside the test binaries) inside this
// test's own network namespace and checks where it leaves its files.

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

#include "support/netns.h"
#include "support/temp_dir.h"

namespace kesh::trk {
namespace {

namespace fs = std::filesystem;

// The tool's executable: the build puts it in the folder above the tests.
fs::path tool_path() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    for (const fs::path& candidate : {self.parent_path().parent_path() / "trk_monitor",
                                      self.parent_path() / "trk_monitor"}) {
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

// Runs the tool in `folder` with the arguments; its exit status, or -1 when
// it did not end within the limit (it is then killed).
int run_tool(const fs::path& tool, const fs::path& folder, const std::vector<std::string>& args) {
    std::vector<std::string> all{tool.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string dir = folder.string();
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
        }
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> log_files_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.starts_with("log_") && name.ends_with(".txt")) names.push_back(name);
    }
    return names;
}

TEST(trk_monitor_tool, logs_into_a_logs_folder_under_the_working_folder) {
    KESH_REQUIRE_NETNS();  // the tool joins the group: only inside this namespace
    const fs::path tool = tool_path();
    if (tool.empty()) GTEST_SKIP() << "trk_monitor is not built beside the tests";
    kesh::test::temp_dir work;

    ASSERT_EQ(run_tool(tool, work.path(), {"--mode", "receiver", "--seconds", "1", "--rows", "0", "--save",
                                           "saved.config"}),
              0);
    EXPECT_TRUE(fs::is_directory(work / "logs"));
    EXPECT_FALSE(log_files_in(work / "logs").empty());
    EXPECT_TRUE(log_files_in(work.path()).empty());
    EXPECT_EQ(kesh::test::read_file(work / "saved.config").rfind("<mmi>\n", 0), 0u);

    // A second run finds the folder already there.
    ASSERT_EQ(run_tool(tool, work.path(), {"--mode", "transmitter", "--devices", "3", "--seconds", "1", "--rows",
                                           "0"}),
              0);
    EXPECT_TRUE(log_files_in(work.path()).empty());

    // A file standing where the folder should be is refused, not written into.
    kesh::test::temp_dir blocked;
    ASSERT_TRUE(kesh::test::write_file(blocked / "logs", "not a folder"));
    EXPECT_EQ(run_tool(tool, blocked.path(), {"--seconds", "1"}), 1);
    EXPECT_TRUE(log_files_in(blocked.path()).empty());
}

}  // namespace
}  // namespace kesh::trk
