// Container drawing under a real GL context: the fade, the minimised
// window, the client clip, skipped children, the rounded background, disabled
// children, the title-bar buttons and the grip, read back pixel by pixel.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "draw_test_support.h"
#include "kesh/gl/ui/kglui/kglui_draw.h"
#include "kesh/gl/ui/kglui/skin.h"

namespace kesh::kglui::draw_tests {
namespace {

constexpr colour4d red{1.0, 0.0, 0.0, 1.0};
constexpr colour4d green{0.0, 1.0, 0.0, 1.0};

using container_draw_test = gl_toolkit_test;

// An item's place and size as the floats GL draws with.
struct box_f {
    float x, y, w, h;
};
box_f float_box(const vector2i& position, const vector2i& size) {
    return {static_cast<float>(position.x()), static_cast<float>(position.y()), static_cast<float>(size.x()),
            static_cast<float>(size.y())};
}

TEST_F(container_draw_test, fades_in_over_300_ms_and_hidden_draws_nothing) {
    probe_container* box = add_box(20, 20, 100, 100);
    box->add_item(place_swatch(red, 10, 10, 60, 60));
    box->hide();
    now_ += 1000;
    box->show();
    frame();
    EXPECT_LE(pixel(50, 50)[0], 2) << "just shown: opacity 0";

    now_ += 150;
    frame();
    EXPECT_NEAR(box->opacity_, 0.5f, 1e-3f);
    EXPECT_NEAR(pixel(50, 50)[0], 128, 3);

    now_ += 150;
    frame();
    EXPECT_FLOAT_EQ(box->opacity_, 1.0f);
    EXPECT_EQ(pixel(50, 50), (rgb{255, 0, 0}));

    box->hide();
    frame();
    EXPECT_EQ(pixel(50, 50), (rgb{0, 0, 0}));
}

TEST_F(container_draw_test, minimised_window_in_front_shows_its_bar_only) {
    probe_container* box = add_box(20, 40, 120, 100, true);
    box->set_resizable(true);
    box->add_item(place_swatch(red, 10, 30, 60, 40));
    ui()->get_skin()->set_texture(flat_texture(16, 16, {0, 0, 255, 255}), 41, skin_state_free);
    frame();
    const int bar_h = box->get_bar_size().y();
    ASSERT_GT(bar_h, 2);
    EXPECT_EQ(pixel(50, 90), (rgb{255, 0, 0})) << "child drawn while restored";
    EXPECT_GT(pixel(130, 132)[2], 100) << "grip drawn while restored";
    const rgb background = pixel(100, 120);
    EXPECT_GT(background[0], 10) << "background drawn while restored";

    box->minimize();
    frame();
    // The bar (gradient in front) at full opacity.
    const rgb bar = pixel(60, 40 + bar_h / 2);
    EXPECT_GT(bar[0] + bar[1] + bar[2], 100);
    // No child, background or grip.
    EXPECT_EQ(pixel(50, 90), (rgb{0, 0, 0}));
    EXPECT_EQ(pixel(100, 120), (rgb{0, 0, 0}));
    EXPECT_EQ(pixel(130, 132), (rgb{0, 0, 0}));
}

TEST_F(container_draw_test, outline_marks_the_window_in_front_only) {
    ui()->set_highlight_colour(colour4d{0.0, 1.0, 0.0, 1.0});
    probe_container* back = add_box(10, 10, 60, 60);
    probe_container* front = new probe_container("front", 101);
    ui()->add_top_container(front);
    front->set_size(60, 60);
    front->set_position(100, 10);
    frame();
    EXPECT_NEAR(pixel(100, 40)[1], 128, 3) << "left edge, half alpha";
    EXPECT_EQ(pixel(101, 40), (rgb{0, 0, 0}));
    EXPECT_EQ(pixel(10, 40), (rgb{0, 0, 0})) << "the window behind has none";
    ui()->set_foreground_container(back);
    frame();
    EXPECT_NEAR(pixel(10, 40)[1], 128, 3);
    EXPECT_EQ(pixel(100, 40), (rgb{0, 0, 0}));
}

// With margin 0 the client clip starts at the container's edge; any larger
// margin insets it by one pixel only.
TEST_F(container_draw_test, client_clip_is_inset_by_at_most_one_pixel) {
    struct row {
        int margin;
        bool edge_drawn;
    };
    for (const row r : {row{0, true}, row{1, false}, row{5, false}}) {
        SCOPED_TRACE(r.margin);
        ui()->draw_state().set_global_opacity(1.0f);
        probe_container* box = add_box(30, 30, 80, 80);
        box->set_margin(r.margin);
        box->add_item(place_swatch(red, 0, 0, 80, 80));
        ui()->set_foreground_container(box);
        frame();
        EXPECT_EQ(pixel(30, 60)[0] > 200, r.edge_drawn) << "left edge column";
        EXPECT_EQ(pixel(60, 30)[0] > 200, r.edge_drawn) << "top edge row";
        EXPECT_EQ(pixel(31, 60), (rgb{255, 0, 0}));
        EXPECT_EQ(pixel(60, 31), (rgb{255, 0, 0}));
        EXPECT_EQ(pixel(108, 60), (rgb{255, 0, 0}));
        EXPECT_EQ(pixel(109, 60)[0] > 200, r.edge_drawn) << "right edge column";
        ui()->remove_top_container(box, true);
    }
}

TEST_F(container_draw_test, children_outside_the_visible_area_are_skipped) {
    probe_container* box = add_box(20, 20, 100, 60);
    box->set_margin(0);
    swatch* half_in = place_swatch(red, 90, 10, 20, 20, 501);
    swatch* beyond = place_swatch(green, 101, 10, 20, 20, 502);
    swatch* below = place_swatch(green, 10, 61, 20, 20, 503);
    swatch* hidden = place_swatch(green, 10, 10, 20, 20, 504);
    box->add_item(half_in);
    box->add_item(beyond);
    box->add_item(below);
    box->add_item(hidden);
    hidden->set_visible(false);
    frame();
    EXPECT_EQ(half_in->draws_, 1);
    EXPECT_EQ(half_in->frame_stamp_, ui()->frame_number());
    EXPECT_EQ(beyond->draws_, 0);
    EXPECT_EQ(below->draws_, 0);
    EXPECT_EQ(hidden->draws_, 0);
    EXPECT_EQ(beyond->frame_stamp_, 0u);
    // The half inside is cut at the container's edge.
    EXPECT_EQ(pixel(118, 40), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(121, 40), (rgb{0, 0, 0}));
}

// Children that promise to stay inside their own rectangles are drawn under
// the scissor rectangle in effect; only one that does not lie inside the
// client area gets the client clip, from that child on, and the scissor is
// put back afterwards. What is skipped is what the client clip would hide.
TEST_F(container_draw_test, children_that_stay_inside_are_clipped_only_when_one_lies_outside) {
    struct row {
        const char* what;
        bool batched;
        bool stay_inside;
    };
    for (const row r : {row{"promised, batch on", true, true}, row{"promised, batch off", false, true},
                        row{"no promise", true, false}}) {
        SCOPED_TRACE(r.what);
        ui()->draw_batch().set_enabled(r.batched);
        probe_container* box = add_box(20, 20, 100, 60);
        box->set_margin(0);
        box->children_stay_inside_ = r.stay_inside;
        swatch* inside = place_swatch(red, 10, 10, 20, 20, 501);
        swatch* across = place_swatch(green, 90, 10, 20, 20, 502);  // over the right edge
        swatch* after = place_swatch(red, 40, 10, 20, 20, 503);
        swatch* beyond = place_swatch(green, 101, 30, 20, 20, 504);  // wholly outside, on the window
        for (swatch* s : {inside, across, after, beyond}) box->add_item(s);
        gl::scissor_state& scissor = gl::scissor_state::instance();
        scissor.set_rect(5, 6, 200, 210);
        scissor.enable(false);
        frame();
        EXPECT_EQ(pixel(45, 45), (rgb{255, 0, 0}));
        EXPECT_EQ(pixel(75, 45), (rgb{255, 0, 0})) << "the child after the one outside";
        EXPECT_EQ(pixel(118, 40), (rgb{0, 255, 0}));
        EXPECT_EQ(pixel(121, 40), (rgb{0, 0, 0})) << "cut at the container's edge";
        EXPECT_EQ(pixel(125, 60), (rgb{0, 0, 0}));
        EXPECT_EQ(beyond->draws_, 0) << "outside the client clip: skipped";
        EXPECT_EQ(across->draws_, 1);
        gl::scissor_state::rect after_frame;
        bool enabled = true;
        scissor.get(after_frame, enabled);
        EXPECT_FALSE(enabled) << "the scissor in effect is put back";
        EXPECT_EQ(after_frame.x, 5);
        EXPECT_EQ(after_frame.height, 210);
        ui()->remove_top_container(box, true);
    }
    ui()->draw_batch().set_enabled(true);
}

// An item drawn inside a window that fades out (the interface hidden) is
// not on screen, though the walk up stops at the container drawing it;
// outside drawing the walk goes all the way up again.
TEST_F(container_draw_test, an_item_is_on_screen_while_drawn_only_when_every_ancestor_is) {
    class on_screen_probe : public swatch {
    public:
        using swatch::swatch;
        void on_draw(const vector2i& position, float opacity) override {
            seen_on_screen_ = is_visible_on_screen();
            swatch::on_draw(position, opacity);
        }
        bool seen_on_screen_ = false;
    };
    const auto make_probe = [](int x, int id) {
        auto* probe = new on_screen_probe(red, id);
        probe->set_size(20, 20);
        probe->set_placement(placement_free);
        probe->set_position(x, 10);
        return probe;
    };
    probe_container* box = add_box(20, 20, 100, 100);
    auto* inner = new probe_container("inner", 101);
    inner->set_placement(placement_free);
    inner->set_size(40, 80);
    inner->set_position(50, 5);
    box->add_item(inner);
    on_screen_probe* direct = make_probe(10, 502);
    on_screen_probe* nested = make_probe(5, 503);
    box->add_item(direct);
    inner->add_item(nested);
    now_ += 1000;
    frame();
    ASSERT_EQ(direct->draws_, 1);
    ASSERT_EQ(nested->draws_, 1);
    EXPECT_TRUE(direct->seen_on_screen_);
    EXPECT_TRUE(nested->seen_on_screen_);

    // The interface hidden (a minimised window): the window fades out.
    ui()->visible_ = false;
    now_ += 100;
    frame();
    ASSERT_EQ(direct->draws_, 2) << "drawn while the window fades out";
    EXPECT_FALSE(direct->seen_on_screen_);
    EXPECT_FALSE(nested->seen_on_screen_);

    ui()->visible_ = true;
    now_ += 1000;
    frame();
    EXPECT_TRUE(direct->seen_on_screen_);
    EXPECT_TRUE(nested->seen_on_screen_);
    EXPECT_FALSE(box->drawing_on_screen_);
    EXPECT_FALSE(inner->drawing_on_screen_);
    box->set_visible(false);
    EXPECT_FALSE(nested->is_visible_on_screen()) << "no drawing under way: every ancestor counts";
}

// Draws its rectangle as one collected piece: a plain colour quad, or a
// picture.
class piece : public item {
public:
    piece(const colour4d& colour, gl::texture* picture) : item("", 600), colour_(colour), picture_(picture) {}
    int get_type() const override { return 78; }
    void on_draw(const vector2i& position, float opacity) override {
        kglui_interface* ui = kglui_interface::instance();
        const auto [x, y, w, h] = float_box(position, size_);
        if (picture_ != nullptr) {
            ui->select_program(picture_);
            ui->set_draw_colour(draw_mode::texture, opacity, 1.0f, false);
            if (!ui->batch_picture(*picture_, x, y, w, h)) picture_->draw(x, y, w, h);
            ui->set_program_mode(program_mode::texture_2d);
            return;
        }
        ui->set_program_mode(program_mode::texture_2d);
        ui->set_colour(colour_, draw_mode::pure_colour, opacity, 1.0f, false);
        if (!ui->batch_colour_quad(x, y, x + w, y + h)) gl::engine::instance().draw_filled_rect(x, y, w, h);
    }
    colour4d colour_;
    gl::texture* picture_;
};

// Pieces collected from a container's children are drawn in groups of one
// state, yet wherever two overlap the later one lands on top: a piece goes
// to the first group of its state that follows every group holding a piece
// it overlaps. The frame is the one drawn piece by piece, and a piece that
// overlaps nothing joins the first group of its state (no draw call more).
TEST_F(container_draw_test, collected_pieces_keep_their_order_wherever_they_overlap) {
    const std::unique_ptr<gl::texture_2d_scaled> blue = flat_texture(8, 8, {0, 0, 255, 255});
    struct placed {
        const colour4d* colour;  // null: the picture
        int x, y, w, h;
    };
    // A chain: picture, plain over it, picture over that, plain over that,
    // picture over that; then, with `far`, a picture apart from the rest.
    const auto build = [&](bool far) {
        probe_container* box = add_box(10, 10, 220, 100);
        box->set_margin(0);
        box->batch_children_drawing_ = true;
        std::vector<placed> pieces = {{nullptr, 0, 0, 40, 40},  {&red, 20, 10, 40, 40},  {nullptr, 40, 20, 40, 40},
                                      {&green, 60, 30, 40, 40}, {nullptr, 80, 40, 40, 40}};
        if (far) pieces.push_back({nullptr, 170, 10, 30, 30});
        for (const placed& p : pieces) {
            auto* it = new piece(p.colour != nullptr ? *p.colour : red, p.colour != nullptr ? nullptr : blue.get());
            it->set_size(p.w, p.h);
            it->set_placement(placement_free);
            it->set_position(p.x, p.y);
            box->add_item(it);
        }
        return box;
    };
    const auto draw_calls = [&] {
        const gl::draw_counters before = gl::gl_draw_counters();
        frame();
        return gl::gl_draw_counters().draw_calls - before.draw_calls;
    };
    probe_container* box = build(false);
    const std::uint64_t chain_calls = draw_calls();
    ui()->remove_top_container(box, true);
    box = build(true);
    EXPECT_EQ(draw_calls(), chain_calls) << "the picture apart joins the first group of pictures";
    const std::vector<unsigned char> collected = test::read_back_all(window_size, window_size);
    EXPECT_EQ(pixel(15, 15), (rgb{0, 0, 255}));
    EXPECT_EQ(pixel(45, 35), (rgb{255, 0, 0})) << "plain over the first picture";
    EXPECT_EQ(pixel(65, 45), (rgb{0, 0, 255})) << "the second picture over the plain one";
    EXPECT_EQ(pixel(85, 55), (rgb{0, 255, 0})) << "plain over the second picture";
    EXPECT_EQ(pixel(105, 65), (rgb{0, 0, 255})) << "the last picture on top";
    EXPECT_EQ(pixel(195, 35), (rgb{0, 0, 255}));
    ui()->draw_batch().set_enabled(false);
    frame();
    EXPECT_EQ(test::differing_bytes(test::read_back_all(window_size, window_size), collected), 0)
        << "the frame drawn piece by piece";
    ui()->draw_batch().set_enabled(true);
}

// However many pieces a frame collects and wherever they lie (across the
// window's columns and rows, a later piece over several earlier ones of
// other states, pieces beside each other in one row), the frame is the one
// drawn piece by piece, frame after frame.
TEST_F(container_draw_test, many_collected_pieces_across_the_window_keep_their_order_every_frame) {
    const std::unique_ptr<gl::texture_2d_scaled> blue = flat_texture(8, 8, {0, 0, 255, 255});
    probe_container* box = add_box(0, 0, window_size, window_size);
    box->set_margin(0);
    box->batch_children_drawing_ = true;
    const auto add = [&](const colour4d* colour, int x, int y, int w, int h) {
        auto* it = new piece(colour != nullptr ? *colour : red, colour != nullptr ? nullptr : blue.get());
        it->set_size(w, h);
        it->set_placement(placement_free);
        it->set_position(x, y);
        box->add_item(it);
    };
    // A grid of small squares, plain and pictures by turns, each row of it
    // crossed by a bar of the other kind drawn after it, and every third
    // square of a row covered again by a square of its own kind.
    for (int row = 0; row < 12; ++row) {
        const int y = 4 + row * 20;
        for (int k = 0; k < 12; ++k) add((row + k) % 2 == 0 ? &red : nullptr, 4 + k * 20, y, 14, 14);
        add(row % 2 == 0 ? nullptr : &green, 10, y + 5, 230, 5);
        for (int k = 0; k < 12; k += 3) add((row + k) % 2 == 0 ? &red : nullptr, 6 + k * 20, y + 2, 10, 10);
    }
    const auto pixels = [&](bool collected) {
        ui()->draw_batch().set_enabled(collected);
        frame();
        return test::read_back_all(window_size, window_size);
    };
    const std::vector<unsigned char> first = pixels(true);
    const std::vector<unsigned char> second = pixels(true);
    const std::vector<unsigned char> at_once = pixels(false);
    ui()->draw_batch().set_enabled(true);
    EXPECT_EQ(test::differing_bytes(first, at_once), 0) << "the frame drawn piece by piece";
    EXPECT_EQ(test::differing_bytes(second, at_once), 0) << "the next frame";
    EXPECT_EQ(pixel(12, 11), (rgb{255, 0, 0})) << "a plain square over the bar of pictures";
    EXPECT_EQ(pixel(50, 11), (rgb{0, 0, 255})) << "the bar of pictures over a plain square";
    EXPECT_EQ(pixel(12, 31), (rgb{0, 0, 255})) << "a picture over the plain bar";
    EXPECT_EQ(pixel(190, 31), (rgb{255, 0, 0})) << "a plain square over the plain bar";
    EXPECT_EQ(pixel(210, 31), (rgb{0, 255, 0})) << "the plain bar over a picture across the window";
}

// A collected picture keeps the clip it would have been drawn with wherever
// that clip lies: with no scissor in effect, under a scissor reaching far
// beyond any window, and under one that cuts it, it has the pixels it has
// drawn at once.
TEST_F(container_draw_test, a_collected_picture_has_the_pixels_drawn_at_once_under_any_scissor) {
    const std::unique_ptr<gl::texture_2d_scaled> blue = flat_texture(8, 8, {0, 0, 255, 255});
    class picture_piece : public item {
    public:
        explicit picture_piece(gl::texture* picture) : item("", 600), picture_(picture) {}
        int get_type() const override { return 78; }
        void on_draw(const vector2i& position, float opacity) override {
            kglui_interface* ui = kglui_interface::instance();
            const auto [x, y, w, h] = float_box(position, size_);
            ui->select_program(picture_);
            ui->set_draw_colour(draw_mode::texture, opacity, 1.0f, false);
            if (!ui->batch_picture(*picture_, x, y, w, h)) picture_->draw(x, y, w, h);
            ui->set_program_mode(program_mode::texture_2d);
        }
        gl::texture* picture_;
    };
    struct row {
        const char* what;
        bool enabled;
        gl::scissor_state::rect rect;
        rgb at_edge;  // window pixel (45, 35): inside the picture, near its right edge
    };
    for (const row r : {row{"no scissor", false, {0, 0, 1, 1}, {0, 0, 255}},
                        row{"far beyond the window", true, {-40000, -50000, 100000, 120000}, {0, 0, 255}},
                        row{"cutting it", true, {0, 0, 40, window_size}, {0, 0, 0}}}) {
        SCOPED_TRACE(r.what);
        std::vector<unsigned char> pictures[2];
        for (const bool batched : {true, false}) {
            ui()->draw_batch().set_enabled(batched);
            probe_container* box = add_box(10, 10, 100, 60);
            box->set_margin(0);
            box->batch_children_drawing_ = true;
            box->children_stay_inside_ = true;
            auto* it = new picture_piece(blue.get());
            it->set_size(40, 40);
            it->set_placement(placement_free);
            it->set_position(0, 0);
            box->add_item(it);
            test::clear_to_black();  // the scissor would cut that too
            gl::scissor_state& scissor = gl::scissor_state::instance();
            scissor.set_rect(r.rect.x, r.rect.y, r.rect.width, r.rect.height);
            scissor.enable(r.enabled);
            ui()->draw();
            glFinish();
            scissor.enable(false);
            pictures[batched ? 0 : 1] = test::read_back_all(window_size, window_size);
            if (batched) {
                EXPECT_EQ(pixel(15, 15), (rgb{0, 0, 255}));
                EXPECT_EQ(pixel(45, 35), r.at_edge);
            }
            ui()->remove_top_container(box, true);
        }
        EXPECT_EQ(test::differing_bytes(pictures[0], pictures[1]), 0) << "collected and drawn at once";
    }
    ui()->draw_batch().set_enabled(true);
}

// Among collected pieces, what draws at once with a colour or a program it
// gives GL itself draws with those, not with what the toolkit's setters were
// told before (they reach GL late while pieces are held): a colour set
// directly, and a texture drawn with no program after a toolkit colour.
TEST_F(container_draw_test, what_draws_at_once_among_collected_pieces_draws_with_the_gl_state_it_set) {
    const std::unique_ptr<gl::texture_2d_scaled> blue = flat_texture(8, 8, {0, 0, 255, 255});
    class piece : public item {
    public:
        piece(int kind, gl::texture* picture) : item("", 600), kind_(kind), picture_(picture) {}
        int get_type() const override { return 78; }
        void on_draw(const vector2i& position, float opacity) override {
            kglui_interface* ui = kglui_interface::instance();
            const auto [x, y, w, h] = float_box(position, size_);
            ui->set_program_mode(program_mode::texture_2d);
            gl::engine& engine = gl::engine::instance();
            switch (kind_) {
                case 0:  // collected
                    ui->set_colour(red, draw_mode::pure_colour, opacity, 1.0f, false);
                    if (!ui->batch_colour_quad(x, y, x + w, y + h)) engine.draw_filled_rect(x, y, w, h);
                    break;
                case 1:  // a colour of its own, at once
                    ui->set_colour(green, draw_mode::pure_colour, opacity, 1.0f, false);
                    engine.set_color(0.0f, 0.0f, 1.0f, 1.0f);
                    engine.draw_filled_rect(x, y, w, h);
                    break;
                default:  // its picture through fixed-function GL, at once
                    ui->set_colour(green, draw_mode::pure_colour, opacity, 1.0f, false);
                    ui->draw_state().program_2d().disable();
                    engine.set_color(1.0f, 1.0f, 1.0f, 1.0f);
                    picture_->draw(x, y, w, h);
                    ui->set_program_mode(program_mode::none);
                    break;
            }
        }
        int kind_;
        gl::texture* picture_;
    };
    probe_container* box = add_box(10, 10, 220, 60);
    box->set_margin(0);
    box->batch_children_drawing_ = true;
    int left = 0;
    for (const int kind : {0, 1, 0, 2, 0}) {
        auto* it = new piece(kind, blue.get());
        it->set_size(30, 30);
        it->set_placement(placement_free);
        it->set_position(left, 10);
        box->add_item(it);
        left += 40;
    }
    frame();
    EXPECT_EQ(pixel(25, 35), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(65, 35), (rgb{0, 0, 255})) << "the colour the piece gave GL";
    EXPECT_EQ(pixel(105, 35), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(145, 35), (rgb{0, 0, 255})) << "the picture without a program";
    EXPECT_EQ(pixel(185, 35), (rgb{255, 0, 0}));
}

// A child that changes its container's children while it draws (a removal,
// an insertion before it, an addition) leaves the drawing walking the
// children as they were when it began; the next frame draws the new ones.
TEST_F(container_draw_test, children_changed_while_they_draw_leave_the_walk_as_it_was) {
    class changing_swatch : public swatch {
    public:
        using swatch::swatch;
        void on_draw(const vector2i& position, float opacity) override {
            swatch::on_draw(position, opacity);
            if (change_) std::exchange(change_, nullptr)();
        }
        std::function<void()> change_;
    };
    probe_container* box = add_box(20, 20, 200, 60);
    box->set_margin(0);
    auto* changer = new changing_swatch(red, 501);
    changer->set_size(20, 20);
    changer->set_placement(placement_free);
    changer->set_position(0, 0);
    swatch* removed = place_swatch(red, 30, 0, 20, 20, 502);
    swatch* last = place_swatch(red, 60, 0, 20, 20, 503);
    swatch* inserted = place_swatch(green, 90, 0, 20, 20, 504);
    swatch* added = place_swatch(green, 120, 0, 20, 20, 505);
    for (item* it : {static_cast<item*>(changer), static_cast<item*>(removed), static_cast<item*>(last)})
        box->add_item(it);
    changer->change_ = [&] {
        box->remove_item(removed, false);
        box->insert_item(0, inserted);
        box->add_item(added);
    };
    frame();
    EXPECT_EQ(changer->draws_, 1);
    EXPECT_EQ(removed->draws_, 1) << "taken out after the walk began";
    EXPECT_EQ(last->draws_, 1) << "drawn once, though the list moved on by one";
    EXPECT_EQ(inserted->draws_, 0);
    EXPECT_EQ(added->draws_, 0);
    frame();
    EXPECT_EQ(changer->draws_, 2);
    EXPECT_EQ(removed->draws_, 1);
    EXPECT_EQ(last->draws_, 2);
    EXPECT_EQ(inserted->draws_, 1);
    EXPECT_EQ(added->draws_, 1);
    delete removed;
}

TEST_F(container_draw_test, disabled_child_is_drawn_at_half_opacity) {
    probe_container* box = add_box(20, 20, 100, 60);
    swatch* on = place_swatch(red, 10, 10, 30, 30, 501);
    swatch* off = place_swatch(red, 50, 10, 30, 30, 502);
    box->add_item(on);
    box->add_item(off);
    off->set_enabled(false);
    frame();
    EXPECT_EQ(pixel(45, 45), (rgb{255, 0, 0}));
    EXPECT_NEAR(pixel(85, 45)[0], 128, 3);
}

TEST_F(container_draw_test, rounded_background_has_corners_of_15_percent) {
    probe_container* box = add_box(40, 40, 100, 80);
    box->skin_type_ = skin_type_rounded_corners;
    box->draw_frame_ = true;
    box->set_colours(colour4d{10.0, 0.0, 0.0, 1.0}, colour4d{10.0, 0.0, 0.0, 1.0});  // 0.1 × 10 = full red
    frame();
    EXPECT_EQ(pixel(90, 80), (rgb{255, 0, 0})) << "centre";
    // Corner of radius 15: the pixel at (2, 2) lies outside the quarter disc,
    // (6, 6) inside it, and the edge between the corners is filled.
    EXPECT_EQ(pixel(42, 42), (rgb{0, 0, 0}));
    EXPECT_EQ(pixel(137, 117), (rgb{0, 0, 0}));
    EXPECT_EQ(pixel(46, 46), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(133, 113), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(90, 41), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(41, 80), (rgb{255, 0, 0}));
}

TEST_F(container_draw_test, a_missing_bar_button_picture_leaves_its_gap) {
    probe_container* back = add_box(10, 150, 60, 60);
    probe_container* box = add_box(20, 20, 160, 80, true);
    box->maximize_button_ = true;
    box->third_button_ = true;
    ui()->set_foreground_container(back);  // the bar shows its picture, not the gradient
    ui()->get_skin()->set_texture(flat_texture(16, 16, {255, 0, 0, 255}), 12, skin_state_free);
    ui()->get_skin()->set_texture(flat_texture(16, 16, {0, 255, 0, 255}), 10, skin_state_free);
    ui()->get_skin()->set_texture(flat_texture(16, 16, {0, 0, 255, 255}), 229, skin_state_free);
    frame();
    const int bw = box->bar_size_.x();
    const int iw = box->icon_size_.x();
    const int y = 20 + 8;
    const int right = 20 + bw;
    EXPECT_GT(pixel(right - iw + 8, y)[0], 200) << "close at the right end";
    EXPECT_EQ(pixel(right - 2 * iw + 8, y), pixel(100, y)) << "no maximize picture: a gap showing the bar";
    EXPECT_GT(pixel(right - 3 * iw + 8, y)[1], 200) << "minimize";
    EXPECT_GT(pixel(right - 4 * iw + 8, y)[2], 200) << "third button";
}

TEST_F(container_draw_test, item_ranges_draw_only_valid_parts) {
    probe_item owner;
    owner.set_draw_ranges(0, draw_range{0, 4, GL_TRIANGLE_STRIP});
    owner.set_draw_ranges(0, draw_range{-1, 4, GL_TRIANGLE_STRIP});   // skipped
    owner.set_draw_ranges(0, draw_range{6, 4, GL_TRIANGLE_STRIP});    // past the end: skipped
    owner.set_draw_ranges(1, draw_range{4, 4, GL_TRIANGLE_STRIP});
    gl::gl_vertex_array<gl::vertex_v2f> array;
    array.resize(8, GL_STREAM_DRAW);
    gl::vertex_v2f* v = array.map_buffer();
    const float quads[8][2] = {{10, 10}, {10, 20}, {20, 10}, {20, 20}, {40, 10}, {40, 20}, {50, 10}, {50, 20}};
    for (int i = 0; i < 8; ++i) v[i] = gl::vertex_v2f{quads[i][0], quads[i][1]};
    array.unmap_buffer();

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gl::engine::instance().push_ortho(0, window_size, window_size, 0, -1, 1);
    glUseProgram(0);
    glColor4f(1, 1, 1, 1);
    draw_item_vertex_ranges(owner, array, 0);
    gl::engine::instance().pop_matrices();
    glFinish();
    EXPECT_EQ(pixel(15, 15), (rgb{255, 255, 255}));
    EXPECT_EQ(pixel(45, 15), (rgb{0, 0, 0})) << "part 1 is not drawn with part 0";
    gl::engine::instance().push_ortho(0, window_size, window_size, 0, -1, 1);
    draw_item_vertex_ranges(owner, array, 1);
    draw_item_vertex_ranges(owner, array, 7);  // no such part: nothing
    gl::engine::instance().pop_matrices();
    glFinish();
    EXPECT_EQ(pixel(45, 15), (rgb{255, 255, 255}));
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
