#include "support/x_connection.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "kesh/platform/x11/x_display.h"

namespace kesh::test {
namespace {

// False when DISPLAY names a local display whose server socket is not there:
// nobody serves it, and waiting would not change that.
bool might_be_served(const std::string& name) {
    std::string rest = name;
    if (rest.starts_with("unix:")) rest = rest.substr(4);
    if (!rest.starts_with(":")) return true;  // a remote or unusual name: try it
    const std::string number = rest.substr(1, rest.find('.', 1) - 1);  // ":N" or ":N.S"
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return true;
    std::error_code ec;
    return std::filesystem::exists("/tmp/.X11-unix/X" + number, ec) || ec;
}

}  // namespace

Display* open_x_display(std::chrono::milliseconds patience) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    if (!might_be_served(name)) return kesh::x11::open_display();
    const auto end = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Each attempt itself retries for about half a second.
        if (Display* dpy = kesh::x11::open_display()) return dpy;
        if (std::chrono::steady_clock::now() >= end) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace kesh::test
