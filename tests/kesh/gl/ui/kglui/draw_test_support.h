#pragma once

// Drawing tests of the toolkit: a GL window with the interface sized to it,
// the programs loaded (from an empty skin folder), frames drawn on black and
// read back pixel by pixel, and a flat-colour item to probe.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "support/gl_pixels.h"
#include "support/gl_test_window.h"
#include "support/temp_dir.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"

namespace kesh::kglui::draw_tests {

using rgb = std::array<int, 3>;

// A plain item of a type of its own.
class probe_item : public item {
public:
    explicit probe_item(const std::string& name = "probe", int id = 1) : item(name, id) {}
    int get_type() const override { return 77; }
};

inline probe_item* sized_item(int width, int height, int id = 1) {
    auto* p = new probe_item("", id);
    p->set_size(width, height);
    return p;
}

// A container of the general type, without a title bar unless asked.
class probe_container : public container {
public:
    explicit probe_container(const std::string& name = "box", int id = 100, bool bar_visible = false)
        : container(name, id, true, bar_visible, false) {}
    int get_type() const override { return item_type_widget; }
};

// An item that paints its whole rectangle in one colour at the opacity it is
// drawn with.
class swatch : public item {
public:
    explicit swatch(const colour4d& colour, int id = 500) : item("", id), colour_fill_(colour) {}
    int get_type() const override { return 78; }
    void on_draw(const vector2i& position, float opacity) override {
        ++draws_;
        kglui_interface* ui = kglui_interface::instance();
        ui->set_program_mode(program_mode::texture_2d);
        ui->set_colour(colour_fill_, draw_mode::pure_colour, opacity, 1.0f, false);
        gl::engine::instance().draw_filled_rect(static_cast<float>(position.x()), static_cast<float>(position.y()),
                                                static_cast<float>(size_.x()), static_cast<float>(size_.y()));
    }
    colour4d colour_fill_;
    int draws_ = 0;
};

// A swatch at a free position and size.
inline swatch* place_swatch(const colour4d& colour, int x, int y, int w, int h, int id = 500) {
    auto* s = new swatch(colour, id);
    s->set_size(w, h);
    s->set_placement(placement_free);
    s->set_position(x, y);
    return s;
}

// A 2D texture of one colour (RGBA bytes).
inline std::unique_ptr<gl::texture_2d_scaled> flat_texture(int w, int h, std::array<unsigned char, 4> c,
                                                           int scale = 1) {
    auto tex = std::make_unique<gl::texture_2d_scaled>(false);
    tex->set_scale(scale);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        for (int k = 0; k < 4; ++k) bytes[i + k] = c[k];
    tex->upload(w, h, bytes.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
    return tex;
}

// A fresh interface for every test, with the toolkit clock stepped by hand.
class gl_toolkit_test : public ::testing::Test {
protected:
    static constexpr int window_size = 256;

    kglui_interface* ui() { return kglui_interface::instance(); }

    void SetUp() override {
        kglui_interface::destroy_instance();
        set_toolkit_clock([this] { return now_; });
        window_ = std::make_unique<test::gl_test_window>(window_size, window_size);
        if (!window_->ok()) GTEST_SKIP() << "no GL window (set DISPLAY, e.g. Xvfb :116)";
        ui()->on_resize(window_size, window_size);
        ui()->set_skin(skins_.str());
        ASSERT_TRUE(ui()->draw_state().program_2d().is_loaded());
    }
    void TearDown() override {
        // Textures and programs die with the context still current.
        kglui_interface::destroy_instance();
        window_.reset();
        set_toolkit_clock({});
    }

    // One frame on black.
    void frame() {
        test::clear_to_black();
        ui()->draw();
        glFinish();
    }

    // The colour at a window pixel (origin top left).
    static rgb pixel(int x, int y) {
        return test::read_back_pixel(x, y, window_size);
    }
    // The colour at a point of an item, in the item's own pixels.
    static rgb pixel_of(const item& it, int x, int y) {
        const vector2i p = it.get_absolute_position();
        return pixel(p.x() + x, p.y() + y);
    }

    // A top container at a place, without a title bar unless asked.
    probe_container* add_box(int x, int y, int w, int h, bool bar = false) {
        auto* box = new probe_container("box", 100, bar);
        ui()->add_top_container(box);
        box->set_scroll_policies(scroll_policy_never, scroll_policy_never);
        box->set_size(w, h);
        box->set_position(x, y);
        return box;
    }

    std::int64_t now_ = 100000;
    test::temp_dir skins_;  // an empty skins folder: programs, no pictures
    std::unique_ptr<test::gl_test_window> window_;
};

}  // namespace kesh::kglui::draw_tests
