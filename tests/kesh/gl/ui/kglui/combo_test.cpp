// The combo and its drop-down: selection, search, keys, the wheel, the
// confirmation box and closing paths.

#include "kesh/gl/ui/kglui/combo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/combo_popup_list.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/message_box.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/platform/x11/x_display.h"
#include "support/log_capture.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Drives one combo on a bare toolkit interface and checks what it selects, shows and reports. The
// helpers hand input straight to the combo or its list and then run the interface's queues,
// because results arrive as posted events; value_events then takes out those carrying the combo's
// id, 50. A test has to open the drop-down with press_combo before it uses list_key or
// shown_names, since both go through the popup list without a null check. The combo hangs in a
// container that the interface holds, so the fixture deletes neither itself.
class combo_test : public widget_test {
protected:
    void SetUp() override {
        widget_test::SetUp();
        // The modifier state is set through a free function and belongs to no fixture, so it is
        // cleared here and again in TearDown. A Shift or Ctrl left over from another test would
        // otherwise change how the keys below are read.
        kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
        top_ = new probe_container("top", 100);
        ui()->add_top_container(top_);
        combo_ = new combo("tip", 50);
        combo_->set_size(150, 20);
        top_->add_item(combo_);
    }
    void TearDown() override {
        kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
        widget_test::TearDown();
    }
    // Ids restart at 10 on every call, so entry n of one call has id 10 + n: for {"one", "two"} an
    // event value of 11 means "two". A test that fills the combo twice clears it in between, or
    // ids would repeat.
    void add(const std::vector<std::string>& names) {
        int id = 10;
        for (const std::string& n : names) combo_->add_entry({n, id++});
    }
    // Works as a toggle: the press opens a closed combo and closes an open one. It goes to the
    // combo's own handler, so the interface's hit testing and focus change on a press take no
    // part.
    void press_combo() {
        combo_->on_mouse(mouse_at(mouse_pressed, {5, 5}, {5, 5}));
        ui()->process_event_queues();
    }
    // The action is passed by address, as on_key expects; the tests use 1 for a press and 3 for a
    // release.
    bool list_key(int code, int action) {
        const bool taken = combo_->get_popup_list()->on_key(code, &action);
        ui()->process_event_queues();
        return taken;
    }
    // Taking the events also empties the record, those of other ids included. Each call therefore
    // sees just what happened since the one before, which the tests rely on when they count events
    // step by step.
    std::vector<event> value_events() {
        std::vector<event> out;
        for (const event& e : take_events()) {
            if (e.id == 50) out.push_back(e);
        }
        return out;
    }
    std::vector<std::string> shown_names() {
        std::vector<std::string> out;
        for (list_item* e : combo_->get_popup_list()->get_list_items()) out.push_back(e->get_label());
        return out;
    }

    // As a member it lives through SetUp, the test body and TearDown, so reports from any of these
    // stages are captured.
    kesh::test::log_capture quiet_log_;  // a skin without pictures reports them
    probe_container* top_ = nullptr;
    combo* combo_ = nullptr;
};

TEST_F(combo_test, the_first_entry_is_selected_without_an_event_and_the_text_is_the_tooltip) {
    EXPECT_EQ(combo_->get_tooltip(), "tip");
    EXPECT_EQ(combo_->get_label(), "");
    EXPECT_EQ(combo_->get_skin_type(), skin_type_combo);
    add({"one", "two"});
    // The first add_entry finds nothing selected and selects index 0; the second leaves that
    // selection alone.
    EXPECT_EQ(combo_->get_selected_index(), 0);
    EXPECT_EQ(combo_->get_label(), "one");
    EXPECT_TRUE(value_events().empty());
}

TEST_F(combo_test, choosing_in_the_drop_down_reports_once) {
    add({"one", "two", "three"});
    press_combo();
    ASSERT_TRUE(combo_->is_open());
    EXPECT_EQ(ui()->get_popup(), combo_->get_popup());
    EXPECT_EQ(ui()->get_focused_item(), combo_->get_popup_list());
    EXPECT_EQ(combo_->get_popup_list()->get_current_index(), 0);
    EXPECT_EQ(combo_->get_search_label()->placeholder_, "one");
    // Down moves the current row from 0 to 1, and Enter chooses that row and closes the list.
    list_key(40, 1);
    list_key(13, 1);
    EXPECT_FALSE(combo_->is_open());
    EXPECT_EQ(ui()->get_popup(), nullptr);
    std::vector<event> events = value_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, item_type_combo);
    EXPECT_EQ(events[0].event_type, event_kind::selection_changed);
    // The event describes the entry in three ways: i_value is its id (10 + 1), s_value its name
    // and a_data its index as a double.
    EXPECT_EQ(events[0].i_value, 11);
    EXPECT_EQ(events[0].s_value, "two");
    EXPECT_DOUBLE_EQ(events[0].a_data, 1.0);
    // Choosing the entry already selected sends nothing.
    press_combo();
    list_key(13, 1);
    EXPECT_TRUE(value_events().empty());
    // A second press on the open combo closes it without an event.
    press_combo();
    press_combo();
    EXPECT_FALSE(combo_->is_open());
    EXPECT_TRUE(value_events().empty());
}

TEST_F(combo_test, search_is_case_insensitive_and_rows_map_to_the_entries_found) {
    add({"alpha", "Beta", "gamma", "bob"});
    press_combo();
    combo_->apply_search("B");
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Beta", "bob"}));
    combo_->apply_search("BO");
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"bob"}));
    combo_->apply_search("\xC9");  // a byte above 127 is compared as it stands
    EXPECT_TRUE(shown_names().empty());
    // "ET" sits inside "Beta", so a match may begin anywhere in the name. The single row left is
    // row 0 of the list but entry 1 of the combo, which is the mapping checked next.
    combo_->apply_search("ET");
    ASSERT_EQ(shown_names(), (std::vector<std::string>{"Beta"}));
    EXPECT_EQ(combo_->entry_index_of_shown(0), 1);
    EXPECT_EQ(combo_->entry_index_of_shown(-1), -1);
    list_key(13, 1);  // nothing current in the filtered list: i is -1
    EXPECT_EQ(combo_->get_selected_index(), 0);
}

TEST_F(combo_test, a_filtered_row_chosen_by_keys_selects_its_entry) {
    add({"alpha", "Beta", "gamma", "bob"});
    press_combo();
    combo_->apply_search("b");
    list_key(40, 1);  // no current row in the filtered list: row 0
    list_key(13, 1);
    // Row 0 of the filtered list is "Beta", entry 1. Using the row number directly as an entry
    // index would select "alpha".
    EXPECT_EQ(combo_->get_selected_index(), 1);
    EXPECT_EQ(combo_->get_label(), "Beta");
}

TEST_F(combo_test, shown_entries_that_no_longer_exist_map_to_minus_one) {
    add({"alpha", "beta"});
    press_combo();
    combo_->apply_search("be");
    // The row still shows "beta" while its entry now has another name. The id is unchanged at 11,
    // so a lookup by id alone would still find the entry; the expected -1 shows that the name
    // counts too.
    combo_->get_entry(1)->name = "renamed";
    EXPECT_EQ(combo_->entry_index_of_shown(0), -1);
}

TEST_F(combo_test, a_row_chosen_after_the_entries_changed_selects_the_entry_it_showed) {
    struct change_case {
        const char* name;
        std::vector<combo_entry> now;
        int row;            // the row the user chose (it showed entries one, two, three)
        int expected;       // the selected index afterwards
        const char* label;  // the combo's text afterwards
    };
    const std::vector<change_case> cases = {
        {"same entries", {{"one", 10}, {"two", 11}, {"three", 12}}, 1, 1, "two"},
        {"reordered", {{"three", 12}, {"one", 10}, {"two", 11}}, 1, 2, "two"},
        {"one inserted before", {{"zero", 9}, {"one", 10}, {"two", 11}, {"three", 12}}, 2, 3, "three"},
        {"replaced", {{"X", 20}, {"Y", 21}, {"Z", 22}}, 1, -1, ""},
        {"emptied", {}, 0, -1, ""},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        combo_->close_popup();
        combo_->clear_entries();
        add({"one", "two", "three"});
        press_combo();
        ASSERT_TRUE(combo_->is_open());
        // The entries change while the list is open, so its rows still stand for the old "one",
        // "two", "three".
        combo_->clear_entries();
        for (const combo_entry& entry : c.now) combo_->add_entry(entry);
        event chosen;
        chosen.event_type = event_kind::selection_changed;
        // In an event from the drop-down i_value is a row, unlike the combo's own event, where it
        // is an entry id. In the reordered case row 1 showed "two", which now stands at index 2,
        // so 2 is expected; in the replaced case nothing matches and the result is -1.
        chosen.i_value = c.row;
        combo_->on_popup_event(chosen);
        EXPECT_FALSE(combo_->is_open());
        EXPECT_EQ(combo_->get_selected_index(), c.expected);
        EXPECT_EQ(combo_->get_label(), c.label);
        // Drops this case's events so that they do not pile up into the next one.
        take_events();
    }
}

TEST_F(combo_test, entries_cleared_while_open_leave_nothing_selected_and_the_next_entry_is_selected) {
    for (bool dismissed : {false, true}) {
        SCOPED_TRACE(dismissed ? "dismissed" : "escape");
        combo_->close_popup();
        combo_->clear_entries();
        add({"one", "two"});
        press_combo();
        combo_->clear_entries();
        if (dismissed) {
            ui()->set_popup(nullptr);
            ui()->process_event_queues();
        } else {
            list_key(27, 1);
        }
        EXPECT_FALSE(combo_->is_open());
        // Index 0 was selected at opening, but with no entries left there is nothing to restore.
        // The selection has to end at -1 whichever way the list closes, so that the next entry
        // added counts as the first and is selected.
        EXPECT_EQ(combo_->get_selected_index(), -1);
        EXPECT_EQ(combo_->selected_entry_name(), "");
        combo_->add_entry({"later", 30});
        EXPECT_EQ(combo_->get_selected_index(), 0);
        EXPECT_EQ(combo_->get_label(), "later");
        take_events();
    }
    // An index past the entries is nothing selected too.
    combo_->clear_entries();
    combo_->set_selected_index(4);
    combo_->add_entry({"only", 31});
    EXPECT_EQ(combo_->get_selected_index(), 0);
    EXPECT_EQ(combo_->get_label(), "only");
}

TEST_F(combo_test, escape_restores_the_selection_at_opening) {
    add({"one", "two", "three"});
    press_combo();
    list_key(27, 1);
    EXPECT_FALSE(combo_->is_open());
    EXPECT_TRUE(value_events().empty());  // nothing changed

    press_combo();
    // The press only moves the list's current row; the release that follows makes the combo take
    // it over and report it. Escape then has a real change to undo, and the undoing is itself
    // reported, with id 10 for entry 0.
    list_key(40, 1);
    list_key(40, 3);  // the release reports the row
    EXPECT_EQ(combo_->get_selected_index(), 1);
    ASSERT_EQ(value_events().size(), 1u);
    list_key(27, 1);
    EXPECT_FALSE(combo_->is_open());
    EXPECT_EQ(combo_->get_selected_index(), 0);
    std::vector<event> events = value_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].i_value, 10);
}

TEST_F(combo_test, up_on_the_first_row_moves_to_the_search_field_and_clears_the_selection) {
    add({"one", "two"});
    press_combo();
    // The two halves of the key do different work: the press leaves the list without a current
    // row, and the release moves the focus to the search field, starts its edit and clears the
    // selection. The cleared selection is reported with id -1 and an empty name.
    list_key(38, 1);
    EXPECT_EQ(combo_->get_popup_list()->get_current_index(), -1);
    list_key(38, 3);
    EXPECT_EQ(ui()->get_focused_item(), combo_->get_search_label());
    EXPECT_TRUE(combo_->get_search_label()->is_editing());
    EXPECT_EQ(combo_->get_selected_index(), -1);
    std::vector<event> events = value_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].i_value, -1);
    EXPECT_EQ(events[0].s_value, "");
}

TEST_F(combo_test, keys_on_the_closed_combo_step_and_clamp) {
    add({"one", "two"});
    int press = 1;
    EXPECT_TRUE(combo_->on_key(40, &press));
    EXPECT_EQ(combo_->get_selected_index(), 1);
    EXPECT_TRUE(combo_->on_key(40, &press));  // clamped: the same entry is reported again
    EXPECT_EQ(combo_->get_selected_index(), 1);
    EXPECT_EQ(value_events().size(), 2u);
    // With this skin type the combo does not take the Up key, and the selection stays where it
    // was.
    combo_->set_skin_type(skin_type_slider);
    EXPECT_FALSE(combo_->on_key(38, &press));
    EXPECT_EQ(combo_->get_selected_index(), 1);
}

TEST_F(combo_test, the_wheel_steps_only_when_enabled_and_never_indexes_an_empty_combo) {
    const item_mouse_event towards = mouse_at(mouse_wheel_backward, {5, 5});
    const item_mouse_event away = mouse_at(mouse_wheel_forward, {5, 5});
    EXPECT_FALSE(combo_->on_mouse(towards));
    combo_->wheel_enabled_ = true;
    // On an empty combo the wheel is taken once enabled, yet there is no entry to step to: the
    // index stays -1 and no event is sent.
    EXPECT_TRUE(combo_->on_mouse(towards));
    EXPECT_TRUE(combo_->on_mouse(away));
    EXPECT_EQ(combo_->get_selected_index(), -1);
    EXPECT_EQ(combo_->get_label(), "");
    EXPECT_TRUE(value_events().empty());
    int press = 1;
    EXPECT_TRUE(combo_->on_key(40, &press));
    EXPECT_EQ(combo_->get_selected_index(), -1);

    add({"one", "two"});
    // Adding entries selected index 0, so the first step goes to 1 and the second is held at 1.
    // Both report the same entry, hence two equal events.
    combo_->on_mouse(towards);
    EXPECT_EQ(combo_->get_selected_index(), 1);
    combo_->on_mouse(towards);  // stays on the last entry and reports it again
    std::vector<event> events = value_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], events[1]);
}

TEST_F(combo_test, a_replayed_event_with_an_unusable_index_selects_nothing) {
    add({"one", "two"});
    event e;
    e.id = 50;
    e.event_type = event_kind::selection_changed;
    e.a_data = 1.0;
    combo_->apply_event(e);
    EXPECT_EQ(combo_->get_selected_index(), 1);
    // The index travels as a double. Converting NaN or 1e300 to int is undefined in C++, so such
    // values have to be caught before the conversion; the outcome is an empty name instead of an
    // access outside the entries.
    e.a_data = std::nan("");
    combo_->apply_event(e);
    EXPECT_EQ(combo_->get_selected_index(), -1);
    EXPECT_EQ(combo_->selected_entry_name(), "");
    e.a_data = 1e300;
    combo_->apply_event(e);
    EXPECT_EQ(combo_->selected_entry_name(), "");
}

TEST_F(combo_test, with_confirmation_a_choice_opens_the_box_with_both_events) {
    add({"one", "two"});
    combo_->confirm_ = true;
    combo_->confirm_text_ = "Really?";
    press_combo();
    list_key(40, 1);
    // Without confirmation this release would select entry 1 and report it. Here the selection
    // stays at 0 until the box is answered.
    list_key(40, 3);  // no value while confirming
    EXPECT_EQ(combo_->get_selected_index(), 0);
    list_key(13, 1);
    EXPECT_TRUE(value_events().empty());
    ASSERT_EQ(ui()->get_window_stack().size(), 1u);
    auto* box = dynamic_cast<message_box*>(ui()->get_window_stack().back());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title_, "Confirmation Box");
    EXPECT_EQ(box->text_, "Really?");
    // Each button carries a ready event: button 0 the new choice, id 11, and button 1 the entry
    // selected before, id 10. Key 27 is Escape, so dismissing the box by key goes with keeping the
    // old entry. The combo already shows the new text "two" at this point.
    EXPECT_EQ(box->get_button_spec(0).action_event.i_value, 11);
    EXPECT_EQ(box->get_button_spec(1).action_event.i_value, 10);
    EXPECT_EQ(box->get_button_spec(1).key, 27);
    EXPECT_EQ(combo_->get_label(), "two");
}

TEST_F(combo_test, events_after_the_drop_down_closed_are_ignored) {
    add({"one", "two"});
    press_combo();
    label* search = combo_->get_search_label();
    // The field's events still queued when the drop-down goes.
    search->send_text_edited();
    // One number for both handlers: the drop-down's key typed, the field's
    // edited text.
    static_assert(event_kind::popup_list_key_typed == event_kind::text_edited);
    // Because both handlers use the same event number, one event serves for both: i_value is the
    // key the drop-down's handler would read, s_value the text for the search handler. Neither may
    // reopen the list or store "late" as the search text.
    event stale;
    stale.event_type = event_kind::text_edited;
    stale.i_value = 'B';
    stale.s_value = "late";
    combo_->close_popup();
    ui()->process_event_queues();
    combo_->on_popup_event(stale);
    combo_->on_search_event(stale);
    EXPECT_FALSE(combo_->is_open());
    EXPECT_EQ(combo_->search_text_, "");
    EXPECT_EQ(ui()->get_popup(), nullptr);
}

TEST_F(combo_test, a_press_elsewhere_dismisses_and_restores) {
    // Through the interface's mouse entry, with the list focused and with a
    // search being typed: the drop-down closes, the selection it had when it
    // opened comes back, and the focus stays where the press put it.
    add({"one", "two"});
    for (const bool searching : {false, true}) {
        SCOPED_TRACE(searching ? "searching" : "in the list");
        press_combo();
        // Selects entry 1 first, so that the dismissal has something to restore. Each pass ends
        // back at entry 0, which gives the second pass the same start.
        list_key(40, 1);
        list_key(40, 3);
        if (searching) {
            list_key('T', 1);
            ui()->on_char('t');
            ASSERT_TRUE(combo_->get_search_label()->is_editing());
        }
        // Discards the event of the move to entry 1; the single event counted below is then the
        // return to entry 0.
        take_events();
        ui()->on_mouse(700, 500, mouse_button_left, mouse_pressed);
        ui()->on_mouse(700, 500, mouse_button_left, mouse_released);
        EXPECT_FALSE(combo_->is_open());
        EXPECT_EQ(ui()->get_popup(), nullptr);
        EXPECT_EQ(combo_->get_selected_index(), 0);
        EXPECT_EQ(value_events().size(), 1u);
        EXPECT_EQ(ui()->get_focused_item(), nullptr);  // nothing lies there
    }
}

TEST_F(combo_test, deleting_an_open_combo_leaves_no_pop_up) {
    add({"one"});
    press_combo();
    // The second argument has the container delete the combo, so combo_ dangles from here on and
    // the check goes through the interface only. The queues run afterwards to show that nothing
    // still waiting brings the pop-up back.
    top_->remove_item(combo_, true);
    ui()->process_event_queues();
    EXPECT_EQ(ui()->get_popup(), nullptr);
}

// Event callbacks may process the queues themselves (the type-ahead hands a
// key to the key dispatch from inside queue processing): nested runs deliver
// everything once, in order.
TEST_F(combo_test, queue_processing_may_nest) {
    std::vector<int> seen;
    event first;
    first.id = 1;
    first.event_type = event_kind::pressed;
    ui()->post_event_with_callback(first, [&](const event&) {
        seen.push_back(1);
        event second;
        second.id = 2;
        second.event_type = event_kind::released;
        ui()->post_event_with_callback(second, [&](const event&) { seen.push_back(2); });
        // The inner run delivers the second event before it returns, giving 1, 2, 3. If it left
        // the event to the outer run the order would be 1, 3, 2, and if the event being delivered
        // were still queued, its callback would run again.
        ui()->process_event_queues();
        seen.push_back(3);
    });
    ui()->process_event_queues();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
