/*
 * Probes the display once under std::call_once by opening and closing a connection, and keeps the
 * answer for later calls.
 */
#include "support/x_display.h"

#include <X11/Xlib.h>

#include <mutex>

namespace kesh::test {

bool x_display_available() {
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [] {
        if (Display* dpy = open_x_display()) {
            available = true;
            XCloseDisplay(dpy);
        }
    });
    return available;
}

}  // namespace kesh::test
