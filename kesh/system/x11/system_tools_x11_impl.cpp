// Cursor, modifier keys and displays on X11.

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <mutex>

#include "kesh/platform/x11/x_display.h"
#include "kesh/system/system_tools.h"
#include "kesh/system/x11/display_layout_x11.h"

namespace kesh {

namespace x11 {

// Tries n upwards and takes the smallest that fits, with ratios compared by cross-multiplication
// so that no rounding blurs the included ends. 3840x1080 fails for n = 1; for n = 2, h is 2160 and
// 9 * 3840 = 34560 equals 16 * 2160, so the upper end still counts and the result is 2.
int screens_spanned(int width, int height) {
    if (width <= 0 || height <= 0) return 1;
    const std::int64_t w = width;
    for (int n = 1; n <= 4; ++n) {
        // Widened to 64 bits before multiplying, since 25 * h can exceed an int for a very large
        // height.
        const std::int64_t h = static_cast<std::int64_t>(n) * height;
        // Exact comparisons of w / h with 5/4, 4/3, 25/16 and 16/9.
        bool first_range = 4 * w >= 5 * h && 3 * w <= 4 * h;
        bool second_range = 16 * w >= 25 * h && 9 * w <= 16 * h;
        // The ranges of neighbouring n overlap, so the order of the loop decides: 5120x1024 gives
        // 5120 / 3072 = 1.67 at n = 3 and returns 3, although n = 4 would fit too with 1.25.
        if (first_range || second_range) return n;
    }
    // Reached by shapes between the ranges, such as 2560x1080, and by portrait modes.
    return 1;
}

display_layout make_display_layout(const display_mode& mode, int monitor_width, int monitor_height,
                                   int monitor_left, int monitor_top) {
    int screens = screens_spanned(mode.width, mode.height);
    display_layout layout;
    // Maps 1, 2, 3 and 4 screens to kinds 0, 1, 2 and 4; kind 3 is never produced.
    layout.kind = screens == 4 ? 4 : screens - 1;
    display_screen screen;
    // screens is at least 1, so the division is defined. It truncates: 4000x1000 spans 3 screens
    // of 1333 pixels, and the last pixel column belongs to none.
    screen.width = static_cast<std::int32_t>(static_cast<std::uint32_t>(mode.width) / static_cast<std::uint32_t>(screens));
    screen.height = mode.height;
    screen.x = mode.x;
    screen.y = mode.y;
    screen.monitor_width = monitor_width;
    screen.monitor_height = monitor_height;
    screen.monitor_left = monitor_left;
    screen.monitor_top = monitor_top;
    layout.screens.assign(static_cast<std::size_t>(screens), screen);
    return layout;
}

}  // namespace x11

key_modifiers_state get_key_modifiers_state() {
    auto m = x11::current_modifiers();
    key_modifiers_state state;
    state.ctrl = m.ctrl;
    state.alt = m.alt;
    state.shift = m.shift;
    return state;
}

// The object is never deleted, so the reference stays valid even while other statics are being
// destroyed.
system_tools& system_tools::instance() {
    static system_tools* tools = new system_tools();
    return *tools;
}

void system_tools::set_cursor(int cursor_id) { x11::set_window_cursor(cursor_id, x11::active_window()); }

// Loops because visibility hangs on a counter, not a flag: one call may leave the count at 0 or
// more. When it is already negative no call is made, so repeated hides do not push it further
// down.
void system_tools::hide_cursor() {
    while (x11::cursor_display_count() >= 0) x11::hide_cursor();
}

void system_tools::show_cursor() {
    while (x11::cursor_display_count() < 0) x11::show_cursor();
}

void system_tools::set_cursor_position(int x, int y, native_window window) {
    Display* dpy = x11::display();
    if (dpy == nullptr) return;
    // Without a window the root window is the target, which makes x and y screen coordinates.
    Window target = window != 0 ? window : DefaultRootWindow(dpy);
    XWarpPointer(dpy, None, target, 0, 0, 0, 0, x, y);
    // Xlib buffers requests; without the flush the pointer might not move until some later call
    // sends the buffer.
    XFlush(dpy);
}

bool system_tools::get_screen_in_window(native_window window, int& left, int& top, int& width, int& height) {
    Display* dpy = x11::display();
    if (dpy == nullptr || window == 0) return false;
    const int screen = DefaultScreen(dpy);
    Window child = 0;
    // Translates the root's origin into the window's coordinates: with the client area at (100,
    // 50) on the screen, left is -100 and top is -50. It fails when the window is on another X
    // screen, and width and height then stay untouched.
    if (!XTranslateCoordinates(dpy, RootWindow(dpy, screen), window, 0, 0, &left, &top, &child)) return false;
    width = DisplayWidth(dpy, screen);
    height = DisplayHeight(dpy, screen);
    return true;
}

display_info& display_info::instance() {
    static std::mutex creation_mutex;
    static display_info* info = nullptr;
    // Held over both the test and the creation, so two first callers cannot each make an object.
    std::lock_guard lock(creation_mutex);
    if (info == nullptr) info = new display_info();
    return *info;
}

namespace {

struct monitor_entry {
    std::string name;
    display_mode mode;
};

// Asks the server afresh on each call. The result is empty only without a display, because of the
// fallback at the end.
std::vector<monitor_entry> list_monitors() {
    std::vector<monitor_entry> result;
    Display* dpy = x11::display();
    if (dpy == nullptr) return result;
    int event_base = 0;
    int error_base = 0;
    if (XRRQueryExtension(dpy, &event_base, &error_base)) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
        for (int i = 0; monitors != nullptr && i < count; ++i) {
            monitor_entry entry;
            char* name = monitors[i].name != None ? XGetAtomName(dpy, monitors[i].name) : nullptr;
            entry.name = name ? name : "";
            if (name) XFree(name);
            entry.mode = {true, monitors[i].width, monitors[i].height, monitors[i].x, monitors[i].y};
            result.push_back(entry);
        }
        if (monitors) XRRFreeMonitors(monitors);
    }
    // Without RandR, or when it reports no monitor, the whole default X screen stands in as one
    // monitor at (0, 0), named after the display string.
    if (result.empty()) {
        int screen = DefaultScreen(dpy);
        monitor_entry entry;
        entry.name = DisplayString(dpy);
        entry.mode = {true, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen), 0, 0};
        result.push_back(entry);
    }
    return result;
}

}  // namespace

std::vector<display_layout> display_info::list_display_layouts() {
    std::vector<display_layout> layouts;
    for (const auto& monitor : list_monitors()) {
        const display_mode& m = monitor.mode;
        // The monitor rectangle is the mode's own rectangle, so a split display keeps its full
        // width in monitor_width while width holds one screen's share.
        layouts.push_back(x11::make_display_layout(m, m.width, m.height, m.x, m.y));
    }
    return layouts;
}

std::string get_display_device_name(int n) {
    auto monitors = list_monitors();
    if (n < 1 || n > static_cast<int>(monitors.size())) return {};
    return monitors[static_cast<std::size_t>(n - 1)].name;
}

// Numbers follow the order of a fresh enumeration, so the same n can mean another monitor once
// displays change. Out of range returns a default mode, whose valid is false.
display_mode get_display_mode(int n) {
    auto monitors = list_monitors();
    if (n < 1 || n > static_cast<int>(monitors.size())) return {};
    return monitors[static_cast<std::size_t>(n - 1)].mode;
}

}  // namespace kesh
