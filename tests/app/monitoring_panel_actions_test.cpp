// What the panel's widgets change in the monitoring state (on_action).

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "monitoring_panel_test_support.h"
#include "support/log_capture.h"

namespace kesh::panel_tests {
namespace {

class panel_actions : public panel_test {
protected:
    void SetUp() override {
        panel_test::SetUp();
        build();
    }
    double period() {
        return m().read([&](const auto& s) { return s.send_period_; });
    }
};

TEST_F(panel_actions, sync_rate_sets_the_period_and_bad_rates_keep_it) {
    test::log_capture log;
    EXPECT_TRUE(panel_->on_action(edited(panel_id_rate_editor, "20")));
    EXPECT_DOUBLE_EQ(period(), 50.0);
    // Each bad rate keeps the period and is reported once.
    for (const char* bad : {"0", "abc", "-4", "inf", "nan", "", "1e999"}) {
        const int before = static_cast<int>(log.records().size());
        EXPECT_TRUE(panel_->on_action(edited(panel_id_rate_editor, bad)));
        EXPECT_DOUBLE_EQ(period(), 50.0) << bad;
        EXPECT_EQ(static_cast<int>(log.records().size()) - before, 1) << bad;
    }
    EXPECT_GE(log.count("rate > 0"), 1);
    // Rates that parse are taken as whole rates from 1 to 1000 per second,
    // and the field then shows the rate in force, a value it takes back.
    struct row {
        const char* typed;
        double period;
        const char* shown;
    };
    for (const row& r : {row{"1e300", 1.0, "1000"}, row{"0.0001", 1000.0, "1"}, row{"0.001", 1000.0, "1"},
                         row{"2.4", 500.0, "2"}, row{"25 fps", 40.0, "25"}, row{"30", 1000.0 / 30, "30"}}) {
        panel_->on_action(edited(panel_id_rate_editor, r.typed));
        EXPECT_DOUBLE_EQ(period(), r.period) << r.typed;
        now_ += 20000;  // past any period
        panel_->update_panel();
        EXPECT_EQ(label_of(panel_id_rate_editor)->get_label(), r.shown) << r.typed;
    }
}

// The Sync FPS text is the rate rounded to the nearest whole number.
TEST_F(panel_actions, the_sync_rate_text_rounds_to_the_nearest_whole_rate) {
    struct row {
        double period;
        const char* shown;
    };
    for (const row& r : {row{50.0, "20"}, row{1000.0 / 20.5, "21"}, row{1000.0 / 20.49, "20"},
                         row{1000.0 / 19.51, "20"}, row{3000.0, "0"}, row{1.0, "1000"}}) {
        m().update([&](auto& s) {
            s.send_period_ = r.period;
        });
        now_ += 20000;  // past any period
        panel_->update_panel();
        EXPECT_EQ(label_of(panel_id_rate_editor)->get_label(), r.shown) << r.period;
    }
}

// A stored table size and column width past what the window can show are
// shown cut to it and stay stored as they were (one start on a small screen
// keeps the layout made on a big one); a size the user sets is taken within
// it.
TEST_F(panel_actions, a_size_cut_to_the_window_is_shown_not_stored) {
    layout().size = {1900, 1000};
    layout().columns.begin()->second.width = 9000;
    panel_->set_table_size_limit({1012, 634});
    refresh();
    EXPECT_EQ(table()->get_width(), 1012);
    EXPECT_EQ(table()->get_height(), 634);
    EXPECT_EQ(table()->get_column_header(0)->get_width(), 1012);
    EXPECT_EQ(layout().size[0], 1900);
    EXPECT_EQ(layout().size[1], 1000);
    EXPECT_EQ(layout().columns.begin()->second.width, 9000);
    EXPECT_EQ(m().get_state(layout()).table_width, 1900);
    // On a big screen again the stored layout shows whole.
    panel_->set_table_size_limit({1900, 1000});
    refresh();
    EXPECT_EQ(table()->get_width(), 1900);
    EXPECT_EQ(table()->get_height(), 1000);
    EXPECT_EQ(table()->get_column_header(0)->get_width(), 1900);

    // The grip and a separator: taken within the limit.
    panel_->set_table_size_limit({1012, 634});
    kglui::event grown = action(panel_id_table);
    grown.event_type = kglui::event_kind::resized;
    grown.a_data = 5000;
    grown.b_data = 4000;
    panel_->on_action(grown);
    kglui::event column = action(panel_id_table);
    column.event_type = kglui::event_kind::resized;
    column.b_value = true;
    column.i_value = 2;
    column.d_value = 8000;
    panel_->on_action(column);
    EXPECT_EQ(layout().size[0], 1012);
    EXPECT_EQ(layout().size[1], 634);
    EXPECT_EQ(std::next(layout().columns.begin(), 2)->second.width, 1012);
    EXPECT_EQ(layout().columns.begin()->second.width, 9000) << "other columns stay as stored";
    grown.a_data = 700;
    grown.b_data = 300;
    panel_->on_action(grown);
    EXPECT_EQ(layout().size[0], 700);
    EXPECT_EQ(layout().size[1], 300);
}

// A size the window manager gives: maximised, the table fills the window
// and a restore gives back the size from before, nothing stored; resized
// otherwise, the table takes it at once and a save stores it, unless the
// grip set a size since.
TEST_F(panel_actions, a_window_managers_size_is_shown_and_stored_as_the_user_left_it) {
    using size = kesh::math::vector<2, int>;
    const auto stored = [&] { return layout().size; };
    const auto shown = [&] { return size{table()->get_width(), table()->get_height()}; };
    layout().size = {1340, 400};
    refresh();
    ASSERT_EQ(shown(), (size{1340, 400}));

    panel_->set_window_table_size({1908, 946}, true);  // maximised
    EXPECT_EQ(shown(), (size{1908, 946})) << "at once, not at the next refresh";
    refresh();
    EXPECT_EQ(shown(), (size{1908, 946}));
    panel_->keep_window_table_size();
    EXPECT_EQ(stored(), (size{1340, 400})) << "a maximise is not stored";
    panel_->end_maximised_table();
    EXPECT_EQ(shown(), (size{1340, 400}));
    // The restore's own size, the one from before, is no change.
    panel_->set_window_table_size({1340, 400}, false);
    panel_->keep_window_table_size();
    EXPECT_EQ(stored(), (size{1340, 400}));

    // Resized by the window manager: shown, and stored at the save.
    panel_->set_window_table_size({1588, 666}, false);
    EXPECT_EQ(shown(), (size{1588, 666}));
    refresh();
    EXPECT_EQ(shown(), (size{1588, 666}));
    EXPECT_EQ(stored(), (size{1340, 400}));
    // A maximise and a restore give back the window manager's size.
    panel_->set_window_table_size({1908, 946}, true);
    panel_->end_maximised_table();
    EXPECT_EQ(shown(), (size{1588, 666}));
    panel_->keep_window_table_size();
    EXPECT_EQ(stored(), (size{1588, 666}));

    // The grip after a window manager's size: the grip's is kept.
    panel_->set_window_table_size({1000, 500}, false);
    kglui::event grip = action(panel_id_table);
    grip.event_type = kglui::event_kind::resized;
    grip.a_data = 900;
    grip.b_data = 450;
    panel_->on_action(grip);
    refresh();
    EXPECT_EQ(shown(), (size{900, 450}));
    panel_->keep_window_table_size();
    EXPECT_EQ(stored(), (size{900, 450}));
    // A window too small for any table gives the least one.
    panel_->set_window_table_size({0, -5}, false);
    EXPECT_EQ(shown(), (size{min_panel_table_extent, min_panel_table_extent}));
    // More than the screen holds (a tool asked for it): shown cut to the
    // screen, stored as asked.
    panel_->set_table_size_limit({1012, 634});
    panel_->set_window_table_size({1588, 666}, false);
    EXPECT_EQ(shown(), (size{1012, 634}));
    panel_->keep_window_table_size();
    EXPECT_EQ(stored(), (size{1588, 666}));
}

TEST_F(panel_actions, the_refresh_writes_the_rate_back) {
    panel_->on_action(edited(panel_id_rate_editor, "abc"));
    refresh();
    EXPECT_EQ(label_of(panel_id_rate_editor)->get_label(), "20");
    panel_->on_action(edited(panel_id_rate_editor, "25"));
    refresh();
    EXPECT_EQ(label_of(panel_id_rate_editor)->get_label(), "25");
}

TEST_F(panel_actions, thresholds) {
    struct {
        double slider;
        double stored;
    } cameras[] = {{0, 2}, {1, 2}, {1.9, 2}, {2, 2}, {7.9, 7}, {30, 30}};
    for (const auto& c : cameras) {
        kglui::event e = action(panel_id_camera_slider);
        e.d_value = c.slider;
        EXPECT_TRUE(panel_->on_action(e));
        EXPECT_DOUBLE_EQ(state().camera_min_count_, c.stored) << c.slider;
    }
    // Values from another station that are not numbers change nothing (and
    // huge ones do not overflow the conversion).
    kglui::event e = action(panel_id_camera_slider);
    e.d_value = std::numeric_limits<double>::quiet_NaN();
    panel_->on_action(e);
    EXPECT_DOUBLE_EQ(state().camera_min_count_, 30);
    e.d_value = 1e300;
    panel_->on_action(e);
    EXPECT_GE(state().camera_min_count_, 30);

    kglui::event r = action(panel_id_residual_slider);
    r.d_value = 15;
    EXPECT_TRUE(panel_->on_action(r));
    EXPECT_DOUBLE_EQ(state().max_residual_, 0.015);
    r.d_value = std::numeric_limits<double>::infinity();
    panel_->on_action(r);
    EXPECT_DOUBLE_EQ(state().max_residual_, 0.015);
}

TEST_F(panel_actions, filter_groups_are_added_edited_and_removed) {
    EXPECT_TRUE(panel_->on_action(action(panel_id_add_filter)));
    ASSERT_EQ(state().filter_groups_.size(), 1u);
    EXPECT_EQ(state().filter_groups_[0].name, "Name");
    EXPECT_EQ(state().filter_groups_[0].filter, "0-999");
    EXPECT_EQ(state().current_filter_, 0);
    panel_->on_action(action(panel_id_add_filter));
    EXPECT_EQ(state().current_filter_, 1);

    panel_->on_action(edited(panel_id_name_editor, "Stage"));
    panel_->on_action(edited(panel_id_filter_editor, "2,4-6, Maple"));
    EXPECT_EQ(state().filter_groups_[1].name, "Stage");
    ASSERT_EQ(state().filter_groups_[1].intervals.size(), 2u);
    EXPECT_EQ(state().filter_groups_[1].intervals[1], (std::pair<int, int>{4, 6}));
    ASSERT_EQ(state().filter_groups_[1].labels.size(), 1u);
    EXPECT_EQ(state().filter_groups_[0].name, "Name");

    // The combo picks a group; removing makes the previous one current.
    kglui::event pick = action(panel_id_filter_combo);
    pick.i_value = 1;
    panel_->on_action(pick);
    panel_->on_action(action(panel_id_remove_filter));
    ASSERT_EQ(state().filter_groups_.size(), 1u);
    EXPECT_EQ(state().current_filter_, 0);
    panel_->on_action(action(panel_id_remove_filter));
    EXPECT_TRUE(state().filter_groups_.empty());
    EXPECT_EQ(state().current_filter_, -1);
    // Nothing to remove, and no group to rename.
    EXPECT_TRUE(panel_->on_action(action(panel_id_remove_filter)));
    EXPECT_TRUE(panel_->on_action(edited(panel_id_name_editor, "x")));
    EXPECT_EQ(state().current_filter_, -1);
}

// The editors take no more than a stored state keeps: a long paste is taken
// as far as it fits and a character typed past it is refused, so that what
// is committed and saved is what the editor showed.
TEST_F(panel_actions, the_editors_refuse_text_past_what_is_saved) {
    panel_->on_action(action(panel_id_add_filter));
    add_device(7);
    refresh();
    std::string numbers;
    for (int i = 0; i < 60000; ++i) numbers += (i == 0 ? "" : ",") + std::to_string(i);
    struct row {
        int offset;
        std::string pasted;
    };
    for (const row& r : {row{panel_id_name_editor, std::string(200000, 'n')}, row{panel_id_filter_editor, numbers}}) {
        kglui::label* editor = label_of(r.offset);
        ASSERT_NE(editor, nullptr);
        ui()->move_focus(editor);
        editor->set_editing(true);
        editor->insert_text(r.pasted);  // replaces the selected text, as a paste does
        const std::string shown = editor->get_label();
        EXPECT_EQ(shown, r.pasted.substr(0, trk::max_text_length));
        editor->insert_text("x");
        EXPECT_EQ(editor->get_label(), shown) << "a character typed at the end is refused";
        panel_->on_action(edited(r.offset, shown));
    }
    const trk::monitoring_state saved = m().get_state();
    std::istringstream in(trk::state_text(saved));
    trk::monitoring_state back;
    ASSERT_EQ(trk::read_state(in, back), trk::state_read_result::complete);
    ASSERT_EQ(back.filter_groups.size(), 1u);
    EXPECT_EQ(back.filter_groups[0].name, label_of(panel_id_name_editor)->get_label());
    EXPECT_EQ(back.filter_groups[0].filter, label_of(panel_id_filter_editor)->get_label());
    EXPECT_EQ(back.filter_groups[0].intervals, saved.filter_groups[0].intervals);
    // The label cells of the table take the same bound.
    ASSERT_NE(cell(0, 1), nullptr);
    EXPECT_EQ(cell(0, 1)->label_->max_text_bytes(), trk::max_text_length);
}

TEST_F(panel_actions, the_refresh_rebuilds_the_filter_combo_and_editors) {
    panel_->on_action(action(panel_id_add_filter));
    refresh();
    auto* box = dynamic_cast<kglui::combo*>(ui()->find_item(base + panel_id_filter_combo, kglui::item_type_combo));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->entry_count(), 2);
    EXPECT_EQ(box->get_entry(0)->name, "No Filter");
    EXPECT_EQ(box->get_entry(0)->id, -1);
    EXPECT_EQ(box->get_entry(1)->name, "Name");
    EXPECT_EQ(box->get_selected_index(), 1);
    EXPECT_EQ(label_of(panel_id_name_editor)->get_label(), "Name");
    EXPECT_EQ(label_of(panel_id_filter_editor)->get_label(), "0-999");
    EXPECT_TRUE(label_of(panel_id_name_editor)->is_enabled());

    panel_->on_action(edited(panel_id_name_editor, "Stage"));
    refresh();
    EXPECT_EQ(box->get_entry(1)->name, "Stage");

    panel_->on_action(action(panel_id_remove_filter));
    refresh();
    EXPECT_EQ(box->entry_count(), 1);
    EXPECT_EQ(box->get_selected_index(), 0);
    EXPECT_EQ(label_of(panel_id_name_editor)->get_label(), "");
    EXPECT_FALSE(label_of(panel_id_name_editor)->is_enabled());
    EXPECT_FALSE(label_of(panel_id_filter_editor)->is_enabled());
}

TEST_F(panel_actions, combos_never_stand_blank_over_the_state_in_use) {
    // A first start holds no group whatever the stored index; a stored
    // transmitter mode has an entry of its own.
    auto* filters = dynamic_cast<kglui::combo*>(ui()->find_item(base + panel_id_filter_combo, kglui::item_type_combo));
    auto* modes = dynamic_cast<kglui::combo*>(ui()->find_item(base + panel_id_mode_combo, kglui::item_type_combo));
    ASSERT_NE(filters, nullptr);
    ASSERT_NE(modes, nullptr);
    for (int index : {0, -1, 3}) {
        m().update([index](trk::monitoring_shared_state& s) { s.current_filter_ = index; });
        refresh();
        EXPECT_EQ(filters->selected_entry_name(), "No Filter") << index;
    }
    m().set_mode(trk::monitoring_mode::receiver);
    refresh();
    EXPECT_EQ(modes->selected_entry_name(), "Receiver Mode");
    EXPECT_EQ(modes->entry_count(), 1);
    m().set_mode(trk::monitoring_mode::transmitter);
    refresh();
    EXPECT_EQ(modes->selected_entry_name(), "Transmitter Mode");
    refresh();
    EXPECT_EQ(modes->entry_count(), 2) << "added once";
    m().set_mode(trk::monitoring_mode::receiver);
    refresh();
    EXPECT_EQ(modes->selected_entry_name(), "Receiver Mode");
}

TEST_F(panel_actions, an_open_filter_combo_keeps_its_entries_until_it_closes) {
    auto* box = dynamic_cast<kglui::combo*>(ui()->find_item(base + panel_id_filter_combo, kglui::item_type_combo));
    ASSERT_NE(box, nullptr);
    box->open_popup();
    ASSERT_TRUE(box->is_open());
    panel_->on_action(action(panel_id_add_filter));
    refresh();
    EXPECT_EQ(box->entry_count(), 1);
    box->close_popup();
    refresh();
    EXPECT_EQ(box->entry_count(), 2);
}

TEST_F(panel_actions, reset_column_width_with_eleven_columns) {
    ASSERT_EQ(layout().columns.size(), 11u);
    layout().columns.begin()->second.width = 300;
    layout().size = {777, 345};
    EXPECT_TRUE(panel_->on_action(action(panel_id_reset_widths)));
    for (const auto& [id, c] : layout().columns) EXPECT_EQ(c.width, 120) << id;
    EXPECT_EQ(layout().size[0], 1320);
    EXPECT_EQ(layout().size[1], 345);
}

TEST_F(panel_actions, table_size_and_column_widths_from_events) {
    kglui::event grip = action(panel_id_table);
    grip.event_type = kglui::event_kind::resized;
    grip.a_data = 900;
    grip.b_data = 500;
    EXPECT_TRUE(panel_->on_action(grip));
    EXPECT_EQ(layout().size[0], 900);
    EXPECT_EQ(layout().size[1], 500);
    grip.a_data = 1e12;
    grip.b_data = 0.5;
    panel_->on_action(grip);
    EXPECT_EQ(layout().size[0], 100000);
    EXPECT_EQ(layout().size[1], 1);

    // A column separator: index in i, width in d, the column flag in b.
    kglui::event sep = action(panel_id_table);
    sep.event_type = kglui::event_kind::resized;
    sep.b_value = true;
    sep.i_value = 2;
    sep.d_value = 155.7;
    panel_->on_action(sep);
    EXPECT_EQ(std::next(layout().columns.begin(), 2)->second.width, 155);
    const struct {
        int index;
        double width;
        bool column;
        int expected_width_of_2;
    } cases[] = {
        {2, 0.0, true, min_panel_column_width},  // clamped up
        {2, 1e9, true, 10000},      // clamped down
        {2, 50.0, false, 10000},    // a row separator: no column changes
        {-1, 60.0, true, 10000},    // positions outside the columns are skipped
        {11, 60.0, true, 10000},
    };
    for (const auto& c : cases) {
        sep.i_value = c.index;
        sep.d_value = c.width;
        sep.b_value = c.column;
        EXPECT_TRUE(panel_->on_action(sep));
        EXPECT_EQ(std::next(layout().columns.begin(), 2)->second.width, c.expected_width_of_2) << c.index;
    }
    for (const auto& [id, c] : layout().columns) {
        if (id != 2) {
            EXPECT_EQ(c.width, 120) << id;
        }
    }
    // Other table events are taken and change nothing.
    kglui::event other = action(panel_id_table);
    other.event_type = kglui::event_kind::selection_changed;
    EXPECT_TRUE(panel_->on_action(other));
}

TEST_F(panel_actions, editing_a_label_cell_renames_only_that_device) {
    add_device(4, "Maple");
    add_device(9, "Birch");
    kglui::event e = action(panel_id_table);
    e.event_type = kglui::event_kind::text_edited;
    e.string_id = "9 1";
    e.s_value = "Oak";
    EXPECT_TRUE(panel_->on_action(e));
    EXPECT_EQ(state().devices_.get(9)->user_data.value, "Oak");
    EXPECT_TRUE(state().devices_.get(9)->user_data.changed);
    EXPECT_EQ(state().devices_.get(4)->user_data.value, "Maple");
    // Another column, a removed device or a string id that does not parse: nothing.
    for (const char* sid : {"4 2", "5 1", "abc", ""}) {
        e.string_id = sid;
        e.s_value = "Elm";
        EXPECT_TRUE(panel_->on_action(e));
    }
    EXPECT_EQ(state().devices_.get(4)->user_data.value, "Maple");
    EXPECT_FALSE(state().devices_.contains(5));
}

TEST_F(panel_actions, the_label_cell_carries_device_and_column_in_its_string_id) {
    add_device(4, "Maple");
    add_device(9, "Birch");
    refresh();
    kglui::table_header_cell* c = cell(1, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text(), "Birch");
    EXPECT_TRUE(c->label_->editable_);
    EXPECT_EQ(c->get_string_id(), "9 1");
    EXPECT_EQ(c->label_->get_string_id(), "9 1");
    EXPECT_FALSE(cell(1, 0)->label_->editable_);
}

TEST_F(panel_actions, mode_combo) {
    kglui::event e = action(panel_id_mode_combo);
    e.i_value = 1;
    EXPECT_TRUE(panel_->on_action(e));
    EXPECT_EQ(m().mode(), trk::monitoring_mode::receiver);
    m().set_mode(trk::monitoring_mode::transmitter);
    // From another station the mode combo always means receiver mode.
    e.i_value = 0;
    e.network_event = true;
    panel_->on_action(e);
    EXPECT_EQ(m().mode(), trk::monitoring_mode::receiver);
    EXPECT_FALSE(m().running());
}

TEST_F(panel_actions, add_mode_and_unknown_ids) {
    kglui::event e = action(panel_id_add_mode_combo);
    e.i_value = 1;
    EXPECT_TRUE(panel_->on_action(e));
    EXPECT_EQ(state().add_mode_, 1);
    for (int offset : {0, 4, 6, 7, 26, 1000}) EXPECT_FALSE(panel_->on_action(action(offset))) << offset;
    refresh();
    auto* box = dynamic_cast<kglui::combo*>(ui()->find_item(base + panel_id_add_mode_combo, kglui::item_type_combo));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->selected_entry_name(), "Lock Strell List");
}

}  // namespace
}  // namespace kesh::panel_tests

namespace kesh::panel_tests {
namespace {

// A label edit in progress while the rows shift under it: the typed text
// goes to the device the edit was started on.
class panel_label_edit : public panel_test {
protected:
    void SetUp() override {
        panel_test::SetUp();
        ui()->set_event_callback([this](const kglui::event& e) { panel_->on_action(e); });
        add_device(20, "Birch");
        add_device(30, "Maple");
        add_device(40, "Cedar");  // row 1 never goes, whatever shifts
        build();
        refresh();
    }
    // Starts editing the Label cell of a row and types a text over it.
    kglui::label* start_edit(int row, const std::string& text) {
        table()->update_layout();  // as the frame before the edit does: the cells' callbacks
        kglui::table_header_cell* c = cell(row, 1);
        if (c == nullptr) return nullptr;
        c->label_->set_editing(true);
        c->label_->insert_text(text);  // over the whole text, selected on start
        return c->label_;
    }
    void finish(kglui::label* editor) {
        editor->set_editing(false);  // what Enter does
        ui()->process_event_queues();
    }
    std::string label_of_device(int id) {
        return m().read([&](const auto& s) {
            const trk::strell_monitoring_data* d = s.devices_.get(id);
            return d != nullptr ? d->user_data.value : "<gone>";
        });
    }
};

TEST_F(panel_label_edit, rows_shifting_during_an_edit_do_not_move_it_to_another_device) {
    struct {
        const char* what;
        std::function<void()> shift;
    } cases[] = {
        {"a lower id appears", [this] { add_device(5, "Elm"); }},
        {"a row above goes",
         [this] {
             m().update([&](auto& s) {
                 s.devices_.erase(20);
             });
         }},
        {"the filter changes",
         [this] {
             m().update([&](auto& s) {
                 s.filter_groups_.emplace_back("Late", "25-40");
                 s.current_filter_ = 0;
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kglui::label* editor = start_edit(1, "Oak");  // device 30
        ASSERT_NE(editor, nullptr);
        c.shift();
        refresh();
        table()->update_layout();
        EXPECT_EQ(editor->get_label(), "Oak");  // the typing stays
        finish(editor);
        EXPECT_EQ(label_of_device(30), "Oak");
        if (label_of_device(20) != "<gone>") {
            EXPECT_EQ(label_of_device(20), "Birch");
        }
        EXPECT_NE(label_of_device(5), "Oak");
        EXPECT_EQ(label_of_device(40), "Cedar");
        // Back to the two devices, unfiltered, for the next case.
        m().update([&](auto& s) {
            s.devices_.erase(5);
            s.filter_groups_.clear();
            s.current_filter_ = -1;
        });
        add_device(20, "Birch");
        add_device(30, "Maple");
        refresh();
        ASSERT_EQ(cell_text(1, 1), "Maple");
    }
}

// The last row's label is being typed when a device above it goes: its row
// widget goes with the last row, and the typed text still reaches the
// device, also when the frame after it discards what was queued while it
// drew.
TEST_F(panel_label_edit, an_edit_in_the_last_row_keeps_its_text_when_a_device_above_goes) {
    kglui::label* editor = start_edit(2, "Oak");  // device 40
    ASSERT_NE(editor, nullptr);
    m().update([&](auto& s) {
        s.devices_.erase(20);
    });
    refresh();
    table()->lay_out_for_draw();
    EXPECT_EQ(table()->row_count(), 2);
    ui()->internal_events_.clear();  // what the next frame's drawing does first
    ui()->process_event_queues();
    EXPECT_EQ(label_of_device(40), "Oak");
    EXPECT_EQ(label_of_device(30), "Maple");
}

TEST_F(panel_label_edit, after_the_edit_the_cell_follows_its_row_again) {
    kglui::label* editor = start_edit(1, "Oak");
    ASSERT_NE(editor, nullptr);
    add_device(5, "Elm");
    refresh();
    finish(editor);
    refresh();
    // Row 1 now shows device 20, and so does its cell's string id.
    EXPECT_EQ(cell_text(1, 1), "Birch");
    EXPECT_EQ(cell(1, 1)->get_string_id(), "20 1");
    EXPECT_EQ(cell_text(2, 1), "Oak");
}

}  // namespace
}  // namespace kesh::panel_tests
