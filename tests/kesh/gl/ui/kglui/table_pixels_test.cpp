// The table as drawn: row parity greys, a row selected by a click through
// the interface's mouse input, hover brightening, the black header band with
// its separators, and a horizontal scroll that moves headers and cells
// together. Read back pixel by pixel; probes stay away from text and from
// the one-pixel separator lines' anti-aliased edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kesh/gl/ui/kglui/slider.h"
#include "table_pixels_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// The background grey a row of colour c (ten times the grey) is drawn with.
int shade(double c) {
    return static_cast<int>(0.1 * c * 255.0 + 0.5);
}

class TablePixelsTest : public table_window_test {
protected:
    // A table of the given grid, column width and mode, faded in.
    void build(int rows, int columns, int column_width, table_select_mode mode) {
        t_->set_table_size(rows, columns);
        t_->set_row_height(header);
        for (int k = 0; k < columns; ++k) {
            auto h = t_->get_column_header(k);
            h->set_size(column_width, h->get_height());
            h->changed_ = true;
        }
        t_->get_selection()->set_mode(mode);
        t_->set_size(200, 150);
        now_ += 1000;
        frame();
    }
};

TEST_F(TablePixelsTest, RowsAlternateTheirGreys) {
    build(6, 2, 90, table_select_mode::rows);
    const rgb backdrop = pixel(230, 200);
    const rgb even = pixel(tx + 40, row_y(0));
    const rgb odd = pixel(tx + 40, row_y(1));
    EXPECT_NEAR(even[0], shade(1.176), 2);
    EXPECT_NEAR(odd[0], shade(1.764), 2);
    EXPECT_NEAR(pixel(tx + 40, row_y(2))[0], shade(1.176), 2);
    EXPECT_EQ(even[0], even[2]);
    EXPECT_NE(backdrop, even);
}

TEST_F(TablePixelsTest, ClickedRowTakesTheSelectedColour) {
    build(6, 2, 90, table_select_mode::rows);
    ui()->on_mouse(tx + 40, row_y(3), mouse_button_left, mouse_pressed);
    ui()->on_mouse(tx + 40, row_y(3), mouse_button_left, mouse_released);
    frame();
    EXPECT_EQ(t_->selection().int_set_to_vector(), (std::vector<int>{3}));
    // Away from the pointer's row hover: the whole row, both columns.
    ui()->on_mouse_move(230, 230);
    frame();
    const rgb selected = pixel(tx + 150, row_y(3));
    EXPECT_NEAR(selected[0], shade(5.372), 2);
    EXPECT_NEAR(selected[1], shade(2.313), 2);
    EXPECT_NEAR(selected[2], shade(2.313), 2);
    EXPECT_NEAR(pixel(tx + 150, row_y(2))[0], shade(1.176), 2);
}

TEST_F(TablePixelsTest, HoveredRowBrightens) {
    build(6, 2, 90, table_select_mode::rows);
    ui()->on_mouse_move(tx + 40, row_y(1));
    frame();
    EXPECT_NEAR(pixel(tx + 150, row_y(1))[0], shade(1.764 + 2.0), 2);
    EXPECT_NEAR(pixel(tx + 150, row_y(0))[0], shade(1.176), 2);
    ui()->on_mouse_move(230, 230);
    frame();
    EXPECT_NEAR(pixel(tx + 150, row_y(1))[0], shade(1.764), 2);
}

TEST_F(TablePixelsTest, HeaderBandIsBlackWithGreySeparators) {
    build(3, 2, 90, table_select_mode::rows);
    const int band_y = ty + header / 2;
    EXPECT_EQ(pixel(tx + 40, band_y), (rgb{0, 0, 0}));
    EXPECT_EQ(pixel(tx + 140, band_y), (rgb{0, 0, 0}));
    // The separator of column 0 straddles x = 90 inside the band.
    int brightest = 0;
    for (int x = tx + 86; x <= tx + 94; ++x) brightest = std::max(brightest, pixel(x, band_y)[0]);
    EXPECT_NEAR(brightest, shade(2.0), 6);
    // The backdrop next to the table is not black.
    EXPECT_GT(pixel(230, band_y)[0], 10);
    // No header row: the rows start at the top.
    t_->set_row_height(0);
    frame();
    EXPECT_NEAR(pixel(tx + 40, ty + row_h / 2)[0], shade(1.176), 2);
}

TEST_F(TablePixelsTest, HorizontalScrollMovesHeadersAndCellsTogether) {
    // Two columns of 120 in a table 200 wide; cell (0, 1) selected shows its
    // pressed grey, cell (0, 0) black.
    build(3, 2, 120, table_select_mode::cells);
    { t_->get_selection()->select({0, 1}); }
    frame();
    ASSERT_TRUE(t_->cells_->h_bar_shown_);
    const int probe_x = tx + 100;
    const int band_y = ty + header / 2;
    auto separator_near = [&](int x0) {
        int brightest = 0;
        for (int x = x0 - 4; x <= x0 + 4; ++x) brightest = std::max(brightest, pixel(x, band_y)[0]);
        return brightest;
    };
    EXPECT_EQ(pixel(probe_x, row_y(0)), (rgb{0, 0, 0}));
    EXPECT_NEAR(pixel(tx + 140, row_y(0))[0], shade(2.0), 2);
    EXPECT_GT(separator_near(tx + 120), 30);
    EXPECT_LT(separator_near(tx + 80), 10);

    slider* bar = t_->cells_->get_horizontal_scroll_bar();
    ASSERT_NE(bar, nullptr);
    bar->value_ = 1.0;
    t_->cells_->apply_scroll_offsets();
    frame();
    // Content 240 wide in 200: both moved 40 pixels left.
    EXPECT_NEAR(pixel(probe_x, row_y(0))[0], shade(2.0), 2);
    EXPECT_GT(separator_near(tx + 80), 30);
    EXPECT_LT(separator_near(tx + 120), 10);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
