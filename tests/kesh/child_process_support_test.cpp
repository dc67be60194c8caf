// The tests' own child processes (support/child_process.h): whatever way a
// test ends, no child it started is left running to keep the test runner
// waiting.

#include "support/child_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace kesh::test {
namespace {

// Gone: no process with the id, or one that has ended and only waits to be
// reaped by a parent of its own.
bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t end_of_name = line.rfind(')');
    return end_of_name == std::string::npos || line.compare(end_of_name, 3, ") Z") == 0;
}

// Waits (at most ten seconds) until the process is gone.
bool ends(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gone(pid)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// True when the id is no child of this process any more (reaped).
bool reaped(pid_t pid) {
    errno = 0;
    return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

int wait_forever() {
    for (;;) ::pause();
}

pid_t started_child = -1;

TEST(child_process, a_child_is_killed_and_reaped_when_the_test_returns_early) {
    // A failed ASSERT returns from the test at once; the child it started goes with it.
    EXPECT_FATAL_FAILURE(
        {
            child_process child = start_child(wait_forever);
            started_child = child.pid();
            ASSERT_TRUE(false) << "failed on purpose";
        },
        "failed on purpose");
    ASSERT_GT(started_child, 0);
    EXPECT_TRUE(reaped(started_child));

    // Given up ownership: the child is left alone.
    child_process owner = start_child(wait_forever);
    ASSERT_TRUE(owner);
    const pid_t released = owner.release();
    owner = child_process();
    EXPECT_FALSE(reaped(released));
    ::kill(released, SIGKILL);
    EXPECT_EQ(::waitpid(released, nullptr, 0), released);
}

TEST(child_process, wait_ends_a_child_at_the_limit_and_reports_how_others_ended) {
    child_process slow = start_child(wait_forever);
    const pid_t slow_pid = slow.pid();
    EXPECT_FALSE(slow.wait(std::chrono::milliseconds(50)).finished);
    EXPECT_FALSE(slow);
    EXPECT_TRUE(reaped(slow_pid));

    const child_result exited = run_child([] { return 7; });
    EXPECT_TRUE(exited.finished);
    EXPECT_TRUE(exited.exited);
    EXPECT_EQ(exited.exit_code, 7);

    const child_result thrown = run_child([]() -> int { throw 1; });
    EXPECT_TRUE(thrown.exited);
    EXPECT_EQ(thrown.exit_code, 124);

    child_process killed = start_child(wait_forever);
    ASSERT_TRUE(killed.signal(SIGTERM));
    const child_result by_signal = killed.wait();
    EXPECT_TRUE(by_signal.signalled);
    EXPECT_EQ(by_signal.signal_number, SIGTERM);
}

TEST(child_process, a_forked_child_dies_with_the_process_that_forked_it) {
    // A middle process forks a child and ends at once: the child goes with it.
    int pid_pipe[2];
    ASSERT_EQ(::pipe2(pid_pipe, O_CLOEXEC), 0);
    const child_result middle = run_child([&] {
        const pid_t pid = fork_child();
        if (pid == 0) wait_forever();
        return ::write(pid_pipe[1], &pid, sizeof pid) == sizeof pid ? 0 : 1;
    });
    ::close(pid_pipe[1]);
    pid_t grandchild = 0;
    const bool got = ::read(pid_pipe[0], &grandchild, sizeof grandchild) == sizeof grandchild;
    ::close(pid_pipe[0]);
    ASSERT_TRUE(middle.exited);
    ASSERT_EQ(middle.exit_code, 0);
    ASSERT_TRUE(got);
    const bool ended = ends(grandchild);
    if (!ended) ::kill(grandchild, SIGKILL);
    EXPECT_TRUE(ended);
}

TEST(child_process, a_shell_command_past_its_limit_is_ended_with_what_it_started) {
    temp_dir dir;
    const std::string pid_file = (dir / "pid").string();
    const child_result result =
        run_command("sleep 60 & echo $! > '" + pid_file + "'; wait", std::chrono::milliseconds(1000));
    EXPECT_FALSE(result.finished);
    const std::string text = read_file(pid_file);
    if (text.empty()) GTEST_SKIP() << "the shell had not started its command by the limit";
    const pid_t sleeper = static_cast<pid_t>(std::stol(text));
    const bool ended = ends(sleeper);
    if (!ended) ::kill(sleeper, SIGKILL);
    EXPECT_TRUE(ended) << "the command's own child runs on";

    const child_result quick = run_command("exit 3");
    EXPECT_TRUE(quick.exited);
    EXPECT_EQ(quick.exit_code, 3);
}

}  // namespace
}  // namespace kesh::test
