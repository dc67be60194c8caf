#include "kesh/platform/x11/x_display.h"

#include <gtest/gtest.h>

#include <atomic>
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

TEST(OpenDisplayTest, NoDisplayNamedGivesNoConnection) {
    const char* saved = std::getenv("DISPLAY");
    std::string value = saved ? saved : "";
    unsetenv("DISPLAY");
    EXPECT_EQ(open_display(), nullptr);
    if (saved) setenv("DISPLAY", value.c_str(), 1);
}

}  // namespace
}  // namespace kesh::x11
