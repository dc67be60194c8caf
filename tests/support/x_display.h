#pragma once
// Tests that need an X display call KESH_REQUIRE_X_DISPLAY() first: without a
// display that can be opened they are skipped. GL tests can use gl_test_window
// for a small window whose GL context is current on the calling thread.

#include <gtest/gtest.h>

#include <memory>

#include "kesh/platform/x11/x_display.h"

namespace kesh::gl {
class gl_window;
class gl_context;
}  // namespace kesh::gl

namespace kesh::test {

// True when the process-wide X connection can be opened. Inline, so that
// tests of the foundation library can use it without the GL helpers.
inline bool x_display_available() { return kesh::x11::display_available(); }

// A shown, undecorated window of the given client size with an initialised
// GL context (4.5 compatibility on Mesa), made current at construction.
// The window is destroyed with the object.
class gl_test_window {
public:
    explicit gl_test_window(int width = 64, int height = 64, bool debug_output = false);
    ~gl_test_window();
    gl_test_window(const gl_test_window&) = delete;
    gl_test_window& operator=(const gl_test_window&) = delete;

    // False when there is no display or no context could be made.
    bool ok() const;
    bool make_current();
    kesh::gl::gl_window* window() const;
    kesh::gl::gl_context* context() const;

private:
    std::unique_ptr<kesh::gl::gl_window> window_;
    bool ok_ = false;
};

}  // namespace kesh::test

#define KESH_REQUIRE_X_DISPLAY()                                         \
    do {                                                                 \
        if (!::kesh::test::x_display_available()) {                      \
            GTEST_SKIP() << "no X display (set DISPLAY, e.g. Xvfb :99)"; \
        }                                                                \
    } while (0)
