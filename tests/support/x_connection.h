#pragma once
// A connection of a test's (or benchmark's) own to the X display, with
// patience for a server crowded by the tests running beside it. Needs only
// the X11 platform layer of the foundation library.

#include <chrono>

using Display = struct _XDisplay;

namespace kesh::test {

// How long a test waits for a display that refuses connections before it
// gives up: a server crowded by the tests running beside this one may refuse
// a connection now and then, or for a moment while it is busy.
inline constexpr std::chrono::milliseconds x_display_patience{8000};

// A connection of the test's own to the display named by DISPLAY, tried again
// and again for up to `patience`; null when none could be made in that time,
// and soon when DISPLAY is not set or names a local display without a server
// socket. Close it with XCloseDisplay.
Display* open_x_display(std::chrono::milliseconds patience = x_display_patience);

}  // namespace kesh::test
