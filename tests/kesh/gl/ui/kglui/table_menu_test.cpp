// A cell's contextual menu does not outlive its row: when the table shrinks
// while the menu of a cell that goes is open, the menu is closed and let go
// before the cell is deleted, and the interface keeps no trace of it. Run
// under AddressSanitizer, this also shows that nothing reaches a freed cell
// or menu afterwards. A windowed table keeps the row widgets of rows that go
// for rows that come: their cells keep the menus the cell factory gave them,
// and a right click on one opens its menu where the columns now lie.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/platform/x11/x_display.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

class TableMenuTest : public toolkit_test {
protected:
    void SetUp() override {
        toolkit_test::SetUp();
        kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
        ui()->on_resize(800, 600);
        box_ = new widget("box", 100, true, false, true);
        ui()->add_top_container(box_);
        box_->set_size(600, 400);
        box_->set_position(0, 0);
        t_ = new table("grid", 700);
        box_->add_item(t_);
        t_->set_position(10, 10);
        t_->set_table_size(6, 3);
        t_->set_row_height(20);
        t_->get_selection()->set_mode(table_select_mode::rows);
        t_->set_size(400, 200);
        t_->update_layout();
    }

    // A menu for cell (row, column), built without an opener.
    std::shared_ptr<contextual_menu> give_menu(int row, int column) {
        auto menu = std::make_shared<contextual_menu>("cell menu", 710);
        {
            auto cell = t_->get_cell(row, column);
            cell->set_contextual_menu(menu);
            cell->changed_ = true;
        }
        t_->update_layout();  // the cell's body takes the menu too
        return menu;
    }

    widget* box_ = nullptr;
    table* t_ = nullptr;
};

TEST_F(TableMenuTest, ShrinkingPastAnOpenCellMenuClosesAndFreesIt) {
    std::weak_ptr<contextual_menu> watch;
    {
        auto menu = give_menu(5, 1);
        watch = menu;
        ui()->open_contextual_menu(menu);
        ASSERT_EQ(ui()->get_popup(), menu.get());
        ASSERT_TRUE(ui()->menu_mode());
    }
    ASSERT_FALSE(watch.expired());  // held by the cell alone
    t_->set_table_size(3, 3);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ui()->get_popup(), nullptr);
    EXPECT_FALSE(ui()->menu_mode());
    // The interface goes on as usual: a frame's events, a click on a row.
    t_->update_layout();
    ui()->process_event_queues();
    ui()->on_mouse(60, 40, mouse_button_left, mouse_pressed);
    ui()->on_mouse(60, 40, mouse_button_left, mouse_released);
    ui()->process_event_queues();
    EXPECT_EQ(t_->row_count(), 3);
}

TEST_F(TableMenuTest, MenuKeptElsewhereIsClosedAndLeavesTheCells) {
    // The application keeps the menu too (it builds one per table).
    auto menu = give_menu(4, 0);
    ui()->open_contextual_menu(menu);
    ASSERT_EQ(ui()->get_popup(), menu.get());
    t_->set_table_size(2, 3);
    EXPECT_EQ(ui()->get_popup(), nullptr);
    EXPECT_FALSE(ui()->menu_mode());
    EXPECT_EQ(menu.use_count(), 1);
    // A later click goes to the table, not to the menu of a gone row.
    ui()->on_mouse(60, 40, mouse_button_left, mouse_pressed);
    ui()->on_mouse(60, 40, mouse_button_left, mouse_released);
    ui()->process_event_queues();
    EXPECT_EQ(ui()->get_popup(), nullptr);
}

TEST_F(TableMenuTest, MenusOfKeptCellsAndClosedMenusStay) {
    auto kept = give_menu(1, 2);
    auto closed = give_menu(5, 2);
    ui()->open_contextual_menu(kept);
    // Fewer rows: the open menu's cell stays and so does its menu; the menu
    // of a row that went is let go.
    t_->set_table_size(4, 3);
    EXPECT_EQ(ui()->get_popup(), kept.get());
    EXPECT_EQ(t_->get_cell(1, 2)->get_contextual_menu(), kept);
    EXPECT_EQ(closed.use_count(), 1);
    // Fewer columns: now the open menu's cell goes.
    t_->set_table_size(4, 2);
    EXPECT_EQ(ui()->get_popup(), nullptr);
    EXPECT_EQ(kept.use_count(), 1);
}

// Windowed, with one menu for every cell (the cell factory gives it, as an
// application does) and a filler that writes each cell's position.
class WindowedTableMenuTest : public TableMenuTest {
protected:
    void SetUp() override {
        TableMenuTest::SetUp();
        menu_ = std::make_shared<contextual_menu>("cell menu", 710);
        t_->set_cell_factory([this](int, int) -> item* {
            table_header_cell* cell = t_->make_default_cell();
            cell->set_contextual_menu(menu_);
            return cell;
        });
        t_->set_cell_filler([](int row, int column, table_cell_view& c) {
            c.set_text("r" + std::to_string(row) + "c" + std::to_string(column));
            c.set_string_id("r" + std::to_string(row) + "c" + std::to_string(column));
        });
        t_->set_resize_enabled(true);
        t_->set_min_column_width(40);
        t_->set_windowed(true);
        draw();
    }
    void draw() {
        t_->lay_out_for_draw();
        ui()->process_event_queues();
    }
    // Where a cell lies in the window, from the column headers' widths and
    // the rows' height (not from the cell widget that shows it).
    vector2i cell_point(int row, int column) {
        int x = 0;
        for (int k = 0; k < column; ++k) x += t_->get_column_header(k)->get_width();
        const vector2i cells = t_->cells_->get_absolute_position();
        return cells + vector2i{x + 12, row * t_->windowed_row_height() + t_->windowed_row_height() / 2};
    }
    void right_click(const vector2i& p) {
        ui()->on_mouse(p.x(), p.y(), mouse_button_right, mouse_pressed);
        ui()->on_mouse(p.x(), p.y(), mouse_button_right, mouse_released);
        ui()->process_event_queues();
    }
    // The separator right of a column dragged by dx pixels through the
    // interface's mouse input.
    void drag_separator(int column, int dx) {
        item* s = t_->column_separators_->items_[static_cast<std::size_t>(column)];
        const vector2i p = s->get_absolute_position() + vector2i{s->get_width() / 2, s->get_height() / 2};
        ui()->on_mouse(p.x(), p.y(), mouse_button_left, mouse_pressed);
        for (int step = 1; step <= 5; ++step) ui()->on_mouse(p.x() + dx * step / 5, p.y(), -1, -1);
        ui()->on_mouse(p.x() + dx, p.y(), mouse_button_left, mouse_released);
        ui()->process_event_queues();
        draw();
    }

    std::shared_ptr<contextual_menu> menu_;
};

TEST_F(WindowedTableMenuTest, RowWidgetsKeptForRowsThatComeOpenTheirCellMenuWhereTheColumnsNowLie) {
    const std::vector<item*> before = t_->cells_->items_;
    ASSERT_EQ(t_->held_row_count(), 6);
    // A column narrowed by its separator, the rows gone (a table emptied) and
    // heard again: the rows that come take the row widgets that went.
    const int width = t_->get_column_header(0)->get_width();
    drag_separator(0, -30);
    ASSERT_EQ(t_->get_column_header(0)->get_width(), width - 30);
    t_->set_table_size(0, 3);
    draw();
    ASSERT_EQ(t_->held_row_count(), 0);
    t_->set_table_size(6, 3);
    draw();
    ASSERT_EQ(std::set<item*>(t_->cells_->items_.begin(), t_->cells_->items_.end()),
              std::set<item*>(before.begin(), before.end()));
    // Each cell of a kept row widget opens the menu, and the click reaches
    // the cell of the row and column under the pointer.
    for (const auto& [row, column] : {std::pair{1, 1}, std::pair{4, 0}, std::pair{2, 2}}) {
        const vector2i p = cell_point(row, column);
        right_click(p);
        EXPECT_EQ(ui()->get_popup(), menu_.get()) << "row " << row << " column " << column << " at " << p.x() << ", " << p.y();
        EXPECT_EQ(t_->selection().selected_rows(), std::vector<int>{row}) << "row " << row << " column " << column;
        EXPECT_EQ(menu_->caller_text_, "r" + std::to_string(row) + "c" + std::to_string(column));
        ui()->set_popup(nullptr);
        ui()->end_menu_mode();
    }
    // A menu open for a row that goes closes; the row widget keeps it.
    right_click(cell_point(5, 1));
    ASSERT_EQ(ui()->get_popup(), menu_.get());
    t_->set_table_size(3, 3);
    draw();
    EXPECT_EQ(ui()->get_popup(), nullptr);
    EXPECT_FALSE(ui()->menu_mode());
    t_->set_table_size(6, 3);
    draw();
    right_click(cell_point(5, 1));
    EXPECT_EQ(ui()->get_popup(), menu_.get());
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
