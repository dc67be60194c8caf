#pragma once

// Runs a piece of a test in a child process of its own (fork, no exec), for
// behaviour that ends or changes the process: crashes, process-wide locks,
// mount namespaces. The child never returns into the test framework.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

namespace kesh::test {

struct child_result {
    bool finished = false;  // false: still running at the limit (then killed)
    bool exited = false;
    int exit_code = -1;
    bool signalled = false;
    int signal_number = 0;
};

// Waits for the child up to `limit`, killing it when it takes longer.
inline child_result wait_child(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    child_result result;
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0) return result;
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.finished = true;
    result.exited = WIFEXITED(status);
    result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
    result.signalled = WIFSIGNALED(status);
    result.signal_number = result.signalled ? WTERMSIG(status) : 0;
    return result;
}

// Starts `body` in a child; the child exits with what the body returns.
inline pid_t start_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 125;
        try {
            code = body();
        } catch (...) {
            code = 124;
        }
        ::_exit(code);
    }
    return pid;
}

inline child_result run_child(const std::function<int()>& body,
                              std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const pid_t pid = start_child(body);
    if (pid < 0) return {};
    return wait_child(pid, limit);
}

}  // namespace kesh::test
