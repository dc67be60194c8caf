// A table's row draws its plain cells straight from their parts
// (table_header_cell::draw_plain): the frame is the same to the byte as
// when every cell is drawn through the walk of the cell and its body, as
// cells change (texts of the same and of other widths, icon colours and
// pictures, a row selected or under the pointer, cells cut at the table's
// and the window's edges, a disabled cell), as they stop being plain (an
// edited text, a warning panel, a part of their own, a framed cell) and
// become plain again, and in frames that redraw only what changed. Only
// plain cells are drawn that way.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/skin.h"
#include "needed_frames_test_support.h"
#include "table_pixels_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using test::differing_bytes;

class TablePlainCellsTest : public table_window_test {
protected:
    static constexpr int rows = 16;
    static constexpr int columns = 3;

    void SetUp() override {
        table_window_test::SetUp();
        if (!window_ready()) return;
        const unsigned char texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        picture_ = std::make_unique<gl::texture_2d>(false);
        picture_->upload(2, 2, texels, GL_RGB, GL_RGBA8, GL_UNSIGNED_BYTE);
        build();
    }
    void TearDown() override {
        picture_.reset();
        table_window_test::TearDown();
    }

    // Numbers, a text longer than its cell, coloured icons, pictures, an
    // empty cell and an editable one; more rows than the table shows.
    void build() {
        t_->set_table_size(rows, columns);
        t_->set_row_height(header);
        for (int k = 0; k < columns; ++k) {
            auto h = t_->get_column_header(k);
            h->set_size(80, h->get_height());
            h->set_label("Column " + std::to_string(k));
            h->changed_ = true;
        }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                change(r, c, [&](table_header_cell& x) {
                    const int n = r * columns + c;
                    if (c == 1) x.set_label(r == 3 ? "" : "A name far too long for its cell " + std::to_string(r));
                    else x.set_label(std::to_string(100000 + n));
                    if (n % 3 == 0) x.set_icon_colours(colour4d{0.2 + 0.1 * (n % 7), 1.0, 0.0, 1.0});
                    if (n % 7 == 2) x.set_icon_texture(picture_.get());
                    if (n == 4) x.set_label_editable(true);
                });
            }
        }
        t_->get_selection()->set_mode(table_select_mode::rows);
        t_->set_size(236, 236);
        now_ += 1000;
        frame();
    }

    // Changes a cell through the table's handle, which tells the table
    // when it lets go.
    void change(int r, int c, const std::function<void(table_header_cell&)>& apply) {
        auto handle = t_->get_cell(r, c);
        auto* x = handle.as<table_header_cell>();
        ASSERT_NE(x, nullptr);
        apply(*x);
    }

    // Plain cells drawn straight from their parts, or every cell through
    // its parts' walk.
    void set_flat(bool flat) {
        for (int i = 0; i < t_->cells_->row_widget_count(); ++i) t_->cells_->row_widget(i)->draws_plain_cells_ = flat;
    }

    // A whole frame, read back, and the cells draw_plain drew in it.
    std::vector<unsigned char> frame_pixels(bool flat, std::uint64_t* drawn_flat = nullptr) {
        set_flat(flat);
        if (before_frame_) before_frame_();
        const std::uint64_t before = table_header_cell::plain_draws();
        frame();
        if (drawn_flat != nullptr) *drawn_flat = table_header_cell::plain_draws() - before;
        return test::read_back_all(window_size, window_size);
    }

    // The frames the toolkit asks for, as the program draws them: only the
    // rectangles around what changed when it may, else the whole window.
    void needed_frames(bool flat) {
        set_flat(flat);
        (void)draw_needed_frames(*ui(), now_, 50, window_size, [this] { frame(); });
    }

    std::unique_ptr<gl::texture_2d> picture_;
    std::function<void()> before_frame_;  // puts frame-counted looks back
};

TEST_F(TablePlainCellsTest, FramesAreTheSameDrawnFlatOrThroughTheParts) {
    if (!window_ready()) return;
    struct step {
        const char* what;
        std::function<void()> apply;
        // Cells in view that stop or start being plain with the step.
        int plain_change;
    };
    const std::vector<step> steps = {
        {"as built", [] {}, 0},
        {"texts of the same width", [&] { change(0, 0, [](table_header_cell& x) { x.set_label("100009"); }); }, 0},
        {"texts of other widths",
         [&] {
             change(0, 2, [](table_header_cell& x) { x.set_label("7"); });
             change(2, 0, [](table_header_cell& x) { x.set_label("A text wider than its column, cut at its edge"); });
         },
         0},
        {"an icon's colour",
         [&] { change(1, 0, [](table_header_cell& x) { x.set_icon_colours(colour4d{0.0, 0.0, 1.0, 1.0}); }); }, 0},
        {"an icon's picture set and taken away",
         [&] {
             change(2, 1, [&](table_header_cell& x) { x.set_icon_texture(picture_.get()); });
             change(0, 0, [](table_header_cell& x) { x.set_icon_texture(nullptr); });
         },
         0},
        {"a row selected",
         [&] {
             ui()->on_mouse(tx + 40, row_y(2), mouse_button_left, mouse_pressed);
             ui()->on_mouse(tx + 40, row_y(2), mouse_button_left, mouse_released);
         },
         0},
        {"the pointer over a row", [&] { ui()->on_mouse_move(tx + 100, row_y(4)); }, 0},
        {"a disabled cell",
         [&] {
             change(3, 0, [](table_header_cell& x) {
                 x.enabled_flag_ = false;
                 x.look_changed();
             });
         },
         0},
        {"a cell being edited",
         [&] {
             change(1, 1, [&](table_header_cell& x) {
                 x.set_label_editable(true);
                 x.label_->set_editing(true);
                 // The caret blinks by frames: every frame shows the same phase.
                 label* editor = x.label_;
                 before_frame_ = [editor] { editor->blink_counter_ = 10; };
             });
         },
         -1},
        {"the edit ended",
         [&] {
             // As the table does when the edit's event comes: the cell is
             // laid out again.
             change(1, 1, [](table_header_cell& x) {
                 x.label_->set_editing(false);
                 x.changed_ = true;
             });
             // The edit's event goes out before the next frame, as after
             // the input that ended it.
             ui()->process_event_queues();
             before_frame_ = nullptr;
         },
         +1},
        {"a warning panel",
         [&] { change(0, 1, [](table_header_cell& x) { x.set_label_skin_type(skin_type_label_warning); }); }, -1},
        {"the panel gone",
         [&] { change(0, 1, [](table_header_cell& x) { x.set_label_skin_type(skin_type_plain); }); }, +1},
        {"a part of the cell's own",
         [&] {
             change(2, 2, [](table_header_cell& x) {
                 x.body_->unlock_size_update(false);
                 x.body_->add_item(new label("!", invalid_id));
                 x.body_->lock_size_update();
                 x.changed_ = true;
             });
         },
         -1},
        {"scrolled", [&] { t_->scroll_to_row(12); }, 0},
        {"the table narrower than its columns", [&] { t_->set_size(150, 200); }, 0},
        {"the table half out of the window", [&] { t_->set_position(160, 150); }, 0},
    };
    std::optional<std::uint64_t> plain;
    for (const step& s : steps) {
        s.apply();
        now_ += 50;
        (void)frame_pixels(true);  // what the step starts settles
        std::uint64_t drawn_flat = 0;
        std::uint64_t drawn_walked = 0;
        const std::vector<unsigned char> walked = frame_pixels(false, &drawn_walked);
        const std::vector<unsigned char> flat = frame_pixels(true, &drawn_flat);
        const std::vector<unsigned char> walked_again = frame_pixels(false);
        ASSERT_EQ(differing_bytes(walked_again, walked), 0) << s.what << ": the frame itself changes";
        EXPECT_EQ(differing_bytes(flat, walked), 0) << s.what;
        EXPECT_EQ(drawn_walked, 0u) << s.what;
        EXPECT_GT(drawn_flat, 0u) << s.what;
        // The cells that stop being plain are drawn the other way, and
        // those that become plain again this way.
        if (plain && s.plain_change != 0) {
            EXPECT_EQ(static_cast<std::int64_t>(drawn_flat), static_cast<std::int64_t>(*plain) + s.plain_change)
                << s.what;
        }
        plain = drawn_flat;
    }
}

// Framed cells (selected by cell) draw their own background: none is drawn
// flat, and the frame is the same.
TEST_F(TablePlainCellsTest, FramedCellsAreDrawnThroughTheirParts) {
    if (!window_ready()) return;
    t_->get_selection()->set_mode(table_select_mode::cells);
    t_->get_selection()->select(vector2i{1, 1});
    now_ += 50;
    (void)frame_pixels(true);
    std::uint64_t drawn_flat = 0;
    const std::vector<unsigned char> walked = frame_pixels(false);
    const std::vector<unsigned char> flat = frame_pixels(true, &drawn_flat);
    EXPECT_EQ(differing_bytes(flat, walked), 0);
    EXPECT_EQ(drawn_flat, 0u);
}

// Frames that redraw only the rectangles around what changed draw the
// plain cells there as the walk through their parts does, and end with the
// picture of a whole frame: a text that changes, shrinks and grows (past
// its cell, in the last column too, where the cell moves its label), an
// icon's colour, a row's selection, the pointer's row.
TEST_F(TablePlainCellsTest, PartialFramesAreTheSameDrawnFlatOrThroughTheParts) {
    if (!window_ready()) return;
    struct step {
        const char* what;
        std::function<void(int)> apply;  // with 0, then 1
    };
    // A cell's text `from`, then `to`.
    const auto text = [&](int r, int c, const char* from, const char* to) {
        return [=, this](int k) { change(r, c, [&](table_header_cell& x) { x.set_label(k == 0 ? from : to); }); };
    };
    const char* const long_text = "A text too long for its cell";
    const std::vector<step> steps = {
        {"a text", text(1, 0, "100004", "100005")},
        {"a text shrinking", text(2, 2, "100008", "8")},
        {"a text growing", text(3, 0, "1", long_text)},
        {"a text growing in the last column", text(3, 2, "1", long_text)},
        {"a text shrinking in the last column", text(5, 2, long_text, "1")},
        {"a text growing beside a picture in the last column", text(0, 2, "1", long_text)},
        {"an icon's colour",
         [&](int k) {
             change(0, 0, [k](table_header_cell& x) {
                 x.set_icon_colours(k == 0 ? colour4d{1.0, 0.0, 0.0, 1.0} : colour4d{0.0, 0.0, 1.0, 1.0});
             });
         }},
        {"a row selected", [&](int k) { t_->get_selection()->select(vector2i{k == 0 ? 5 : 6, 0}); }},
        {"the pointer's row", [&](int k) { ui()->on_mouse_move(tx + 100, row_y(k == 0 ? 7 : 8)); }},
    };
    for (const step& s : steps) {
        std::vector<std::vector<unsigned char>> pictures;
        std::vector<std::uint64_t> drawn;
        for (const bool flat : {false, true}) {
            // From the same whole frame, the change in a frame of its own.
            s.apply(0);
            ui()->request_redraw();
            needed_frames(flat);
            s.apply(1);
            const std::uint64_t before = table_header_cell::plain_draws();
            needed_frames(flat);
            drawn.push_back(table_header_cell::plain_draws() - before);
            pictures.push_back(test::read_back_all(window_size, window_size));
            EXPECT_EQ(differing_bytes(pictures.back(), frame_pixels(flat)), 0)
                << s.what << (flat ? ", drawn flat" : ", drawn through the parts") << ": not as a whole frame";
        }
        EXPECT_EQ(differing_bytes(pictures[1], pictures[0]), 0) << s.what;
        EXPECT_EQ(drawn[0], 0u) << s.what;
        EXPECT_GT(drawn[1], 0u) << s.what;
    }
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
