#include "kesh/platform/x11/x_message_box.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "support/child_process.h"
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

// Xlib's handler before ours: it gets every error but a vanished window's.
XErrorHandler default_x_error_handler = nullptr;

// Tests running beside this one make and destroy windows on the same server
// all the time: one listed by XQueryTree may be gone when its name is asked
// for a moment later. Xlib's own handler would end the whole test process
// for that; here the request just fails and the search goes on.
int ignore_vanished_windows(Display* dpy, XErrorEvent* e) {
    if (e->error_code == BadWindow) return 0;
    return default_x_error_handler != nullptr ? default_x_error_handler(dpy, e) : 0;
}

// A connection of the test's own, closed with the object.
class display_connection {
public:
    display_connection() : dpy_(test::open_x_display()) {
        XErrorHandler previous = XSetErrorHandler(ignore_vanished_windows);
        if (previous != ignore_vanished_windows) default_x_error_handler = previous;
    }
    ~display_connection() {
        if (dpy_ != nullptr) XCloseDisplay(dpy_);
    }
    display_connection(const display_connection&) = delete;
    display_connection& operator=(const display_connection&) = delete;
    Display* get() const { return dpy_; }

private:
    Display* dpy_;
};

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
    // Ended and reaped on every way out of the test: a box left open would
    // keep the test's output open, and the runner waiting for it.
    test::child_process child = test::start_child([&] { return show_error_box(text, caption) ? 0 : 1; });
    ASSERT_TRUE(child);

    display_connection dpy;
    ASSERT_NE(dpy.get(), nullptr) << "no connection to the display";
    Window box = 0;
    std::optional<test::child_result> ended;
    // Generous: on a loaded machine the child may wait long for the processor.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The box is named before its text and its input are set (each atom it
    // asks for is a round trip): it is shown once it is mapped, which comes
    // after all of them.
    const auto shown = [&](Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(dpy.get(), w, &a) != 0 && a.map_state == IsViewable;
    };
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        if (box == 0) box = find_named_window(dpy.get(), DefaultRootWindow(dpy.get()), caption);
        if (box != 0 && shown(box)) break;
        ended = child.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(ended) << "the box ended before it was shown, with " << ended->exit_code;
    ASSERT_NE(box, 0u) << "no window titled \"" << caption << "\" appeared";
    ASSERT_TRUE(shown(box)) << "the box was never mapped";
    EXPECT_EQ(text_property(dpy.get(), box, message_box_text_property), text);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(dpy.get(), box, &attributes), 0);
    EXPECT_GT(attributes.width, 100);
    EXPECT_GT(attributes.height, 50);

    // The box stays until it is answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(child.poll()) << "the box closed by itself";

    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = dpy.get();
    key.xkey.window = box;
    key.xkey.root = DefaultRootWindow(dpy.get());
    key.xkey.same_screen = True;
    key.xkey.keycode = XKeysymToKeycode(dpy.get(), XK_Escape);
    XSendEvent(dpy.get(), box, True, KeyPressMask, &key);
    XFlush(dpy.get());

    const test::child_result result = child.wait(std::chrono::seconds(40));
    ASSERT_TRUE(result.finished) << "Escape did not close the box";
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
}

TEST(x_message_box, without_a_display_it_returns_false_at_once) {
    const test::child_result result = test::run_child([] {
        ::setenv("DISPLAY", ":7777", 1);  // a display nobody serves
        return show_error_box("text", "caption") ? 1 : 0;
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
}  // namespace kesh::x11
