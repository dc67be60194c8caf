#include "support/x_display.h"

#include <X11/Xlib.h>

#include <mutex>

#include "kesh/platform/x11/x_display.h"

namespace kesh::test {

bool x_display_available() {
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [] {
        if (Display* dpy = kesh::x11::open_display()) {
            available = true;
            XCloseDisplay(dpy);
        }
    });
    return available;
}

}  // namespace kesh::test
