#include "support/private_x_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace kesh::test {

private_x_server::private_x_server(const std::string& screen) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t pid = fork_child();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // The write end without close-on-exec, under a number of its own.
        const int out = ::dup(fds[1]);
        const std::string fd = std::to_string(out);
        // No reset when its last client goes: the clients of a test come and go.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    server_ = child_process(pid);
    if (!server_) {
        ::close(fds[0]);
        return;
    }
    // The server writes its display number once it takes connections; a
    // crowded machine may take a while to start it.
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        const int polled = ::poll(&ready, 1, std::max(left, 1));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0 || ::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.empty() && c == '\n') {
        display_ = ":" + number;
    } else {
        server_.kill_and_reap();
    }
}

private_x_server::~private_x_server() {
    // Asked to end first; killed when it does not within a few seconds.
    server_.signal(SIGTERM);
    server_.wait(std::chrono::seconds(10));
}

namespace {

class private_x_server_environment : public ::testing::Environment {
public:
    void add(const std::string& suite) { suites_.insert(suite); }

    void SetUp() override {
        if (server_ || !wanted()) return;
        server_ = std::make_unique<private_x_server>();
        if (server_->display().empty()) {
            std::fprintf(stderr, "note: no X server of the tests' own could be started; on DISPLAY=%s\n",
                         std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
            server_.reset();
            return;
        }
        ::setenv("DISPLAY", server_->display().c_str(), 1);
    }
    // The server stays until the process ends (and dies with it): the
    // process-wide X connection stays open on it to the end.

private:
    bool wanted() const {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        for (int i = 0; i < unit.total_test_suite_count(); ++i) {
            const ::testing::TestSuite* suite = unit.GetTestSuite(i);
            if (suite->should_run() && suites_.contains(suite->name())) return true;
        }
        return false;
    }

    std::set<std::string> suites_;
    std::unique_ptr<private_x_server> server_;
};

}  // namespace

bool private_x_server_for_suite(const char* suite) {
    // gtest owns and deletes the environment.
    static private_x_server_environment* const environment = [] {
        auto* made = new private_x_server_environment;
        ::testing::AddGlobalTestEnvironment(made);
        return made;
    }();
    environment->add(suite);
    return true;
}

}  // namespace kesh::test
