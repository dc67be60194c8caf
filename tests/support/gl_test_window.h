#pragma once
// A small window with a current GL context for GL tests. Only GL test
// binaries link this helper.

#include <memory>

#include "support/x_display.h"

namespace kesh::gl {
class gl_window;
class gl_context;
}  // namespace kesh::gl

namespace kesh::test {

// A shown, undecorated window of the given client size with an initialised
// GL context (4.5 compatibility on Mesa), made current at construction.
// The window is destroyed with the object. It lies at the screen's top
// left corner unless a place is given.
class gl_test_window {
public:
    explicit gl_test_window(int width = 64, int height = 64, bool debug_output = false, int x = 0, int y = 0);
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
