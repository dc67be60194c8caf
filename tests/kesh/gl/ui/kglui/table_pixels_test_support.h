#pragma once

// A fixture for the tables drawn in a GL window: a 256 x 256 window with an
// empty skins folder, a framed full-window box and a table at (tx, ty) in
// it, one frame drawn on black and read back pixel by pixel.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/platform/x11/x_display.h"
#include "support/gl_pixels.h"
#include "support/gl_test_window.h"
#include "support/temp_dir.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {

constexpr int tx = 10;  // the table's top-left corner in the window
constexpr int ty = 10;
constexpr int header = 20;
constexpr int row_h = default_item_height;

using rgb = std::array<int, 3>;

class table_window_test : public toolkit_test {
protected:
    static constexpr int window_size = 256;

    void SetUp() override {
        toolkit_test::SetUp();
        window_ = std::make_unique<test::gl_test_window>(window_size, window_size);
        if (!window_->ok()) GTEST_SKIP() << "no GL window (set DISPLAY)";
        ui()->on_resize(window_size, window_size);
        ui()->set_skin(skins_.str());
        kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
        // A top container with a grey backdrop, so that black is drawn.
        box_ = new widget("box", 100, true, false, true);
        ui()->add_top_container(box_);
        box_->set_scroll_policies(scroll_policy_never, scroll_policy_never);
        box_->set_size(window_size, window_size);
        box_->set_position(0, 0);
        box_->draw_frame_ = true;
        t_ = new table("grid", 500);
        box_->add_item(t_);
        t_->set_position(tx, ty);
    }
    void TearDown() override {
        // Textures and programs die with the context still current.
        kglui_interface::destroy_instance();
        window_.reset();
        toolkit_test::TearDown();
    }
    // True once SetUp of this fixture went through.
    bool window_ready() const { return !IsSkipped() && !HasFatalFailure() && t_ != nullptr; }

    // One frame on black.
    void frame() {
        test::clear_to_black();
        ui()->draw();
        glFinish();
    }

    // The colour at a window pixel (origin top left).
    static rgb pixel(int x, int y) { return test::read_back_pixel(x, y, window_size); }

    int row_y(int r) const { return ty + header + r * row_h + row_h / 2; }

    test::temp_dir skins_;  // an empty skins folder: programs, no pictures
    std::unique_ptr<test::gl_test_window> window_;
    widget* box_ = nullptr;
    table* t_ = nullptr;
};

}  // namespace kesh::kglui::toolkit_tests
