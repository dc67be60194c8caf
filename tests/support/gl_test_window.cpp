/*
 * Makes a GL window for tests in the constructor and keeps the outcome in ok_. Without a display
 * the constructor returns early, so window_ stays null and the accessors answer false or null.
 */
#include "support/gl_test_window.h"

#include "kesh/gl/glx/gl_window_x11.h"

namespace kesh::test {

gl_test_window::gl_test_window(int width, int height, bool debug_output, int x, int y) {
    if (!x_display_available()) return;
    kesh::gl::context_settings previous = kesh::gl::get_context_settings();
    if (debug_output) {
        kesh::gl::context_settings settings = previous;
        settings.debug = true;
        settings.verbose = true;
        kesh::gl::set_context_settings_override(&settings);
    }
    window_ = std::make_unique<kesh::gl::gl_window_x11>("test window", x, y, width, height, kesh::gl::ws_popup, true);
    // The && chain stops at the first failure: init runs only on a created window, and the context
    // is asked for only after init succeeded.
    ok_ = window_->is_created() && window_->init(false, kesh::gl::context_type_default, true) &&
          window_->get_context()->make_current();
    if (debug_output) kesh::gl::set_context_settings_override(&previous);
}

gl_test_window::~gl_test_window() {
    if (window_) window_->destroy();
}

bool gl_test_window::ok() const { return ok_; }
bool gl_test_window::make_current() { return window_ && window_->get_context()->make_current(); }
kesh::gl::gl_window* gl_test_window::window() const { return window_.get(); }
kesh::gl::gl_context* gl_test_window::context() const { return window_ ? window_->get_context() : nullptr; }

}  // namespace kesh::test
