// The list: rows and tree, selection rules, events, keys and clicks.

#include "kesh/gl/ui/kglui/list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/platform/x11/x_display.h"
#include "list_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Checks how a list keeps its selection, tree and row numbers consistent, and which events it
// reports. Many cases change the list through its methods and compare its fields, while the key
// and click cases enter through on_key and on_mouse as the interface does. Modifier keys take two
// routes: set_keys changes the shared keyboard state for key cases, and click passes them inside
// the mouse record. Reading events empties the queue, so setup steps that may send some are
// followed by a call to take_events or event_types that discards them.
class list_test : public widget_test {
protected:
    // The modifier state lives outside the fixture, so a Ctrl left down by another test would
    // change what the keys here do.
    void SetUp() override {
        widget_test::SetUp();
        set_keys(false, false, false);
    }
    // Runs even when an ASSERT ends the test early, so a Ctrl set for Ctrl+A does not reach the
    // next test.
    void TearDown() override {
        set_keys(false, false, false);
        widget_test::TearDown();
    }
    // Replaces the three modifiers together, so a key not named in the call counts as released.
    static void set_keys(bool ctrl, bool alt, bool shift) {
        kesh::x11::modifier_state m;
        m.ctrl = ctrl;
        m.alt = alt;
        m.shift = shift;
        kesh::x11::set_current_modifiers(m);
    }
    // A list inside a top container, so that the interface can focus its entries.
    list* add_list(const std::string& spec) {
        auto* top = new probe_container("top", 100);
        ui()->add_top_container(top);
        list* l = make_list(spec);
        top->add_item(l);
        return l;
    }
    // A click on row `row` as the interface delivers it: the entry focused,
    // then the record climbs to the list.
    bool click(list& l, int row, int state, modifiers keys = {}, int button = mouse_button_left) {
        // The focus has to move first, as the list receives the record through its focused entry.
        ui()->move_focus(l.get_list_item(row));
        // The point is the middle of the row, for example y = 56 for row 3. This holds while no
        // row above is hidden and the list is not scrolled.
        return l.on_mouse(mouse_at(state, {10, 16 * row + 8}, {10, 16 * row + 8}, {}, keys, button));
    }
    // An action of 1 is a press, 2 a repeat and 3 a release. The pointer refers to the local copy,
    // so it is valid only during the call.
    bool key(list& l, int code, int action = 1) { return l.on_key(code, &action); }
    // Keeps the order of sending, which some cases compare. It also empties the queue, so a second
    // call sees only what was sent in between.
    std::vector<int> event_types() {
        std::vector<int> out;
        for (const event& e : take_events()) out.push_back(e.event_type);
        return out;
    }
};

// ---- Selection rules ------------------------------------------------------------

struct selection_case {
    const char* name;
    // Runs on a fresh "a0 b1 c1 d0", so rows 1 and 2 are the sub-tree of row 0.
    std::function<void(list&)> act;
    int current;
    // Compared with the list's own vector element by element, so the order of selection counts as
    // well as the rows.
    std::vector<int> selected;
};

TEST_F(list_test, selection_follows_insertion_removal_and_collapse) {
    const std::vector<selection_case> cases = {
        {"insert before the current entry keeps it current",
         [](list& l) {
             // The insertion at row 0 pushes c from row 2 to 3. Both the current index and the
             // stored selection have to follow it, or they would point at b.
             l.select_only(2);
             l.insert_entry(new list_item("new", 9), 0, 0);
         },
         3, {3}},
        {"insert after the current entry changes nothing",
         [](list& l) {
             l.select_only(1);
             l.insert_entry(new list_item("new", 9), 3, 0);
         },
         1, {1}},
        {"removing the current entry leaves none",
         [](list& l) {
             l.select_only(3);
             l.remove_item(l.get_list_item(3));
         },
         -1, {}},
        {"removing an earlier entry shifts the selection",
         [](list& l) {
             // Three rows disappear at once, so d drops from row 3 to row 0 and the selection has
             // to shift by three, not by one.
             l.select_only(3);
             l.remove_item(l.get_list_item(0));  // a with its sub-tree b, c
         },
         0, {0}},
        {"collapsing deselects hidden sub-entries",
         [](list& l) {
             // c in row 2 is both current and hidden by the collapse, so the current index becomes
             // -1. The entries still shown, a and d, stay selected, and neither is made current in
             // its place.
             l.set_selection_mode(2);
             l.select_indices({0, 2, 3}, 2);
             l.collapse_item(0, false);
         },
         -1, {0, 3}},
        {"mode 1 keeps only the current entry",
         [](list& l) {
             // Narrowing to single selection keeps the current entry, row 3, and drops row 1
             // although that one was selected first.
             l.set_selection_mode(2);
             l.select_indices({1, 3}, 3);
             l.set_selection_mode(1);
         },
         3, {3}},
        {"mode 0 clears everything and then selects nothing",
         [](list& l) {
             // select_only comes after the switch to show that mode 0 also blocks later selections
             // and does not just clear the present one.
             l.select_only(1);
             l.set_selection_mode(0);
             l.select_only(2);
         },
         -1, {}},
        {"select_indices skips invalid indices",
         [](list& l) {
             l.set_selection_mode(2);
             l.select_indices({7, -1, 1}, 1);
         },
         1, {1}},
        {"subtree selection takes the entry and its sub-entries",
         [](list& l) {
             l.set_selection_mode(2);
             l.select_subtree(l.get_list_item(0), true);
         },
         0, {0, 1, 2}},
    };
    for (const selection_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<list> l(make_list("a0 b1 c1 d0"));
        c.act(*l);
        EXPECT_EQ(l->current_index_, c.current);
        EXPECT_EQ(l->multi_selection_, c.selected);
        for (int i = 0; i < l->entry_count(); ++i) {
            // The selection is stored twice, as row numbers in the list and as a flag in each
            // entry. A change that updates one of them has to update the other.
            const bool selected = std::find(c.selected.begin(), c.selected.end(), i) != c.selected.end();
            EXPECT_EQ(l->get_list_item(i)->value_, selected) << "row " << i;
        }
    }
}

TEST_F(list_test, entries_are_found_by_their_custom_id_in_display_order) {
    list* l = add_list("a0 b1 c1 d0");  // custom ids 1 to 4
    auto* twin = new list_item("e", 2);  // a second entry with the id 2, shown first
    // Custom ids need not be unique. The twin takes row 0 and pushes b, which has the same id, to
    // row 2, so the search by row meets the twin first.
    l->insert_entry(twin, 0, 0);
    EXPECT_EQ(l->find_list_item(2), twin);
    EXPECT_EQ(l->find_list_item(3)->get_label(), "c");
    EXPECT_EQ(l->find_list_item(4)->get_label(), "d");
    EXPECT_EQ(l->find_list_item(9), nullptr);
    EXPECT_EQ(l->find_list_item(-1), nullptr);  // -1 means no custom id; none here
}

TEST_F(list_test, removing_an_entry_removes_its_subtree_and_renumbers) {
    std::unique_ptr<list> l(make_list("a0 b1 c2 d1 e0"));
    // The sub-tree of b ends at the first following row that is not deeper than b. So c2 goes with
    // it, while d1 stays.
    l->remove_item(l->get_list_item(1));
    EXPECT_EQ(list_text(*l), "a0 d1 e0");
    for (int i = 0; i < l->entry_count(); ++i) {
        EXPECT_EQ(l->get_list_item(i)->index_, i);
        // The arrow button keeps a row number of its own, which has to be corrected together with
        // that of the entry, or a click would open another row.
        EXPECT_EQ(l->get_sub_list_button(i)->row_index_, i);
    }
    // c was the one entry at level 2, so the depth has to be worked out again and falls to 1.
    EXPECT_EQ(l->max_depth_, 1);
    l->clear();
    EXPECT_EQ(l->entry_count(), 0);
    EXPECT_EQ(l->max_depth_, 0);
}

TEST_F(list_test, removing_entries_listed_with_their_own_sub_entries_removes_each_once) {
    // Ctrl+A then remove lists every entry, parents before their sub-entries
    // (and the other way round).
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"every entry", {0, 1, 2, 3, 4}},
        {"deepest first", {2, 1, 0, 4}},
        {"parent and a grandchild", {1, 2}},
        {"the same entry twice", {3, 3}},
    };
    for (const auto& [name, rows] : cases) {
        SCOPED_TRACE(name);
        std::unique_ptr<list> l(make_list("a0 b1 c2 d1 e0"));
        std::vector<list_item*> listed;
        // The pointers are collected before any removal because the row numbers shift as soon as
        // the first entry goes.
        for (int row : rows) listed.push_back(l->get_list_item(row));
        // Removing b takes c along, so with rows {1, 2} the second listed entry is already gone
        // when its turn comes. A pointer listed twice, as in {3, 3}, meets the same situation.
        l->remove_items(listed);
        for (int i = 0; i < l->entry_count(); ++i) {
            EXPECT_EQ(l->get_list_item(i)->index_, i);
        }
        for (list_item* left : l->get_list_items()) {
            // The labels follow the rows of the original text, so row 3 stands for "d" whatever
            // its row is by now.
            for (int row : rows) EXPECT_NE(left->get_label(), std::string(1, static_cast<char>('a' + row)));
        }
    }
}

TEST_F(list_test, a_repeated_index_is_selected_once_and_removal_keeps_the_selection_in_range) {
    std::unique_ptr<list> l(make_list("a0 b0 c0"));
    l->set_selection_mode(list_selection_multiple);
    l->select_indices({2, 2, 1}, 2);
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{2, 1}));
    // Two rows remain, so a selection still holding 2 would point past the end. The entry b in row
    // 1 is unaffected.
    l->remove_item(l->get_list_item(2));
    for (int i : l->multi_selection_) EXPECT_LT(i, l->entry_count());
    EXPECT_EQ(selected_labels(*l), (std::vector<std::string>{"b"}));
    l->remove_item(l->get_list_item(1));
    l->remove_item(l->get_list_item(0));
    EXPECT_TRUE(l->multi_selection_.empty());
    EXPECT_TRUE(l->get_selected_items().empty());
}

// Makes a deletion visible from outside: the test cannot look at an entry after the list has taken
// it over, but it can read the counter. The counter is borrowed and has to outlive the entry.
class counted_item : public list_item {
public:
    counted_item(int* deaths) : list_item("counted", 1), deaths_(deaths) {}
    ~counted_item() override { ++*deaths_; }
    int* deaths_;
};

TEST_F(list_test, an_entry_given_a_negative_index_is_deleted_and_a_negative_depth_is_top_level) {
    std::unique_ptr<list> l(make_list("a0"));
    int deaths = 0;
    l->insert_entry(new counted_item(&deaths), -1, 0);
    // The list takes ownership even of an entry it refuses, so the caller must not delete it
    // afterwards.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(l->entry_count(), 1);
    l->insert_entry(new list_item("b", 2), 1, -3);
    EXPECT_EQ(l->get_list_item(1)->indent_level_, 0);
    // A null entry is ignored: the count stays at the two entries a and b.
    l->insert_entry(nullptr, 0, 0);
    EXPECT_EQ(l->entry_count(), 2);
}

TEST_F(list_test, a_new_entry_is_collapsed_and_hides_deeper_rows_until_the_arrow_is_clicked) {
    // The entries below are made directly and not by fill_list, which would mark them expanded.
    std::unique_ptr<list> l(make_list("x0"));
    l->insert_entry(new list_item("a", 1), 1, 0);
    l->insert_entry(new list_item("b", 2), 2, 1);
    EXPECT_TRUE(l->get_row(1)->visible_);
    EXPECT_FALSE(l->get_row(2)->visible_);
    // The arrow belongs to rows with sub-entries: a has b below it, while x has none.
    EXPECT_TRUE(l->get_sub_list_button(1)->visible_);
    EXPECT_FALSE(l->get_sub_list_button(0)->visible_);
    l->get_sub_list_button(1)->on_click();
    // Exactly one event: opening a branch through its arrow does not report a selection.
    EXPECT_EQ(event_types(), (std::vector<int>{event_kind::list_entry_expanded}));
    EXPECT_TRUE(l->get_row(2)->visible_);
    EXPECT_EQ(l->get_list_item(2)->position_.x(), 20 + 16);
}

TEST_F(list_test, collapse_sends_the_selection_before_the_collapse_and_expand_never_changes_it) {
    std::unique_ptr<list> l(make_list("a0 b1 c0"));
    l->select_only(1);
    take_events();
    // Collapsing a hides the selected b, so the selection has to be emptied as well. That event
    // comes first, with -1 and no rows, so a listener has already dropped b when it learns of the
    // collapse.
    l->collapse_item(0, false);
    const std::vector<event> events = take_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event_type, event_kind::selection_changed);
    EXPECT_EQ(events[0].i_value, -1);
    EXPECT_TRUE(events[0].l_value.empty());
    EXPECT_EQ(events[1].event_type, event_kind::list_entry_collapsed);
    EXPECT_EQ(events[1].caller_id, 1);
    // Expanding shows b again but does not bring its selection back.
    l->expand_item(0, false);
    EXPECT_EQ(event_types(), (std::vector<int>{event_kind::list_entry_expanded}));
    EXPECT_EQ(l->current_index_, -1);
}

TEST_F(list_test, selection_event_lists_every_selected_entry) {
    std::unique_ptr<list> l(make_list("a0 b0 c0"));
    l->set_selection_mode(2);
    // Rows are listed in the order of selection, not of display: {2, 0} gives the ids {3, 1} and
    // the labels "c|a". The current entry travels separately, here row 0 with the label "a".
    l->select_indices({2, 0}, 0);
    l->send_selection_event(event_kind::selection_changed);
    const std::vector<event> events = take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, item_type_list);
    EXPECT_EQ(events[0].id, 300);
    EXPECT_EQ(events[0].i_value, 0);
    EXPECT_EQ(events[0].s_value, "a");
    EXPECT_EQ(events[0].l_value, (std::vector<int>{2, 0}));
    EXPECT_EQ(events[0].l_value_ids, (std::vector<int>{3, 1}));
    EXPECT_EQ(events[0].s_data, "c|a");
}

TEST_F(list_test, entry_events_are_sent_again_by_the_list_with_the_row_index) {
    std::unique_ptr<list> l(make_list("a0 b0"));
    list_item* b = l->get_list_item(1);
    b->saved_text_ = "b";
    b->set_label("renamed");
    // The entry reports to its list, which sends the event under its own type and id 300. The row
    // goes into i_value and the entry's custom id, 2, into caller_id.
    b->send_label_event();
    b->send_value_event();  // dropped
    const std::vector<event> events = take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, item_type_list);
    EXPECT_EQ(events[0].id, 300);
    EXPECT_EQ(events[0].event_type, event_kind::text_edited);
    EXPECT_EQ(events[0].i_value, 1);
    EXPECT_EQ(events[0].caller_id, 2);
    EXPECT_EQ(events[0].s_value, "renamed");
}

TEST_F(list_test, replayed_selection_and_label_events_use_the_same_primitives) {
    std::unique_ptr<list> l(make_list("a0 b0 c0"));
    event e;
    e.id = 300;
    e.event_type = event_kind::selection_changed;
    // With l_value left empty, the single row in i_value becomes the whole selection.
    e.i_value = 2;
    l->apply_event(e);
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{2}));
    l->set_selection_mode(2);
    // With several rows given, l_value is the selection and i_value just names the current row
    // among them. Mode 2 has to be set first for two rows to be kept.
    e.l_value = {0, 1};
    e.i_value = 1;
    l->apply_event(e);
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{0, 1}));
    EXPECT_EQ(l->current_index_, 1);
    e.event_type = event_kind::text_edited;
    e.i_value = 0;
    e.s_value = "first";
    l->apply_event(e);
    EXPECT_EQ(l->get_list_item(0)->get_label(), "first");
    // An event with another id is ignored, so row 0 keeps the label "first".
    e.id = 301;  // another list's
    e.s_value = "other";
    l->apply_event(e);
    EXPECT_EQ(l->get_list_item(0)->get_label(), "first");
}

// ---- Keys ------------------------------------------------------------------------

TEST_F(list_test, up_and_down_walk_the_shown_rows) {
    list* l = add_list("a0 b1 c1 d0");
    l->collapse_item(0, false);
    // Discards what the collapse sent, so the checks below see events caused by keys alone.
    take_events();
    // No current entry: Down starts from row 0 and makes the next shown row current.
    EXPECT_TRUE(key(*l, 40));
    EXPECT_EQ(l->current_index_, 3);  // b and c are hidden
    EXPECT_EQ(ui()->get_focused_item(), l->get_list_item(3));
    EXPECT_EQ(event_types(), (std::vector<int>{event_kind::selection_changed}));
    // Down on the last row: handled, nothing changes, no event.
    EXPECT_TRUE(key(*l, 40));
    EXPECT_EQ(l->current_index_, 3);
    EXPECT_TRUE(event_types().empty());
    EXPECT_TRUE(key(*l, 38, 2));  // a repeat walks too
    EXPECT_EQ(l->current_index_, 0);
    EXPECT_TRUE(key(*l, 38));
    EXPECT_EQ(l->current_index_, 0);
    // One event for two Up presses: the first moved from row 3 to row 0 and reported it, the
    // second found no row above, was still handled and sent nothing.
    EXPECT_EQ(event_types(), (std::vector<int>{event_kind::selection_changed}));
    EXPECT_FALSE(key(*l, 40, 3));  // releases are not walked
    // Code 37 is not one the list walks with, so it is returned as unhandled.
    EXPECT_FALSE(key(*l, 37));
}

TEST_F(list_test, keys_in_mode_0_leave_the_current_entry_but_still_report) {
    list* l = add_list("a0 b0");
    l->set_selection_mode(0);
    EXPECT_TRUE(key(*l, 40));
    EXPECT_EQ(l->current_index_, -1);
    // Unlike Down on the last row, which sends nothing, the key reports here although no entry
    // became current.
    EXPECT_EQ(event_types(), (std::vector<int>{event_kind::selection_changed}));
}

TEST_F(list_test, ctrl_a_adds_every_shown_row_in_mode_2_only) {
    list* l = add_list("a0 b1 c0");
    l->collapse_item(0, false);
    take_events();
    // on_key receives no modifiers, so Ctrl has to come from the shared keyboard state.
    set_keys(true, false, false);
    // Before mode 2 is set the key is reported as unhandled and the selection stays empty.
    EXPECT_FALSE(key(*l, 65));
    EXPECT_TRUE(l->multi_selection_.empty());
    l->set_selection_mode(2);
    EXPECT_TRUE(key(*l, 65));
    // Row 1 is hidden below the collapsed a, so it is left out although it lies between the two
    // selected rows.
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{0, 2}));
    EXPECT_EQ(event_types(), (std::vector<int>{event_kind::selection_changed}));
}

// ---- Scrolling ----------------------------------------------------------------------

TEST_F(list_test, scroll_to_row_moves_one_row_step_and_ignores_a_view_as_tall_as_its_content) {
    list* l = add_list("a0 b0 c0 d0 e0 f0 g0 h0 i0 j0");  // 160 px of rows
    // Without this the list could grow to fit its ten rows, and there would be nothing to scroll.
    l->set_auto_resize(false);
    l->set_size(100, 48);
    l->update_size();
    ASSERT_TRUE(l->v_bar_shown_);
    // A scroll bar value is a fraction of this distance, so 16 px is 16 / range. The assertion
    // below also keeps the divisions that follow from having a zero divisor.
    const int range = l->content_size_.y() - l->get_height();
    ASSERT_GT(range, 0);
    // The view covers 0 to 48 and row 3 spans 48 to 64, so the smallest move that shows it whole
    // is 16 px.
    list::scroll_to_row(l, 3, 16, 0);  // row 3's bottom at 64 lies below 48
    EXPECT_NEAR(l->get_vertical_scroll_bar()->get_value(), 16.0 / range, 1e-9);
    list::scroll_to_row(l, 1, 16, 0);  // row 1's top at 16 is in view from 16
    EXPECT_NEAR(l->get_vertical_scroll_bar()->get_value(), 16.0 / range, 1e-9);
    // Row 0 starts above the view, which now begins at 16, so the view moves back by 16 px to the
    // top.
    list::scroll_to_row(l, 0, 16, 0);
    EXPECT_NEAR(l->get_vertical_scroll_bar()->get_value(), 0.0, 1e-9);

    // Makes the scroll distance zero. Dividing by it would yield NaN or infinity as the bar value,
    // so the function has to leave before that and keep the bar at 0.
    l->content_size_.y() = l->get_height();
    list::scroll_to_row(l, 9, 16, 0);
    EXPECT_FALSE(std::isnan(l->get_vertical_scroll_bar()->get_value()));
    EXPECT_NEAR(l->get_vertical_scroll_bar()->get_value(), 0.0, 1e-9);
    list::scroll_to_row(nullptr, 0, 16, 0);
}

// ---- Mouse ------------------------------------------------------------------------------

TEST_F(list_test, clicks_select_by_mode_and_modifiers) {
    list* l = add_list("a0 b0 c0 d0");
    EXPECT_TRUE(click(*l, 1, mouse_pressed));
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{1}));
    l->set_selection_mode(2);
    click(*l, 3, mouse_pressed, {true, false, false});  // Ctrl adds
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{1, 3}));
    EXPECT_EQ(l->anchor_index_, 3);
    // Toggling a row off still makes it the anchor, and the Shift click that follows depends on
    // this.
    click(*l, 1, mouse_pressed, {true, false, false});  // Ctrl toggles off
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{3}));
    // Row 3 is already selected and keeps its first place, while rows 1 and 2 are appended. The
    // anchor stays at 1, although row 3 becomes current.
    click(*l, 3, mouse_pressed, {false, false, true});  // Shift: range from the anchor (1)
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{3, 1, 2}));  // in the order of selection
    EXPECT_EQ(l->current_index_, 3);
    EXPECT_EQ(l->anchor_index_, 1);
    l->set_selection_mode(0);
    click(*l, 2, mouse_pressed);
    EXPECT_TRUE(l->multi_selection_.empty());
}

TEST_F(list_test, shift_click_without_anchor_selects_from_the_first_entry) {
    list* l = add_list("a0 b0 c0 d0");
    l->set_selection_mode(2);
    ASSERT_EQ(l->anchor_index_, -1);
    click(*l, 2, mouse_pressed, {false, false, true});
    // With no anchor the range starts at row 0. Row 2 becomes current, but the anchor is left
    // unset by the click.
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(l->current_index_, 2);
    EXPECT_EQ(l->anchor_index_, -1);
}

TEST_F(list_test, middle_button_selects_a_subtree) {
    list* l = add_list("a0 b1 c1 d0");
    l->set_selection_mode(2);
    click(*l, 0, mouse_pressed, {}, mouse_button_middle);
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{0, 1, 2}));
    // Ctrl and Shift together take just the sub-entries, so a, selected by the click before, is
    // dropped from the selection.
    click(*l, 0, mouse_pressed, {true, false, true}, mouse_button_middle);  // without the entry itself
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{1, 2}));
}

TEST_F(list_test, a_click_on_a_selected_draggable_entry_is_settled_on_release) {
    list* l = add_list("a0 b0 c0");
    l->set_selection_mode(2);
    l->items_draggable_ = true;
    l->select_indices({0, 1}, 0);
    take_events();
    // The press must not reduce the selection yet: it may be the start of a drag, and both entries
    // should then move. It just makes row 1 current, without an event.
    click(*l, 1, mouse_pressed);
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{0, 1}));
    EXPECT_EQ(l->current_index_, 1);
    EXPECT_TRUE(event_types().empty());
    // No drag came in between, so the release does what the press held back: it leaves row 1 alone
    // selected and reports that once.
    click(*l, 1, mouse_released);
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{1}));
    EXPECT_EQ(event_types(), (std::vector<int>{event_kind::selection_changed}));
    // Right button on a selected entry only moves the current entry.
    l->select_indices({0, 2}, 0);
    click(*l, 2, mouse_pressed, {}, mouse_button_right);
    EXPECT_EQ(l->multi_selection_, (std::vector<int>{0, 2}));
    EXPECT_EQ(l->current_index_, 2);
}

TEST_F(list_test, double_click_reports_a_double_press) {
    list* l = add_list("a0 b0");
    click(*l, 1, mouse_pressed);
    // Drops the events of the first click, so the double click is judged by itself. It sends one
    // event and no further selection change.
    take_events();
    click(*l, 1, mouse_double_clicked);
    const std::vector<event> events = take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_type, event_kind::double_pressed);
    EXPECT_EQ(events[0].i_value, 1);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
