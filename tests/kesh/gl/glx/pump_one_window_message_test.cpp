// The frame loop's pump: at most one window event per call, a posted quit
// ends it.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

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

}  // namespace
