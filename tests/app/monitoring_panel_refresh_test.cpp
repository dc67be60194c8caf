// The per-frame refresh: when it runs, the panel-visible flag, the table it
// builds, labels being edited, and Remove Selection against the rows shown.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/network/network_adapter_manager.h"
#include "monitoring_panel_test_support.h"

namespace kesh::panel_tests {
namespace {

// Drives the monitoring panel with a test clock and checks what each refresh leaves on screen. A
// test changes the shared state through m().update or the stored layout, lets the panel refresh,
// and then reads the table, labels, selection or row ids; user commands go in through on_action.
// Since the table shows the state as of the last refresh, the order of change, refresh and action
// matters throughout. The adapter tests build on the same fixture but replace the system's adapter
// list before the panel is built.
class panel_refresh : public panel_test {
protected:
    void SetUp() override {
        panel_test::SetUp();
        build();
    }
    // Clears first, so exactly the given rows end up selected. The numbers are table rows, not
    // device ids, and column 0 stands for the whole row because the table selects by rows.
    void select_rows(std::initializer_list<int> rows) {
        auto selection = table()->get_selection();
        selection->clear();
        for (int r : rows) selection->select(kglui::vector2i{r, 0});
    }
};

TEST_F(panel_refresh, the_table_is_built_once_with_the_stored_columns) {
    kglui::table* t = table();
    // An ASSERT, since everything below dereferences the table.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->selection().mode(), kglui::table_select_mode::rows);
    EXPECT_TRUE(t->resizable_);
    EXPECT_TRUE(t->resize_enabled_);
    EXPECT_EQ(t->header_height_, 32);
    ASSERT_EQ(t->column_count(), 11);
    EXPECT_EQ(t->get_column_header(0).as<kglui::table_header_cell>()->text(), "Strell ID");
    EXPECT_EQ(t->get_column_header(10).as<kglui::table_header_cell>()->text(), "Last Seen");
    EXPECT_EQ(t->get_column_header(3)->get_width(), 120);
    // Not the sum of the columns: 11 columns of 120 make 1320, and the table starts 20 wider.
    EXPECT_EQ(t->get_width(), 1340);
    EXPECT_EQ(t->get_height(), 400);
    EXPECT_EQ(t->get_parent(), panel_->find_group());

    // Widths and size follow the stored state; the table stays the same one.
    layout().columns[3].width = 200;
    layout().size = {900, 300};
    refresh();
    // The same object, not a rebuilt one: selection, open menus and labels being edited live in it
    // and would be lost with a new table.
    EXPECT_EQ(table(), t);
    EXPECT_EQ(t->get_column_header(3)->get_width(), 200);
    // The stored size wins over the columns, which now add up to 10 * 120 + 200 = 1400.
    EXPECT_EQ(t->get_width(), 900);
    EXPECT_EQ(t->get_height(), 300);
}

TEST_F(panel_refresh, control_values_follow_the_state) {
    m().update([&](auto& s) {
        s.camera_min_count_ = 7;
        s.max_residual_ = 0.02;
    });
    refresh();
    auto* group = panel_->find_group();
    EXPECT_DOUBLE_EQ(group->get_slider_value(base + panel_id_camera_slider), 7.0);
    // The state holds 0.02 and the slider 1000 times that, so a value must be scaled whichever way
    // it passes between them.
    EXPECT_DOUBLE_EQ(group->get_slider_value(base + panel_id_residual_slider), 20.0);
    EXPECT_FALSE(group->get_toggle_value(base + panel_id_active));
    // The editor shows a rate while the state keeps a period in milliseconds: 1000 / 50 = 20.
    EXPECT_EQ(label_of(panel_id_rate_editor)->get_label(), "20");
    // Monitoring was never started in this test, so both measured rates are zero.
    EXPECT_EQ(label_of(panel_id_send_rate)->get_label(), "Send : 0Hz");
    EXPECT_EQ(label_of(panel_id_receive_rate)->get_label(), "Receive : 0Hz");
}

TEST_F(panel_refresh, runs_once_per_send_period_while_on_screen) {
    const auto refreshes = panel_->refresh_count();
    panel_->update_panel();  // same time as the last refresh
    EXPECT_EQ(panel_->refresh_count(), refreshes);
    // A frame that is held back still counts as on screen. If the flag dropped between refreshes,
    // the receiver would see the panel as gone.
    EXPECT_TRUE(m().display_live());
    now_ += 50;  // not more than the period
    panel_->update_panel();
    EXPECT_EQ(panel_->refresh_count(), refreshes);
    // The comparison is strict: 50 ms after the last refresh nothing happens, 51 ms after it the
    // panel refreshes.
    now_ += 1;
    panel_->update_panel();
    EXPECT_EQ(panel_->refresh_count(), refreshes + 1);
}

TEST_F(panel_refresh, a_refresh_tells_whether_it_changed_what_the_panel_shows) {
    // A second is far more than the send period, so each call really refreshes and the returned
    // flag speaks only of changes, not of timing.
    const auto refreshed = [this] {
        now_ += 1000;
        return panel_->update_panel();
    };
    // Runs the change under the state's lock and refreshes at once. An empty change still goes
    // through update, which shows that writing access alone does not count as a change.
    const auto change = [&](const std::function<void(trk::monitoring_shared_state&)>& what) {
        m().update(what);
        return refreshed();
    };
    add_device(1, "Maple");
    EXPECT_TRUE(refreshed());  // a row
    EXPECT_FALSE(change([](auto&) {}));
    now_ += 10;
    EXPECT_FALSE(panel_->update_panel());  // within the period: no refresh at all
    // Monitoring is stopped: the camera count hides behind "-", the light count shows.
    EXPECT_FALSE(change([](auto& s) { s.devices_.get(1)->camera_count.assign(9); }));
    // The same kind of edit as the camera count above, but in a column that is shown while
    // monitoring is stopped, so the cell's text differs.
    EXPECT_TRUE(change([](auto& s) { s.devices_.get(1)->moving_light_count.assign(9); }));
    // Column widths live in the layout rather than in a device, and count as a change as well.
    layout().columns[2].width = 200;
    EXPECT_TRUE(refreshed());
    EXPECT_TRUE(change([](auto& s) { s.devices_.erase(1); }));
    // The removal is reported once; the next refresh finds the table already as it should be.
    EXPECT_FALSE(change([](auto&) {}));
}

// The rows' ids are read again only when the ids or labels may have moved:
// reading the records of the rows in view must not look like a change.
TEST_F(panel_refresh, a_refresh_reads_the_devices_without_marking_their_ids_changed) {
    add_device(1, "Maple");
    add_device(2, "Oak");
    refresh();
    ASSERT_EQ(panel_->row_ids().size(), 2u);
    // Read through the const state, so that the check itself cannot be what moves the version.
    const auto id_version = [this] { return m().read([](const auto& s) { return s.devices_.id_version(); }); };
    const std::uint64_t version = id_version();
    for (int i = 0; i < 3; ++i) {
        m().update([&](auto& s) {
            trk::strell_monitoring_data r;
            // Clears the changed marks first, so the record carries only the camera count assigned
            // below. Its id just names the device to merge into.
            r.set_all_changed(false);
            r.id.value = 2;
            // A different count each round, so every merge has something new to bring.
            r.camera_count.assign(4 + i);
            s.devices_.merge(std::vector<trk::strell_monitoring_data>{r});
        });
        refresh();
        // The label survives a record that does not carry one.
        EXPECT_EQ(cell_text(1, 1), "Oak");
    }
    // Had the version moved, every datagram would make the panel read all its rows' ids again.
    EXPECT_EQ(id_version(), version);
}

TEST_F(panel_refresh, a_minimised_window_or_hidden_panel_is_off_screen) {
    // Counts are compared with this start value, because building the panel has already refreshed
    // it.
    const auto refreshes = panel_->refresh_count();
    panel_->set_window_minimized(true);
    refresh();
    EXPECT_FALSE(m().display_live());
    // Off screen the refresh is skipped altogether, even though its time has come.
    EXPECT_EQ(panel_->refresh_count(), refreshes);
    panel_->set_window_minimized(false);
    refresh();
    EXPECT_TRUE(m().display_live());
    EXPECT_EQ(panel_->refresh_count(), refreshes + 1);

    panel_->show_panel(false);
    refresh();
    EXPECT_FALSE(m().display_live());
    EXPECT_EQ(panel_->refresh_count(), refreshes + 1);
    panel_->show_panel(true);
    // No refresh in between: showing the panel raises the flag at once, so the receiver need not
    // wait for the next frame.
    EXPECT_TRUE(m().display_live());
}

TEST_F(panel_refresh, labels_being_edited_keep_the_users_text) {
    add_device(4, "Maple");
    refresh();
    kglui::label* rate = label_of(panel_id_rate_editor);
    rate->set_editing(true);
    rate->insert_text("3");
    const std::string typed = rate->get_label();
    // Kept as well as the text, since setting a label's text again could move the caret under the
    // user's hands.
    const int caret = rate->caret_;
    kglui::label* cell_label = cell(0, 1)->label_;
    cell_label->set_editing(true);
    cell_label->insert_text("x");
    const std::string typed_cell = cell_label->get_label();
    m().update([&](auto& s) {
        // Both stored values now differ from what is being typed: the period of 25 would show as
        // 40, and the device's label as "Birch".
        s.send_period_ = 25;
        s.devices_.get(4)->user_data.assign("Birch");
    });
    refresh();
    EXPECT_EQ(rate->get_label(), typed);
    EXPECT_EQ(rate->caret_, caret);
    EXPECT_EQ(cell_label->get_label(), typed_cell);

    // Name and filter editors: no group, yet the one being edited stays as
    // the user left it (text and enabled flag).
    kglui::label* name = label_of(panel_id_name_editor);
    // The editors need a group to be enabled, so one is added before the name is edited and
    // removed while the editing goes on.
    panel_->on_action(action(panel_id_add_filter));
    refresh();
    name->set_editing(true);
    name->insert_text("Stage");
    const std::string typed_name = name->get_label();
    panel_->on_action(action(panel_id_remove_filter));
    refresh();
    EXPECT_EQ(name->get_label(), typed_name);
    EXPECT_TRUE(name->is_enabled());
    // The filter editor is not being edited, so it follows the state and is disabled with the
    // group gone.
    EXPECT_FALSE(label_of(panel_id_filter_editor)->is_enabled());

    rate->set_editing(false);
    refresh();
    // Once editing ends the next refresh writes the stored rate over the typed text: 1000 / 25 =
    // 40.
    EXPECT_EQ(rate->get_label(), "40");
}

TEST_F(panel_refresh, remove_selection_removes_the_devices_shown_in_the_selected_rows) {
    add_device(10);
    add_device(20);
    add_device(30);
    refresh();
    // Rows 0 and 2 show devices 10 and 30.
    select_rows({0, 2});
    // A device arrives after the refresh: the rows still show 10, 20, 30.
    add_device(15);
    // In the state the ids now run 10, 15, 20, 30, so row 2 looked up there would be 20. The
    // action must go by the ids of the last refresh.
    EXPECT_TRUE(panel_->on_action(action(panel_id_remove_selection)));
    EXPECT_FALSE(state().devices_.contains(10));
    EXPECT_TRUE(state().devices_.contains(15));
    EXPECT_TRUE(state().devices_.contains(20));
    EXPECT_FALSE(state().devices_.contains(30));
    // The selection is emptied with the removal; otherwise the same row numbers would point at
    // other devices after the next refresh.
    EXPECT_TRUE(table()->selection().selected_rows().empty());
    // Receiver mode: the devices come back whole.
    EXPECT_TRUE(m().full_resend_pending());
}

TEST_F(panel_refresh, remove_selection_from_another_station_takes_its_ids) {
    add_device(10);
    add_device(20);
    add_device(30);
    refresh();
    select_rows({0});
    kglui::event e = action(panel_id_remove_selection);
    // For an event from the network the ids come with it in l_value, and the local selection of
    // row 0 (device 10) is ignored.
    e.network_event = true;
    e.l_value = {30, 99};
    panel_->on_action(e);
    EXPECT_TRUE(state().devices_.contains(10));
    EXPECT_FALSE(state().devices_.contains(30));
    // Of 30 and 99 only 30 is held; an unknown id is passed over.
    EXPECT_EQ(state().devices_.size(), 2u);
}

// The ids to remove, near one another (marked in a bitmap over their range,
// negative ids included) or far apart (searched): exactly those go.
TEST_F(panel_refresh, remove_selection_takes_exactly_the_ids_near_or_far_apart) {
    // One removal: the ids asked for, in any order and possibly repeated, and the ids that must
    // remain, in ascending order as the devices are walked.
    struct removal {
        const char* what;
        std::vector<int> ids;
        std::vector<int> left;
    };
    // The ids span more than 1.5 thousand million, far too wide for a bitmap, while 3 to 5 need
    // only three marks. A negative id checks that marks are counted from the lowest id and not
    // from zero.
    const std::vector<int> held = {-7, 3, 4, 5, 1'500'000'000};
    const std::vector<removal> cases = {
        {"neighbours", {3, 5}, {-7, 4, 1'500'000'000}},
        {"unsorted, one negative", {4, -7, 4}, {3, 5, 1'500'000'000}},
        {"far apart", {-7, 1'500'000'000}, {3, 4, 5}},
        {"none held", {6, 2'000'000'000}, held},
    };
    for (const removal& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the full set, or the removals of one would leak into the
        // next.
        m().update([](auto& s) { s.devices_.clear(); });
        for (int id : held) add_device(id);
        kglui::event e = action(panel_id_remove_selection);
        // Sent as a network event so that the ids can be given directly, without rows or a
        // selection.
        e.network_event = true;
        e.l_value = c.ids;
        panel_->on_action(e);
        std::vector<int> left;
        m().read([&](const auto& s) {
            for (const auto& entry : s.devices_) left.push_back(entry.first);
        });
        EXPECT_EQ(left, c.left);
    }
}

TEST_F(panel_refresh, rows_that_go_trim_the_selection_and_close_the_cell_menu) {
    for (int id : {1, 2, 3, 4}) add_device(id);
    refresh();
    ASSERT_EQ(table()->row_count(), 4);
    ASSERT_TRUE(panel_->cell_menu());
    EXPECT_EQ(cell(3, 10)->get_contextual_menu(), panel_->cell_menu());
    EXPECT_EQ(cell(0, 0)->get_contextual_menu(), panel_->cell_menu());
    // Devices 2 and 4. One stays and the other goes, so the trimming must keep the first.
    select_rows({1, 3});
    ui()->open_contextual_menu(panel_->cell_menu());
    ASSERT_EQ(ui()->get_popup(), panel_->cell_menu().get());
    m().update([&](auto& s) {
        s.devices_.erase(3);
        s.devices_.erase(4);
    });
    refresh();
    EXPECT_EQ(table()->row_count(), 2);
    // Row 3 no longer exists and must leave the selection, while row 1 still shows device 2.
    EXPECT_EQ(table()->selection().selected_rows(), (std::vector<int>{1}));
    // The open menu was raised over rows that may now be gone, so it closes when rows go.
    EXPECT_EQ(ui()->get_popup(), nullptr);
    EXPECT_EQ(panel_->row_ids(), (std::vector<int>{1, 2}));
}

// The selection is of devices: rows that come, go or are filtered out move
// it with them, and Remove Selection removes what the user selected.
TEST_F(panel_refresh, the_selection_follows_its_devices_across_refreshes_and_filters) {
    // One way for the rows to move between selecting and removing. The expected rows are where
    // devices 20 and 40 end up, so a selected device that is gone or hidden simply has no entry.
    struct selection_case {
        const char* what;
        std::function<void()> change;
        std::vector<int> rows_after;  // of devices 20 and 40, where they still show
        std::vector<int> shown_after;
    };
    // Wraps a change of the state so that it runs later under the lock. The change is captured by
    // value because the wrapper outlives this call, stored in the table of cases.
    const auto locked = [this](auto f) {
        return [this, f] { m().update(f); };
    };
    const std::vector<selection_case> cases = {
        {"a device above comes", [this] { add_device(5); }, {2, 4}, {5, 10, 20, 30, 40, 50}},
        {"a device above goes", locked([](auto& s) { s.devices_.erase(10); }), {0, 2}, {20, 30, 40, 50}},
        {"a selected device goes", locked([](auto& s) { s.devices_.erase(20); }), {2}, {10, 30, 40, 50}},
        {"a selected device not heard for long makes room for a new one at the table's bound",
         locked([](auto& s) {
             // Every device but 20 is given a newer receive time, so with room for five devices 20
             // is the one that gives way to 25. Device 40 stays in row 3, since 25 takes the row
             // that 20 had.
             for (int id : {10, 30, 40, 50}) s.devices_.get(id)->receive_time.assign(10000);
             std::vector<trk::strell_monitoring_data> records(1);
             records[0].set_all_changed(false);
             records[0].id.assign(25);
             records[0].receive_time.assign(10000);
             ASSERT_EQ(s.devices_.merge(records, trk::device_limits{5, 1u << 20}, 5000).replaced, 1u);
         }),
         {3}, {10, 25, 30, 40, 50}},
        {"a filter hides rows above", locked([](auto& s) {
             s.filter_groups_.emplace_back("G", "15-100");
             s.current_filter_ = 0;
         }),
         {0, 2}, {20, 30, 40, 50}},
        {"a filter hides a selected device", locked([](auto& s) {
             s.filter_groups_.emplace_back("G", "30-100");
             s.current_filter_ = 0;
         }),
         {1}, {30, 40, 50}},
    };
    for (const selection_case& c : cases) {
        SCOPED_TRACE(c.what);
        m().update([&](auto& s) {
            // Devices, groups and the chosen group are reset together: an index left from the last
            // case would point into an empty list of groups.
            s.devices_.clear();
            s.filter_groups_.clear();
            s.current_filter_ = -1;
        });
        for (int id : {10, 20, 30, 40, 50}) add_device(id);
        refresh();
        select_rows({1, 3});  // devices 20 and 40
        c.change();
        // The selection must have been tied to ids by now, as the row numbers chosen above may
        // belong to other devices.
        refresh();
        // An ASSERT, because the loop below indexes shown_after by the table's rows.
        ASSERT_EQ(panel_->row_ids(), c.shown_after);
        EXPECT_EQ(table()->selection().selected_rows(), c.rows_after);
        for (int row = 0; row < table()->row_count(); ++row) {
            const int id = c.shown_after[static_cast<std::size_t>(row)];
            // Checked row by row as well, so that the list of selected rows and the test of a
            // single row cannot disagree.
            EXPECT_EQ(table()->selection().is_selected(kglui::vector2i{row, 0}), id == 20 || id == 40) << "row " << row;
        }
        EXPECT_TRUE(panel_->on_action(action(panel_id_remove_selection)));
        // Device 10 was never selected, so if it was shown it must survive. It may be absent only
        // where the case itself erased it.
        EXPECT_TRUE(state().devices_.contains(10) || std::find(c.shown_after.begin(), c.shown_after.end(), 10) == c.shown_after.end());
        for (int id : {30, 50}) EXPECT_TRUE(state().devices_.contains(id)) << id;
        // Device 40 is selected and still shown in every case, so it goes each time, whichever row
        // it has moved to.
        EXPECT_FALSE(state().devices_.contains(40));
    }
}

TEST_F(panel_refresh, the_filter_group_selects_the_rows) {
    for (int id : {1, 5, 12}) add_device(id, id == 12 ? "Maple tree" : "Birch");
    m().update([&](auto& s) {
        // A row passes if any part matches: 5 lies in 4-6, and 12 is outside it but its label
        // contains "Maple". Device 1 meets neither.
        s.filter_groups_.emplace_back("G", "4-6, Maple");
        s.current_filter_ = 0;
    });
    refresh();
    EXPECT_EQ(panel_->row_ids(), (std::vector<int>{5, 12}));
    EXPECT_EQ(cell_text(1, 0), "12");
}

// A refresh reads the rows again whenever the group they were read by
// changed, with the devices as they were: its intervals alone, its labels
// alone, another group or none. The filter section shows the group's texts.
TEST_F(panel_refresh, the_rows_and_filter_section_follow_every_change_of_the_group) {
    for (int id : {1, 5, 12}) add_device(id, id == 12 ? "Maple tree" : "Birch");
    m().update([&](auto& s) {
        s.filter_groups_.emplace_back("G", "4-6, Maple");
        s.filter_groups_.emplace_back("H", "1-1");
        s.current_filter_ = 0;
    });
    // Folds text and enabled state into one string, so a single comparison covers both: a disabled
    // empty editor reads " (off)", and an editor that is not found reads "none".
    const auto editor_text = [&](int offset) {
        auto* l = dynamic_cast<kglui::label*>(ui()->find_item(base + offset, kglui::item_type_label));
        return l != nullptr ? l->get_label() + (l->is_enabled() ? "" : " (off)") : std::string("none");
    };
    struct step {
        const char* what;
        std::function<void(trk::monitoring_shared_state&)> apply;
        std::vector<int> rows;
        std::string name;
        std::string filter;
    };
    const std::vector<step> steps = {
        {"as made", [](auto&) {}, {5, 12}, "G", "4-6, Maple"},
        {"intervals", [](auto& s) { s.filter_groups_[0].set_filter("0-1, Maple"); }, {1, 12}, "G", "0-1, Maple"},
        {"labels", [](auto& s) { s.filter_groups_[0].set_filter("0-1, Birch"); }, {1, 5}, "G", "0-1, Birch"},
        {"renamed", [](auto& s) { s.filter_groups_[0].name = "Garden"; }, {1, 5}, "Garden", "0-1, Birch"},
        {"another group", [](auto& s) { s.current_filter_ = 1; }, {1}, "H", "1-1"},
        {"no group", [](auto& s) { s.current_filter_ = -1; }, {1, 5, 12}, " (off)", " (off)"},
        {"back", [](auto& s) { s.current_filter_ = 0; }, {1, 5}, "Garden", "0-1, Birch"},
    };
    // The steps build on one another and nothing is reset between them. So "back" finds group 0 as
    // the earlier steps left it, renamed to "Garden" and filtering by "0-1, Birch".
    for (const step& st : steps) {
        SCOPED_TRACE(st.what);
        m().update([&](trk::monitoring_shared_state& s) { st.apply(s); });
        refresh();
        // The devices never change here, so rows cached by device ids alone would go stale; the
        // group's own content has to be compared too.
        EXPECT_EQ(panel_->row_ids(), st.rows);
        EXPECT_EQ(editor_text(panel_id_name_editor), st.name);
        EXPECT_EQ(editor_text(panel_id_filter_editor), st.filter);
    }
}

// The adapter list of a test: two adapters, then one unplugged.
class panel_adapters : public panel_refresh {
protected:
    void SetUp() override {
        // Installed before the base set-up builds the panel, so its combo is filled from this list
        // from the start. The reader copies system_ at each call, so a test edits the list and
        // then refreshes the manager.
        socket::set_adapter_reader([this] { return std::optional<std::vector<socket::system_adapter>>(system_); });
        socket::network_adapter_manager::instance().refresh();
        panel_refresh::SetUp();
    }
    void TearDown() override {
        panel_refresh::TearDown();
        // The reader holds this fixture's pointer and the manager is shared by the whole process,
        // so the reader is dropped and the list read again before the fixture is destroyed.
        socket::set_adapter_reader({});
        socket::network_adapter_manager::instance().refresh();
    }
    kglui::combo* adapter_combo() {
        // Null if there is no such item or it is of another type, so tests check it before use.
        return dynamic_cast<kglui::combo*>(ui()->find_item(base + panel_id_adapter_combo, kglui::item_type_combo));
    }
    std::vector<socket::system_adapter> system_{
        {"Stage network", "eth0", {}, {{"10.1.2.3", "255.255.255.0"}}},
        {"Office network", "eth1", {}, {{"192.168.7.20", "255.255.0.0"}}},
    };
};

TEST_F(panel_adapters, the_adapter_combo_lists_ip_and_name_with_the_network_as_id) {
    m().update([&](auto& s) {
        s.network_id_ = socket::ipv4_to_uint("192.168.0.0");
    });
    refresh();
    kglui::combo* box = adapter_combo();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->entry_count(), 3);  // and the loopback record
    EXPECT_EQ(box->get_entry(0)->name, "10.1.2.3 - Stage network");
    EXPECT_EQ(static_cast<unsigned>(box->get_entry(0)->id), socket::ipv4_to_uint("10.1.2.0"));
    EXPECT_EQ(box->get_entry(1)->name, "192.168.7.20 - Office network");
    EXPECT_EQ(box->selected_entry_name(), "192.168.7.20 - Office network");

    // Unplugging the first adapter refills the combo; the choice stays.
    system_.erase(system_.begin());
    // The manager reads the system's list first; the panel's refresh then sees one entry fewer and
    // fills the combo again.
    socket::network_adapter_manager::instance().refresh();
    refresh();
    ASSERT_EQ(box->entry_count(), 2);
    EXPECT_EQ(box->get_entry(0)->name, "192.168.7.20 - Office network");
    EXPECT_EQ(box->selected_entry_name(), "192.168.7.20 - Office network");

    // Not forced and the count unchanged: the entries stay as they are.
    box->get_entry(0)->name = "renamed";
    // The altered name serves as a probe: a refill would put the adapter's own name back.
    EXPECT_EQ(fill_adapter_combo(base + panel_id_adapter_combo, false), box);
    EXPECT_EQ(box->get_entry(0)->name, "renamed");
    EXPECT_EQ(fill_adapter_combo(base + panel_id_adapter_combo, true), box);
    EXPECT_EQ(box->get_entry(0)->name, "192.168.7.20 - Office network");
    // No combo has this id, so the result is null rather than a new combo.
    EXPECT_EQ(fill_adapter_combo(base + 99, true), nullptr);

    // While its drop-down is open the combo keeps the entries the user sees,
    // even when a refill is forced.
    box->open_popup();
    ASSERT_TRUE(box->is_open());
    box->get_entry(0)->name = "shown";
    EXPECT_EQ(fill_adapter_combo(base + panel_id_adapter_combo, true), box);
    EXPECT_EQ(box->get_entry(0)->name, "shown");
    box->close_popup();
    // Closing the drop-down lifts the hold, and a forced fill replaces the probe name again.
    EXPECT_EQ(fill_adapter_combo(base + panel_id_adapter_combo, true), box);
    EXPECT_EQ(box->get_entry(0)->name, "192.168.7.20 - Office network");
}

TEST_F(panel_adapters, a_chosen_adapter_that_is_not_present_shows_as_such_until_it_is) {
    // None of the listed adapters is on this network, so the stored choice matches no entry.
    const unsigned lab = socket::ipv4_to_uint("10.9.9.0");
    m().update([&](auto& s) {
        s.network_id_ = lab;
    });
    refresh();
    kglui::combo* box = adapter_combo();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->entry_count(), 4);  // the two adapters, loopback and the choice
    // The choice has no adapter name to show, so its entry is made from the network number and put
    // after the real ones.
    EXPECT_EQ(box->get_entry(3)->name, "10.9.9.0 - not present");
    EXPECT_EQ(box->selected_entry_name(), "10.9.9.0 - not present");
    refresh();
    EXPECT_EQ(box->entry_count(), 4);  // not added again

    // Plugged in: the adapter's own entry, chosen.
    system_.push_back({"Lab network", "eth2", {}, {{"10.9.9.5", "255.255.255.0"}}});
    socket::network_adapter_manager::instance().refresh();
    refresh();
    ASSERT_EQ(box->entry_count(), 4);
    for (int i = 0; i < box->entry_count(); ++i) EXPECT_NE(box->get_entry(i)->name, "10.9.9.0 - not present");
    EXPECT_EQ(box->selected_entry_name(), "10.9.9.5 - Lab network");
}

}  // namespace
}  // namespace kesh::panel_tests
