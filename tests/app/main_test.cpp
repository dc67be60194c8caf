// The program itself, started without a display: it must say why on
// standard error and in its log, end with 1 and leave its configuration
// file as it was, instead of running on without a window.

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The program beside the test binaries' folder (build/tests/.. = build/).
fs::path program_path() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path().parent_path() / "zamo_fieldlink";
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(main_program, without_a_display_it_says_why_exits_1_and_keeps_its_configuration) {
    const fs::path program = program_path();
    if (program.empty() || !fs::exists(program)) GTEST_SKIP() << "no program at " << program;
    kesh::test::temp_dir dir;
    // The program works in its own folder: a copy of it there.
    const fs::path copy = dir / "zamo_fieldlink";
    fs::copy_file(program, copy);
    const std::string stored = "<mmi>\n<mmi_active>\n0\n</mmi_active>\n<mmi_tm>\n0\n</mmi_tm>\n</mmi>\n";
    ASSERT_TRUE(kesh::test::write_file(dir / "zamo_merrow_monitoring.config", stored));

    const fs::path err = dir / "stderr.txt";
    const pid_t pid = kesh::test::fork_child();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::FILE* f = std::freopen(err.c_str(), "w", stderr);
        if (f == nullptr) ::_exit(90);
        ::setenv("DISPLAY", ":7777", 1);  // a display nobody serves
        // Its one-copy lock apart from a copy of the program the user runs.
        ::setenv("XDG_RUNTIME_DIR", dir.str().c_str(), 1);
        // Its sockets never leave a namespace of their own where one can be made.
        (void)::unshare(CLONE_NEWNET);
        ::execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
        ::_exit(91);
    }
    kesh::test::child_process running(pid);
    const kesh::test::child_result result = running.wait();
    ASSERT_TRUE(result.finished) << "the program did not end";
    ASSERT_TRUE(result.exited);
    const std::string printed = slurp(err);
    if (printed.find("Another instance") != std::string::npos)
        GTEST_SKIP() << "a copy of the program runs for this user";
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(printed.find("no window could be opened"), std::string::npos) << printed;

    std::string logged;
    for (const auto& entry : fs::directory_iterator(dir / "logs")) logged += slurp(entry.path());
    EXPECT_NE(logged.find("no X display could be opened"), std::string::npos);
    EXPECT_EQ(slurp(dir / "zamo_merrow_monitoring.config"), stored);
}

}  // namespace
