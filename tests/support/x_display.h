#pragma once
// Tests that need an X display call KESH_REQUIRE_X_DISPLAY() first: without a
// display that can be opened they are skipped. This header needs only the X11
// platform layer of the foundation library; GL tests find a ready window with
// a current context in support/gl_test_window.h.

#include <gtest/gtest.h>

#include "support/x_connection.h"

namespace kesh::test {

// True when an X display can be opened (with open_x_display's patience). The
// check uses a connection of its own, so a test that wants to see how code
// behaves before the process-wide connection exists still can. Asked once per
// process.
bool x_display_available();

}  // namespace kesh::test

#define KESH_REQUIRE_X_DISPLAY()                                         \
    do {                                                                 \
        if (!::kesh::test::x_display_available()) {                      \
            GTEST_SKIP() << "no X display (set DISPLAY, e.g. Xvfb :99)"; \
        }                                                                \
    } while (0)
