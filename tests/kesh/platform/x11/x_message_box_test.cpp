#include "kesh/platform/x11/x_message_box.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/x_display.h"

// Xlib last: its macros clash with GoogleTest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace kesh::x11 {
namespace {

// A top-level window named `caption` (searched among the root's children and
// their children, where a window manager puts its frames), or 0.
Window find_named_window(Display* dpy, Window parent, const std::string& caption, int depth = 2) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, parent, &root, &up, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(dpy, children[i], &name) != 0 && name != nullptr) {
            if (caption == name) found = children[i];
            XFree(name);
        }
        if (found == 0 && depth > 1) found = find_named_window(dpy, children[i], caption, depth - 1);
    }
    if (children != nullptr) XFree(children);
    return found;
}

std::string text_property(Display* dpy, Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 4096, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        value.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return value;
}

TEST(x_message_box, shows_caption_and_text_until_the_user_presses_escape) {
    KESH_REQUIRE_X_DISPLAY();
    const std::string caption = "kesh box test " + std::to_string(::getpid());
    const std::string text = "First line of the box\nsecond line";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(show_error_box(text, caption) ? 0 : 1);

    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    Window box = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (box == 0 && std::chrono::steady_clock::now() < deadline) {
        box = find_named_window(dpy, DefaultRootWindow(dpy), caption);
        if (box == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(box, 0u) << "no window titled \"" << caption << "\" appeared";
    EXPECT_EQ(text_property(dpy, box, message_box_text_property), text);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(dpy, box, &attributes), 0);
    EXPECT_GT(attributes.width, 100);
    EXPECT_GT(attributes.height, 50);

    // The box stays until it is answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the box closed by itself";

    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = dpy;
    key.xkey.window = box;
    key.xkey.root = DefaultRootWindow(dpy);
    key.xkey.same_screen = True;
    key.xkey.keycode = XKeysymToKeycode(dpy, XK_Escape);
    XSendEvent(dpy, box, True, KeyPressMask, &key);
    XFlush(dpy);
    XCloseDisplay(dpy);

    bool ended = false;
    const auto end_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended && std::chrono::steady_clock::now() < end_deadline) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "Escape did not close the box";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(x_message_box, without_a_display_it_returns_false_at_once) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("DISPLAY", ":7777", 1);  // a display nobody serves
        ::_exit(show_error_box("text", "caption") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kesh::x11
