/*
 * Builds small trees of containers and items and checks that the child list, the parent pointers
 * and the index of findable items agree after each change. Adding or removing an item changes one
 * container's child list but the index of that container and of its ancestors, which is why sizes
 * are often compared on several levels. Lookups and the typed getters and setters work on top of
 * these two structures. Probe classes expose internal state such as the layout counter `updates_`,
 * and a log_capture has to exist before the call whose messages it counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/slider_2d.h"
#include "kesh/gl/ui/kglui/slider_ltc.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "support/log_capture.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using container_test = toolkit_test;

// Compares pointers in the listed index instead of looking up an id, so it can tell apart items
// with equal ids and can also ask about an item that has no id.
bool indexed(const container& c, const item* candidate) {
    const auto listed = c.indexed_items();
    return std::find(listed.begin(), listed.end(), candidate) != listed.end();
}

TEST_F(container_test, construction_defaults) {
    // The third argument asks for a title bar and the fourth for a fixed container. Being fixed
    // also switches off closing and minimizing, as the second container shows.
    probe_container movable("box", 1, true, false);
    EXPECT_EQ(movable.get_kind(), item_kind_container);
    EXPECT_TRUE(movable.closable_);
    EXPECT_TRUE(movable.minimizable_);
    EXPECT_FALSE(movable.auto_colours_);
    EXPECT_EQ(movable.bar_size_.y(), 16);
    EXPECT_EQ(movable.margin_, 2);
    EXPECT_EQ(movable.spacing_, 2);
    // 0.25 has an exact binary form, so an exact comparison is reliable here.
    EXPECT_EQ(movable.background_colour_[3], 0.25);
    probe_container fixed("box", 2, true, true);
    EXPECT_FALSE(fixed.closable_);
    EXPECT_FALSE(fixed.minimizable_);
}

TEST_F(container_test, a_bare_container_reports_its_type_as_unimplemented) {
    kesh::test::log_capture capture;
    container bare("bare", 1, true, false, false);
    // The base class logs the call and answers 0, the value that lookups take as "any type". Code
    // that asks a plain container for its type would therefore flood the log.
    EXPECT_EQ(bare.get_type(), 0);
    EXPECT_EQ(capture.count("Call to unimplemented function"), 1);
}

TEST_F(container_test, the_index_lists_every_level_after_add_move_and_remove) {
    probe_container a("a", 1);
    auto* b = new probe_container("b", 2);
    a.add_item(b);
    // A container that already holds three indexable items (and one that is
    // not indexable) enters below b.
    auto* c = new probe_container("c", 3);
    auto* x = new probe_item("x", 10);
    auto* y = new probe_item("y", 11);
    // An item without a valid id is still indexable through its string id; `hidden` below has
    // neither and stays out.
    auto* z = new probe_item("z", invalid_id);
    z->set_string_id("named");
    auto* hidden = new probe_item("anonymous", invalid_id);
    c->add_items({x, y, z, hidden});
    // The three are x, y and z. They are added before c gets a parent, so the next step has to
    // carry a finished index upwards.
    EXPECT_EQ(c->index_size(), 3u);
    b->add_item(c);
    // The four are c and its three items; b itself is listed by a, not by its own index.
    EXPECT_EQ(b->index_size(), 4u);
    EXPECT_EQ(a.index_size(), 5u);  // b, c, x, y, z
    EXPECT_FALSE(indexed(a, hidden));

    // Moving x to another tree takes it out of every level first.
    probe_container d("d", 4);
    // Adding an item that already has a parent is a move, and no explicit removal is needed first.
    d.add_item(x);
    EXPECT_FALSE(indexed(*c, x));
    EXPECT_FALSE(indexed(*b, x));
    EXPECT_FALSE(indexed(a, x));
    EXPECT_TRUE(indexed(d, x));
    EXPECT_EQ(a.find_item(10, 0), nullptr);
    EXPECT_EQ(d.find_item(10, 0), x);

    // Removing c removes its subtree from every level.
    b->remove_item(c, true);
    // Of b's four entries x left with the move, and c, y and z go now: 4 - 1 - 3 = 0. In a, b
    // alone is left.
    EXPECT_EQ(b->index_size(), 0u);
    EXPECT_EQ(a.index_size(), 1u);
    EXPECT_TRUE(indexed(a, b));
}

TEST_F(container_test, look_ups_by_id_and_by_name) {
    probe_container box("box", 1);
    auto* p = new probe_item("p", 7);
    auto* named = new probe_item("n", invalid_id);
    named->set_string_id("x");
    auto* twin = new probe_item("t", 7);
    // Same id as p but a different name, so the rows below can show when the name decides.
    twin->set_string_id("second");
    box.add_items({p, named, twin});

    struct row {
        int id;
        std::string string_id;
        item* expected;
    };
    // When both keys are given, both must match: 7 with "second" gives twin although p comes
    // first, and 7 with "none" gives null and does not fall back to p.
    const row by_name[] = {
        {invalid_id, "x", named}, {invalid_id, "", nullptr}, {7, "", p}, {7, "second", twin}, {7, "none", nullptr},
        {1, "", &box},
    };
    for (const row& r : by_name) EXPECT_EQ(box.find_item(r.id, r.string_id, 0), r.expected) << r.id << r.string_id;
    EXPECT_EQ(box.find_item(invalid_id, 0), nullptr);
    EXPECT_EQ(box.find_item(7, 0), p);
    // The last argument filters by type and 0 switches the filter off. No item has type 78, so p
    // is no longer found.
    EXPECT_EQ(box.find_item(7, 78), nullptr);
    EXPECT_EQ(box.find_item(1, 78), &box);  // the container itself: type not tested
    // `named` does have the invalid id, yet that id never counts as a match; otherwise all
    // unnumbered items would be found together.
    EXPECT_EQ(box.find_items(invalid_id, 0).size(), 0u);
}

TEST_F(container_test, equal_ids_are_found_in_insertion_order) {
    probe_container box("box", 1);
    // Allocate all first and add them in reverse, so that the order of the
    // addresses does not decide.
    std::vector<probe_item*> made;
    // All twelve share id 7, so the order of the results can come only from the order of adding.
    for (int i = 0; i < 12; ++i) made.push_back(new probe_item("p" + std::to_string(i), 7));
    std::vector<item*> order;
    for (int i = 11; i >= 0; --i) {
        // 5 and 12 have no common factor, so each item is picked once, in a scattered order: i =
        // 11 gives 55 % 12 = 7, then 2, 9, 4 and so on.
        const int k = (i * 5) % 12;
        box.add_item(made[static_cast<std::size_t>(k)]);
        order.push_back(made[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(box.find_items(7, 0), order);
    EXPECT_EQ(box.find_item(7, 0), order.front());
    // Moving the first to the end changes the order the same way.
    box.add_item(order.front());
    // Rotating by one mirrors the move: the first item leaves the front and joins the end. The
    // index must still hold twelve entries and not thirteen.
    std::rotate(order.begin(), order.begin() + 1, order.end());
    EXPECT_EQ(box.find_items(7, 0), order);
    EXPECT_EQ(box.index_size(), 12u);
}

TEST_F(container_test, find_items_puts_the_container_first_whatever_the_type) {
    // The last argument is the type, 9 here, so the box matches neither of the types used by its
    // items.
    probe_container box("box", 7, false, false, 9);
    auto* p = new probe_item("p", 7, 4);
    auto* q = new probe_item("q", 7, 5);
    box.add_items({p, q});
    // The box has type 9 and is returned for type 4 all the same: the filter applies to the
    // indexed items and not to the container that is asked.
    EXPECT_EQ(box.find_items(7, 4), (std::vector<item*>{&box, p}));
    EXPECT_EQ(box.find_items(7, 0), (std::vector<item*>{&box, p, q}));
    EXPECT_EQ(box.find_items(8, 0), std::vector<item*>{});
}

TEST_F(container_test, find_items_of_type_is_depth_first_in_child_order) {
    // Unlike the lookup by id above, the search by type does test the container itself: with type
    // 9 it is missing from the list for 4 and comes first in the list for 0.
    probe_container box("box", 1, false, false, 9);
    auto* a = new probe_item("a", 2, 4);
    auto* inner = new probe_container("inner", 3, false, false, 4);
    auto* b = new probe_item("b", 4, 4);
    auto* c = new probe_item("c", 5, 5);
    inner->add_item(b);
    box.add_items({a, inner, c});
    // A container is listed before its own children, so b follows inner and would come before any
    // later sibling of inner.
    EXPECT_EQ(box.find_items_of_type(4), (std::vector<item*>{a, inner, b}));
    EXPECT_EQ(box.find_items_of_type(0), (std::vector<item*>{&box, a, inner, b, c}));
    EXPECT_EQ(box.find_item_of_type(5), c);
    EXPECT_EQ(box.find_item_of_type(6), nullptr);
}

TEST_F(container_test, adding_an_existing_child_moves_it_to_the_end) {
    probe_container box("box", 1);
    auto* p = new probe_item("p", 5);
    auto* q = new probe_item("q", 6);
    box.add_items({p, q});
    box.add_item(p);
    // The item is taken out before it is appended, so it appears once, and its parent stays the
    // same.
    EXPECT_EQ(box.items_, (std::vector<item*>{q, p}));
    EXPECT_EQ(box.index_size(), 2u);
    EXPECT_EQ(p->get_parent(), &box);
}

TEST_F(container_test, insert_positions) {
    struct row {
        int index;
        std::vector<std::string> expected;
    };
    // An index equal to the child count appends, and so does one outside the range: -1 and 9 give
    // the same result as 2. No index is refused.
    const row rows[] = {{-1, {"a", "b", "new"}}, {0, {"new", "a", "b"}}, {1, {"a", "new", "b"}}, {2, {"a", "b", "new"}},
                        {9, {"a", "b", "new"}}};
    for (const row& r : rows) {
        probe_container box("box", 1);
        box.add_items({new probe_item("a", 2), new probe_item("b", 3)});
        box.insert_item(r.index, new probe_item("new", 4));
        std::vector<std::string> labels;
        // The labels stand for the order of the children and make a failed comparison readable.
        for (item* i : box.items_) labels.push_back(i->get_label());
        EXPECT_EQ(labels, r.expected) << r.index;
        EXPECT_EQ(box.index_size(), 3u);
    }
}

TEST_F(container_test, null_items_are_reported_or_skipped) {
    kesh::test::log_capture capture;
    probe_container box("box", 1);
    box.add_item(nullptr);
    box.insert_item(0, nullptr);
    // One report each from add_item and insert_item. The list is unchanged, so a null never
    // becomes a child.
    EXPECT_EQ(capture.count("Assertion: item != 0"), 2);
    // In a list, null entries are skipped without a report, and the valid item between them is
    // still added.
    box.add_items({nullptr, new probe_item("p", 2), nullptr});
    EXPECT_EQ(box.items_.size(), 1u);
    widget w("w", 3, true, false, false);
    w.add_item(nullptr);  // the widget family ignores it silently
    // This counts all assertions so far, so it proves both the list and the widget silent.
    EXPECT_EQ(capture.asserts(), 2);
}

TEST_F(container_test, removing_children) {
    struct row {
        std::string name;
        std::function<void(probe_container&)> act;
        std::vector<std::string> left;
    };
    // Index lists refer to the positions before the call: {4, -1, 0, 9, 0} removes "4" and "0",
    // and the repeated 0 must not take "1", which has moved up. A pointer given twice must be
    // handled once, as the first pass has already deleted the item. A range is a first index and a
    // count: (2, 10) stops at the end, while a negative first index or count removes nothing and
    // is not clamped.
    const std::vector<row> rows = {
        {"remove_item_at 1", [](probe_container& b) { b.remove_item_at(1, true); }, {"0", "2", "3", "4"}},
        {"remove_item_at out of range", [](probe_container& b) { b.remove_item_at(5, true); }, {"0", "1", "2", "3", "4"}},
        {"remove_items_at", [](probe_container& b) { b.remove_items_at({4, -1, 0, 9, 0}, true); }, {"1", "2", "3"}},
        {"remove_items", [](probe_container& b) { b.remove_items({b.items_[3], b.items_[1], b.items_[3]}, true); },
         {"0", "2", "4"}},
        {"range 2 10", [](probe_container& b) { b.remove_items_range(2, 10); }, {"0", "1"}},
        {"range 1 2", [](probe_container& b) { b.remove_items_range(1, 2); }, {"0", "3", "4"}},
        {"range negative first", [](probe_container& b) { b.remove_items_range(-1, 2); }, {"0", "1", "2", "3", "4"}},
        {"range negative count", [](probe_container& b) { b.remove_items_range(2, -2); }, {"0", "1", "2", "3", "4"}},
        {"range reversed", [](probe_container& b) { b.remove_items_range(4, -3); }, {"0", "1", "2", "3", "4"}},
        {"range zero", [](probe_container& b) { b.remove_items_range(0, 0); }, {"0", "1", "2", "3", "4"}},
        {"range past the end", [](probe_container& b) { b.remove_items_range(5, 1); }, {"0", "1", "2", "3", "4"}},
        {"remove all", [](probe_container& b) { b.remove_all_items(true); }, {}},
    };
    for (const row& r : rows) {
        probe_container box("box", 100);
        // The children have ids 1 to 5 and labels "0" to "4", so a label equals the original
        // position and each child has an index entry.
        for (int i = 0; i < 5; ++i) box.add_item(new probe_item(std::to_string(i), i + 1));
        r.act(box);
        std::vector<std::string> labels;
        for (item* i : box.items_) labels.push_back(i->get_label());
        EXPECT_EQ(labels, r.left) << r.name;
        // A removal that forgets the index would leave an entry for a deleted item, so both sizes
        // are compared after each action.
        EXPECT_EQ(box.index_size(), r.left.size()) << r.name;
    }
}

TEST_F(container_test, removing_without_deleting_unlinks_and_a_stranger_still_lays_out) {
    probe_container box("box", 1);
    auto* p = new probe_item("p", 2);
    box.add_item(p);
    // With false the item is only unlinked; it then belongs to the caller, who deletes it at the
    // end of this test.
    box.remove_item(p, false);
    EXPECT_EQ(p->get_parent(), nullptr);
    EXPECT_TRUE(box.items_.empty());
    const int updates = box.updates_;
    box.remove_item(p, false);
    // By now p is no child of the box, yet the call still runs the layout once. Callers may count
    // on that update even when nothing was removed.
    EXPECT_EQ(box.updates_, updates + 1);
    delete p;
}

TEST_F(container_test, contains_looks_everywhere_below) {
    probe_container box("box", 1);
    auto* inner = new probe_container("inner", 2);
    auto* deep = new probe_item("deep", 3);
    inner->add_item(deep);
    box.add_item(inner);
    // The header is held by a shared pointer, unlike children, which are passed as plain pointers.
    auto header = std::make_shared<probe_container>("header", 4);
    auto* in_header = new probe_item("in header", 5);
    header->add_item(in_header);
    box.set_header_item(header);
    box.create_vertical_scroll_bar();
    probe_item stranger("stranger", 6);
    // A container contains itself. The guard against adding a container to itself or below itself
    // depends on such an answer.
    EXPECT_TRUE(box.contains(&box));
    EXPECT_TRUE(box.contains(inner));
    EXPECT_TRUE(box.contains(deep));
    EXPECT_TRUE(box.contains(in_header));
    EXPECT_TRUE(box.contains(box.get_vertical_scroll_bar()));
    EXPECT_FALSE(box.contains(&stranger));
    EXPECT_FALSE(box.contains(nullptr));
    // Neither the header's content nor the bars are indexed.
    EXPECT_EQ(box.find_item(5, 0), nullptr);
}

TEST_F(container_test, typed_access_reads_values_with_defaults) {
    probe_container box("box", 1);
    auto* s = new slider("s", 10, 0.25, 0.0, 1.0);
    auto* ltc = new slider_ltc("ltc", 11, 45.0, 0.0, 100.0);
    auto* s2 = new slider_2d("s2", 12, {0.5, 0.75}, {0.0, 0.0}, {1.0, 1.0});
    auto* t = new toggle("t", 13, true);
    auto* c = new combo("c", 14);
    c->add_entry({"one", 100});
    c->add_entry({"two", 200});
    auto* bad_combo = new combo("bad", 15);
    // No entry was added, so the stored index 5 points at nothing and the getter must check it
    // before use.
    bad_combo->selected_ = 5;
    box.add_items({s, ltc, s2, t, c, bad_combo});

    EXPECT_EQ(box.get_slider_value(10), 0.25);
    // The slider getter also reads the other slider kind, so callers need not know which of the
    // two they have.
    EXPECT_EQ(box.get_slider_value(11), 45.0);
    // A wrong type gives the same default as a missing item. -1.0 could be a real value for a
    // slider whose range includes it, so it is no sure sign of failure.
    EXPECT_EQ(box.get_slider_value(13), -1.0);  // a toggle is not a slider
    EXPECT_EQ(box.get_slider_value(99), -1.0);
    EXPECT_EQ(box.get_slider_2d_value(12), (vector2d{0.5, 0.75}));
    EXPECT_EQ(box.get_slider_2d_value(10), (vector2d{-1.0, -1.0}));
    EXPECT_TRUE(box.get_toggle_value(13));
    EXPECT_FALSE(box.get_toggle_value(10));
    // The first entry is selected once entries exist. A missing combo also gives 0, so only -1
    // tells that a combo was found without a valid selection.
    EXPECT_EQ(box.get_combo_selection(14), 0);
    EXPECT_EQ(box.get_combo_selection(15), -1);  // an index outside its entries
    EXPECT_EQ(box.get_combo_selection(99), 0);   // no combo at all
}

TEST_F(container_test, typed_access_on_a_container_with_the_same_id_asks_no_type_of_it) {
    kesh::test::log_capture capture;
    // The container has the slider's id, and a lookup by id returns the container itself first.
    // The getters and setters must get past it without calling get_type on it, which would log a
    // message.
    container bare("bare", 10, true, false, false);
    auto* s = new slider("s", 10, 0.5, 0.0, 1.0);
    bare.add_item(s);
    EXPECT_EQ(bare.get_slider_value(10), 0.5);
    EXPECT_TRUE(bare.set_slider_value(10, 0.75, false));
    EXPECT_EQ(s->value_, 0.75);
    // The slider is found under the id but is of the wrong type, so the defaults come back, still
    // without a message from the container.
    EXPECT_FALSE(bare.get_toggle_value(10));
    EXPECT_EQ(bare.get_combo_selection(10), 0);
    EXPECT_EQ(capture.count("Call to unimplemented function"), 0);
}

TEST_F(container_test, typed_setters_direct_and_through_the_index) {
    probe_container box("box", 1);
    // Toggle and slider share id 20, and the toggle is added first, which decides what a direct
    // call reaches.
    auto* t = new toggle("t", 20, false);
    auto* s = new slider("s", 20, 0.1, 0.0, 1.0);
    auto* inner = new probe_container("inner", 2);
    auto* deep = new slider("deep", 21, 0.1, 0.0, 1.0);
    inner->add_item(deep);
    box.add_items({t, s, inner});

    // Direct: the first child with the id; true even when its type differs.
    EXPECT_TRUE(box.set_slider_value(20, 0.9, true));
    EXPECT_EQ(s->value_, 0.1);
    EXPECT_FALSE(box.set_slider_value(21, 0.9, true));  // not a child
    EXPECT_EQ(deep->value_, 0.1);
    EXPECT_TRUE(box.set_toggle_value(20, true, true));
    EXPECT_TRUE(t->value_);

    // Through the index: every item of the type below.
    EXPECT_TRUE(box.set_slider_value(21, 0.5, false));
    EXPECT_EQ(deep->value_, 0.5);
    // The text shown is rebuilt when the value is set, so a setter must not write the field alone.
    EXPECT_EQ(deep->get_value_text(), "deep: 0.50");
    // The slider setter returns true through the index even for an unknown id, while the toggle
    // setter below returns false. Callers cannot treat the results alike.
    EXPECT_TRUE(box.set_slider_value(99, 0.5, false));  // true whatever matched
    EXPECT_TRUE(box.set_slider_value(invalid_id, 0.5, false));
    EXPECT_TRUE(box.set_toggle_value(20, false, false));
    EXPECT_FALSE(t->value_);
    EXPECT_FALSE(box.set_toggle_value(99, true, false));
    EXPECT_TRUE(box.set_item_label(21, "renamed", false));
    EXPECT_EQ(deep->get_label(), "renamed");
    // Again the first child with id 20 is the toggle, and a label fits any type, so here it does
    // change.
    EXPECT_TRUE(box.set_item_label(20, "first", true));
    EXPECT_EQ(t->get_label(), "first");
}

TEST_F(container_test, typed_setters_of_the_other_kinds) {
    probe_container box("box", 1);
    auto* ltc = new slider_ltc("ltc", 30, 10.0, 0.0, 100.0);
    auto* s2 = new slider_2d("s2", 31, {0.0, 0.0}, {0.0, 0.0}, {1.0, 1.0});
    auto* c = new combo("c", 32);
    c->add_entry({"one", 100});
    c->add_entry({"two", 200});
    box.add_items({ltc, s2, c});
    EXPECT_TRUE(box.set_slider_ltc_value(30, 20.0, false));
    EXPECT_EQ(ltc->value_, 20.0);
    EXPECT_TRUE(box.set_slider_2d_value(31, {0.25, 0.5}, true));
    EXPECT_EQ(s2->value_, (vector2d{0.25, 0.5}));
    EXPECT_TRUE(box.set_combo_selection(32, 1, false));
    EXPECT_EQ(c->get_selected_index(), 1);
    // Selecting an entry also copies its text into the combo's label, so label and selection stay
    // in step.
    EXPECT_EQ(c->get_label(), "two");
    EXPECT_TRUE(box.set_combo_selection_by_entry_id(32, 100, true));
    EXPECT_EQ(c->get_selected_index(), 0);
    // The id of an entry that does not exist clears the selection to -1. The call still returns
    // true, because the combo itself was found.
    EXPECT_TRUE(box.set_combo_selection_by_entry_id(32, 999, false));
    EXPECT_EQ(c->get_selected_index(), -1);
    // Item 30 exists but has another type, and this setter reports that no item was set.
    EXPECT_FALSE(box.set_type_40_value(30, true, false));
}

TEST_F(container_test, get_item_by_index_and_type) {
    kesh::test::log_capture capture;
    // The reader answers true for 44 alone, and under this setting a type mismatch is logged.
    set_toolkit_config_reader([](int id) { return id == 44; });
    probe_container box("box", 1);
    auto* s = new slider("s", 2, 0.0, 0.0, 1.0);
    box.add_item(s);
    EXPECT_EQ(box.get_item(0), s);
    EXPECT_EQ(box.get_item(1), nullptr);
    EXPECT_EQ(box.get_item(-1), nullptr);
    // A type of 0 skips the test and a matching type returns the item. A mismatch returns null and
    // logs one message, with the wanted type first and the real one second.
    EXPECT_EQ(box.get_item(0, item_type_slider), s);
    EXPECT_EQ(box.get_item(0, 0), s);
    EXPECT_EQ(box.get_item(0, item_type_toggle), nullptr);
    EXPECT_EQ(capture.count("Unexpected UI item type for item '2'. Expected type '3'. Actual type '4'"), 1);
}

TEST_F(container_test, showing_a_hidden_top_container_brings_it_forward) {
    auto* a = new probe_container("a", 1);
    auto* b = new probe_container("b", 2);
    // a is added before b, so a starts behind it and must really move to become the last in the
    // list.
    ui()->add_top_container(a);
    ui()->add_top_container(b);
    a->set_visible(false);
    EXPECT_EQ(a->opacity_, 0.0f);
    a->minimize();
    // The fixture's clock is set just before showing, so the stored time can only come from that
    // call.
    now_ = 5000;
    a->set_visible(true);
    // The last container in the list is the front one. Showing also gives it the focus and undoes
    // the minimizing, so it does not return as a mere bar.
    EXPECT_EQ(ui()->get_top_containers().back(), a);
    EXPECT_EQ(ui()->get_focused_item(), a);
    EXPECT_FALSE(a->minimized_);
    EXPECT_EQ(a->visibility_time_, 5000);
}

TEST_F(container_test, header_item_is_laid_out_but_not_indexed) {
    probe_container box("box", 1);
    auto header = std::make_shared<probe_container>("header", 2);
    box.set_header_item(header);
    EXPECT_EQ(header->get_parent(), &box);
    EXPECT_EQ(box.get_menu(), header);
    // The header has an id and a parent but is kept apart from the children, so the index stays
    // empty. Its width follows the box.
    EXPECT_EQ(box.index_size(), 0u);
    EXPECT_EQ(header->position_, (vector2i{0, 0}));
    EXPECT_EQ(header->get_size().x(), box.get_size().x());
}

TEST_F(container_test, a_replaced_header_no_longer_points_at_the_container) {
    auto header = std::make_shared<probe_container>("header", 2);
    {
        // The box is on the heap so that it can be destroyed before the header, which the test's
        // own shared pointer keeps alive.
        auto* box = new probe_container("box", 1);
        box->set_header_item(header);
        box->set_header_item(std::make_shared<probe_container>("other", 3));
        // Replacing a header must clear its parent pointer. Otherwise the header's destructor, run
        // after the box is gone, would reach into freed memory.
        EXPECT_EQ(header->get_parent(), nullptr);
        delete box;
    }
    // The old header outlives the container; releasing it must not touch it.
    header.reset();
}

TEST_F(container_test, a_container_cannot_hold_itself_or_an_ancestor) {
    kesh::test::log_capture capture;
    probe_container a("a", 1);
    auto* b = new probe_container("b", 2);
    auto* c = new probe_container("c", 3);
    a.add_item(b);
    b->add_item(c);
    // The four calls try an ancestor two levels up, the direct parent, the container itself in a
    // list, and itself once more. Any of them would close a loop in the tree, and walks over the
    // subtree would never end.
    c->add_item(&a);
    c->insert_item(0, b);
    c->add_items({c});
    b->add_item(b);
    EXPECT_EQ(capture.count("item != this && !item->contains(this)"), 4);
    // A refused call must change nothing: the check has to come before the item is unlinked from
    // its old parent, or b would already have left a.
    EXPECT_EQ(a.get_parent(), nullptr);
    EXPECT_EQ(b->get_parent(), &a);
    EXPECT_EQ(c->get_parent(), b);
    EXPECT_TRUE(c->items_.empty());
    EXPECT_EQ(a.items_, std::vector<item*>{b});
}

TEST_F(container_test, an_item_whose_id_changes_in_the_tree_leaves_no_stale_entry) {
    probe_container a("a", 1);
    auto* b = new probe_container("b", 2);
    a.add_item(b);
    auto* p = new probe_item("p", 5);
    b->add_item(p);
    // The new id does not update the index entries; they keep key 5. A later removal must use the
    // stored key, because a search under 7 would miss them.
    p->set_id(7);
    // Moving b into another tree keeps p under the key it entered with.
    probe_container other("other", 3);
    other.add_item(b);
    EXPECT_EQ(other.find_item(5, 0), p);
    // The destructor takes the item out of its parent and of the index on each level above.
    // `other` still lists b, and a is empty since b moved away.
    delete p;
    EXPECT_EQ(a.index_size(), 0u);
    EXPECT_EQ(other.index_size(), 1u);
    EXPECT_EQ(b->index_size(), 0u);
    EXPECT_EQ(a.find_item(5, 0), nullptr);
    EXPECT_EQ(other.find_item(5, 0), nullptr);
    EXPECT_EQ(other.find_item(7, 0), nullptr);
}

TEST_F(container_test, string_ids_and_ui_scale_reach_the_subtree) {
    probe_container box("box", 1);
    auto* inner = new probe_container("inner", 2);
    auto* named = new probe_item("named", 3);
    named->set_string_id("own");
    auto* plain = new probe_item("plain", 4);
    inner->add_item(plain);
    box.add_items({inner, named});

    // The last argument forces the change. Without it an item that already has a string id keeps
    // it, like "own", while the rest of the subtree is filled in.
    box.set_str_id_recursive("s", true, false);
    EXPECT_EQ(box.get_string_id(), "s");
    EXPECT_EQ(inner->get_string_id(), "s");
    EXPECT_EQ(plain->get_string_id(), "s");
    EXPECT_EQ(named->get_string_id(), "own");
    box.set_str_id_recursive("t", true, false);  // already set, not forced
    EXPECT_EQ(box.get_string_id(), "s");
    box.set_str_id_recursive("t", true, true);
    EXPECT_EQ(named->get_string_id(), "t");
    EXPECT_EQ(plain->get_string_id(), "t");

    // This setting has no such exception: it reaches children and grandchildren alike.
    box.set_use_ui_scale(false);
    EXPECT_FALSE(box.zoomable_);
    EXPECT_FALSE(inner->zoomable_);
    EXPECT_FALSE(plain->zoomable_);
    EXPECT_FALSE(named->zoomable_);
}

TEST_F(container_test, minimize_restore_and_options) {
    probe_container outer("outer", 1);
    auto* box = new probe_container("box", 2, true);
    outer.add_item(box);
    // The size is fixed by hand and automatic resizing is off, so the smaller size below can come
    // only from minimizing.
    box->size_ = {80, 60};
    box->auto_resize_ = false;
    int updates = outer.updates_;
    box->minimize();
    EXPECT_TRUE(box->minimized_);
    EXPECT_EQ(box->get_size(), box->bar_size_);
    // The parent has to be laid out again because its child became smaller. The second minimize
    // changes nothing and so must not cost another layout.
    EXPECT_GT(outer.updates_, updates);
    updates = outer.updates_;
    box->minimize();
    EXPECT_EQ(outer.updates_, updates);
    // Taking the ability away also restores a container that is minimized; otherwise it would stay
    // shut with no button to open it.
    box->set_minimizable(false);
    EXPECT_FALSE(box->minimized_);
    EXPECT_EQ(box->get_bar_size(), box->bar_size_);
    box->bar_visible_ = false;
    // A hidden bar counts as having no size, though bar_size_ keeps its value for when the bar is
    // shown again.
    EXPECT_EQ(box->get_bar_size(), (vector2i{0, 0}));
    box->set_icon_size(20);
    EXPECT_EQ(box->icon_size_, (vector2i{20, 20}));
    // The container has no children, so these two calls check that an empty list is handled.
    box->set_items_visible(false);
    box->set_items_enabled(false);
}

TEST_F(container_test, copies_of_value_widgets_are_added) {
    probe_container box("box", 1);
    // The originals live on the stack and end with the test, so the box must hold copies of its
    // own and never a pointer to these.
    slider s("s", 5, 0.5, 0.0, 1.0);
    s.set_string_id("sid");
    box.add_copy(s);
    toggle t("t", 6, true);
    box.add_copy(t);
    button b("b", 7);
    box.add_copy(b);
    label l("l", 8);
    box.add_copy(l);
    combo c("c", 9);
    box.add_copy(c);
    ASSERT_EQ(box.items_.size(), 5u);
    EXPECT_NE(box.items_[0], &s);
    // The copy keeps the id, the string id and the type, so the lookup with all three finds it;
    // the value and the toggle state are carried over too.
    EXPECT_EQ(box.find_item(5, "sid", item_type_slider), box.items_[0]);
    EXPECT_EQ(box.get_slider_value(5), 0.5);
    EXPECT_TRUE(box.get_toggle_value(6));
    EXPECT_EQ(box.index_size(), 5u);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
