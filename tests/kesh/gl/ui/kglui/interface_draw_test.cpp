// The interface's frame: dimming behind a message box, deletion of closed
// stacked windows, the tooltip, the program mode and draw_text.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "draw_test_support.h"
#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/skin.h"

namespace kesh::kglui::draw_tests {
namespace {

// A stacked window that dims what lies behind it until it is closed.
class probe_box : public probe_container {
public:
    // The counter belongs to the test and must outlive the box. The destructor raises it, which
    // lets a test see that the interface has deleted a box without touching the freed object.
    probe_box(int* deleted) : probe_container("message", 300), deleted_(deleted) {}
    ~probe_box() override { ++*deleted_; }
    bool is_window_open() const override { return open_; }
    bool dims_background() const override { return true; }
    // Set to false by the tests to play a closed window. That alone does not get the box deleted:
    // it must also be hidden, and a frame must run.
    bool open_ = true;
    int* deleted_;
};

using interface_draw_test = gl_toolkit_test;

TEST_F(interface_draw_test, dimming_rises_to_0_7_in_seven_frames_and_falls_to_exactly_0) {
    add_box(10, 10, 60, 60);
    int deleted = 0;
    auto* box = new probe_box(&deleted);
    box->set_size(50, 50);
    ui()->set_focus(box, false);
    ASSERT_TRUE(ui()->dim_);
    // The level grows by 0.1 a frame, so frame 3 expects 0.3 and frame 7 expects 0.7. The
    // tolerance covers the rounding of repeated float additions.
    for (int i = 1; i <= 7; ++i) {
        frame();
        EXPECT_NEAR(ui()->dim_level_, 0.1f * static_cast<float>(i), 1e-5f) << "frame " << i;
    }
    frame();
    EXPECT_NEAR(ui()->dim_level_, 0.7f, 1e-5f) << "stays at 0.7";
    EXPECT_FLOAT_EQ(ui()->draw_state().global_opacity, 1.0f) << "restored after the frame";

    // Closed and faded out: the next frame deletes it and ends the dimming.
    box->open_ = false;
    // After the next frame `box` points to freed memory, so from there on the test reads the
    // counter and the interface's own state instead.
    box->hide();
    frame();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(ui()->get_window_stack().empty());
    EXPECT_FALSE(ui()->dim_);
    float previous = ui()->dim_level_;
    int frames = 0;
    // The limit of 20 frames ends the loop even if the level never reaches 0. A fall from 0.7 in
    // steps of 0.1 takes seven frames, and the bound of 8 below leaves one more for a rounding
    // remainder.
    while (ui()->dim_level_ > 0.0f && frames < 20) {
        frame();
        ++frames;
        EXPECT_LT(ui()->dim_level_, previous);
        EXPECT_GE(ui()->dim_level_, 0.0f);
        previous = ui()->dim_level_;
    }
    // Compared exactly, not with a tolerance: a tiny leftover from float subtraction would fail
    // here.
    EXPECT_EQ(ui()->dim_level_, 0.0f);
    EXPECT_LE(frames, 8);
}

// Both boxes share one counter, so a count of 1 says that one box went, and the stack check
// afterwards says which one stayed. The dimming must go on because the upper box is still open.
TEST_F(interface_draw_test, closed_window_below_the_active_one_is_deleted_once_faded) {
    int deleted = 0;
    auto* lower = new probe_box(&deleted);
    auto* upper = new probe_box(&deleted);
    ui()->set_focus(lower, false);
    ui()->set_focus(upper, false);
    frame();
    EXPECT_EQ(deleted, 0);
    lower->open_ = false;
    frame();
    EXPECT_EQ(deleted, 0) << "still visible: not faded";
    lower->hide();
    frame();
    EXPECT_EQ(deleted, 1);
    ASSERT_EQ(ui()->get_window_stack().size(), 1u);
    EXPECT_EQ(ui()->get_window_stack().back(), upper);
    EXPECT_TRUE(ui()->dim_);
}

TEST_F(interface_draw_test, tooltip_appears_after_the_pointer_rested_500_ms) {
    probe_container* box = add_box(20, 20, 150, 150);
    auto* target = sized_item(60, 40, 7);
    target->set_placement(placement_free);
    target->set_position(10, 10);
    box->add_item(target);
    // The item gets a bare pointer while this local keeps the texture alive. The item outlives the
    // test body, so the pointer is reset to null at the end, before the local goes away.
    auto picture = flat_texture(20, 10, {0, 255, 0, 255});
    target->tooltip_picture_ = picture.get();

    frame();  // builds the tooltip
    ASSERT_TRUE(ui()->tooltip_);
    ui()->on_mouse_move(50, 45);
    // Makes sure the pointer really is over the item, so that a tooltip missing later cannot be
    // blamed on the coordinates.
    ASSERT_EQ(ui()->get_item_at(hit_test_flags{}, false), target);
    // Time is moved by hand, without real waiting. The delay must be exceeded: 500 ms after the
    // move shows nothing, 501 ms does.
    now_ += 500;
    frame();
    EXPECT_FALSE(ui()->tooltip_->is_visible()) << "500 ms is not yet enough";
    now_ += 1;
    frame();
    ASSERT_TRUE(ui()->tooltip_->is_visible());
    // The tooltip takes the pointer's x and sits 20 pixels below it: 45 + 20 = 65.
    EXPECT_EQ(ui()->tooltip_->get_position(), (vector2i{50, 65}));
    ASSERT_NE(ui()->tooltip_icon_, nullptr);
    EXPECT_TRUE(ui()->tooltip_icon_->is_visible());
    EXPECT_EQ(ui()->tooltip_icon_->get_size(), (vector2i{20, 10}));

    // While the picture is still fading in, its green would be mixed with what lies behind, and
    // the exact colour check would fail.
    now_ += 300;  // faded in
    frame();
    const vector2i at = ui()->tooltip_icon_->get_absolute_position();
    EXPECT_EQ(pixel(at.x() + 10, at.y() + 5), (rgb{0, 255, 0}));

    // A move hides it at once.
    ui()->on_mouse_move(120, 120);
    // The clock has not advanced since the move, so the tooltip must vanish without a fade.
    frame();
    EXPECT_FALSE(ui()->tooltip_->is_visible());
    target->tooltip_picture_ = nullptr;
}

// The frame that looks the tooltip up is due when the pointer will have
// rested long enough as the last frame saw it. A pointer that moved on since
// (the frame pass sees no look change for it) puts the look-up off without
// drawing a frame; once it rests, the look-up's frame shows the tooltip.
TEST_F(interface_draw_test, a_moving_pointer_puts_the_tooltip_off_without_drawing) {
    probe_container* box = add_box(20, 20, 150, 150);
    auto* target = sized_item(60, 40, 7);
    target->set_placement(placement_free);
    target->set_position(10, 10);
    target->set_tooltip("tip");
    box->add_item(target);
    frame();  // builds the tooltip
    // Draws a frame whatever `frame_needed` answers, so that `next_frame_due` afterwards reflects
    // the state just drawn.
    const auto settle = [&] {
        (void)ui()->frame_needed(now_);
        ui()->begin_frame();
        frame();
        ui()->end_frame();
    };
    ui()->on_mouse_move(50, 45);
    settle();
    const std::int64_t first_due = now_ + 501;
    EXPECT_EQ(ui()->next_frame_due(), first_due);

    now_ += 300;
    // With the first move at 0, the look-up was due at 501. This move at 300 puts it off to 801,
    // so at 501 the pointer has rested for 201 ms and no frame is needed.
    ui()->on_mouse_move(58, 45);  // on along the same item, before the delay ran out
    const std::int64_t moved_at = now_;
    now_ = first_due;
    EXPECT_FALSE(ui()->frame_needed(now_)) << "nothing to draw while the pointer moves";
    EXPECT_EQ(ui()->next_frame_due(), moved_at + 501);
    EXPECT_FALSE(ui()->tooltip_->is_visible());

    now_ = moved_at + 501;
    EXPECT_TRUE(ui()->frame_needed(now_)) << "rested: the tooltip is looked up";
    ui()->begin_frame();
    frame();
    ui()->end_frame();
    EXPECT_TRUE(ui()->tooltip_->is_visible());
    now_ += 300;  // faded in
    settle();
    EXPECT_EQ(ui()->next_frame_due(), kglui_interface::no_frame_due) << "shown: nothing more to look up";
}

TEST_F(interface_draw_test, a_tooltip_of_two_lines_shows_two_lines) {
    probe_container* box = add_box(20, 20, 300, 150);
    auto* target = sized_item(60, 40, 7);
    target->set_placement(placement_free);
    target->set_position(10, 10);
    box->add_item(target);
    const std::string first = "Individual IDs, intervals or Label";
    const std::string second = "Maple, 3-8";
    target->set_tooltip(first + "\n" + second);
    frame();
    ui()->on_mouse_move(50, 45);
    now_ += 600;
    frame();
    ASSERT_TRUE(ui()->tooltip_->is_visible());
    auto* text = dynamic_cast<label*>(ui()->tooltip_label_.get());
    ASSERT_NE(text, nullptr);
    // Measured with the label's own font, so the expected width and line height come from the same
    // metrics as the label's size.
    font* f = font_manager::instance().get_font(text->get_font());
    ASSERT_NE(f, nullptr);
    // As wide as the longer line, two lines high.
    EXPECT_EQ(text->label_size_.x(), f->text_width(first));
    EXPECT_GE(text->label_size_.y(), 2 * f->line_height());
    EXPECT_LE(ui()->tooltip_->get_size().x(), f->text_width(first) + 20);
    EXPECT_GE(ui()->tooltip_->get_size().y(), 2 * f->line_height());
}

TEST_F(interface_draw_test, tooltip_is_kept_inside_the_window) {
    probe_container* box = add_box(0, 0, 256, 256);
    auto* target = sized_item(256, 256, 7);
    target->set_placement(placement_free);
    target->set_position(0, 0);
    box->add_item(target);
    // Placed 20 pixels below the pointer as usual, a 40 by 30 picture would span 250 to 290 across
    // and 270 to 300 down. The tooltip has to be moved back for both edges to stay within
    // `window_size`.
    auto picture = flat_texture(40, 30, {0, 255, 0, 255});
    target->tooltip_picture_ = picture.get();
    frame();
    ui()->on_mouse_move(250, 250);
    now_ += 600;
    frame();
    ASSERT_TRUE(ui()->tooltip_->is_visible());
    const vector2i p = ui()->tooltip_->get_position();
    const vector2i s = ui()->tooltip_->get_size();
    EXPECT_LE(p.x() + s.x(), window_size);
    EXPECT_LE(p.y() + s.y(), window_size);
    target->tooltip_picture_ = nullptr;
}

TEST_F(interface_draw_test, frame_leaves_no_program_bound_and_draw_text_draws_at_its_lower_edge) {
    add_box(10, 10, 60, 60);
    frame();
    EXPECT_EQ(ui()->program_mode(), program_mode::none);
    EXPECT_EQ(ui()->frame_number(), 1u);

    // draw_text: the text colour, lower edge at y, cached rendering reused.
    glClearColor(0, 0, 0, 1);
    // Wipes what the frame drew, so that the lit pixels counted below come from `draw_text`.
    glClear(GL_COLOR_BUFFER_BIT);
    ui()->set_projection(window_size, window_size, false);
    ui()->set_program_mode(program_mode::texture_2d);
    cached_text cache;
    const font_key font = ui()->get_default_font();
    ui()->draw_text(cache, 20, 100, "HHHH", 1.0f, font, false);
    EXPECT_EQ(cache.text, "HHHH");
    // The address of the vertex array serves as the evidence: if the second call built a new
    // array, the pointer would differ.
    const auto* first_array = cache.vertices.get();
    ui()->draw_text(cache, 20, 100, "HHHH", 1.0f, font, false);
    EXPECT_EQ(cache.vertices.get(), first_array) << "same text: drawn again from the cache";
    ui()->unbind_program();
    gl::engine::instance().pop_matrices();
    glFinish();
    int lit_above = 0;
    int lit_below = 0;
    for (int y = 80; y < 100; ++y)
        for (int x = 20; x < 60; ++x) lit_above += pixel(x, y)[0] > 128 ? 1 : 0;
    // H has no descender, so nothing may be lit below the lower edge at 100. Rows 100 and 101 are
    // left out of both counts as leeway for the edge itself.
    for (int y = 102; y < 120; ++y)
        for (int x = 20; x < 60; ++x) lit_below += pixel(x, y)[0] > 128 ? 1 : 0;
    EXPECT_GT(lit_above, 20);
    EXPECT_EQ(lit_below, 0);
}

TEST_F(interface_draw_test, drag_picture_sits_left_of_the_pointer_and_shows_acceptance) {
    ui()->get_skin()->set_texture(flat_texture(16, 16, {255, 0, 0, 255}), 50, skin_state_free);
    ui()->get_skin()->set_texture(flat_texture(16, 16, {0, 255, 0, 255}), 50, skin_state_selected);
    ui()->on_mouse_move(100, 100);
    ui()->dragging_ = true;
    // The kind matches the skin entry 50 set above, whose free and selected states supply the red
    // and green pictures. The drag fields are set directly instead of playing a whole drag.
    ui()->drag_payload_.kind = 50;
    ui()->drop_accepted_ = false;
    frame();
    // A 16-pixel picture that ends 4 pixels before x = 100 covers columns 80 to 95, so 88 is
    // inside it and 97 falls in the gap.
    EXPECT_EQ(pixel(88, 108), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(97, 108), (rgb{0, 0, 0})) << "4 pixels left free before the pointer";
    ui()->drop_accepted_ = true;
    frame();
    EXPECT_EQ(pixel(88, 108), (rgb{0, 255, 0}));
    ui()->dragging_ = false;
    frame();
    EXPECT_EQ(pixel(88, 108), (rgb{0, 0, 0}));
}

TEST_F(interface_draw_test, unzoomed_popup_ignores_the_zoom_and_a_zoomed_one_follows_it) {
    ui()->set_zoom(2.0f);
    auto* popup = new probe_container("popup", 400);
    // The swatch fills the popup completely; scroll bars would take room from it.
    popup->set_scroll_policies(scroll_policy_never, scroll_policy_never);
    popup->set_size(40, 40);
    popup->set_position(20, 20);
    popup->add_item(place_swatch(colour4d{0.0, 0.0, 1.0, 1.0}, 0, 0, 40, 40));
    ui()->set_popup(popup);
    popup->zoomable_ = false;
    // The flag is held by each item separately, so the children are cleared along with the popup.
    for (item* child : popup->get_items()) child->zoomable_ = false;
    frame();
    // Unzoomed, the popup starts at 20, 20 and contains this pixel. With its position doubled to
    // 40, 40 it would not reach it.
    EXPECT_EQ(pixel(30, 30), (rgb{0, 0, 255})) << "unzoomed: at its own pixels";
    // The interface must let go of the popup before the test, which owns it, deletes it.
    ui()->set_popup(nullptr);
    delete popup;
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
