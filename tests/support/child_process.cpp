/*
 * Starts child processes, waits for them with a time limit and reaps them. start_child runs a
 * function and run_command a shell line; both wrap the pid in a child_process, whose pid_ stays
 * positive only while there is a child left to reap. Waiting repeats poll until the child ends or
 * time runs out, and then kills it.
 */
#include "support/child_process.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace kesh::test {
namespace {

child_result result_of(int status) {
    child_result result;
    result.finished = true;
    result.exited = WIFEXITED(status);
    result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
    result.signalled = WIFSIGNALED(status);
    result.signal_number = result.signalled ? WTERMSIG(status) : 0;
    return result;
}

pid_t wait_retrying(pid_t pid, int* status, int options) {
    pid_t r = 0;
    do {
        r = ::waitpid(pid, status, options);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

pid_t fork_child() {
    // Taken before the fork, so the child can tell from a different getppid() that it has been
    // handed to another process.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone before the request took effect.
        if (::getppid() != parent) ::_exit(128 + SIGKILL);
    }
    return pid;
}

child_process& child_process::operator=(child_process&& other) noexcept {
    if (this != &other) {
        // The child held so far is ended first, as its pid would be lost once overwritten.
        kill_and_reap();
        whole_group_ = other.whole_group_;
        pid_ = other.release();
    }
    return *this;
}

child_result child_process::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return {};
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (std::optional<child_result> ended = poll()) return *ended;
        if (pid_ <= 0) return {};  // not ours to wait for
        // Checked after the poll, so a child that has already ended is reported even with a limit
        // of zero.
        if (std::chrono::steady_clock::now() > end) {
            kill_and_reap();
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<child_result> child_process::poll() {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    const pid_t r = wait_retrying(pid_, &status, WNOHANG);
    if (r == pid_) {
        pid_ = -1;
        return result_of(status);
    }
    // A result of 0 means still running and keeps pid_. An error also returns nothing but resets
    // pid_, which is how wait tells the two apart.
    if (r < 0) pid_ = -1;  // reaped elsewhere (or never ours): nothing left to end
    return std::nullopt;
}

bool child_process::signal(int signal_number) const {
    return pid_ > 0 && ::kill(whole_group_ ? -pid_ : pid_, signal_number) == 0;
}

void child_process::kill_and_reap() {
    if (pid_ <= 0) return;
    // The id stays ours until the child is reaped, so the signal cannot reach another process.
    ::kill(pid_, SIGKILL);
    // A negative id addresses the whole process group, which includes programs the shell has
    // started.
    if (whole_group_) ::kill(-pid_, SIGKILL);
    int status = 0;
    wait_retrying(pid_, &status, 0);
    pid_ = -1;
}

child_process start_child(const std::function<int()>& body) {
    const pid_t pid = fork_child();
    if (pid == 0) {
        int code = 125;
        // An exception must not escape, or the child would go on unwinding through its copy of the
        // parent's stack.
        try {
            code = body();
        } catch (...) {
            code = 124;
        }
        ::_exit(code);
    }
    return child_process(pid);
}

child_result run_child(const std::function<int()>& body, std::chrono::milliseconds limit) {
    child_process child = start_child(body);
    if (!child) return {};
    return child.wait(limit);
}

child_result run_command(const std::string& shell_command, std::chrono::milliseconds limit) {
    const pid_t pid = fork_child();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", shell_command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid > 0) ::setpgid(pid, pid);  // before the parent could kill the group (whichever runs first)
    child_process child(pid, true);
    if (!child) return {};
    return child.wait(limit);
}

}  // namespace kesh::test
