// A cell's contextual menu does not outlive its row: when the table shrinks
// while the menu of a cell that goes is open, the menu is closed and let go
// before the cell is deleted, and the interface keeps no trace of it. Run
// under AddressSanitizer, this also shows that nothing reaches a freed cell
// or menu afterwards.

#include <gtest/gtest.h>

#include <memory>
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

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
