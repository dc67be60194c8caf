// The table's cell menu and column resizing, through the toolkit's own
// events delivered to the panel as the application delivers them.

#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "monitoring_panel_test_support.h"

namespace kesh::panel_tests {
namespace {

class panel_menus : public panel_test {
protected:
    void SetUp() override {
        panel_test::SetUp();
        // The application hands every action it does not handle to the panel.
        ui()->set_event_callback([this](const kglui::event& e) {
            if (panel_->on_action(e)) ++handled_;
        });
        build();
    }
    kglui::menu_button* entry(int offset) {
        for (kglui::item* i : panel_->cell_menu()->get_items_widget()->items_) {
            if (auto* b = dynamic_cast<kglui::menu_button*>(i); b != nullptr && b->get_id() == base + offset) return b;
        }
        return nullptr;
    }
    int handled_ = 0;
};

TEST_F(panel_menus, every_cell_shares_one_menu_with_the_two_entries) {
    add_device(1);
    add_device(2);
    refresh();
    const auto& menu = panel_->cell_menu();
    ASSERT_TRUE(menu);
    const auto& entries = menu->get_items_widget()->items_;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]->get_label(), "Remove Selection");
    EXPECT_EQ(entries[0]->get_id(), base + panel_id_remove_selection);
    EXPECT_NE(dynamic_cast<kglui::line*>(entries[1]), nullptr);
    EXPECT_EQ(entries[2]->get_label(), "Reset Column Width");
    EXPECT_EQ(entries[2]->get_id(), base + panel_id_reset_widths);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 11; ++c) EXPECT_EQ(cell(r, c)->get_contextual_menu(), menu) << r << "," << c;
    }
}

TEST_F(panel_menus, choosing_remove_selection_removes_the_selected_rows) {
    for (int id : {5, 6, 7}) add_device(id);
    refresh();
    {
        auto selection = table()->get_selection();
        selection->select(kglui::vector2i{1, 0});
    }
    kglui::menu_button* remove = entry(panel_id_remove_selection);
    ASSERT_NE(remove, nullptr);
    remove->send_menu_event(cell(1, 3)->get_id(), cell(1, 3)->get_string_id());
    ui()->process_event_queues();
    EXPECT_EQ(handled_, 1);
    EXPECT_TRUE(state().devices_.contains(5));
    EXPECT_FALSE(state().devices_.contains(6));
    EXPECT_TRUE(state().devices_.contains(7));
    refresh();
    EXPECT_EQ(panel_->row_ids(), (std::vector<int>{5, 7}));
}

TEST_F(panel_menus, choosing_reset_column_width) {
    layout().columns[0].width = 333;
    refresh();
    EXPECT_EQ(table()->get_column_header(0)->get_width(), 333);
    entry(panel_id_reset_widths)->send_menu_event(kglui::invalid_id, "");
    ui()->process_event_queues();
    refresh();
    EXPECT_EQ(table()->get_column_header(0)->get_width(), 120);
    EXPECT_EQ(table()->get_width(), 1320);
}

TEST_F(panel_menus, a_dragged_column_separator_stores_the_width) {
    add_device(1);
    refresh();
    kglui::table* t = table();
    kglui::event drag;
    drag.event_type = kglui::event_kind::line_dragged;
    drag.a_data = 30;
    t->on_separator_event(0, true, drag);
    ui()->process_event_queues();
    EXPECT_EQ(handled_, 1);
    EXPECT_EQ(layout().columns[0].width, 150);
    // The refresh keeps the dragged width.
    refresh();
    EXPECT_EQ(t->get_column_header(0)->get_width(), 150);

    // A row separator's drag stores nothing in the columns.
    kglui::event row_drag;
    row_drag.event_type = kglui::event_kind::line_dragged;
    row_drag.b_data = 10;
    t->on_separator_event(0, false, row_drag);
    ui()->process_event_queues();
    for (const auto& [id, c] : layout().columns) EXPECT_EQ(c.width, id == 0 ? 150 : 120) << id;

    // The table resized with its grip: the stored size follows.
    t->set_size(800, 350);
    t->notify(kglui::event_kind::resized);
    ui()->process_event_queues();
    EXPECT_EQ(layout().size[0], 800);
    EXPECT_EQ(layout().size[1], 350);
}

TEST_F(panel_menus, a_header_narrower_than_its_title_is_not_laid_out_again_each_refresh) {
    add_device(1);
    layout().columns[4].width = 60;
    refresh();
    kglui::table* t = table();
    // "Residual (mm)" needs more than 60 pixels: the header is 60 all the
    // same (its title cut), and a refresh with nothing changed leaves the
    // table clean.
    EXPECT_EQ(t->get_column_header(4)->get_width(), 60);
    t->update_layout();
    refresh();
    EXPECT_FALSE(t->is_dirty());
}

}  // namespace
}  // namespace kesh::panel_tests
