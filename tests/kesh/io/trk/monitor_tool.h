#pragma once

// The headless monitor tool (trk_monitor), built beside the test binaries, run
// as a separate process by the tests. The tool joins the monitoring group: run
// it only inside the test's own network namespace (KESH_REQUIRE_NETNS), which
// the child process shares.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kesh::trk::test {

// The tool's executable: the build puts it in the folder above the tests.
// Empty when it is not built.
inline std::filesystem::path monitor_tool() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    for (const fs::path& candidate :
         {self.parent_path().parent_path() / "trk_monitor", self.parent_path() / "trk_monitor"}) {
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

// The text of the log files the tool wrote into a folder.
inline std::string log_text_in(const std::filesystem::path& folder) {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("log_") && name.ends_with(".txt")) all += kesh::test::read_file(entry.path());
    }
    return all;
}

// Starts the tool in `folder` with the arguments; what it writes to standard
// output and standard error goes to the files when given, otherwise nowhere.
// The tool is killed when the returned object goes (or the test process
// ends) before it was waited for; the object is empty when the fork failed.
inline kesh::test::child_process start_monitor_tool(const std::filesystem::path& tool,
                                                    const std::filesystem::path& folder,
                                                    const std::vector<std::string>& args,
                                                    const std::filesystem::path& output_file = {},
                                                    const std::filesystem::path& error_file = {}) {
    std::vector<std::string> all{tool.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string dir = folder.string();
    const std::string output = output_file.string();
    const std::string errors = error_file.string();
    const pid_t pid = kesh::test::fork_child();
    if (pid != 0) return kesh::test::child_process(pid);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
    }
    if (!output.empty()) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) ::dup2(fd, 1);
    }
    if (!errors.empty()) {
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) ::dup2(fd, 2);
    }
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Waits for the tool to end, at most `limit` (it is then killed). Its exit
// status, or -1 when it was killed or did not exit normally.
inline int wait_for_tool(kesh::test::child_process& tool,
                         std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const kesh::test::child_result result = tool.wait(limit);
    return result.exited ? result.exit_code : -1;
}

// Runs the tool to its end (see start_monitor_tool and wait_for_tool).
inline int run_monitor_tool(const std::filesystem::path& tool, const std::filesystem::path& folder,
                            const std::vector<std::string>& args, const std::filesystem::path& error_file = {}) {
    kesh::test::child_process running = start_monitor_tool(tool, folder, args, {}, error_file);
    if (!running) return -1;
    return wait_for_tool(running);
}

}  // namespace kesh::trk::test
