// What the editing label, the toggle, the list item and the message box put
// on screen, read back from a real GL window: the caret blinking over the
// editing label's white background, the selection over the text, the
// toggle's frame and fill by value and skin type, the list item's selected
// and alternating rows, and a message box centred on the window that is gone
// the frame after Enter.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/message_box.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "support/gl_pixels.h"
#include "support/gl_test_window.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using rgb = std::array<int, 3>;
constexpr int window_size = 256;

int brightness(const rgb& c) { return (c[0] + c[1] + c[2]) / 3; }

class edit_toggle_pixels : public widget_test {
protected:
    void SetUp() override {
        widget_test::SetUp();
        window_ = std::make_unique<test::gl_test_window>(window_size, window_size);
        if (!window_->ok()) GTEST_SKIP() << "no GL window (set DISPLAY)";
        ui()->on_resize(window_size, window_size);
    }
    void TearDown() override {
        kglui_interface::destroy_instance();
        window_.reset();
        widget_test::TearDown();
    }

    void frame(const std::vector<item*>& items) {
        glViewport(0, 0, window_size, window_size);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl::engine::instance().push_ortho(0.0f, window_size, window_size, 0.0f, -1.0f, 1.0f);
        for (item* i : items) {
            i->geometry_dirty_ = true;
            i->draw(i->position_, 1.0f);
        }
        gl::engine::instance().pop_matrices();
        glFinish();
    }
    void ui_frame() {
        glViewport(0, 0, window_size, window_size);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ui()->draw();
        glFinish();
    }
    static rgb pixel(int x, int y) {
        return test::read_back_pixel(x, y, window_size);
    }
    bool font_available() { return font_manager::instance().get_font(ui()->get_default_font()) != nullptr; }

    std::unique_ptr<test::gl_test_window> window_;
};

TEST_F(edit_toggle_pixels, caret_blinks_over_the_editing_background) {
    if (!font_available()) GTEST_SKIP() << "no font";
    label l("Hi", 1);
    l.set_auto_resize(true);
    l.set_editable(true);
    l.set_position(20, 20);
    l.set_editing(true);
    l.selection_anchor_ = l.caret_ = 2;  // no selection: the caret after "Hi"
    const font* f = font_manager::instance().get_font(l.get_font());
    const int line_width = f->text_width("Hi");
    const int caret_x = 20 + l.line_left_offset(line_width) + line_width;
    const int mid_y = 20 + l.get_size().y() / 2;

    l.blink_counter_ = 0;  // drawn as 1: shown
    frame({&l});
    const rgb shown = pixel(caret_x, mid_y);
    const rgb background = pixel(20 + 1, 20 + 1);
    l.blink_counter_ = 40;  // drawn as 41: hidden
    frame({&l});
    const rgb hidden = pixel(caret_x, mid_y);

    EXPECT_GT(brightness(background), 200);  // the white editing background
    EXPECT_GT(brightness(hidden), 200);
    EXPECT_LT(brightness(shown), brightness(hidden) - 60);
}

TEST_F(edit_toggle_pixels, the_selection_covers_the_selected_text_only) {
    if (!font_available()) GTEST_SKIP() << "no font";
    label l("MMMM MMMM", 1);
    l.set_auto_resize(true);
    l.set_editable(true);
    l.set_position(20, 20);
    l.set_editing(true);
    l.selection_anchor_ = 0;
    l.caret_ = 4;
    const font* f = font_manager::instance().get_font(l.get_font());
    const int offset = 20 + l.line_left_offset(f->text_width(l.get_label()));
    const int gap_x = offset + f->text_width("MMMM ") + f->text_width("M") / 2;
    frame({&l});
    // Just above the text: no glyphs there, only the selection or the background.
    const int y = 20 + l.text_top_offset(1, f->line_height());
    const rgb selected = pixel(offset + 1, y);
    const rgb unselected = pixel(gap_x, y);
    EXPECT_GT(brightness(unselected), 200);
    EXPECT_LT(brightness(selected), brightness(unselected) - 30);
}

TEST_F(edit_toggle_pixels, toggle_looks_follow_value_and_skin_type) {
    toggle off("", 1, false);
    off.set_position(20, 20);
    off.set_size(100, 20);
    toggle on("", 2, true);
    on.set_position(20, 60);
    on.set_size(100, 20);
    toggle line_only("", 3, false);
    line_only.apply_skin_type(skin_type_list_entry);
    line_only.set_position(20, 100);
    line_only.set_size(100, 20);
    toggle line_on("", 4, true);
    line_on.apply_skin_type(skin_type_list_entry);
    line_on.set_position(20, 140);
    line_on.set_size(100, 20);
    toggle error("", 5, false);
    error.apply_skin_type(skin_type_label_error);
    error.set_position(20, 180);
    error.set_size(100, 20);
    frame({&off, &on, &line_only, &line_on, &error});

    // Off: a dark frame around a slightly lighter fill.
    const int off_fill = brightness(pixel(70, 30));
    EXPECT_GT(off_fill, 0);
    EXPECT_LT(off_fill, 80);
    EXPECT_LT(brightness(pixel(20, 30)), off_fill);
    // On: a lighter fill, a frame from the first highlight colour (white) on
    // the left to the second (black) on the right.
    EXPECT_GT(brightness(pixel(70, 70)), off_fill + 30);
    EXPECT_GT(brightness(pixel(20, 70)), 150);
    EXPECT_LT(brightness(pixel(119, 70)), 60);
    // Type 123: only the bottom line while off; the fill too while on.
    EXPECT_EQ(brightness(pixel(70, 110)), 0);
    EXPECT_GT(brightness(pixel(70, 119)), 0);
    EXPECT_GT(brightness(pixel(70, 150)), 0);
    // Type 16: a red frame.
    const rgb red = pixel(20, 190);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 20);
}

TEST_F(edit_toggle_pixels, list_item_rows_alternate_and_show_the_selection) {
    list_item even("", 1);
    even.index_ = 0;
    even.set_position(20, 20);
    even.set_size(100, 16);
    list_item odd("", 2);
    odd.index_ = 1;
    odd.set_position(20, 40);
    odd.set_size(100, 16);
    list_item selected("", 3);
    selected.index_ = 2;
    selected.set_value(true);
    selected.set_position(20, 60);
    selected.set_size(100, 16);
    frame({&even, &odd, &selected});
    const rgb e = pixel(70, 28), o = pixel(70, 48), s = pixel(70, 68);
    EXPECT_NEAR(e[0], 30, 4);
    EXPECT_NEAR(o[0], 45, 4);
    EXPECT_NEAR(s[0], 137, 4);
    EXPECT_NEAR(s[1], 59, 4);
    EXPECT_EQ(brightness(pixel(20, 68)), 0);  // inset by one pixel
}

TEST_F(edit_toggle_pixels, a_box_opens_centred_and_is_gone_the_frame_after_enter) {
    int results = 0;
    ui()->set_event_callback([&](const event& e) {
        if (e.type == item_type_message_box) ++results;
    });
    auto* box = new message_box("Question", "", 90, vector2i{0, 0}, true, message_box_button("Ok", 1, event(), 13));
    box->set_size(120, 80);
    ui()->set_focus(box, true);
    const vector2i at = box->get_position();
    EXPECT_NEAR(at.x() + box->get_width() / 2, window_size / 2, 1);
    EXPECT_NEAR(at.y() + box->get_height() / 2, window_size / 2, 1);
    ui_frame();
    const int drawn = brightness(pixel(window_size / 2, window_size / 2));
    EXPECT_GT(drawn, 0);

    int action = key_action_pressed;
    EXPECT_TRUE(ui()->on_key_event(13, &action));
    ui_frame();
    EXPECT_TRUE(ui()->get_window_stack().empty());
    EXPECT_EQ(brightness(pixel(window_size / 2, window_size / 2)), 0);
    EXPECT_EQ(results, 1);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
