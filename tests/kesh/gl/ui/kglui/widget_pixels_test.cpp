// What the widgets put on screen, read back from a real GL window: the
// slider's fill (also vertical), the scroll bar's hover and pressed colours,
// the button's pressed colour and its three-slice picture turned upside down
// while pressed, the label's panel backgrounds and its text kept inside the
// label and inside the scissor rectangle it was drawn in.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/skin.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "support/gl_pixels.h"
#include "support/gl_test_window.h"
#include "support/temp_dir.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using rgb = std::array<int, 3>;

// Draws single widgets into a 256 by 256 GL window and compares pixels read back from it with
// expected colours. The fixture opens the window first and then gives the toolkit its size and
// skin; frame clears the window and draws the given items, and pixel and bright_pixels read the
// result in coordinates counted from the top left. A change to a widget shows only after another
// call of frame, so the tests alternate between changing, drawing and reading. Where no window can
// be opened, the tests are skipped.
constexpr int window_size = 256;

// Each channel is compared on its own; the tolerance takes up the rounding from fractional colours
// to bytes.
bool near(const rgb& got, const rgb& want, int tolerance = 3) {
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > tolerance) return false;
    return true;
}

std::string text_of(const rgb& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

class widget_pixels : public widget_test {
protected:
    void SetUp() override {
        widget_test::SetUp();
        window_ = std::make_unique<test::gl_test_window>(window_size, window_size);
        // The skip leaves SetUp at once, so the interface gets neither size nor skin. TearDown
        // still runs and has to cope with a window that did not open.
        if (!window_->ok()) GTEST_SKIP() << "no GL window (set DISPLAY)";
        ui()->on_resize(window_size, window_size);
        // The skin directory is a new temporary one into which no test writes, so widgets draw
        // their plain colours unless a test hands the skin a picture itself.
        ui()->set_skin(skins_.str());
    }
    // The interface goes first, while the GL context still exists, because the skin may own
    // textures that need it for their release. Only then is the window closed.
    void TearDown() override {
        kglui_interface::destroy_instance();
        window_.reset();
        widget_test::TearDown();
    }

    // Draws the items at their positions on black, with the toolkit's
    // top-left projection and the 2D program bound, as a frame of the
    // interface does.
    void frame(const std::vector<item*>& items) {
        glViewport(0, 0, window_size, window_size);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        // The whole window is cleared; the scissor state the test set
        // applies to the drawing only.
        gl::scissor_state::rect scissor;
        bool scissor_on = false;
        gl::scissor_state::instance().get(scissor, scissor_on);
        // glClear obeys the scissor test, so it is switched off for the clear. The rectangle
        // itself is not touched, and the flag read above is put back afterwards.
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        gl::scissor_state::instance().enable(scissor_on);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The bottom is given as 256 and the top as 0, which makes y grow downwards as in the
        // toolkit's positions. The matrices stay pushed until pop_matrices below.
        gl::engine::instance().push_ortho(0.0f, window_size, window_size, 0.0f, -1.0f, 1.0f);
        ui()->set_program_mode(program_mode::texture_2d);
        for (item* i : items) {
            // Tests write fields such as show_value_ and size_ directly, which marks nothing as
            // changed, so the geometry is rebuilt for every frame.
            i->geometry_dirty_ = true;
            i->draw(i->position_, 1.0f);
        }
        ui()->set_program_mode(program_mode::none);
        gl::engine::instance().pop_matrices();
        glFinish();
    }

    static rgb pixel(int x, int y) {
        return test::read_back_pixel(x, y, window_size);
    }

    // Pixels brighter than `level` in a rectangle.
    static int bright_pixels(int x, int y, int w, int h, int level = 100) {
        std::vector<unsigned char> p(static_cast<std::size_t>(w) * h * 4);
        // Rows are packed without padding, to match a buffer of exactly w * h * 4 bytes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        // GL counts rows from the bottom, so the top-left y is turned round: y 180 with a height
        // of 20 starts at 256 - 180 - 20 = 56.
        glReadPixels(x, window_size - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        int count = 0;
        // One channel above the level is enough, and alpha is left out. With a level of 0 every
        // pixel that is not fully black counts.
        for (std::size_t i = 0; i < p.size(); i += 4)
            if (p[i] > level || p[i + 1] > level || p[i + 2] > level) ++count;
        return count;
    }

    test::temp_dir skins_;
    std::unique_ptr<test::gl_test_window> window_;
};

// A macro, so that a failure is reported at the line of the check. The wanted colour is expanded
// twice and should have no side effects; a colour written with braces needs parentheses around it,
// since its commas would otherwise split the argument.
#define EXPECT_PIXEL(x, y, want)                                                                 \
    do {                                                                                         \
        const rgb got_ = pixel(x, y);                                                            \
        EXPECT_TRUE(near(got_, want)) << "at " << (x) << "," << (y) << ": " << text_of(got_)     \
                                      << " wanted " << text_of(want);                            \
    } while (false)

constexpr rgb black{0, 0, 0};
// The fractions beside the greys are the same colours on a scale of 1: 0.32 * 255 = 81.6, which is
// read back as 82.
constexpr rgb track_grey{30, 30, 30};    // 0.1176
constexpr rgb fill_grey{82, 82, 82};     // 0.32
constexpr rgb dark_grey{45, 45, 45};     // 0.1764
constexpr rgb mid_grey{102, 102, 102};   // 0.4
constexpr rgb light_grey{140, 140, 140}; // 0.55
constexpr rgb pressed_red{137, 59, 59};

TEST_F(widget_pixels, slider_fill_follows_the_value_in_both_orientations) {
    slider h("", 1, 15.0, 0.0, 30.0);
    // The value text is off, so that the probed points show only the bar.
    h.show_value_ = false;
    h.set_position(20, 20);
    slider full("", 2, 45.0, 0.0, 30.0);  // above the maximum: full bar
    full.show_value_ = false;
    full.set_position(20, 50);
    slider v("", 3, 15.0, 0.0, 30.0);
    v.show_value_ = false;
    v.vertical_ = true;
    v.set_position(200, 20);
    frame({&h, &full, &v});
    // The fill covers 59 of the 118 inner pixels: x 21..79.
    EXPECT_PIXEL(20, 27, black);
    EXPECT_PIXEL(40, 27, fill_grey);
    // x 78 lies just inside the end of the fill and x 81 just past it, which pins the edge to a
    // few pixels.
    EXPECT_PIXEL(78, 27, fill_grey);
    EXPECT_PIXEL(81, 27, track_grey);
    EXPECT_PIXEL(130, 27, track_grey);
    EXPECT_PIXEL(130, 57, fill_grey);
    // Only the drawn fill is limited to the range; the value itself stays above the maximum.
    EXPECT_EQ(full.value_, 45.0);
    // Vertical: 14 wide, 120 long, filled from the top.
    EXPECT_EQ(v.get_size(), (vector2i{14, 120}));
    // The bar covers x 200 to 213 and y 20 to 139. y 40 is in the filled upper half, y 120 in the
    // track and y 145 below the end; x 230 would be covered if the bar still lay flat.
    EXPECT_PIXEL(207, 40, fill_grey);
    EXPECT_PIXEL(207, 120, track_grey);
    EXPECT_PIXEL(207, 145, black);
    EXPECT_PIXEL(230, 40, black);
}

TEST_F(widget_pixels, scroll_bar_hover_and_pressed_colours) {
    slider bar("", 1, 0.0, 0.0, 1.0);
    bar.apply_skin_type(skin_type_scroll_bar);
    bar.set_length(200);
    bar.size_.y() = 10;
    bar.set_position(20, 60);
    // No parent: knob fraction 0.2, knob from 35 to 69 at value 0.
    ASSERT_EQ(bar.knob_start(), 15);
    // A box of 15 pixels at either end leaves 200 - 30 = 170 for the track, and a fifth of that is
    // 34, so the knob runs from 15 to 49.
    ASSERT_EQ(bar.knob_end(), 49);
    // Window coordinates: the bar starts at (20, 60), so these are the local x 7, 30, 100 and 192
    // at local y 5, the same points that the mouse events below use.
    const int start_box = 27, knob = 50, track = 120, end_box = 212, y = 65;

    frame({&bar});
    EXPECT_PIXEL(start_box, y, dark_grey);
    EXPECT_PIXEL(knob, y, mid_grey);
    EXPECT_PIXEL(track, y, dark_grey);
    EXPECT_PIXEL(end_box, y, dark_grey);

    bar.on_mouse_over({7, 5});
    EXPECT_EQ(bar.hover_zone_, scroll_zone_start_box);
    frame({&bar});
    EXPECT_PIXEL(start_box, y, light_grey);
    EXPECT_PIXEL(knob, y, mid_grey);

    // Moving on to the knob must also give the start box its resting colour back.
    bar.on_mouse_over({30, 5});
    frame({&bar});
    EXPECT_PIXEL(start_box, y, dark_grey);
    EXPECT_PIXEL(knob, y, light_grey);

    // The hover is ended first, so that the red seen next comes from the press.
    bar.on_mouse_out();
    ASSERT_TRUE(bar.on_mouse(mouse_at(mouse_pressed, {30, 5}, {30, 5}, {20, 60})));
    frame({&bar});
    EXPECT_PIXEL(knob, y, pressed_red);
    bar.on_mouse(mouse_at(mouse_released, {30, 5}, {30, 5}, {20, 60}));

    ASSERT_TRUE(bar.on_mouse(mouse_at(mouse_pressed, {192, 5}, {192, 5}, {20, 60})));
    frame({&bar});
    EXPECT_PIXEL(end_box, y, pressed_red);
    EXPECT_PIXEL(start_box, y, dark_grey);
    // No hover was reported before this press, so after the release the box returns to the dark
    // resting colour and not to the light one.
    bar.on_mouse(mouse_at(mouse_released, {192, 5}, {192, 5}, {20, 60}));
    frame({&bar});
    EXPECT_PIXEL(end_box, y, dark_grey);
}

TEST_F(widget_pixels, button_pressed_colour_and_frame) {
    button b("", 2);
    b.set_size(60, 20);
    // The qualified call runs item's version even where button has one of its own.
    b.item::apply_skin_type(skin_type_clip_label);
    b.show_label_ = false;
    b.set_position(20, 100);
    frame({&b});
    // The resting colour is not fixed; it only has to be a grey between 10 and 110. It is kept for
    // the check after the drag, where the button must look just the same again.
    const rgb normal = pixel(50, 110);
    EXPECT_EQ(normal[0], normal[1]);
    EXPECT_GT(normal[0], 10);
    EXPECT_LT(normal[0], 110);
    EXPECT_PIXEL(20, 110, black);
    b.on_mouse(mouse_at(mouse_pressed, {30, 10}, {30, 10}, {20, 100}));
    frame({&b});
    EXPECT_PIXEL(50, 110, pressed_red);
    EXPECT_PIXEL(20, 110, black);
    b.on_mouse(mouse_at(mouse_dragged, {90, 10}, {30, 10}, {20, 100}));  // out: shown released
    frame({&b});
    EXPECT_PIXEL(50, 110, normal);
}

TEST_F(widget_pixels, three_slice_picture_is_upside_down_while_pressed) {
    // Top half red, bottom half blue.
    constexpr int tw = 32, th = 16;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(tw) * th * 4);
    for (int row = 0; row < th; ++row)
        for (int col = 0; col < tw; ++col) {
            unsigned char* p = &bytes[(static_cast<std::size_t>(row) * tw + col) * 4];
            // Rows 0 to 7 are red and rows 8 to 15 blue; green keeps the zero that the vector
            // starts with.
            p[0] = row < th / 2 ? 255 : 0;
            p[2] = row < th / 2 ? 0 : 255;
            p[3] = 255;
        }
    auto picture = std::make_unique<gl::texture_2d>(false);
    picture->upload(tw, th, bytes.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
    picture->bind();
    // Nearest filtering keeps the two colours pure, while linear filtering would mix them around
    // the middle. The settings apply to the bound texture, hence the bind and unbind around them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    picture->unbind();
    ASSERT_NE(ui()->get_skin(), nullptr);
    // The skin takes the picture over, so it is released together with the interface, before the
    // window closes.
    ui()->get_skin()->set_texture(std::move(picture), skin_type_button, 1);

    button b("", 3);
    b.set_size(80, 20);
    // White for both colours, so that the picture's own red and blue can be checked.
    b.set_colours({1.0, 1.0, 1.0, 1.0}, {1.0, 1.0, 1.0, 1.0});
    b.show_label_ = false;
    b.set_position(100, 100);
    const rgb red{255, 0, 0}, blue{0, 0, 255};
    frame({&b});
    // The button spans x 100 to 179 and y 100 to 119: y 103 is in the upper half and y 117 in the
    // lower, while x 104 and 176 fall on the left and right end caps.
    EXPECT_PIXEL(140, 103, red);
    EXPECT_PIXEL(140, 117, blue);
    EXPECT_PIXEL(104, 103, red);  // the end caps too
    EXPECT_PIXEL(176, 117, blue);
    b.on_mouse(mouse_at(mouse_pressed, {40, 10}, {40, 10}, {100, 100}));
    // The whole picture must turn, caps included: a flip of the middle alone would leave red at
    // (104, 103).
    frame({&b});
    EXPECT_PIXEL(140, 103, blue);
    EXPECT_PIXEL(140, 117, red);
    EXPECT_PIXEL(104, 103, blue);
    b.on_mouse(mouse_at(mouse_released, {40, 10}, {40, 10}, {100, 100}));
    frame({&b});
    EXPECT_PIXEL(140, 103, red);
}

TEST_F(widget_pixels, label_panel_backgrounds) {
    struct row {
        int skin_type;
        rgb frame_colour;
    };
    for (const row& r : {row{15, black}, row{16, rgb{230, 0, 0}}, row{18, rgb{227, 166, 0}}}) {
        label l("", 4);
        l.set_size(80, 20);
        l.apply_skin_type(r.skin_type);
        l.set_position(20, 140);
        frame({&l});
        // The label covers x 20 to 99 and y 140 to 159, so this point is on its left edge and the
        // next on its top edge. The inside must be a neutral grey whatever colour the frame has.
        EXPECT_PIXEL(20, 150, r.frame_colour);
        EXPECT_PIXEL(60, 140, r.frame_colour);
        const rgb inner = pixel(60, 150);
        EXPECT_EQ(inner[0], inner[1]) << r.skin_type;
        EXPECT_EQ(inner[1], inner[2]) << r.skin_type;
        EXPECT_GT(inner[0], 10) << r.skin_type;
        EXPECT_LT(inner[0], 120) << r.skin_type;
    }
    // Skin type 46: no background at all.
    label plain("", 5);
    plain.set_size(80, 20);
    plain.set_position(20, 140);
    frame({&plain});
    // With a level of 0 a single pixel that is not black, anywhere in the window, would fail this.
    EXPECT_EQ(bright_pixels(0, 0, window_size, window_size, 0), 0);
}

TEST_F(widget_pixels, search_field_parts_and_fill) {
    label search("", 7);
    search.set_size(200, 20);
    search.apply_skin_type(skin_type_search_field);
    search.text_mode_ = 1;
    search.set_position(20, 20);
    EXPECT_EQ(search.search_part_at({100, 10}), search_part_text);  // no pictures yet
    for (int type : {skin_type_search_clear, skin_type_search_icon}) {
        auto picture = std::make_unique<gl::texture_2d>(false);
        // Opaque white pictures of 16 by 16, one each for the clear button and the search icon.
        std::vector<unsigned char> bytes(16 * 16 * 4, 255);
        picture->upload(16, 16, bytes.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
        ui()->get_skin()->set_texture(std::move(picture), type, 1);
    }
    struct row {
        vector2i at;
        int part;
    };
    // Clear button: 160 < x < 184; search icon: 181 < x < 200 (the clear
    // button wins where they meet); 0 < y < 20.
    for (const row& r : {row{{100, 10}, search_part_text}, row{{161, 10}, search_part_clear},
                         row{{183, 10}, search_part_clear}, row{{190, 10}, search_part_icon},
                         row{{160, 10}, search_part_text}, row{{190, 0}, search_part_text},
                         row{{199, 19}, search_part_icon}}) {
        EXPECT_EQ(search.search_part_at(r.at), r.part) << r.at.x() << "," << r.at.y();
    }
    frame({&search});
    EXPECT_PIXEL(20, 30, mid_grey);   // border
    EXPECT_PIXEL(120, 30, track_grey);  // empty: the first background colour (right of "Search")
    // The level of 60 lies above the track grey of 30, and the rectangle starts 2 pixels inside
    // the field to leave out the brighter border, so only the placeholder's letters are counted.
    EXPECT_GT(bright_pixels(22, 22, 80, 16, 60), 5);  // the placeholder
    search.on_mouse_over({60, 10});
    EXPECT_EQ(search.search_part_, search_part_text);
    // A text in the field changes its fill to white. The probe at x 140 lies to the right of the
    // three letters and left of the clear button, which starts at 20 + 160 = 180 in the window.
    search.set_text("abc");
    frame({&search});
    EXPECT_PIXEL(20, 30, light_grey);  // the pointer over the text area
    EXPECT_PIXEL(140, 30, (rgb{255, 255, 255}));
    search.on_mouse_out();
    EXPECT_EQ(search.search_part_, search_part_none);
}

TEST_F(widget_pixels, text_stays_inside_the_label_and_the_scissor) {
    // Thirty wide letters are far longer than the 40 pixels of the label, so the text must run
    // over unless it is cut.
    const std::string text(30, 'W');
    auto make = [&](int y) {
        auto l = std::make_unique<label>(text, 6);
        l->set_size(40, 20);
        l->set_text_alignment(1, 0);
        // With the default colour switched off the label uses its own white, which is well above
        // the brightness levels counted below.
        l->default_text_colour_ = false;
        l->text_colour_ = {1.0, 1.0, 1.0, 1.0};
        l->set_position(20, y);
        return l;
    };
    auto l = make(180);
    frame({l.get()});
    EXPECT_GT(bright_pixels(20, 180, 40, 20), 20);
    // The label ends at x 59. This checks everything to the right of it and the next line the 20
    // columns to the left, with 10 rows to spare above and below.
    EXPECT_EQ(bright_pixels(60, 170, 196, 40), 0);
    EXPECT_EQ(bright_pixels(0, 170, 20, 40), 0);
    gl::scissor_state::rect after;
    // Starts as true, so the false expected below must come from get: drawing cut text may not
    // leave the scissor test on.
    bool enabled = true;
    gl::scissor_state::instance().get(after, enabled);
    EXPECT_FALSE(enabled);

    // Inside a scissor rectangle covering only x 20..39 of the window, the
    // text is cut there, and the rectangle comes back unchanged.
    gl::scissor_state::instance().set_rect(0, 0, 40, window_size);
    gl::scissor_state::instance().enable(true);
    frame({l.get()});
    gl::scissor_state::instance().get(after, enabled);
    EXPECT_TRUE(enabled);
    // The label needs a clipping rectangle of its own while it draws. It has to be combined with
    // this one, or letters would show up to x 59, and this one must be back afterwards.
    EXPECT_EQ(after.width, 40);
    // The scissor state is shared by all drawing, so it is switched off before the panel is drawn;
    // otherwise the panel would be cut at x 40 too.
    gl::scissor_state::instance().enable(false);
    EXPECT_GT(bright_pixels(20, 180, 20, 20), 5);
    EXPECT_EQ(bright_pixels(40, 170, 216, 40), 0);

    // The same label as a black panel: the text shows on it.
    auto panel = make(210);
    panel->apply_skin_type(skin_type_clip_label);
    frame({panel.get()});
    // The level of 150 lies above the grey of the panel, so only letters count; the rectangle
    // starts 1 pixel inside to leave out the frame.
    EXPECT_GT(bright_pixels(21, 211, 38, 18, 150), 10);
    EXPECT_EQ(bright_pixels(61, 205, 190, 30, 150), 0);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
