// Dragging list entries: where a drop goes, moving the entries, the drop
// event and its replay, the drop rules and the start of a drag.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kesh/gl/ui/kglui/list.h"
#include "list_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Checks where a dragged entry lands in a list, how the tree is rebuilt around it and which events
// go out. The dragged entries are those selected in the list, so the move and drop cases set a
// selection first. Cases that ask for positions, rules or plain moves use a free-standing list,
// while those that go through on_drag_over, on_drop or on_mouse use add_list to place the list in
// the interface. Rows are 16 px high without gaps, so row i starts at y = 16 i, and the y values
// below are chosen against the row middles.
class list_drag_test : public widget_test {
protected:
    // Tests keep the raw pointer returned here and never delete it, unlike a list taken straight
    // from make_list, which they hold in a unique_ptr.
    list* add_list(const std::string& spec) {
        auto* top = new probe_container("top", 100);
        ui()->add_top_container(top);
        list* l = make_list(spec);
        top->add_item(l);
        return l;
    }
};

TEST_F(list_drag_test, index_at_position_finds_the_gap_and_the_end_of_a_sub_tree) {
    std::unique_ptr<list> l(make_list("a0 b1 c1 d0 e0"));
    // Row 3 at 3 * 16 = 48 confirms the geometry that the table below is worked out from.
    ASSERT_EQ(l->get_row(3)->position_.y(), 48);
    struct place {
        int y;
        int index;
        bool after;
    };
    // The middle of a row divides the gap before it from the next one: y = 8 gives the gap before
    // row 0, y = 9 the gap before row 1. Past the middle of c (row 2, 32 to 48) the answer is
    // "after 2" and not "before 3", because c ends the sub-tree of a. The last row has no
    // successor, so from its middle at 72 downwards the answer stays "after 4".
    const std::vector<place> cases = {
        {0, 0, false},  {8, 0, false},  {9, 1, false},   {30, 2, false},  {45, 2, true},
        {48, 2, true},  {50, 3, false}, {71, 4, false},  {72, 4, true},   {500, 4, true},
    };
    for (const place& c : cases) {
        SCOPED_TRACE(c.y);
        const auto [index, after] = l->index_at_position({10, c.y});
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(after, c.after);
    }
    // Without rows there is no index to name, so both lookups answer -1, and the gap lookup leaves
    // its flag false.
    std::unique_ptr<list> empty(make_list(""));
    EXPECT_EQ(empty->index_at_position({0, 0}), (std::pair<int, bool>{-1, false}));
    EXPECT_EQ(empty->index_of_item({0, 0}), -1);
    EXPECT_EQ(l->index_of_item({50, 40}), 2);
}

// The digits in spec and result are tree levels, so one string compare checks both the new order
// and the new depth. The labels in selection_after show that the selection travels with the
// entries and not with the row numbers.
struct move_case {
    const char* name;
    const char* spec;
    std::vector<int> selected;
    int target;
    bool after;
    bool inside;
    const char* result;
    std::vector<std::string> selection_after;
};

TEST_F(list_drag_test, move_dragged_items_places_and_relevels_the_selection) {
    // Unless inside is set, moved entries take the level of the target, and "after" means behind
    // its whole remaining sub-tree: c dropped after a lands behind b and becomes c0. With inside
    // set they go directly below the target, one level deeper. Sub-entries shift by the same
    // amount as their parent, so a0 b1 c1 moved into e0 becomes a1 b2 c2. A target row that does
    // not exist leaves the list unchanged.
    const std::vector<move_case> cases = {
        {"before the top row", "a0 b1 c1 d0 e0", {3}, 0, false, false, "d0 a0 b1 c1 e0", {"d"}},
        {"after the last row with a sub-tree", "a0 b1 c1 d0 e0", {0}, 4, true, false, "d0 e0 a0 b1 c1", {"a"}},
        {"inside an entry as its first child", "a0 b1 c1 d0 e0", {4}, 0, true, true, "a0 e1 b1 c1 d0", {"e"}},
        {"a sub-entry inside another top entry", "a0 b1 c1 d0 e0", {1}, 3, true, true, "a0 c1 d0 b1 e0", {"b"}},
        {"sub-entries keep their depth below the moved entry", "a0 b1 c1 d0 e0", {0}, 4, true, true,
         "d0 e0 a1 b2 c2", {"a"}},
        {"an entry and its own sub-entry move once each", "a0 b1 c2 d0", {1, 2}, 3, true, false, "a0 d0 b0 c1",
         {"b", "c"}},
        {"after a target whose own sub-entry moves", "a0 b1 c1 d0", {2}, 0, true, false, "a0 b1 c0 d0", {"c"}},
        {"after a target whose whole sub-tree moves", "a0 b1 c1 d0", {1, 2}, 0, true, false, "a0 b0 c0 d0",
         {"b", "c"}},
        {"no entry at the target", "a0 b0", {0}, 5, false, false, "a0 b0", {"a"}},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<list> l(make_list(c.spec));
        l->set_selection_mode(2);
        l->select_indices(c.selected, c.selected.front());
        // Held as a pointer because the row number of the current entry may change in the move,
        // while the entry itself has to stay current.
        list_item* current = l->current_item();
        l->move_dragged_items(c.target, c.after, c.inside);
        EXPECT_EQ(list_text(*l), c.result);
        EXPECT_EQ(selected_labels(*l), c.selection_after);
        EXPECT_EQ(l->current_item(), current);
        for (int i = 0; i < l->entry_count(); ++i) EXPECT_EQ(l->get_list_item(i)->index_, i);
    }
}

TEST_F(list_drag_test, the_drop_event_describes_the_state_before_the_move_and_replays_it) {
    std::unique_ptr<list> source(make_list("a0 b1 c1 d0 e0"));
    source->set_selection_mode(2);
    source->select_indices({3, 4}, 3);
    // Sent before the move because the event names rows of the old order. Afterwards d and e sit
    // in rows 1 and 2, and a replay on an unmoved list would pick b and c.
    source->send_drop_event(0, true, true);
    source->move_dragged_items(0, true, true);
    const std::vector<event> events = take_events();
    ASSERT_EQ(events.size(), 1u);
    const event& drop = events[0];
    EXPECT_EQ(drop.event_type, event_kind::reordered);
    // Rows and custom ids differ by one here, as fill_list numbers the ids from 1: rows 3 and 4
    // carry ids 4 and 5.
    EXPECT_EQ(drop.l_value, (std::vector<int>{3, 4}));
    EXPECT_EQ(drop.l_value_ids, (std::vector<int>{4, 5}));
    EXPECT_EQ(drop.s_data, "d|e");
    EXPECT_EQ(drop.i_value, 3);
    EXPECT_DOUBLE_EQ(drop.a_data, 0.0);
    EXPECT_DOUBLE_EQ(drop.b_data, 1.0);
    EXPECT_DOUBLE_EQ(drop.c_data, 1.0);
    EXPECT_DOUBLE_EQ(drop.d_data, 1.0);

    // The replica starts from the same text but without a selection, so the event alone has to
    // supply the entries, the target and the placement.
    std::unique_ptr<list> replica(make_list("a0 b1 c1 d0 e0"));
    replica->set_selection_mode(2);
    replica->apply_event(drop);
    EXPECT_EQ(list_text(*replica), list_text(*source));
    EXPECT_EQ(list_text(*replica), "a0 d1 e1 b1 c1");
    EXPECT_EQ(replica->multi_selection_, source->multi_selection_);
    EXPECT_EQ(replica->current_index_, source->current_index_);
}

TEST_F(list_drag_test, drop_rules_refuse_the_dragged_entries_and_their_sub_trees) {
    std::unique_ptr<list> l(make_list("a0 b1 c1 d0"));
    l->set_selection_mode(2);
    l->select_indices({0}, 0);
    EXPECT_FALSE(l->can_drop_on_item(0));  // onto itself
    EXPECT_FALSE(l->can_drop_on_item(1));  // into its own sub-tree
    EXPECT_TRUE(l->can_drop_on_item(3));
    // A row past the end is refused and not treated as a drop at the end.
    EXPECT_FALSE(l->can_drop_on_item(9));
    // This rule is separate from can_drop_on_item: it accepts row 0 although that entry is being
    // dragged, and it accepts -1, which names no entry.
    EXPECT_TRUE(l->can_drop_inside_item(0));
    EXPECT_FALSE(l->can_drop_inside_item(2));
    EXPECT_TRUE(l->can_drop_inside_item(-1));
    // The ancestor is the first argument. An entry does not count as its own descendant, and a
    // null ancestor gives false.
    EXPECT_TRUE(l->is_descendant_of(l->get_list_item(0), l->get_list_item(2)));
    EXPECT_FALSE(l->is_descendant_of(l->get_list_item(0), l->get_list_item(0)));
    EXPECT_FALSE(l->is_descendant_of(nullptr, l->get_list_item(0)));

    l->allow_internal_drops_ = true;
    drag_record own;
    // The source pointer marks the drag as the list's own, which is what allow_internal_drops_
    // governs.
    own.source = l.get();
    EXPECT_FALSE(l->accepts_drop(own, {10, 20}));  // between b and c, inside the dragged sub-tree
    // y = 60 is past the middle of d (48 to 64), so the drop goes after d and clear of the dragged
    // sub-tree.
    EXPECT_TRUE(l->accepts_drop(own, {10, 60}));
}

TEST_F(list_drag_test, an_internal_drop_sends_the_drop_then_the_selection) {
    list* l = add_list("a0 b0 c0");
    l->allow_internal_drops_ = true;
    l->select_only(2);
    drag_record own;
    own.source = l;
    // y = 2 is in the upper half of row 0, so c goes before a.
    l->on_drag_over(own, {10, 2});
    EXPECT_TRUE(l->internal_drag_over_);
    l->on_drop(own, {10, 2});
    EXPECT_EQ(list_text(*l), "c0 a0 b0");
    EXPECT_FALSE(l->internal_drag_over_);
    const std::vector<event> events = take_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event_type, event_kind::reordered);
    EXPECT_EQ(events[1].event_type, event_kind::selection_changed);
    // Row 0 is the place of c after the move, so the selection event has to follow the move,
    // whereas the reorder event describes the order before it.
    EXPECT_EQ(events[1].i_value, 0);
}

TEST_F(list_drag_test, a_foreign_drop_reports_the_entry_under_the_point) {
    list* l = add_list("a0 b0 c0");
    l->accepts_drop_ = true;
    // A foreign drag needs both the accepts_drop_ flag and its source id in this list; id 78
    // further down fails on the second condition.
    l->accepted_drop_ids_ = {77};
    drag_record other;
    other.source_id = 77;
    other.source_string_id = "table";
    other.entry_id = 5;
    other.text = "row";
    other.indices = {4};
    other.ids = {40};
    l->on_drag_over(other, {10, 20});
    // y = 20 lies in row 1 (16 to 32), so b is marked, and the drop has to take the mark away
    // again.
    EXPECT_TRUE(l->get_list_item(1)->drop_highlight_);
    EXPECT_FALSE(l->get_list_item(0)->drop_highlight_);
    l->on_drop(other, {10, 20});
    EXPECT_FALSE(l->get_list_item(1)->drop_highlight_);
    const std::vector<event> events = take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_type, event_kind::dropped);
    // The caller and value fields describe what was dragged and where it came from, while s_data
    // names the entry it was dropped on.
    EXPECT_EQ(events[0].caller_id, 5);
    EXPECT_EQ(events[0].caller_string_id, "row");
    EXPECT_EQ(events[0].i_value, 77);
    EXPECT_EQ(events[0].s_value, "table");
    EXPECT_EQ(events[0].s_data, "b");
    EXPECT_DOUBLE_EQ(events[0].c_data, 1.0);
    EXPECT_EQ(events[0].l_value_ids, (std::vector<int>{40}));
    other.source_id = 78;  // not accepted
    // Called without on_drag_over first, so on_drop has to check the source id itself.
    l->on_drop(other, {10, 20});
    EXPECT_TRUE(take_events().empty());
}

TEST_F(list_drag_test, resting_on_a_collapsed_entry_for_500_ms_expands_it) {
    list* l = add_list("a0 b1 c0");
    l->allow_internal_drops_ = true;
    // Entries from make_list start expanded, so a has to be collapsed before resting on it can
    // have an effect.
    l->collapse_item(0, false);
    l->select_only(2);
    drag_record own;
    own.source = l;
    l->on_drag_over(own, {50, 4});
    // The first on_drag_over starts the wait. At exactly 500 ms the entry is still collapsed; it
    // opens at 501, on the next on_drag_over call.
    now_ += 500;
    l->on_drag_over(own, {50, 4});
    EXPECT_TRUE(l->get_list_item(0)->collapsed_);
    now_ += 1;
    l->on_drag_over(own, {50, 4});
    EXPECT_FALSE(l->get_list_item(0)->collapsed_);
}

TEST_F(list_drag_test, a_drag_starts_after_more_than_2_pixels) {
    list* l = add_list("a0 b0 c0");
    l->items_draggable_ = true;
    ui()->move_focus(l->get_list_item(1));
    const vector2i press{10, 24};
    l->on_mouse(mouse_at(mouse_pressed, press, press));
    // The distance is judged per axis: (2, -2) is about 2.8 px long but exceeds 2 on neither axis,
    // while (0, 3) does on one.
    l->on_mouse(mouse_at(mouse_dragged, press + vector2i{2, -2}, press));
    EXPECT_FALSE(ui()->dragging_);
    l->on_mouse(mouse_at(mouse_dragged, press + vector2i{0, 3}, press));
    ASSERT_TRUE(ui()->dragging_);
    const drag_record& r = ui()->drag_payload_;
    EXPECT_EQ(r.source, l);
    EXPECT_EQ(r.source_id, 300);
    EXPECT_EQ(r.kind, drag_kind_single);
    // The entry id is the custom id of b, which is 2, while indices holds its row, 1. The press
    // selected b, so the payload consists of b alone.
    EXPECT_EQ(r.entry_id, 2);
    EXPECT_EQ(r.text, "b");
    EXPECT_EQ(r.indices, (std::vector<int>{1}));
    EXPECT_EQ(r.ids, (std::vector<int>{2}));
}

TEST_F(list_drag_test, no_drag_without_a_draggable_entry_in_the_selection) {
    list* l = add_list("a0 b0");
    l->items_draggable_ = true;
    // Both flags have to allow the drag: the list permits it, but its one selected entry does not,
    // so even 30 px of movement starts nothing.
    l->get_list_item(0)->draggable_ = false;
    ui()->move_focus(l->get_list_item(0));
    const vector2i press{10, 8};
    l->on_mouse(mouse_at(mouse_pressed, press, press));
    l->on_mouse(mouse_at(mouse_dragged, press + vector2i{0, 30}, press));
    EXPECT_FALSE(ui()->dragging_);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
