// The panel with many devices: every device is a row (the scroll bar is
// sized by all of them), a row scrolled into view shows its own device, and
// the picture of the table scrolled to its middle.
//
// With KESH_PANEL_SNAPSHOT_DIR set, the pictures of 12 and 10,000 devices
// scrolled to the middle are written there as PNG files (panel_12.png,
// panel_10000.png), for comparing the look before and after a change;
// KESH_PANEL_SNAPSHOT_SKINS names a skin folder to draw them with.

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/picture.h"
#include "monitoring_panel_test_support.h"

namespace kesh::panel_tests {
namespace {

class panel_scale : public gl_panel_test {
protected:
    void SetUp() override {
        gl_panel_test::SetUp();
        if (IsSkipped()) return;
        if (const char* skins = std::getenv("KESH_PANEL_SNAPSHOT_SKINS")) ui()->set_skin(skins);
        trk::merrow_monitoring_interface_access::running(m()) = true;
    }
    void TearDown() override {
        if (monitoring_) trk::merrow_monitoring_interface_access::running(m()) = false;
        gl_panel_test::TearDown();
    }

    // n devices with ids from 100 on, every value fixed, all shown.
    void add_devices(int n) {
        m().update([&](auto& s) {
            for (int i = 0; i < n; ++i) {
                const int id = 100 + i;
                trk::strell_monitoring_data& d = s.devices_[id];
                d.id.assign(id);
                d.user_data.assign("Strell " + std::to_string(i));
                d.moving_light_count.assign(i % 7);
                d.camera_count.assign(i % 9);
                d.residual.assign(0.0001 * (i % 200));
                d.signal_strength.assign((i % 101) / 100.0);
                d.filter_group_name.assign("Stage");
                d.smoothness.assign(0.5);
                d.extrapolation.assign(0.1);
                d.longevity.assign(5000.0);
                d.last_seen.assign(i % 7000);
            }
        });
        layout().size = {1400, 600};
    }
    void build_and_refresh() {
        build();
        panel_->find_group()->set_position(0, 0);
        m().update([&](auto& s) {
            s.last_receive_cycle_ = now_ + 1000;
        });
        refresh();
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            ui_now_ += 400;
            frame();
        }
    }
    kglui::container* cell_area() { return table()->cells_; }
    void scroll_to_middle() {
        cell_area()->set_vertical_scroll(0.5);
        settle();
    }
    // The rows whose Strell ID cells lie inside the cell area's visible part,
    // as (row, text) in row order.
    std::vector<std::pair<int, std::string>> shown_ids() {
        std::vector<std::pair<int, std::string>> out;
        kglui::container* area = cell_area();
        const kglui::vector2i top = area->get_absolute_position();
        const int bottom = top.y() + area->get_height();
        for (int r = 0; r < table()->row_count(); ++r) {
            kglui::table_header_cell* c = cell(r, 0);
            if (c == nullptr) continue;
            const int y = c->get_absolute_position().y();
            if (y < top.y() || y + c->get_height() > bottom) continue;
            out.emplace_back(r, c->text());
        }
        return out;
    }
    void save_snapshot(const std::string& name) {
        const char* dir = std::getenv("KESH_PANEL_SNAPSHOT_DIR");
        if (dir == nullptr) return;
        picture_rgb shot(window_width, window_height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        std::vector<unsigned char> rows(static_cast<std::size_t>(window_width) * window_height * 3);
        glReadPixels(0, 0, window_width, window_height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        // Rows come bottom first, as the picture keeps them.
        for (int y = 0; y < window_height; ++y) {
            const unsigned char* from = rows.data() + static_cast<std::size_t>(y) * window_width * 3;
            std::copy(from, from + window_width * 3, shot.pixel(0, y));
        }
        EXPECT_TRUE(save_png(std::string(dir) + "/" + name, shot));
    }
};

TEST_F(panel_scale, ten_thousand_devices_are_ten_thousand_rows_and_scroll_into_view) {
    add_devices(10000);
    build_and_refresh();
    kglui::table* t = table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->row_count(), 10000);
    EXPECT_EQ(panel_->row_ids().size(), 10000u);
    EXPECT_EQ(panel_->row_ids()[5000], 5100);
    // Cell widgets exist for the rows in view only (the table is 600 high).
    EXPECT_LE(t->held_row_count(), 600 / kglui::default_item_height + 2);
    EXPECT_LE(t->cells_->items_.size(), static_cast<std::size_t>(600 / kglui::default_item_height + 2));
    // The scroll bar stands for every row: the content is 10,000 rows high.
    EXPECT_EQ(cell_area()->get_content_size().y(), 10000 * kglui::default_item_height);
    ASSERT_TRUE(cell_area()->v_bar_shown_);

    scroll_to_middle();
    const auto shown = shown_ids();
    ASSERT_FALSE(shown.empty());
    // About the middle of 10,000 rows, each showing its own device.
    EXPECT_NEAR(shown.front().first, 5000 - 600 / 16 / 2, 40);
    for (const auto& [row, text] : shown) EXPECT_EQ(text, std::to_string(100 + row)) << row;
    EXPECT_EQ(cell_text(shown.front().first, 1), "Strell " + std::to_string(shown.front().first));
    save_snapshot("panel_10000.png");
}

TEST_F(panel_scale, a_table_reaching_past_the_window_holds_only_the_rows_the_window_shows) {
    add_devices(10000);
    layout().size = {1400, 2000};
    build_and_refresh();
    scroll_to_middle();
    kglui::table* t = table();
    ASSERT_NE(t, nullptr);
    const int top = cell_area()->get_absolute_position().y();
    ASSERT_LT(top, window_height);
    ASSERT_GT(top + cell_area()->get_height(), window_height);
    // Every held row shows some of itself above the window's bottom edge,
    // and they are as many as the rows there (one of them cut at each edge
    // at most).
    int lowest = std::numeric_limits<int>::min();
    for (kglui::item* row : cell_area()->items_) {
        const int y = row->get_absolute_position().y();
        EXPECT_LT(y, window_height);
        EXPECT_GT(y + row->get_height(), top);
        lowest = std::max(lowest, y);
    }
    EXPECT_GE(lowest + kglui::default_item_height, window_height);
    const int band = window_height - top;
    EXPECT_GE(t->held_row_count(), band / kglui::default_item_height);
    EXPECT_LE(t->held_row_count(), band / kglui::default_item_height + 2);
    for (int r = t->first_held_row(); r < t->first_held_row() + t->held_row_count(); ++r)
        EXPECT_EQ(cell_text(r, 0), std::to_string(100 + r)) << r;
}

TEST_F(panel_scale, remove_selection_takes_the_selected_rows_also_out_of_view) {
    add_devices(10000);
    build_and_refresh();
    kglui::table* t = table();
    {
        auto selection = t->get_selection();
        for (int row = 2000; row <= 7999; ++row) selection->select(kglui::vector2i{row, 0});
        selection->select(kglui::vector2i{3, 0});
    }
    panel_->on_action(action(panel_id_remove_selection));
    refresh();
    EXPECT_EQ(t->row_count(), 10000 - 6001);
    EXPECT_TRUE(t->selection().int_set_to_vector().empty());
    m().read([&](const auto& s) {
        EXPECT_EQ(s.devices_.size(), 10000u - 6001u);
        for (int id : {100 + 3, 100 + 2000, 100 + 5000, 100 + 7999}) EXPECT_FALSE(s.devices_.contains(id)) << id;
        for (int id : {100 + 2, 100 + 4, 100 + 1999, 100 + 8000}) EXPECT_TRUE(s.devices_.contains(id)) << id;
    });
}

TEST_F(panel_scale, twelve_devices_fit_without_scrolling) {
    add_devices(12);
    build_and_refresh();
    scroll_to_middle();
    const auto shown = shown_ids();
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown.front(), (std::pair<int, std::string>{0, "100"}));
    EXPECT_EQ(shown.back(), (std::pair<int, std::string>{11, "111"}));
    save_snapshot("panel_12.png");
}

}  // namespace
}  // namespace kesh::panel_tests

namespace kesh::panel_tests {
namespace {

// The rows follow what the receiver merges: new ids, and labels that move
// devices in or out of a group filtering by label; merges of other fields
// leave the rows as they are.
TEST_F(panel_test, the_rows_follow_merged_ids_and_labels) {
    const auto record = [](int id) {
        trk::strell_monitoring_data r;
        r.set_all_changed(false);
        r.id.value = id;
        return r;
    };
    const auto merge = [this](std::vector<trk::strell_monitoring_data> records) {
        m().update([&](auto& s) {
            s.devices_.merge(records);
        });
    };
    add_device(1, "Maple");
    add_device(2, "Birch");
    m().update([&](auto& s) {
        s.filter_groups_.emplace_back("Trees", "900-999, Maple");
        s.current_filter_ = 0;
    });
    build();
    refresh();
    EXPECT_EQ(panel_->row_ids(), (std::vector<int>{1}));

    std::vector<trk::strell_monitoring_data> ages{record(1), record(2)};
    for (auto& r : ages) r.last_seen.assign(5);
    merge(ages);
    EXPECT_FALSE(panel_->update_panel());  // within the send period: nothing
    refresh();
    EXPECT_EQ(panel_->row_ids(), (std::vector<int>{1}));

    std::vector<trk::strell_monitoring_data> renamed{record(2)};
    renamed[0].user_data.assign("Red Maple");
    merge(renamed);
    refresh();
    EXPECT_EQ(panel_->row_ids(), (std::vector<int>{1, 2}));
    trk::strell_monitoring_data fresh = record(0);
    fresh.user_data.assign("Maple 0");
    merge({fresh});
    refresh();
    EXPECT_EQ(panel_->row_ids(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(table()->row_count(), 3);
    EXPECT_EQ(cell_text(0, 1), "Maple 0");
    // The group changes: every row again.
    m().update([&](auto& s) {
        s.current_filter_ = -1;
    });
    refresh();
    EXPECT_EQ(panel_->row_ids(), (std::vector<int>{0, 1, 2}));
    m().update([&](auto& s) {
        s.filter_groups_[0].set_filter("1");
        s.current_filter_ = 0;
    });
    refresh();
    EXPECT_EQ(panel_->row_ids(), (std::vector<int>{1}));
}

}  // namespace
}  // namespace kesh::panel_tests
