#include "kesh/platform/x11/x_display.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/x_display.h"

// Xlib last: its macros clash with GoogleTest.
#include <X11/Xlib.h>

namespace kesh::x11 {
namespace {

// A server busy accepting other clients refuses a connection now and then;
// opening must still succeed.
TEST(OpenDisplayTest, ManyClientsConnectingAtOnceAllGetAConnection) {
    KESH_REQUIRE_X_DISPLAY();
    constexpr int threads = 8;
    constexpr int rounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                Display* dpy = open_display();
                if (dpy == nullptr) {
                    ++failures;
                } else {
                    XCloseDisplay(dpy);
                }
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(failures.load(), 0);
}

// A display server that accepts every connection and hangs up at once, as a
// server at its client limit does. It listens on the abstract socket name that
// Xlib tries first on Linux, so no file is made.
class hang_up_server {
public:
    hang_up_server() {
        for (int number = 917; number < 960 && listener_ < 0; ++number) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) return;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 64) == 0) {
                listener_ = fd;
                display_ = ":" + std::to_string(number);
            } else {
                ::close(fd);
            }
        }
        if (listener_ >= 0) worker_ = std::thread([this] { serve(); });
    }
    ~hang_up_server() {
        stop_ = true;
        if (worker_.joinable()) worker_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    hang_up_server(const hang_up_server&) = delete;
    hang_up_server& operator=(const hang_up_server&) = delete;

    bool listening() const { return listener_ >= 0; }
    const std::string& display_name() const { return display_; }

private:
    void serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client >= 0) ::close(client);
        }
    }

    int listener_ = -1;
    std::string display_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

// Hanging up during the connection setup makes the setup write raise SIGPIPE,
// which would end the process; opening must just fail instead.
TEST(OpenDisplayTest, AServerThatHangsUpGivesNoConnectionAndDoesNotEndTheProcess) {
    hang_up_server server;
    if (!server.listening()) GTEST_SKIP() << "no socket to listen on";
    const char* saved = std::getenv("DISPLAY");
    const std::string saved_value = saved ? saved : "";
    setenv("DISPLAY", server.display_name().c_str(), 1);

    constexpr int threads = 8;
    constexpr int calls = 2;
    std::atomic<int> connections{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < calls; ++i) {
                if (Display* dpy = open_display()) {
                    ++connections;
                    XCloseDisplay(dpy);
                }
            }
        });
    }
    for (auto& w : workers) w.join();
    if (saved) {
        setenv("DISPLAY", saved_value.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
    EXPECT_EQ(connections.load(), 0);
}

TEST(OpenDisplayTest, NoDisplayNamedGivesNoConnection) {
    const char* saved = std::getenv("DISPLAY");
    std::string value = saved ? saved : "";
    unsetenv("DISPLAY");
    EXPECT_EQ(open_display(), nullptr);
    if (saved) setenv("DISPLAY", value.c_str(), 1);
}

}  // namespace
}  // namespace kesh::x11
