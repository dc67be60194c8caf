// The table's header and row drags as drawn, through the interface's mouse
// input in a GL window: a column separator dragged to the right moves on
// screen and widens its column, and rows dragged over the table show the
// white drop marker at the row boundary and land there on release.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "table_pixels_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

class TableDragPixelsTest : public table_window_test {
protected:
    void SetUp() override {
        table_window_test::SetUp();
        if (!window_ready()) return;
        ui()->set_event_callback([this](const event& e) { events_.push_back(e); });
    }

    void build(int rows, int columns, int column_width) {
        t_->set_table_size(rows, columns);
        t_->set_row_height(header);
        t_->set_resize_enabled(true);
        for (int k = 0; k < columns; ++k) {
            auto h = t_->get_column_header(k);
            h->set_size(column_width, h->get_height());
            h->changed_ = true;
        }
        t_->get_selection()->set_mode(table_select_mode::rows);
        t_->set_size(200, 150);
        now_ += 1000;
        frame();
    }

    // The brightest red value on a horizontal run of the header band.
    int brightest_near(int x0, int y) {
        int best = 0;
        for (int x = x0 - 4; x <= x0 + 4; ++x) best = std::max(best, pixel(x, y)[0]);
        return best;
    }

    std::vector<event> events_;
};

TEST_F(TableDragPixelsTest, DraggedSeparatorMovesAndWidensItsColumn) {
    build(3, 2, 80);
    const int band_y = ty + header / 2;
    ASSERT_GT(brightest_near(tx + 80, band_y), 30);
    ASSERT_LT(brightest_near(tx + 110, band_y), 10);
    // Press on the separator of column 0, drag 30 pixels right, release.
    ui()->on_mouse(tx + 80, band_y, mouse_button_left, mouse_pressed);
    ui()->on_mouse(tx + 95, band_y, -1, -1);
    ui()->on_mouse(tx + 110, band_y, -1, -1);
    ui()->on_mouse(tx + 110, band_y, mouse_button_left, mouse_released);
    ui()->on_mouse_move(230, 230);
    frame();
    EXPECT_EQ(t_->get_column_header(0)->get_width(), 110);
    EXPECT_GT(brightest_near(tx + 110, band_y), 30);
    EXPECT_LT(brightest_near(tx + 80, band_y), 10);
    // The column's cells follow: the second column's cells start at 110.
    EXPECT_EQ(t_->get_cell(0, 1)->get_position().x(), 110);
    int reported = 0;
    for (const event& e : events_)
        if (e.event_type == event_kind::resized) reported = static_cast<int>(e.d_value);
    EXPECT_EQ(reported, 110);
}

TEST_F(TableDragPixelsTest, SeparatorDraggedBelowTheTitleNarrowsTheColumnAndReportsItsWidth) {
    build(3, 2, 80);
    t_->get_column_header(0)->set_label("Name");
    frame();
    const int band_y = ty + header / 2;
    ui()->on_mouse(tx + 80, band_y, mouse_button_left, mouse_pressed);
    ui()->on_mouse(tx + 40, band_y, -1, -1);
    ui()->on_mouse(tx + 2, band_y, -1, -1);
    ui()->on_mouse(tx + 2, band_y, mouse_button_left, mouse_released);
    const int kept = t_->get_column_header(0)->get_width();
    EXPECT_EQ(kept, 2);  // narrower than "Name": the title is cut, the column narrows
    int reports = 0;
    for (const event& e : events_) {
        if (e.event_type != event_kind::resized) continue;
        ++reports;
        EXPECT_GE(e.d_value, kept);
    }
    ASSERT_GT(reports, 0);
    EXPECT_EQ(events_.back().event_type, event_kind::resized);
    EXPECT_EQ(events_.back().d_value, kept);
}

TEST_F(TableDragPixelsTest, DraggedRowsShowTheDropMarkerAndLandOnRelease) {
    build(6, 2, 90);
    t_->set_rows_draggable(true);
    t_->set_cells_draggable(true);
    {
        for (int r = 0; r < 6; ++r) t_->get_cell(r, 0)->set_label("r" + std::to_string(r));
    }
    frame();
    const int x = tx + 150;
    // Press on row 1 and drag it down over row 4's lower half.
    ui()->on_mouse(x, row_y(1), mouse_button_left, mouse_pressed);
    ui()->on_mouse(x, row_y(1) + 5, -1, -1);
    ASSERT_TRUE(ui()->dragging_);
    // Past the last row's middle: the marker lies inside the last row's
    // lower edge.
    ui()->on_mouse(x, row_y(5) + 4, -1, -1);
    frame();
    ASSERT_EQ(t_->drop_row_, 6);
    const int end = ty + header + 6 * row_h;
    int end_marker = 0;
    for (int y = end - 4; y <= end - 1; ++y) end_marker = std::max(end_marker, pixel(x, y)[1]);
    EXPECT_GT(end_marker, 240);
    ui()->on_mouse(x, row_y(4) + 3, -1, -1);
    frame();
    ASSERT_EQ(t_->drop_row_, 5);
    // A white line on the boundary between rows 4 and 5, grey rows around it.
    const int boundary = ty + header + 5 * row_h;
    int whitest = 0;
    for (int y = boundary - 1; y <= boundary + 3; ++y) whitest = std::max(whitest, pixel(x, y)[1]);
    EXPECT_GT(whitest, 240);
    EXPECT_LT(pixel(x, row_y(3))[1], 120);
    EXPECT_LT(pixel(x, boundary - 6)[1], 120);
    ui()->on_mouse(x, row_y(4) + 3, mouse_button_left, mouse_released);
    ui()->on_mouse_move(230, 240);
    frame();
    EXPECT_FALSE(ui()->dragging_);
    EXPECT_EQ(t_->get_cell(4, 0).as<table_header_cell>()->text(), "r1");
    EXPECT_EQ(t_->get_cell(1, 0).as<table_header_cell>()->text(), "r2");
    EXPECT_EQ(t_->selection().int_set_to_vector(), (std::vector<int>{4}));
    // No marker once the drag is over.
    int after = 0;
    for (int y = boundary - 1; y <= boundary + 3; ++y) after = std::max(after, pixel(x, y)[1]);
    EXPECT_LT(after, 120);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
