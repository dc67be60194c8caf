#pragma once

// A window with a current GL context for the texture, framebuffer, vertex
// array and drawing-engine tests, a private log for counting messages, and
// read-back helpers. Skips when no X display can be opened.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "kesh/gl/gl_context.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/log_manager.h"
#include "support/log_capture.h"
#include "support/x_display.h"

// GL headers last: Xlib's macros clash with GoogleTest.
#include <GL/glew.h>

namespace kesh::gl::test {

using log_capture = kesh::test::log_capture;

using rgba = std::array<int, 4>;

// One pixel of the current read framebuffer.
inline rgba read_pixel(int x, int y) {
    unsigned char p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

// Colours compared with a small tolerance (filtering and rounding).
inline ::testing::AssertionResult near_colour(const rgba& got, const rgba& want, int tolerance = 3) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[static_cast<std::size_t>(i)] - want[static_cast<std::size_t>(i)]) > tolerance)
            return ::testing::AssertionFailure() << "got (" << got[0] << "," << got[1] << "," << got[2] << ") want ("
                                                 << want[0] << "," << want[1] << "," << want[2] << ")";
    return ::testing::AssertionSuccess();
}

class GlResourceTest : public ::testing::Test {
protected:
    static constexpr int window_size = 64;

    void SetUp() override {
        KESH_REQUIRE_X_DISPLAY();
        quiet_log_ = std::make_unique<log_capture>();  // no log file in the working folder
        window_ = std::make_unique<gl_window_x11>("gl resources", 0, 0, window_size, window_size,
                                                  ws_overlappedwindow, true);
        ASSERT_TRUE(window_->is_created());
        ASSERT_TRUE(window_->init(false, context_type_default, true));
        ASSERT_NE(gl_context::get_current_context(), nullptr);
        reset_view();
    }

    void TearDown() override {
        if (window_) {
            if (auto* c = window_->get_context()) c->make_current();
            window_.reset();
        }
        quiet_log_.reset();
    }

    // Window-sized viewport, pixel-aligned orthographic projection, cleared
    // to black, no blending or texturing left on.
    void reset_view() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
        glViewport(0, 0, window_size, window_size);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, window_size, 0, window_size, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_RECTANGLE);
        glColor4f(1, 1, 1, 1);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    std::unique_ptr<log_capture> quiet_log_;
    std::unique_ptr<gl_window_x11> window_;
};

}  // namespace kesh::gl::test
