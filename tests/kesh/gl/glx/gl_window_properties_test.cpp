// The desktop's view of a GL window: WM_CLASS, _NET_WM_PID and the icon
// read back from the X server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/platform/x11/x_display.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace {

// Returns the property's values, or an empty vector when the property is absent or has another
// type, because the server then reports no items. A missing property therefore shows up as a
// failed size check in the test.
std::vector<unsigned long> cardinal_property(unsigned long window, const char* name) {
    Display* dpy = kesh::x11::display();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    // The length is given in 32-bit units, so 1 << 20 of them allows 4 MiB and one request is
    // enough for these small properties.
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 1 << 20, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        // Format 32 comes as longs; only their low 32 bits carry the value.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) out.push_back(longs[i] & 0xFFFFFFFFul);
    }
    if (data) XFree(data);
    return out;
}

// A one-entry icon file of 2 x 2 pixels (32-bit bitmap).
std::string tiny_icon_file() {
    std::string f;
    auto put = [&f](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(0, 2);
    put(1, 2);
    put(1, 2);
    put(2, 1);
    put(2, 1);
    put(0, 2);
    put(1, 2);
    put(32, 2);
    // The entry's byte size: a 40-byte header, 4 pixels of 4 bytes, and 2 mask rows each padded to
    // 4 bytes, 64 in all.
    put(40 + 16 + 8, 4);
    // The picture starts right after the 6-byte file header and the single 16-byte directory
    // entry.
    put(22, 4);
    put(40, 4);
    put(2, 4);
    // The header's height counts the colour rows and the mask rows together, so 2 pixel rows are
    // stored as 4.
    put(4, 4);
    put(1, 2);
    put(32, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    // Bottom row, then top row.
    put(0xFF000003, 4);
    put(0xFF000004, 4);
    put(0xFF000001, 4);
    put(0xFF000002, 4);
    put(0, 4);  // mask
    put(0, 4);
    return f;
}

TEST(gl_window_properties, class_pid_and_icon_file_reach_the_server) {
    KESH_REQUIRE_X_DISPLAY();
    // The names have to be set before the window is built. They are cleared again straight after
    // it, so the hint read below shows that the window kept what it was created with, and later
    // tests find no names set.
    kesh::gl::set_window_class("probe_program", "Probe Program");
    kesh::gl::gl_window_x11 window("probe", 10, 10, 40, 30, kesh::gl::ws_popup, false);
    kesh::gl::set_window_class("", "");
    ASSERT_TRUE(window.is_created());
    Display* dpy = kesh::x11::display();

    XClassHint hint{};
    ASSERT_NE(XGetClassHint(dpy, window.get_handle(), &hint), 0);
    EXPECT_STREQ(hint.res_name, "probe_program");
    EXPECT_STREQ(hint.res_class, "Probe Program");
    // Xlib allocates both strings for the caller, so they are released only after the comparisons.
    XFree(hint.res_name);
    XFree(hint.res_class);

    const auto pid = cardinal_property(window.get_handle(), "_NET_WM_PID");
    ASSERT_EQ(pid.size(), 1u);
    EXPECT_EQ(pid[0], static_cast<unsigned long>(::getpid()));

    kesh::test::temp_dir dir;
    const std::string path = (dir / "probe.ico").string();
    ASSERT_TRUE(kesh::test::write_file(path, tiny_icon_file()));
    ASSERT_TRUE(window.set_icon_from_file(path, 32));
    XSync(dpy, False);
    const auto icon = cardinal_property(window.get_handle(), "_NET_WM_ICON");
    // Width, height, then 2 x 2 pixels make 6 values. The file stores rows 3, 4 and then 1, 2, so
    // the order 1, 2, 3, 4 here shows that the rows were turned over.
    ASSERT_EQ(icon.size(), 6u);
    EXPECT_EQ(icon[0], 2u);
    EXPECT_EQ(icon[1], 2u);
    EXPECT_EQ(icon[2], 0xFF000001u);  // top row first
    EXPECT_EQ(icon[5], 0xFF000004u);

    EXPECT_FALSE(window.set_icon_from_file((dir / "none.ico").string(), 32));
}

TEST(gl_window_properties, unset_class_names_come_from_the_program_name) {
    const kesh::gl::window_class_names names = kesh::gl::window_class();
    EXPECT_EQ(names.instance_name, program_invocation_short_name);
    ASSERT_FALSE(names.class_name.empty());
    // Only the first letter may differ: a program called probe gives the class Probe.
    EXPECT_EQ(names.class_name.substr(1), names.instance_name.substr(1));
    EXPECT_TRUE(names.class_name[0] >= 'A' && names.class_name[0] <= 'Z');
}

}  // namespace
