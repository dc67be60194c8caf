// The frame loop's pump: at most one window event per call, a posted quit
// ends it.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/platform/x11/x_display.h"
#include "support/x_display.h"

namespace {

using kesh::gl::pump_result;

void send_expose(unsigned long window) {
    Display* dpy = kesh::x11::display();
    XEvent ev{};
    ev.xexpose.type = Expose;
    ev.xexpose.window = window;
    ev.xexpose.width = 1;
    ev.xexpose.height = 1;
    XSendEvent(dpy, window, False, ExposureMask, &ev);
}

TEST(pump_one_window_message, handles_one_event_a_call_and_reports_a_posted_quit) {
    KESH_REQUIRE_X_DISPLAY();
    kesh::gl::reset_quit_request();
    kesh::gl::gl_window_x11 window("pump", 0, 0, 20, 20, kesh::gl::ws_popup, false);
    ASSERT_TRUE(window.is_created());
    Display* dpy = kesh::x11::display();
    XSync(dpy, False);
    kesh::gl::pump_window_messages();  // whatever creating the window queued
    ASSERT_EQ(kesh::gl::pump_one_window_message(), pump_result::none);

    send_expose(window.get_handle());
    send_expose(window.get_handle());
    send_expose(window.get_handle());
    XSync(dpy, False);
    EXPECT_EQ(kesh::gl::pump_one_window_message(), pump_result::handled);
    EXPECT_EQ(XPending(dpy), 2);
    EXPECT_EQ(kesh::gl::pump_one_window_message(), pump_result::handled);
    EXPECT_EQ(XPending(dpy), 1);

    // A posted quit wins over a waiting event, which stays queued.
    kesh::gl::post_quit_message(0);
    EXPECT_EQ(kesh::gl::pump_one_window_message(), pump_result::quit);
    EXPECT_EQ(XPending(dpy), 1);
    kesh::gl::reset_quit_request();
    EXPECT_EQ(kesh::gl::pump_one_window_message(), pump_result::handled);
    EXPECT_EQ(kesh::gl::pump_one_window_message(), pump_result::none);
}

TEST(wait_for_window_message, a_wake_from_another_thread_ends_the_wait_without_a_quit) {
    // The receiver of the monitoring core wakes the frame loop this way when
    // it took new datagrams: the wait ends at once, and only the wait.
    KESH_REQUIRE_X_DISPLAY();
    kesh::gl::reset_quit_request();
    kesh::gl::pump_window_messages();
    kesh::gl::wait_for_window_message(0);  // (the wake pipe exists from the first wait)
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    std::thread waker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kesh::gl::wake_window_loop();
    });
    kesh::gl::wait_for_window_message(60000);
    const auto waited = clock::now() - start;
    waker.join();
    EXPECT_LT(waited, std::chrono::seconds(30)) << "the wake ended the wait";
    EXPECT_FALSE(kesh::gl::quit_requested());
    EXPECT_EQ(kesh::gl::pump_one_window_message(), pump_result::none);

    // A wake given while nothing waits ends the next wait; it is used up.
    kesh::gl::wake_window_loop();
    const auto again = clock::now();
    kesh::gl::wait_for_window_message(60000);
    EXPECT_LT(clock::now() - again, std::chrono::seconds(30));
    const auto third = clock::now();
    kesh::gl::wait_for_window_message(100);
    EXPECT_GE(clock::now() - third, std::chrono::milliseconds(90)) << "the wake was used up";
}

}  // namespace
