// The contextual menu: its inner widget, copies of entries kept as wide as
// the widest, separators, clearing, the opened event; opening on a right
// click through the interface (at the pointer, kept inside the window),
// choosing entries, hover, and a menu that goes with its item or with the
// interface.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "kesh/gl/ui/kglui/menu_toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "mouse_test_support.h"

namespace kesh::kglui::mouse_test {
namespace {

// Integer division drops the odd pixel, so an entry 25 high yields 12, which still lies inside the
// entry.
vector2i half(const vector2i& size) {
    return vector2i{size.x() / 2, size.y() / 2};
}

// Lists widths in the order the entries were added, separators included, so an index here means
// the same entry as in centre_of.
std::vector<int> widths_of(const contextual_menu& m) {
    std::vector<int> widths;
    for (const item* e : m.items_w_->items_) widths.push_back(e->get_width());
    return widths;
}

// Every test starts with a menu of four children: 0 "Remove Selection", 1 a separator, 2 "Reset
// Column Width", 3 the "Follow" toggle. The cell spans x 100 to 160 and y 100 to 120, so the usual
// click at (110, 105) lands on it.
class contextual_menu_test : public mouse_test {
protected:
    void SetUp() override {
        mouse_test::SetUp();
        frame_ = add_top(11, {0, 0}, {800, 600});
        // With no scroll bars, a test can stretch the cell over the whole 800 x 600 frame without
        // a bar taking part of it.
        frame_->set_scroll_policies(scroll_policy_never, scroll_policy_never);
        cell_ = new mouse_probe("cell", 70);
        cell_->set_string_id("row 3");
        cell_->set_size(60, 20);
        cell_->set_position(100, 100);
        frame_->add_item(cell_);
        menu_ = std::make_shared<contextual_menu>("", 80);
        // The menu stores its own copy of each entry, so temporaries will do here. Tests that
        // change or inspect an entry must reach it through items_w_.
        menu_->add_menu_button(menu_button("Remove Selection", 83));
        menu_->add_separator();
        menu_->add_menu_button(menu_button("Reset Column Width", 85));
        menu_->add_menu_button(menu_toggle("Follow", 86, false));
        cell_->set_contextual_menu(menu_);
    }
    // Press and release points are separate because the distance between them decides whether the
    // menu opens.
    void right_click(int x, int y, int release_x, int release_y) {
        press(x, y, mouse_button_right);
        release(release_x, release_y, mouse_button_right);
    }
    // Valid only once the menu is open, since opening sets position_. The inner widget sits at (0,
    // 0) in the menu, so its own offset needs no term in the sum. k counts separators too.
    vector2i centre_of(int k) const {
        const item* e = menu_->items_w_->items_[static_cast<std::size_t>(k)];
        return menu_->position_ + e->position_ + half(e->get_size());
    }
    void click_at(const vector2i& p) {
        press(p.x(), p.y());
        release(p.x(), p.y());
    }

    // Plain pointers that own nothing: cell_ dangles after remove_item(cell_, true), and neither
    // may be used once the interface is destroyed.
    mouse_box* frame_ = nullptr;
    mouse_probe* cell_ = nullptr;
    // One share of the menu; the cell holds another, so the menu outlives this one's reset for as
    // long as the cell lives.
    std::shared_ptr<contextual_menu> menu_;
};

TEST_F(contextual_menu_test, a_new_menu_holds_one_inner_widget_for_its_entries) {
    contextual_menu fresh("Tools", 90, cell_);
    EXPECT_EQ(fresh.get_type(), item_type_contextual_menu);
    EXPECT_EQ(fresh.get_label(), "Tools");
    EXPECT_EQ(fresh.get_id(), 90);
    // The opener comes from the constructor, while the caller id and text stay unset until the
    // menu is opened or set_caller is called.
    EXPECT_EQ(fresh.opener_, cell_);
    EXPECT_EQ(fresh.caller_id_, invalid_id);
    EXPECT_EQ(fresh.caller_text_, "");
    EXPECT_EQ(fresh.widest_entry_, 0);
    EXPECT_EQ(fresh.get_margin(), 0);
    EXPECT_EQ(fresh.get_spacing(), 0);
    ASSERT_EQ(fresh.items_.size(), 1u);
    // items_w_ is a second pointer to the menu's single child, so the two must change together, as
    // they do again after clear.
    ASSERT_EQ(fresh.items_[0], fresh.items_w_);
    EXPECT_EQ(fresh.items_w_->get_type(), item_type_widget);
    EXPECT_FALSE(fresh.items_w_->af_);
    EXPECT_EQ(fresh.items_w_->get_placement(), placement_free);
    EXPECT_EQ(fresh.items_w_->position_, (vector2i{0, 0}));

    // Margin and spacing go to the inner widget.
    fresh.set_margin(5);
    fresh.set_spacing(3);
    EXPECT_EQ(fresh.get_margin(), 0);
    EXPECT_EQ(fresh.items_w_->get_margin(), 5);
    EXPECT_EQ(fresh.items_w_->get_spacing(), 3);
}

TEST_F(contextual_menu_test, every_entry_and_separator_takes_the_widest_width) {
    contextual_menu m("", 90);
    m.add_separator();  // before any entry: as wide as nothing yet
    menu_button narrow("Cut", 91);
    m.add_menu_button(narrow);
    EXPECT_EQ(narrow.get_parent(), nullptr);  // the caller keeps its own entry
    ASSERT_EQ(m.items_w_->items_.size(), 2u);
    EXPECT_NE(m.items_w_->items_[1], &narrow);
    EXPECT_EQ(m.items_w_->items_[1]->get_placement(), placement_arranged);
    // The short label "Cut" comes out 120 wide, and the separator added earlier at width 0 is
    // brought up to match.
    EXPECT_EQ(m.widest_entry_, 120);
    EXPECT_EQ(widths_of(m), (std::vector<int>{120, 120}));

    m.add_separator();
    const std::string long_label = "Reset every column of the table to its width";
    menu_button wide(long_label, 92);
    const int wide_width = wide.get_width();
    // Guards the test itself: if the long label were no wider than 120, the growth checked below
    // would prove nothing.
    ASSERT_GT(wide_width, 120);
    m.add_menu_button(wide);
    EXPECT_EQ(m.widest_entry_, wide_width);
    // Earlier entries and separators grow with it.
    EXPECT_EQ(widths_of(m), (std::vector<int>{wide_width, wide_width, wide_width, wide_width}));

    // A narrower entry is stretched to the current widest and leaves that maximum alone. The six
    // children are now separator, "Cut", separator, the long entry, "On", separator.
    m.add_menu_button(menu_toggle("On", 93, false));
    m.add_separator();
    EXPECT_EQ(widths_of(m), std::vector<int>(6, wide_width));

    const auto* separator = m.items_w_->items_[2];
    EXPECT_EQ(separator->get_type(), item_type_line);
    EXPECT_EQ(separator->get_height(), 6);
    EXPECT_FALSE(static_cast<const line*>(separator)->vertical_);
    EXPECT_FALSE(separator->auto_colours_);
    EXPECT_EQ(separator->colour_, (colour4d{1.0, 1.0, 1.0, 0.2}));
    EXPECT_EQ(separator->second_colour_, (colour4d{1.0, 1.0, 1.0, 0.2}));
    EXPECT_EQ(separator->get_placement(), placement_arranged);

    // Entries sit one under another.
    int y = m.items_w_->items_[0]->position_.y();
    // y is a running sum starting at the first child's own top, so the check holds for any margin:
    // each child must begin where the one before ends, plus the spacing.
    for (const item* e : m.items_w_->items_) {
        EXPECT_EQ(e->position_.y(), y);
        y += e->get_height() + m.items_w_->get_spacing();
    }
    EXPECT_GE(m.get_width(), wide_width);
}

TEST_F(contextual_menu_test, clear_starts_again_with_an_empty_inner_widget) {
    menu_->clear();
    ASSERT_EQ(menu_->items_.size(), 1u);
    EXPECT_EQ(menu_->items_[0], menu_->items_w_);
    EXPECT_NE(menu_->items_w_, nullptr);
    EXPECT_TRUE(menu_->items_w_->items_.empty());
    EXPECT_FALSE(menu_->items_w_->af_);
    // The maximum has to drop to 0 along with the entries, or a short entry added later would be
    // stretched to the width of entries that are gone.
    EXPECT_EQ(menu_->widest_entry_, 0);
    menu_->add_menu_button(menu_button("Again", 87));
    EXPECT_EQ(widths_of(*menu_), (std::vector<int>{120}));
}

TEST_F(contextual_menu_test, a_right_click_opens_the_menu_at_the_pointer_for_the_clicked_item) {
    right_click(110, 105, 113, 108);  // 3 pixels: still a click
    ASSERT_EQ(ui->get_popup(), menu_.get());
    EXPECT_TRUE(menu_->is_visible());
    // The menu opens at the release point, not at the press at (110, 105).
    EXPECT_EQ(menu_->position_, (vector2i{113, 108}));
    EXPECT_TRUE(ui->menu_mode());
    // An open contextual menu is tracked as the popup and turns menu mode on, but does not count
    // as the open menu.
    EXPECT_EQ(ui->get_open_menu(), nullptr);
    EXPECT_EQ(menu_->caller_id_, 70);
    EXPECT_EQ(menu_->caller_text_, "row 3");
    const std::vector<event> opened = events_of_kind(event_kind::menu_opened);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].type, item_type_contextual_menu);
    EXPECT_EQ(opened[0].id, 80);
    // The caller travels twice in this event: its id in i_value and caller_id, its text in s_value
    // and caller_string_id.
    EXPECT_EQ(opened[0].i_value, 70);
    EXPECT_EQ(opened[0].caller_id, 70);
    EXPECT_EQ(opened[0].s_value, "row 3");
    EXPECT_EQ(opened[0].caller_string_id, "row 3");

    // Every entry's event carries the item the menu was opened for.
    click_at(centre_of(2));
    const std::vector<event> chosen = events_of_kind(event_kind::clicked);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].id, 85);
    EXPECT_EQ(chosen[0].caller_id, 70);
    EXPECT_EQ(chosen[0].caller_string_id, "row 3");
    EXPECT_EQ(ui->get_popup(), nullptr);
    EXPECT_FALSE(ui->menu_mode());
    EXPECT_FALSE(menu_->is_visible());
}

TEST_F(contextual_menu_test, a_right_press_and_release_apart_open_nothing) {
    // Four pixels along a single axis are already too many, in either direction. The first three
    // releases stay on the cell, so distance alone rejects them; the last, at (130, 125), is below
    // it as well.
    for (const vector2i& moved : {vector2i{4, 0}, vector2i{0, 4}, vector2i{-4, 2}, vector2i{20, 20}}) {
        right_click(110, 105, 110 + moved.x(), 105 + moved.y());
        EXPECT_EQ(ui->get_popup(), nullptr) << moved.x() << "," << moved.y();
        EXPECT_TRUE(events_of_kind(event_kind::menu_opened).empty());
    }
    // A left click opens nothing either.
    click_at({110, 105});
    EXPECT_EQ(ui->get_popup(), nullptr);
}

TEST_F(contextual_menu_test, near_the_right_and_bottom_edges_the_menu_is_moved_inside_the_window) {
    // The cell must fill the window so that right clicks close to the edges still hit the item
    // that has the menu.
    cell_->set_size(800, 600);
    cell_->set_position(0, 0);
    const vector2i size = menu_->get_size();
    // At x 790 only 10 pixels remain, so a menu this wide has to move. One 120 wide would open at
    // 800 - 120 = 680.
    ASSERT_GT(size.x(), 100);
    struct case_ {
        vector2i at;
        vector2i expected;
    };
    const std::vector<case_> cases = {
        {{790, 100}, {800 - size.x(), 100}},                                   // right edge
        {{100, 595}, {100, 600 - size.y()}},                                   // bottom edge
        {{790, 595}, {800 - size.x(), 600 - size.y()}},                        // corner
        {{800 - size.x(), 600 - size.y()}, {800 - size.x(), 600 - size.y()}},  // just fits
    };
    for (const case_& c : cases) {
        right_click(c.at.x(), c.at.y(), c.at.x(), c.at.y());
        ASSERT_EQ(ui->get_popup(), menu_.get());
        EXPECT_EQ(menu_->position_, c.expected) << c.at.x() << "," << c.at.y();
        // Closed by hand so that the next right click reaches the cell, not the menu still open
        // over it. Popup and menu mode are ended by separate calls.
        ui->set_popup(nullptr);
        ui->end_menu_mode();
    }
}

TEST_F(contextual_menu_test, a_release_on_a_disabled_entry_or_a_separator_keeps_the_menu_open) {
    menu_->items_w_->items_[0]->set_enabled(false);
    right_click(110, 105, 110, 105);
    ASSERT_EQ(ui->get_popup(), menu_.get());
    events.clear();
    click_at(centre_of(0));
    EXPECT_EQ(ui->get_popup(), menu_.get());
    click_at(centre_of(1));
    EXPECT_EQ(ui->get_popup(), menu_.get());
    EXPECT_TRUE(ui->menu_mode());
    EXPECT_TRUE(events_of_kind(event_kind::clicked).empty());
    // A press outside closes it without choosing.
    click_at({700, 500});
    EXPECT_EQ(ui->get_popup(), nullptr);
    EXPECT_TRUE(events_of_kind(event_kind::clicked).empty());
}

TEST_F(contextual_menu_test, a_toggle_entry_flips_before_it_sends) {
    // This is the menu's own copy of the toggle; the cast relies on "Follow" being child 3.
    auto* follow = static_cast<menu_toggle*>(menu_->items_w_->items_[3]);
    // The checked state outlasts each opening: the first round turns it on, the second off again.
    // Clearing the events lets each round expect exactly one.
    for (bool expected : {true, false}) {
        events.clear();
        right_click(110, 105, 110, 105);
        click_at(centre_of(3));
        EXPECT_EQ(follow->checked_, expected);
        const std::vector<event> sent = events_of_kind(event_kind::value_changed);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type, item_type_menu_toggle);
        EXPECT_EQ(sent[0].id, 86);
        EXPECT_EQ(sent[0].b_value, expected);
        EXPECT_EQ(sent[0].caller_id, 70);
    }
}

TEST_F(contextual_menu_test, hover_highlights_the_enabled_entry_under_the_pointer_only) {
    menu_->items_w_->items_[2]->set_enabled(false);
    right_click(110, 105, 110, 105);
    // Separators are skipped, so the three flags stand for children 0, 2 and 3: hovering child 3
    // lights flag 2.
    auto lit = [this] {
        std::vector<bool> flags;
        for (const item* e : menu_->items_w_->items_) {
            if (e->get_type() == item_type_menu_button) flags.push_back(static_cast<const menu_button*>(e)->highlighted_);
            if (e->get_type() == item_type_menu_toggle) flags.push_back(static_cast<const menu_toggle*>(e)->highlighted_);
        }
        return flags;
    };
    move(centre_of(0).x(), centre_of(0).y());
    EXPECT_EQ(lit(), (std::vector<bool>{true, false, false}));
    move(centre_of(3).x(), centre_of(3).y());
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, true}));
    move(centre_of(2).x(), centre_of(2).y());  // disabled
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
    move(centre_of(1).x(), centre_of(1).y());  // over the separator: no entry
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
    // Lights child 3 again first, so that leaving the menu has a highlight to remove.
    move(centre_of(3).x(), centre_of(3).y());
    move(700, 500);  // off the menu
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
}

TEST_F(contextual_menu_test, the_entry_event_carries_the_caller) {
    menu_->set_string_id("cells");
    menu_->set_caller(12, "r12");
    // The menu is never opened here: the caller is set by hand, and the event only waits in a
    // queue until process_event_queues delivers it.
    menu_->send_entry_event();
    ui->process_event_queues();
    const std::vector<event> sent = events_of_kind(event_kind::menu_opened);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].string_id, "cells");
    EXPECT_EQ(sent[0].i_value, 12);
    EXPECT_EQ(sent[0].caller_id, 12);
    EXPECT_EQ(sent[0].s_value, "r12");
    EXPECT_EQ(sent[0].caller_string_id, "r12");
}

TEST_F(contextual_menu_test, a_menu_deleted_with_the_interface_builds_nothing_new) {
    // Teardown has two menus to deal with: this one, handed to the interface as a top container,
    // and the cell's, open as the popup.
    auto* top_menu = new contextual_menu("Top", 95);
    top_menu->add_menu_button(menu_button("Entry", 96));
    ui->add_top_container(top_menu);
    right_click(110, 105, 110, 105);
    kglui_interface::destroy_instance();
    // A null result shows that no destructor run during the teardown brought a new interface into
    // being.
    EXPECT_EQ(kglui_interface::instance_if_exists(), nullptr);
    // The menu held by the item died with it; this one is ours.
    menu_.reset();
}

TEST_F(contextual_menu_test, a_menu_that_dies_with_its_item_while_open_leaves_nothing_behind) {
    right_click(110, 105, 110, 105);
    ASSERT_EQ(ui->get_popup(), menu_.get());
    menu_.reset();           // the item holds the only share now
    // Deleting the cell drops the last share, so the menu is destroyed while it is still the
    // popup; the interface must have let go of it by the next line.
    frame_->remove_item(cell_, true);
    EXPECT_EQ(ui->get_popup(), nullptr);
    // These events fall where the cell and the open menu were, then elsewhere. A pointer kept to
    // either, for hover or for a press, would be used here after its object was deleted.
    move(120, 110);
    click_at({120, 110});
    click_at({700, 500});
}

}  // namespace
}  // namespace kesh::kglui::mouse_test
