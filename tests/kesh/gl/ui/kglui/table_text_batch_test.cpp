// What a table's cells draw (row backgrounds, icon squares, warning panels,
// texts) is collected while the cells draw and drawn together afterwards:
// the frame is the same to the byte as when everything is drawn at once
// (texts that fit their cells, texts cut at a cell's edge, coloured icons, a
// selected row, the row under the pointer, warning panels, a cell being
// edited, a scrolled table), and the draw calls and scissor changes a frame
// costs do not grow with the rows.
// Backgrounds leave out what opaque children cover, with the same frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/skin.h"
#include "table_pixels_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

class TableTextBatchTest : public table_window_test {
protected:
    // A table of `rows` rows of `columns` cells of the given width, texts of
    // the panel's kinds (short numbers, names, a text longer than its cell),
    // every third cell with a coloured icon and every fifth a warning panel
    // (a cell with both is too narrow for them: its clip cuts). Tidy: no
    // text longer than its cell, no cell too narrow.
    void build(int rows, int columns, int column_width, bool tidy = false) {
        t_->set_table_size(rows, columns);
        t_->set_row_height(header);
        for (int k = 0; k < columns; ++k) {
            auto h = t_->get_column_header(k);
            h->set_size(column_width, h->get_height());
            h->set_label("Column " + std::to_string(k));
            h->changed_ = true;
        }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                auto handle = t_->get_cell(r, c);
                auto* cell = handle.as<table_header_cell>();
                ASSERT_NE(cell, nullptr);
                const int n = r * columns + c;
                if (c == 1 && !tidy)
                    cell->set_label("A name far too long for its cell " + std::to_string(r));
                else
                    cell->set_label(std::to_string(100000 + n));
                const bool coloured = n % 3 == 0;
                if (coloured) cell->set_icon_colours(colour4d{0.2 + 0.1 * (n % 7), 1.0, 0.0, 1.0});
                if (n % 5 == 0 && !(tidy && coloured)) cell->set_label_skin_type(skin_type_label_warning);
            }
        }
        t_->get_selection()->set_mode(table_select_mode::rows);
        t_->set_size(236, 236);
        now_ += 1000;
        frame();
    }

    // Batched: texts collected, and cells and rows whose children lie inside
    // them leave the scissor alone; otherwise every text and every cell sets
    // its own clip, as the toolkit drew before.
    void set_batched(bool batched) { ui()->draw_batch().set_enabled(batched); }

    std::vector<unsigned char> frame_pixels(bool batched) {
        set_batched(batched);
        if (before_frame_) before_frame_();
        frame();
        return test::read_back_all(window_size, window_size);
    }

    // The draw calls and scissor changes of one frame.
    std::pair<std::uint64_t, std::uint64_t> frame_cost() {
        const gl::draw_counters before = gl::gl_draw_counters();
        frame();
        const gl::draw_counters after = gl::gl_draw_counters();
        return {after.draw_calls - before.draw_calls, after.scissor_changes - before.scissor_changes};
    }

    std::function<void()> before_frame_;  // puts frame-counted looks back
};

using test::differing_bytes;

TEST_F(TableTextBatchTest, FramesAreTheSameWithAndWithoutCollectingText) {
    build(14, 3, 80);
    if (!window_ready()) return;
    struct step {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<step> steps = {
        {"as built", [] {}},
        {"a row selected",
         [&] {
             ui()->on_mouse(tx + 40, row_y(2), mouse_button_left, mouse_pressed);
             ui()->on_mouse(tx + 40, row_y(2), mouse_button_left, mouse_released);
         }},
        {"more rows selected",
         [&] {
             t_->get_selection()->select(vector2i{5, 0});
             t_->get_selection()->select(vector2i{6, 0});
         }},
        {"the pointer over a row", [&] { ui()->on_mouse_move(tx + 100, row_y(4)); }},
        {"scrolled", [&] { t_->scroll_to_row(12); }},
        {"a cell being edited",
         [&] {
             auto handle = t_->get_cell(1, 0);
             auto* cell = handle.as<table_header_cell>();
             cell->set_label_editable(true);
             cell->label_->set_editing(true);
             // The caret blinks by frames: every frame shows the same phase.
             label* editor = cell->label_;
             before_frame_ = [editor] { editor->blink_counter_ = 10; };
         }},
    };
    for (const step& s : steps) {
        s.apply();
        now_ += 50;
        (void)frame_pixels(false);  // what the step starts settles
        const std::vector<unsigned char> direct = frame_pixels(false);
        const std::vector<unsigned char> batched = frame_pixels(true);
        const std::vector<unsigned char> direct_again = frame_pixels(false);
        ASSERT_EQ(differing_bytes(direct_again, direct), 0) << s.what << ": the frame itself changes";
        EXPECT_EQ(differing_bytes(batched, direct), 0) << s.what;
        // Something was drawn: text is lighter than the row greys.
        int light = 0;
        for (std::size_t i = 0; i < direct.size(); i += 4) light += direct[i] > 150 ? 1 : 0;
        EXPECT_GT(light, 50) << s.what;
    }
    set_batched(true);
}

// Coloured icons whose squares were collected while they moved (the table
// scrolled, moved, scrolled back) draw them at once where they are when the
// batch is off: the same frame as the collected one.
TEST_F(TableTextBatchTest, IconSquaresDrawnAtOnceAfterCollectedFramesAreWhereTheIconsAre) {
    build(14, 3, 80, true);
    if (!window_ready()) return;
    struct step {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<step> steps = {
        {"scrolled", [&] { t_->scroll_to_row(12); }},
        {"the table moved", [&] { t_->set_position(tx + 7, ty + 5); }},
        {"scrolled back", [&] { t_->scroll_to_row(0); }},
        {"the table resized", [&] { t_->set_size(200, 180); }},
    };
    (void)frame_pixels(false);  // the squares' geometry as first drawn at once
    for (const step& s : steps) {
        s.apply();
        now_ += 50;
        (void)frame_pixels(true);  // what the step starts settles
        const std::vector<unsigned char> collected = frame_pixels(true);
        const std::vector<unsigned char> direct = frame_pixels(false);
        EXPECT_EQ(differing_bytes(direct, collected), 0) << s.what;
        EXPECT_EQ(differing_bytes(frame_pixels(true), collected), 0) << s.what << ": collected again";
    }
    set_batched(true);
}

TEST_F(TableTextBatchTest, CellsCostNoDrawCallOrScissorChangePerRow) {
    // Rows 2 and 10 of 3 columns (all on screen, no scroll bar). Drawn the
    // direct way, each row background, icon square, warning panel and text
    // costs a draw call, and each text and cell its clip (set and put back).
    // Batched, a frame costs the same draw calls and scissor changes whatever
    // the rows, also with texts cut at their cell's edge (pieces keep their
    // own clips).
    const auto cost = [&](int rows, bool tidy, bool batched) {
        build(rows, 3, 80, tidy);
        set_batched(batched);
        return frame_cost();
    };
    const auto few = cost(2, true, true);
    if (!window_ready()) return;
    const auto many = cost(10, true, true);
    const auto few_direct = cost(2, true, false);
    const auto many_direct = cost(10, true, false);
    const auto few_cut = cost(2, false, true);
    const auto many_cut = cost(10, false, true);
    set_batched(true);

    const std::uint64_t rows_added = 8;
    EXPECT_EQ(many.first, few.first) << "draw calls grow with the rows";
    EXPECT_EQ(many.second, few.second) << "scissor changes grow with the rows";
    EXPECT_EQ(many_cut.first, few_cut.first) << "cut texts cost draw calls per row";
    // Only a cell too narrow for its icon and panel sets its clip (every
    // fifteenth cell).
    EXPECT_LT(many_cut.second - few_cut.second, rows_added) << "cut texts cost scissor changes per row";
    // The direct way: a background and three texts per row at least, and a
    // clip per text.
    EXPECT_GE(many_direct.first - few_direct.first, rows_added * 4) << "the direct way is not what it was";
    EXPECT_GE(many_direct.second - few_direct.second, rows_added * 3 * 4);
}

// A background leaves out what its children cover with opaque backgrounds
// of their own (the box the table's cell area, the cell area its rows), and
// only that: the frame is the same to the byte as one drawn whole, and
// nothing is left out where a child's background would not cover (a fading
// table, a disabled cell area, translucent backgrounds).
TEST_F(TableTextBatchTest, BackgroundsLeaveOutOnlyWhatOpaqueChildrenCover) {
    build(8, 2, 80, true);
    if (!window_ready()) return;
    container* cells = t_->cells_;
    const container::cover_rect box_client = box_->client_rect(box_->position_);
    const auto box_hole = [&]() -> std::optional<container::cover_rect> {
        container::cover_rect r{};
        if (!box_->background_hole(box_->position_, 1.0f, static_cast<float>(box_->position_.y()), r)) return {};
        return r;
    };
    const auto cells_hole = [&]() -> std::optional<container::cover_rect> {
        container::cover_rect r{};
        // The opacity the cell area draws its rows with.
        const float opacity = std::min(t_->opacity_, 1.0f) * (cells->enabled_flag_ ? 1.0f : 0.5f);
        const vector2i cells_at = cells->get_absolute_position();
        if (!cells->background_hole(cells_at, opacity, static_cast<float>(cells_at.y()), r)) {
            return {};
        }
        return r;
    };
    // The cell area lies inside the box: all of it is the box's hole.
    const vector2i at = cells->get_absolute_position();
    ASSERT_TRUE(box_hole().has_value());
    EXPECT_EQ(*box_hole(), (container::cover_rect{at.x(), at.y(), at.x() + cells->size_.x(), at.y() + cells->size_.y()}));
    EXPECT_GE(at.x(), box_client[0]);
    // The rows, 160 wide and 16 high, make one hole in the cell area.
    ASSERT_TRUE(cells_hole().has_value());
    EXPECT_EQ(*cells_hole(), (container::cover_rect{at.x(), at.y(), at.x() + 160, at.y() + 8 * row_h}));

    struct step {
        const char* what;
        std::function<void()> apply;
        bool box_hole;
        bool cells_hole;
    };
    const std::vector<step> steps = {
        {"as built", [] {}, true, true},
        {"the table fading in",
         [&] {
             // Half way through its fade, which stands while the clock does.
             t_->visibility_time_ = toolkit_time_ms() - 150;
             t_->opacity_ = 0.5f;
         },
         false, false},
        {"the cell area disabled", [&] { cells->enabled_flag_ = false; }, false, false},
        {"translucent backgrounds", [&] { ui()->set_background_opacity(0.6f); }, false, false},
        {"the table moved half out of the box", [&] { t_->set_position(150, 120); }, true, true},
    };
    for (const step& s : steps) {
        s.apply();
        const std::vector<unsigned char> direct = frame_pixels(false);
        const std::vector<unsigned char> batched = frame_pixels(true);
        EXPECT_EQ(differing_bytes(batched, direct), 0) << s.what;
        EXPECT_EQ(box_hole().has_value(), s.box_hole) << s.what;
        EXPECT_EQ(cells_hole().has_value(), s.cells_hole) << s.what;
        if (box_hole()) {
            // Never past where the box lets its children show.
            const container::cover_rect h = *box_hole();
            EXPECT_GE(h[0], box_client[0]) << s.what;
            EXPECT_LE(h[2], box_client[2]) << s.what;
            EXPECT_LE(h[3], box_client[3]) << s.what;
        }
        // Put back.
        t_->visibility_time_ = 0;
        t_->opacity_ = 1.0f;
        cells->enabled_flag_ = true;
        ui()->set_background_opacity(1.0f);
    }
    set_batched(true);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
