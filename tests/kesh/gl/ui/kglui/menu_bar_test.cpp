// The menu bar with its drop-downs through the interface's mouse input:
// opening under the entry, switching by hovering, choosing an entry, closing
// by a second press or a press elsewhere; its searches; and a bar or
// drop-down that goes away while open.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "kesh/gl/ui/kglui/menu_toggle.h"
#include "kesh/gl/ui/kglui/sub_menu_toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "mouse_test_support.h"

namespace kesh::kglui::mouse_test {
namespace {

// Opens, switches and closes the drop-downs of a menu bar with mouse input at window pixels, then
// compares the widgets, the interface and the recorded events. The fixture puts a bar with File,
// View and Help into the header of a frame, and the click points are worked out from the current
// layout. Entry i of the bar belongs to drop-down i, and an open menu shows in the entry, in the
// drop-down and in the interface's pop-up and menu mode, which must agree. The event record is
// shared, so a test clears it just before the step whose events it counts.
vector2i half(const vector2i& size) {
    return vector2i{size.x() / 2, size.y() / 2};
}

// The drop-downs have the ids 2, 6 and 9 and their entries 3, 4, 7 and 10, which the tests compare
// with the ids in events and searches.
class menu_bar_test : public mouse_test {
protected:
    void SetUp() override {
        mouse_test::SetUp();
        frame_ = add_top(11, {0, 0}, {400, 300});
        frame_->set_scroll_policies(scroll_policy_never, scroll_policy_never);
        bar_ = std::make_shared<menu>("", 1);
        file_ = new contextual_menu("File", 2);
        file_->add_menu_button(menu_button("Save", 3));
        // The separator takes a place among the children, so in File "Save" is child 0, the
        // separator 1 and "Quit" 2.
        file_->add_separator();
        file_->add_menu_button(menu_button("Quit", 4));
        view_ = new contextual_menu("View", 6);
        view_->add_menu_button(menu_button("View Log", 7));
        help_ = new contextual_menu("Help", 9);
        help_->add_menu_button(menu_button("About", 10));
        bar_->add_sub_menu(file_);
        bar_->add_sub_menu(view_);
        bar_->add_sub_menu(help_);
        frame_->set_header_item(bar_);
        // Runs once the bar is in the header, so that the positions read by the helpers belong to
        // the finished layout.
        frame_->update_size();
        // Drops what building the widgets may have recorded, so a test starts from an empty
        // record.
        events.clear();
    }

    sub_menu_toggle* entry(int i) const { return bar_->sub_menu_toggles_[static_cast<std::size_t>(i)]; }
    // The centre of an entry of the bar in window pixels.
    vector2i centre_of_entry(int i) const {
        const sub_menu_toggle* e = entry(i);
        return e->get_absolute_position() + half(e->get_size());
    }
    // The centre of entry k of a drop-down.
    static vector2i centre_of(const contextual_menu* drop_down, int k) {
        // Counts separators too. The drop-down must already be open, because opening it is what
        // places it under its entry.
        const item* e = drop_down->items_w_->items_[static_cast<std::size_t>(k)];
        return drop_down->position_ + e->position_ + half(e->get_size());
    }
    void click_at(const vector2i& p, int button = mouse_button_left) {
        press(p.x(), p.y(), button);
        release(p.x(), p.y(), button);
    }
    // Looks at the bar's entries, the drop-downs and the interface in turn, since a half-closed
    // menu could leave just one of them behind: a checked entry, a visible drop-down or a menu
    // mode that goes on catching the mouse.
    bool is_closed() const {
        for (const sub_menu_toggle* e : bar_->sub_menu_toggles_)
            if (e->checked_) return false;
        for (const contextual_menu* d : bar_->sub_menus_)
            if (d->is_visible()) return false;
        return ui->get_popup() == nullptr && !ui->menu_mode() && ui->get_open_menu() == nullptr;
    }
    // Keeps the order of sending, so a comparison with a list also catches an extra or repeated
    // event.
    std::vector<int> ids_of_kind(event_kind::kind kind) const {
        std::vector<int> ids;
        for (const event& e : events_of_kind(kind)) ids.push_back(e.id);
        return ids;
    }

    mouse_box* frame_ = nullptr;
    // The frame shares this bar as its header, so the bar goes away only after both have let go of
    // it. The drop-downs belong to the bar, and the plain pointers below are valid no longer than
    // it is.
    std::shared_ptr<menu> bar_;
    contextual_menu* file_ = nullptr;
    contextual_menu* view_ = nullptr;
    contextual_menu* help_ = nullptr;
};

TEST_F(menu_bar_test, the_bar_is_a_row_of_entries_named_after_their_drop_downs) {
    EXPECT_EQ(bar_->get_type(), item_type_menu);
    ASSERT_EQ(bar_->sub_menu_toggles_.size(), 3u);
    EXPECT_EQ(bar_->items_.size(), 3u);
    const std::vector<std::string> names = {"File", "View", "Help"};
    // The row starts 1 pixel in and leaves 1 pixel between entries: if the first is 50 wide, the
    // second starts at 1 + 50 + 1 = 52.
    int x = 1;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entry(i)->get_label(), names[static_cast<std::size_t>(i)]);
        EXPECT_EQ(entry(i)->get_type(), item_type_sub_menu_toggle);
        EXPECT_EQ(entry(i)->sub_menu_index_, i);
        // Entries of the bar have no id of their own; their index tells them apart.
        EXPECT_EQ(entry(i)->get_id(), invalid_id);
        EXPECT_EQ(entry(i)->position_, (vector2i{x, 1}));
        x += entry(i)->get_width() + 1;
        EXPECT_FALSE(bar_->sub_menus_[static_cast<std::size_t>(i)]->is_visible());
        EXPECT_EQ(bar_->sub_menus_[static_cast<std::size_t>(i)]->get_placement(), placement_free);
    }
}

TEST_F(menu_bar_test, a_press_opens_the_drop_down_under_the_entry_and_the_release_keeps_it) {
    const vector2i at = centre_of_entry(0);
    press(at.x(), at.y());
    const vector2i bar = bar_->get_absolute_position();
    // The drop-down starts 1 pixel left of its entry and 1 below its lower edge. The first entry
    // is at (1, 1), so with a height of 16 the drop-down lies at the bar's x and at its y + 18.
    EXPECT_EQ(file_->position_, (vector2i{bar.x() + entry(0)->position_.x() - 1,
                                          bar.y() + entry(0)->position_.y() + entry(0)->get_height() + 1}));
    EXPECT_TRUE(file_->is_visible());
    EXPECT_EQ(ui->get_popup(), file_);
    EXPECT_TRUE(ui->menu_mode());
    EXPECT_EQ(ui->get_open_menu(), bar_.get());
    EXPECT_TRUE(entry(0)->checked_);
    EXPECT_TRUE(entry(0)->highlighted_);
    // The drop-down announced itself.
    ASSERT_EQ(ids_of_kind(event_kind::menu_opened), (std::vector<int>{2}));
    EXPECT_EQ(events_of_kind(event_kind::menu_opened)[0].type, item_type_contextual_menu);

    // The release that ends the opening click is still over the bar and must not count as a choice
    // or as a second press.
    release(at.x(), at.y());
    EXPECT_TRUE(file_->is_visible());
    EXPECT_TRUE(ui->menu_mode());
    EXPECT_EQ(ui->get_popup(), file_);
}

TEST_F(menu_bar_test, hovering_another_entry_of_the_open_bar_switches_drop_downs) {
    click_at(centre_of_entry(0));
    ASSERT_EQ(ui->get_popup(), file_);
    events.clear();
    const vector2i over_view = centre_of_entry(1);
    // No button is down here: once the bar is open, moving the pointer is enough to switch.
    move(over_view.x(), over_view.y());
    EXPECT_FALSE(file_->is_visible());
    EXPECT_FALSE(entry(0)->checked_);
    EXPECT_TRUE(view_->is_visible());
    EXPECT_TRUE(entry(1)->checked_);
    EXPECT_TRUE(entry(1)->highlighted_);
    EXPECT_FALSE(entry(0)->highlighted_);
    EXPECT_EQ(ui->get_popup(), view_);
    EXPECT_EQ(view_->position_.x(), bar_->get_absolute_position().x() + entry(1)->position_.x() - 1);
    // The entries stand in one row, so their drop-downs share the same top edge.
    EXPECT_EQ(view_->position_.y(), file_->position_.y());
    EXPECT_TRUE(ui->menu_mode());
    // The switch must announce itself exactly once on each side; a repeated opening of View or a
    // second closing would lengthen these lists.
    EXPECT_EQ(ids_of_kind(event_kind::menu_opened), (std::vector<int>{6}));
    EXPECT_EQ(ids_of_kind(event_kind::popup_closed), (std::vector<int>{2}));  // the File drop-down closed

    // Hovering a closed bar only highlights.
    click_at({300, 200});
    // Makes sure that the hover below really meets a closed bar.
    ASSERT_TRUE(is_closed());
    move(centre_of_entry(2).x(), centre_of_entry(2).y());
    EXPECT_TRUE(entry(2)->highlighted_);
    EXPECT_FALSE(help_->is_visible());
    move(300, 200);
    EXPECT_FALSE(entry(2)->highlighted_);
}

TEST_F(menu_bar_test, choosing_an_entry_sends_its_id_and_closes_the_bar) {
    click_at(centre_of_entry(0));
    events.clear();
    const vector2i save = centre_of(file_, 0);
    // The pointer moves there first, so the highlight is seen to come from hovering and not from
    // the press.
    move(save.x(), save.y());
    const auto* save_entry = static_cast<const menu_button*>(file_->items_w_->items_[0]);
    EXPECT_TRUE(save_entry->highlighted_);
    click_at(save);
    const std::vector<event> chosen = events_of_kind(event_kind::clicked);
    // Exactly one event: neither the bar's entry nor the closing of the menu may add a click of
    // its own.
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].id, 3);
    EXPECT_EQ(chosen[0].type, item_type_menu_button);
    EXPECT_TRUE(is_closed());
}

TEST_F(menu_bar_test, pressing_dragging_and_releasing_chooses_in_one_gesture) {
    const vector2i file = centre_of_entry(0);
    press(file.x(), file.y());
    const vector2i view = centre_of_entry(1);
    // The button stays down from File to the final release, so switching has to work while
    // dragging as it does while hovering.
    drag(view.x(), view.y());
    ASSERT_EQ(ui->get_popup(), view_);
    const vector2i log = centre_of(view_, 0);
    drag(log.x(), log.y());
    // The press was on another widget, yet the release chooses, because it is the entry under the
    // pointer that counts.
    release(log.x(), log.y());
    EXPECT_EQ(ids_of_kind(event_kind::clicked), (std::vector<int>{7}));
    EXPECT_TRUE(is_closed());
}

TEST_F(menu_bar_test, a_second_press_on_the_bar_or_a_press_elsewhere_closes_it) {
    click_at(centre_of_entry(1));
    ASSERT_EQ(ui->get_popup(), view_);
    press(centre_of_entry(1).x(), centre_of_entry(1).y());
    // The press itself closes the menu. The release that follows is on the same entry and must not
    // open it again.
    EXPECT_TRUE(is_closed());
    release(centre_of_entry(1).x(), centre_of_entry(1).y());
    EXPECT_TRUE(is_closed());

    // Opens again on the next click.
    click_at(centre_of_entry(1));
    EXPECT_EQ(ui->get_popup(), view_);

    // A press on empty space of the frame.
    press(300, 200);
    EXPECT_TRUE(is_closed());
    release(300, 200);
    // Nothing has been cleared since SetUp, so this covers the opening clicks and both ways of
    // closing so far.
    EXPECT_TRUE(events_of_kind(event_kind::clicked).empty());

    // A press outside every window.
    click_at(centre_of_entry(2));
    ASSERT_EQ(ui->get_popup(), help_);
    // The frame ends at (400, 300), so this point hits no widget.
    click_at({600, 500});
    EXPECT_TRUE(is_closed());
}

TEST_F(menu_bar_test, escape_closes_the_drop_down_and_leaves_the_menu_mode) {
    click_at(centre_of_entry(0));
    ASSERT_EQ(ui->get_popup(), file_);
    int pressed = 1;
    // 27 is Escape, and a true result means that the interface has used the key itself.
    EXPECT_TRUE(ui->on_key_event(27, &pressed));
    EXPECT_TRUE(is_closed());
    // The bar opens again on the next click, with nothing left over.
    click_at(centre_of_entry(1));
    // Checks that Escape has also reset the bar: a leftover open state would make this click count
    // as the second press and close the menu.
    EXPECT_EQ(ui->get_popup(), view_);
    EXPECT_TRUE(entry(1)->checked_);
    EXPECT_FALSE(entry(0)->checked_);
}

TEST_F(menu_bar_test, a_release_on_a_separator_or_a_disabled_entry_keeps_the_drop_down_open) {
    file_->items_w_->items_[2]->set_enabled(false);  // Quit
    click_at(centre_of_entry(0));
    events.clear();
    click_at(centre_of(file_, 1));  // the separator
    // Press and release are both inside the pop-up, so this counts neither as a choice nor as a
    // press elsewhere.
    EXPECT_EQ(ui->get_popup(), file_);
    click_at(centre_of(file_, 2));  // Quit, disabled
    EXPECT_EQ(ui->get_popup(), file_);
    EXPECT_TRUE(ui->menu_mode());
    EXPECT_TRUE(events_of_kind(event_kind::clicked).empty());
    click_at(centre_of(file_, 0));
    // The ignored clicks have left the menu usable: Save can still be chosen and closes it.
    EXPECT_EQ(ids_of_kind(event_kind::clicked), (std::vector<int>{3}));
    EXPECT_TRUE(is_closed());
}

TEST_F(menu_bar_test, a_disabled_bar_entry_does_not_open) {
    entry(1)->set_enabled(false);
    click_at(centre_of_entry(1));
    EXPECT_FALSE(view_->is_visible());
    EXPECT_FALSE(ui->menu_mode());
    click_at(centre_of_entry(0));
    // With File open, hovering a disabled entry still closes File, but nothing opens in its place.
    move(centre_of_entry(1).x(), centre_of_entry(1).y());
    EXPECT_FALSE(view_->is_visible());
    EXPECT_FALSE(file_->is_visible());  // the hovered entry is not File any more
}

TEST_F(menu_bar_test, showing_the_bar_closes_its_drop_downs) {
    click_at(centre_of_entry(0));
    // The bar is visible already, so here show() serves to put the entries and drop-downs back to
    // their closed state.
    bar_->show();
    EXPECT_FALSE(file_->is_visible());
    EXPECT_FALSE(entry(0)->checked_);
    bar_->hide();
    EXPECT_FALSE(bar_->is_visible());
}

TEST_F(menu_bar_test, the_same_drop_down_added_twice_is_kept_once) {
    auto extra = std::make_unique<menu>("", 50);
    auto* once = new contextual_menu("Once", 51);
    extra->add_sub_menu(once);
    // Adding a drop-down again, or adding null, changes nothing. If the second add were kept, the
    // bar would delete the same drop-down twice.
    extra->add_sub_menu(once);
    extra->add_sub_menu(nullptr);
    EXPECT_EQ(extra->sub_menus_.size(), 1u);
    EXPECT_EQ(extra->sub_menu_toggles_.size(), 1u);
    extra.reset();  // deletes the drop-down once
}

TEST_F(menu_bar_test, searches_and_settings_reach_the_drop_downs) {
    // A type of 0 accepts any type; another value must match as well as the id, which is why 7 is
    // found as a button and not as a toggle.
    EXPECT_EQ(bar_->find_item(3, 0), file_->items_w_->items_[0]);
    EXPECT_EQ(bar_->find_item(7, item_type_menu_button), view_->items_w_->items_[0]);
    EXPECT_EQ(bar_->find_item(7, item_type_menu_toggle), nullptr);
    EXPECT_EQ(bar_->find_item(6, 0), view_);
    EXPECT_EQ(bar_->find_item(1, 0), bar_.get());
    // The bar's entries carry invalid_id themselves, so a search for it must give nothing and not
    // the first of them.
    EXPECT_EQ(bar_->find_item(invalid_id, 0), nullptr);
    EXPECT_EQ(bar_->find_items(10, 0), (std::vector<item*>{help_->items_w_->items_[0]}));
    EXPECT_TRUE(bar_->find_items(10, item_type_menu_toggle).empty());
    EXPECT_TRUE(bar_->contains(view_->items_w_->items_[0]));
    // The search passes from the frame through its header and into a drop-down, even though the
    // drop-down is hidden.
    EXPECT_TRUE(frame_->contains(view_->items_w_->items_[0]));
    const std::vector<item*> all = bar_->get_items();
    // The three entries of the bar come first and the three drop-downs after them, so File is at 3
    // and Help at 5.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[3], file_);
    EXPECT_EQ(all[5], help_);

    bar_->set_str_id_recursive("main", true);
    EXPECT_EQ(bar_->get_string_id(), "main");
    EXPECT_EQ(entry(2)->get_string_id(), "main");
    EXPECT_EQ(help_->items_w_->items_[0]->get_string_id(), "main");
    // With a string id given, both ids must match; the right number with another string finds
    // nothing.
    EXPECT_EQ(bar_->find_item(10, "main", item_type_menu_button), help_->items_w_->items_[0]);
    EXPECT_EQ(bar_->find_item(10, "other", 0), nullptr);

    bar_->set_use_ui_scale(false);
    EXPECT_FALSE(entry(1)->zoomable_);
    EXPECT_FALSE(view_->zoomable_);
    EXPECT_FALSE(view_->items_w_->items_[0]->zoomable_);
}

TEST_F(menu_bar_test, a_bar_that_goes_while_open_leaves_no_menu_mode_behind) {
    click_at(centre_of_entry(0));
    ASSERT_EQ(ui->get_open_menu(), bar_.get());
    frame_->set_header_item(nullptr);
    // Drops the last reference, so the bar and its open drop-down are destroyed while the
    // interface still shows them. From here on file_, view_ and help_ must not be used.
    bar_.reset();
    EXPECT_EQ(ui->get_popup(), nullptr);
    EXPECT_EQ(ui->get_open_menu(), nullptr);
    EXPECT_FALSE(ui->menu_mode());
    // Clicks inside the frame and outside it, since a pointer kept to the dead menu would be
    // followed by the next press.
    click_at({300, 200});
    click_at({600, 500});
}

TEST_F(menu_bar_test, a_press_outside_an_open_contextual_menu_needs_no_bar) {
    auto context = std::make_shared<contextual_menu>("", 60);
    context->add_menu_button(menu_button("Remove", 61));
    auto* target = new mouse_probe("cell", 62);
    target->set_size(50, 20);
    target->set_position(100, 100);
    frame_->add_item(target);
    target->set_contextual_menu(context);
    click_at({110, 110}, mouse_button_right);
    ASSERT_EQ(ui->get_popup(), context.get());
    ASSERT_TRUE(ui->menu_mode());
    // A contextual menu uses the same pop-up and menu mode as the bar but has no bar behind it, so
    // the code that handles an outside press must cope with null here.
    EXPECT_EQ(ui->get_open_menu(), nullptr);
    press(300, 250);
    EXPECT_FALSE(ui->menu_mode());
    EXPECT_EQ(ui->get_popup(), nullptr);
    release(300, 250);
}

}  // namespace
}  // namespace kesh::kglui::mouse_test
