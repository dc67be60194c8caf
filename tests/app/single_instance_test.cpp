#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "kesh/system/system_tools.h"
#include "support/temp_dir.h"

namespace kesh {
namespace {

namespace fs = std::filesystem;

// The locks of these tests live in a runtime folder of their own (the
// process's XDG_RUNTIME_DIR for its whole run), not in the user's.
class private_runtime_folder : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<test::temp_dir>();
        ::chmod(folder_->str().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", folder_->str().c_str(), 1);
    }
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<test::temp_dir> folder_;
};
[[maybe_unused]] auto* const runtime_environment =
    ::testing::AddGlobalTestEnvironment(new private_runtime_folder);

// A lock name of this test run only, so that parallel runs and a copy of the
// program on this machine do not meet.
std::string test_lock_name(const char* what) {
    return single_instance_lock_name() + "-test-" + what + "-" + std::to_string(::getpid());
}

TEST(single_instance, the_lock_is_named_after_the_program_and_the_user) {
    const std::string name = single_instance_lock_name();
    EXPECT_EQ(name.rfind(single_instance_mutex_name, 0), 0u);
    EXPECT_EQ(name, std::string(single_instance_mutex_name) + "-uid-" + std::to_string(::getuid()));
}

// The start of main: the check, then (only for the first copy) the program.
// The child exits 0 in both cases, as main does; what it wrote shows which.
int start_like_main(const std::string& lock, const std::string& folder, int go_fd, int ready_fd) {
    const std::string err = folder + "/stderr.txt";
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::dup2(fd, 2) < 0) return 90;
    if (::chdir(folder.c_str()) != 0) return 91;
    // The refusal box: what it was asked to show goes to a file.
    const auto box = [&folder](const std::string& text, const std::string& caption) {
        (void)test::write_file(folder + "/box.txt", caption + "|" + text);
    };
    if (!ensure_single_instance(lock, box)) return 0;
    // The running program: say so, then wait until told to end.
    if (::write(ready_fd, "R", 1) != 1) return 92;
    char go = 0;
    if (::read(go_fd, &go, 1) != 1) return 93;
    // Still the holder: another attempt in this process is refused too.
    return create_single_instance_mutex(lock.c_str()) ? 94 : 0;
}

// One byte from the pipe, waiting at most ten seconds.
bool read_signal_byte(int fd) {
    struct pollfd p {fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return false;
    char c = 0;
    return ::read(fd, &c, 1) == 1;
}

struct pipe_pair {
    int fds[2] = {-1, -1};
    pipe_pair() {
        if (::pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    }
    ~pipe_pair() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
};

TEST(single_instance, a_second_start_prints_the_text_and_exits_0_and_the_first_runs_on) {
    const std::string lock = test_lock_name("second");
    test::temp_dir first_dir, second_dir;
    pipe_pair go, ready;
    ASSERT_GE(go.fds[0], 0);
    ASSERT_GE(ready.fds[0], 0);
    const std::string first_folder = first_dir.str(), second_folder = second_dir.str();

    test::child_process first = test::start_child(
        [&] { return start_like_main(lock, first_folder, go.fds[0], ready.fds[1]); });
    ASSERT_TRUE(first);
    ASSERT_TRUE(read_signal_byte(ready.fds[0])) << "the first copy did not start";

    const test::child_result second = test::run_child(
        [&] { return start_like_main(lock, second_folder, go.fds[0], ready.fds[1]); });
    ASSERT_TRUE(second.exited);
    EXPECT_EQ(second.exit_code, 0);
    const std::string err = test::read_file(second_dir / "stderr.txt");
    EXPECT_NE(err.find(another_instance_text), std::string::npos) << err;
    EXPECT_NE(err.find(another_instance_caption), std::string::npos) << err;
    // The refusal is shown on the screen as well.
    EXPECT_EQ(test::read_file(second_dir / "box.txt"),
              std::string(another_instance_caption) + "|" + another_instance_text);
    // Nothing else was made: no log folder, no log file.
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(second_dir.path())) made.push_back(entry.path().filename());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"box.txt", "stderr.txt"}));
    EXPECT_FALSE(fs::exists(first_dir / "box.txt"));

    // The first copy is still running and still holds the lock.
    EXPECT_FALSE(first.poll().has_value()) << "the first copy ended";
    ASSERT_EQ(::write(go.fds[1], "G", 1), 1);
    const test::child_result first_end = first.wait();
    ASSERT_TRUE(first_end.exited);
    EXPECT_EQ(first_end.exit_code, 0);
    EXPECT_EQ(test::read_file(first_dir / "stderr.txt"), "");

    // Once it has ended, the next start is the first copy again.
    const test::child_result third = test::run_child([&] { return ensure_single_instance(lock) ? 0 : 1; });
    ASSERT_TRUE(third.exited);
    EXPECT_EQ(third.exit_code, 0);
}

TEST(single_instance, a_copy_that_died_by_a_signal_frees_the_lock) {
    const std::string lock = test_lock_name("killed");
    pipe_pair go, ready;
    test::temp_dir dir;
    const std::string folder = dir.str();
    test::child_process holder =
        test::start_child([&] { return start_like_main(lock, folder, go.fds[0], ready.fds[1]); });
    ASSERT_TRUE(holder);
    ASSERT_TRUE(read_signal_byte(ready.fds[0]));
    holder.signal(SIGKILL);
    const test::child_result killed = holder.wait();
    EXPECT_TRUE(killed.signalled);
    const test::child_result next = test::run_child([&] { return ensure_single_instance(lock) ? 0 : 1; });
    ASSERT_TRUE(next.exited);
    EXPECT_EQ(next.exit_code, 0);
}

}  // namespace
}  // namespace kesh
