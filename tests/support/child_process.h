#pragma once

// Child processes of a test. A test that forks must end and reap its child on
// every path: a failed ASSERT returns from the test at once, and a child left
// running keeps the test's output pipe open, so the test runner waits for it
// until its time limit. Hence:
//
// - fork_child() forks a child that is killed when the test process ends,
//   also when the runner kills the process for taking too long.
// - child_process owns a child: when it goes out of scope without having
//   been waited for, it kills the child (SIGKILL) and reaps it.
// - start_child / run_child run a piece of a test in a child of its own (fork,
//   no exec), for behaviour that ends or changes the process: crashes,
//   process-wide locks, mount namespaces. The child never returns into the
//   test framework.
//
//   test::child_process child = test::start_child([&] { return do_it(); });
//   ASSERT_TRUE(child);
//   ...                       // any ASSERT here ends and reaps the child
//   const test::child_result r = child.wait();

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kesh::test {

struct child_result {
    bool finished = false;  // false: still running at the limit (then killed)
    bool exited = false;
    int exit_code = -1;
    bool signalled = false;
    int signal_number = 0;
};

// fork(), except that the child gets SIGKILL when the thread that forked it
// ends (normally the test's main thread, so: when the test process ends). A
// child that must outlive the thread that starts it (a fork from a helper
// thread) needs a plain fork(). Returns what fork() returns.
pid_t fork_child();

// Owns a child process id: the child is ended and reaped at the latest when
// the object goes. Move-only.
class child_process {
public:
    child_process() = default;
    // With `whole_group`, the child leads a process group of its own, and
    // what kills it kills the whole group (the programs a shell started too).
    explicit child_process(pid_t pid, bool whole_group = false)
        : pid_(pid > 0 ? pid : -1), whole_group_(whole_group) {}
    child_process(child_process&& other) noexcept : whole_group_(other.whole_group_) { pid_ = other.release(); }
    child_process& operator=(child_process&& other) noexcept;
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    ~child_process() { kill_and_reap(); }

    // The process id, or -1 when none was started or it has been reaped.
    pid_t pid() const { return pid_; }
    explicit operator bool() const { return pid_ > 0; }

    // Waits for the child up to `limit`; a child that takes longer is killed.
    // The child is reaped either way.
    child_result wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // The child's end when it has ended by now (then it is reaped), else nothing.
    std::optional<child_result> poll();
    // Sends a signal to the child (while it is not reaped yet).
    bool signal(int signal_number) const;
    // Kills the child (SIGKILL) and reaps it; nothing when there is none.
    void kill_and_reap();
    // Gives up ownership: the caller reaps the child.
    pid_t release() {
        const pid_t pid = pid_;
        pid_ = -1;
        return pid;
    }

private:
    pid_t pid_ = -1;
    bool whole_group_ = false;
};

// Starts `body` in a child (fork_child); the child exits with what the body
// returns (124 when it throws). Empty when the fork failed.
child_process start_child(const std::function<int()>& body);

// Starts `body` in a child and waits for it up to `limit`.
child_result run_child(const std::function<int()>& body, std::chrono::milliseconds limit = std::chrono::seconds(60));

// Runs a shell command (/bin/sh -c) in a process group of its own and waits
// for it up to `limit`, as std::system does without a limit; at the limit the
// whole group is killed.
child_result run_command(const std::string& shell_command,
                         std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace kesh::test
