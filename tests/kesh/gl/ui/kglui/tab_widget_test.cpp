// The tab widget: pages and their tabs, the current page, the tab bar's
// layout and scrolling, floating pages, the events it sends and replays, and
// what is left behind when it goes while pages float.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/tab_widget.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "support/log_capture.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Works the tab widget through its lists, buttons and pages without looking at pixels, and checks
// the page list, the current page, the layout and the events sent. Helpers put a tab or page into
// the state a user's action leaves and queue the matching event. take_events() then lets the
// callbacks run and returns what reached the application, so a test has to call it before it looks
// at the result of a click or a closed window. Calls such as set_current_tab() and
// set_page_floating() act at once.
constexpr int tab_id = 40;

// A page of a fixed size.
widget* make_page(const std::string& name, int id, int width = 200, int height = 100) {
    // The page starts without an owner; the callers here hand it on to a tab widget.
    auto* page = new widget(name, id, true, true, false);
    page->set_size(width, height);
    return page;
}

// Places the tab widget inside a root window instead of making it a top container. Deleting or
// removing root_ therefore takes tabs_ with it, and the tests about lifetime use this to end the
// tab widget while its pages float.
class tab_widget_test : public widget_test {
protected:
    void SetUp() override {
        widget_test::SetUp();
        root_ = new widget("root", 1, true, false, false);
        ui()->add_top_container(root_);
        tabs_ = new tab_widget("Tabs", tab_id, true, false, true);
        root_->add_item(tabs_);
    }

    // Adds pages "Page 0" ... with ids 100 + index.
    void add_pages(int count, int width = 200, int height = 100) {
        for (int i = 0; i < count; ++i) {
            // A failed assertion leaves this helper but not the test that called it, so the test
            // would go on with fewer pages.
            ASSERT_TRUE(tabs_->take_item(make_page("Page " + std::to_string(i), 100 + i, width, height)));
        }
    }

    std::vector<std::string> tab_labels() const {
        std::vector<std::string> labels;
        for (list_item* tab : tabs_->get_tab_list()->get_list_items()) labels.push_back(tab->get_label());
        return labels;
    }
    // A tab's custom id is the index of its page, not its row: with page 1 of four disabled the
    // rows hold 0, 2, 3.
    std::vector<int> tab_custom_ids() const {
        std::vector<int> ids;
        for (list_item* tab : tabs_->get_tab_list()->get_list_items()) ids.push_back(tab->custom_id_);
        return ids;
    }
    std::vector<int> combo_ids() const {
        std::vector<int> ids;
        for (const combo_entry& entry : tabs_->get_tab_combo()->entries_) ids.push_back(entry.id);
        return ids;
    }

    // What a click on the tab of a page makes the list send.
    void click_tab(int page_index, int button = mouse_button_left) {
        // Set before the event is sent, because the tab widget treats a selection made with the
        // right button differently from one made with the left.
        ui()->mouse_button_ = button;
        list* tabs = tabs_->get_tab_list();
        list_item* tab = tabs_->find_tab(page_index);
        ASSERT_NE(tab, nullptr);
        // select_only() wants the tab's row in the list, while the argument of this helper is a
        // page index; the two differ once a page has no tab.
        tabs->select_only(tab->index_);
        tabs->send_selection_event(event_kind::selection_changed);
    }
    // A click on the pin of a page's tab.
    void click_pin(int page_index) {
        list_item* tab = tabs_->find_tab(page_index);
        ASSERT_NE(tab, nullptr);
        // Sends the pin's event directly, so the test needs neither pin pictures nor a pointer
        // position. The page changes sides when take_events() runs.
        tab->send_side_button_event();
    }
    // What the close button of a floating page does.
    static void close_floating(widget* page) {
        // Hidden first, as the window is already gone from view when the event is handled. A page
        // that docks again must be shown by the tab widget; without a tab widget it stays hidden.
        page->hide();
        page->notify(event_kind::closed);
    }

    // Keeps the events sent under the tab widget's own id, so that events of the pages and inner
    // controls do not disturb the counts.
    static std::vector<event> of_type(const std::vector<event>& events, event_kind::kind kind) {
        std::vector<event> found;
        for (const event& e : events)
            if (e.id == tab_id && e.event_type == kind) found.push_back(e);
        return found;
    }

    widget* root_ = nullptr;
    tab_widget* tabs_ = nullptr;
};

// ---- Pages and tabs --------------------------------------------------------------------

TEST_F(tab_widget_test, only_widgets_become_pages_and_the_first_is_current) {
    auto* text = new label("text", 5);
    EXPECT_FALSE(tabs_->take_item(text));
    EXPECT_EQ(text->get_parent(), nullptr);  // still the caller's
    delete text;
    // Null is refused like any item that is no widget, and the page count stays 0.
    EXPECT_FALSE(tabs_->take_item(nullptr));
    EXPECT_EQ(tabs_->page_count(), 0);
    EXPECT_EQ(tabs_->get_current_tab(), -1);

    widget* first = make_page("First", 100);
    tabs_->add_item(first);
    ASSERT_EQ(tabs_->page_count(), 1);
    EXPECT_EQ(tabs_->get_current_tab(), 0);
    EXPECT_EQ(tabs_->get_current_page(), first);
    EXPECT_EQ(first->get_parent(), tabs_);
    // Parent and owner are separate links: a floating page has no parent but still names the tab
    // widget as its owner.
    EXPECT_EQ(first->owner_, tabs_);
    EXPECT_FALSE(first->bar_visible_);
    EXPECT_TRUE(first->fixed_);
    EXPECT_TRUE(first->is_visible());

    // add_items takes the widgets of a mixed list and leaves the rest.
    auto* other = new label("other", 6);
    widget* second = make_page("Second", 101);
    // The call does not stop at an entry it cannot take: the label stands before the page and the
    // null after it. The label stays with the caller, who has to delete it.
    tabs_->add_items({other, second, nullptr});
    EXPECT_EQ(tabs_->page_count(), 2);
    EXPECT_EQ(other->get_parent(), nullptr);
    delete other;
    EXPECT_FALSE(second->is_visible());  // a later page starts hidden
    EXPECT_EQ(tabs_->get_current_page(), first);
    EXPECT_EQ(tab_labels(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(combo_ids(), (std::vector<int>{0, 1}));

    // A page already listed, and the tab widget's own ancestors, are refused.
    EXPECT_FALSE(tabs_->take_item(second));
    // Refusing an ancestor makes a report, which the capture takes up. Accepting root_ would put
    // the tab widget inside its own page.
    test::log_capture log;
    EXPECT_FALSE(tabs_->add_page(root_));
    EXPECT_EQ(root_->get_parent(), nullptr);
    EXPECT_EQ(tabs_->page_count(), 2);
}

TEST_F(tab_widget_test, tabs_follow_the_pages_and_pin_the_docked_ones) {
    add_pages(3);
    tabs_->get_page(1)->set_tooltip("second page");
    tabs_->get_page(2)->set_label("Renamed");
    // Label and tooltip were changed on the pages alone; update_size() carries them to the tabs
    // and the combo.
    tabs_->update_size();
    ASSERT_EQ(tabs_->get_tab_list()->entry_count(), 3);
    list_item* tab = tabs_->find_tab(1);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->get_skin_type(), skin_type_tab);
    EXPECT_EQ(tab->get_tooltip(), "second page");
    // The string id repeats the page index as text, and it comes back as caller_string_id in the
    // selection event.
    EXPECT_EQ(tab->get_string_id(), "1");
    EXPECT_TRUE(tab->side_button_shown_);
    EXPECT_EQ(tab->side_button_skin_type_, skin_type_pin_docked);
    EXPECT_GE(tab->get_min_size().x(), default_item_width);
    EXPECT_EQ(tab_labels(), (std::vector<std::string>{"Page 0", "Page 1", "Renamed"}));
    EXPECT_EQ(tabs_->get_tab_combo()->entries_[2].name, "Renamed");
    // The current page's tab is the list's only selection.
    EXPECT_EQ(tabs_->get_tab_list()->get_selected_items(), (std::vector<list_item*>{tabs_->find_tab(0)}));
}

TEST_F(tab_widget_test, disabled_page_has_no_tab_and_the_others_keep_their_page_index) {
    add_pages(4);
    tabs_->get_page(1)->set_enabled(false);
    tabs_->update_size();
    EXPECT_EQ(tab_labels(), (std::vector<std::string>{"Page 0", "Page 2", "Page 3"}));
    EXPECT_EQ(tab_custom_ids(), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(combo_ids(), (std::vector<int>{0, 2, 3}));

    // The tab in row 1 now names page 2.
    click_tab(2);
    std::vector<event> sent = of_type(take_events(), event_kind::selection_changed);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(tabs_->get_current_tab(), 2);
    // The clicked tab stands in row 1 but the event says 2, so the page is looked up by the tab's
    // id. Going by the row would choose the disabled page 1.
    EXPECT_EQ(sent[0].i_value, 2);
    EXPECT_EQ(sent[0].caller_string_id, "2");

    tabs_->get_page(1)->set_enabled(true);
    tabs_->update_size();
    // The tab of the enabled page returns to its place in page order rather than to the end of the
    // row.
    EXPECT_EQ(tab_custom_ids(), (std::vector<int>{0, 1, 2, 3}));
}

// ---- Choosing a page ----------------------------------------------------------------------

TEST_F(tab_widget_test, choosing_a_tab_shows_its_page_alone_and_reports_it) {
    add_pages(3);
    // Empties the queue, so that what adding the pages may have sent is not counted with the
    // click.
    take_events();
    click_tab(1);
    std::vector<event> sent = of_type(take_events(), event_kind::selection_changed);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, item_type_tab_widget);
    EXPECT_EQ(sent[0].value_type, event_value_int);
    EXPECT_EQ(sent[0].i_value, 1);
    // caller_id is the id of the page widget, 100 + 1, while i_value and caller_string_id give its
    // index.
    EXPECT_EQ(sent[0].caller_id, 101);
    EXPECT_EQ(sent[0].caller_string_id, "1");
    EXPECT_EQ(sent[0].l_value, (std::vector<int>{1}));  // copied from the list's event

    EXPECT_EQ(tabs_->get_current_page(), tabs_->get_page(1));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs_->get_page(i)->is_visible(), i == 1) << i;
    EXPECT_FLOAT_EQ(tabs_->get_page(0)->opacity_, 0.0f);
    EXPECT_FLOAT_EQ(tabs_->get_page(1)->opacity_, 1.0f);
    EXPECT_EQ(tabs_->get_tab_combo()->get_selected_index(), 1);

    // The combo chooses too.
    combo* pages = tabs_->get_tab_combo();
    // The index is set before the event is sent, so that the event tells of the new entry.
    // Choosing this way must also move the selection in the tab list, which is checked at the end.
    pages->set_selected_index(2);
    pages->send_value_event();
    sent = of_type(take_events(), event_kind::selection_changed);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].i_value, 2);
    EXPECT_EQ(tabs_->get_current_tab(), 2);
    EXPECT_EQ(tabs_->get_tab_list()->get_selected_items(), (std::vector<list_item*>{tabs_->find_tab(2)}));
}

TEST_F(tab_widget_test, pointer_clicks_choose_tabs_with_the_left_button_only) {
    add_pages(3, 500, 100);
    take_events();
    auto click_at = [&](const vector2i& at, int button) {
        // The pointer is moved there first, so the tab is under it when the button goes down;
        // press and release at one point make the click.
        ui()->on_mouse_move(at.x(), at.y());
        ui()->on_mouse(at.x(), at.y(), button, mouse_pressed);
        ui()->on_mouse(at.x(), at.y(), button, mouse_released);
    };
    list_item* tab = tabs_->find_tab(1);
    // 20 pixels from the left edge keeps clear of the pin, which sits at the right end of the tab.
    const vector2i middle = tab->get_absolute_position() + vector2i{20, tab->get_height() / 2};
    click_at(middle, mouse_button_left);
    std::vector<event> sent = of_type(take_events(), event_kind::selection_changed);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(tabs_->get_current_tab(), 1);

    // The right button selects nothing.
    list_item* last = tabs_->find_tab(2);
    click_at(last->get_absolute_position() + vector2i{20, last->get_height() / 2}, mouse_button_right);
    // Lets a wrongly queued selection take effect before the checks; without it they would pass
    // even if the click had chosen the tab.
    take_events();
    EXPECT_EQ(tabs_->get_current_tab(), 1);
    EXPECT_TRUE(tabs_->get_page(1)->is_visible());
}

TEST_F(tab_widget_test, right_click_on_another_tab_leaves_the_current_page) {
    add_pages(3);
    take_events();
    // Unlike a real right click, the helper does select the tab in the list. The tab widget must
    // therefore put the selection back on tab 0 as well as leave the page alone.
    click_tab(2, mouse_button_right);
    take_events();
    EXPECT_EQ(tabs_->get_current_tab(), 0);
    EXPECT_TRUE(tabs_->get_page(0)->is_visible());
    EXPECT_FALSE(tabs_->get_page(2)->is_visible());
    EXPECT_EQ(tabs_->get_tab_list()->get_selected_items(), (std::vector<list_item*>{tabs_->find_tab(0)}));
}

TEST_F(tab_widget_test, set_current_tab_ignores_indices_out_of_range) {
    add_pages(2);
    // With two pages the valid indices are 0 and 1, so 2 is the first one past the end.
    for (int bad : {-1, 2, 1000}) {
        tabs_->set_current_tab(bad);
        EXPECT_EQ(tabs_->get_current_tab(), 0) << bad;
    }
}

TEST_F(tab_widget_test, page_sits_under_the_tab_bar_and_sizes_the_widget) {
    add_pages(2, 300, 120);
    // The bar starts 2 below the top and the page follows directly. A bar 24 high puts the page at
    // 26 and makes the widget 26 + 120 = 146 high.
    const int y0 = 2 + tabs_->get_tab_bar()->get_height();
    EXPECT_EQ(tabs_->get_tab_bar()->get_position(), (vector2i{0, 2}));
    EXPECT_EQ(tabs_->get_page(0)->get_position(), (vector2i{0, y0}));
    EXPECT_EQ(tabs_->get_page(0)->get_placement(), placement_free);
    EXPECT_EQ(tabs_->get_size(), (vector2i{300, y0 + 120}));
    EXPECT_EQ(tabs_->get_tab_bar()->get_width(), 300);
    // The combo sits at the bar's right end.
    combo* pages = tabs_->get_tab_combo();
    EXPECT_EQ(pages->get_position().x(), 300 - pages->get_width());
}

TEST_F(tab_widget_test, pages_under_tabs_fold_on_a_second_click) {
    add_pages(2, 300, 120);
    tabs_->set_pages_under_tabs(true);
    // With the page folded away the height is the gap of 2, the bar and 10 more, the same as when
    // the current page floats.
    const int folded = 2 + tabs_->get_tab_bar()->get_height() + 10;
    // Page 0 is already current, so choosing it again counts as the second click and folds it; the
    // next call unfolds it.
    tabs_->set_current_tab(0);
    EXPECT_FALSE(tabs_->get_page(0)->is_visible());
    EXPECT_EQ(tabs_->get_height(), folded);
    tabs_->set_current_tab(0);
    EXPECT_TRUE(tabs_->get_page(0)->is_visible());
    EXPECT_GT(tabs_->get_height(), folded);
    // Another page is placed under its own tab.
    tabs_->set_current_tab(1);
    // The page is centred under its tab. The middle of tab 1 lies at 1.5 tab widths and half of
    // the 300 wide page is 150, so tabs 200 wide give 300 - 150 = 150. Narrow tabs give a negative
    // position.
    const int entry = tabs_->get_tab_list()->items_size_.x();
    EXPECT_EQ(tabs_->get_page(1)->get_position().x(), static_cast<int>(1.5 * entry - 150));
}

// ---- Tab bar layout --------------------------------------------------------------------------

TEST_F(tab_widget_test, scroll_buttons_show_when_tabs_overflow_and_scrolling_stays_in_range) {
    add_pages(8);
    // Fitting has to be off, or the widget would grow to the width of its tabs and nothing would
    // overflow.
    tabs_->set_fit_to_tabs(false);
    tabs_->set_size(400, 200);
    button* left = tabs_->get_scroll_left_button();
    button* right = tabs_->get_scroll_right_button();
    ASSERT_TRUE(left->is_visible());
    ASSERT_TRUE(right->is_visible());
    list* tabs = tabs_->get_tab_list();
    const int list_width = tabs->get_width();
    const int viewport_width = tabs_->get_tab_viewport()->get_width();
    ASSERT_GT(list_width, viewport_width);
    // The viewport gets what the two scroll buttons and the combo leave. With buttons of 20 and a
    // combo of 30 that is 400 - 20 - 20 - 30 = 330.
    EXPECT_EQ(viewport_width, 400 - left->get_width() - right->get_width() - tabs_->get_tab_combo()->get_width());

    // Goes on clicking after the end is reached, to show that the offset stops there. A list 800
    // wide in a viewport of 330 stops at 470, with the list at x = -470.
    for (int i = 0; i < 20; ++i) {
        right->send_event(right->make_action_event());
        take_events();
        EXPECT_LE(tabs_->get_scroll_offset(), list_width - viewport_width);
        EXPECT_EQ(tabs->get_position().x(), -tabs_->get_scroll_offset());
    }
    EXPECT_EQ(tabs_->get_scroll_offset(), list_width - viewport_width);  // the last tab ends at the right edge
    for (int i = 0; i < 20; ++i) {
        left->send_event(left->make_action_event());
        take_events();
        EXPECT_GE(tabs_->get_scroll_offset(), 0);
    }
    EXPECT_EQ(tabs_->get_scroll_offset(), 0);
    EXPECT_EQ(tabs->get_position().x(), 0);

    // Wide enough again: no scroll buttons, the list at the start.
    tabs_->set_size(list_width + tabs_->get_tab_combo()->get_width() + 50, 200);
    EXPECT_FALSE(left->is_visible());
    EXPECT_FALSE(right->is_visible());
    EXPECT_EQ(tabs_->get_tab_viewport()->get_width(), list_width);
}

TEST_F(tab_widget_test, fitting_the_tabs_makes_the_widget_as_wide_as_the_row) {
    add_pages(5, 100, 50);
    // The pages are just 100 wide, so the tabs and the combo decide the widget's width and not the
    // page.
    const int row = tabs_->get_tab_list()->get_width() + tabs_->get_tab_combo()->get_width();
    EXPECT_EQ(tabs_->get_min_size().x(), row);
    EXPECT_EQ(tabs_->get_width(), row);
    EXPECT_FALSE(tabs_->get_scroll_left_button()->is_visible());

    tabs_->set_new_tab_button_shown(true);
    EXPECT_TRUE(tabs_->get_new_tab_button()->is_visible());
    EXPECT_EQ(tabs_->get_min_size().x(), row + tabs_->get_new_tab_button()->get_width());
    take_events();
    button* add = tabs_->get_new_tab_button();
    add->send_event(add->make_action_event());
    // The button's click reaches the application under the tab widget's id and type, not the
    // button's own. Pins use the same event kind, but with a page index.
    std::vector<event> sent = of_type(take_events(), event_kind::clicked);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, item_type_tab_widget);
}

TEST_F(tab_widget_test, wrapped_rows_hide_the_combo_and_buttons) {
    add_pages(5, 100, 50);
    tabs_->set_tab_bar_mode(tab_bar_wrapped, 2);
    list* tabs = tabs_->get_tab_list();
    // Two tabs and 20 more, but at least default_item_width. Tabs 120 wide give 260 if the default
    // is not larger. The list and its viewport get this as their maximum, which is what makes the
    // row wrap after two tabs.
    const int m = std::max(default_item_width, 2 * tabs->items_size_.x() + 20);
    EXPECT_EQ(tabs->arrangement_, arrangement_grid);
    EXPECT_EQ(tabs_->get_min_size().x(), m);
    EXPECT_EQ(tabs->get_max_size().x(), m);
    EXPECT_EQ(tabs_->get_tab_viewport()->get_max_size().x(), m);
    EXPECT_FALSE(tabs_->get_tab_combo()->is_visible());
    // The combo is emptied as well as hidden, so going back to one row has to fill it with all
    // five pages again.
    EXPECT_EQ(tabs_->get_tab_combo()->entry_count(), 0);
    EXPECT_FALSE(tabs_->get_new_tab_button()->is_visible());
    // Two tabs a row: three rows for five tabs.
    EXPECT_EQ(tabs->get_list_item(2)->get_parent()->get_position().y(),
              tabs->get_list_item(0)->get_parent()->get_position().y() + tabs->items_size_.y());

    tabs_->set_tab_bar_mode(tab_bar_one_row);
    EXPECT_EQ(tabs->arrangement_, arrangement_horizontal);
    EXPECT_EQ(tabs_->get_tab_combo()->entry_count(), 5);
}

// ---- Tab events -------------------------------------------------------------------------------

TEST_F(tab_widget_test, tab_label_edit_renames_the_page_and_is_reported) {
    add_pages(2);
    tabs_->set_tabs_editable(true);
    take_events();
    // The in-place editor of the tab ends with the new text.
    list_item* tab = tabs_->find_tab(1);
    tab->open_label_editor();
    ASSERT_NE(tab->get_label_editor(), nullptr);
    // Stands in for the event the editor sends when the user is done, and is handed to the tab
    // directly.
    event done;
    done.event_type = event_kind::text_edited;
    done.s_value = "Edited";
    tab->on_label_editor_event(done);
    std::vector<event> sent = of_type(take_events(), event_kind::text_edited);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(tabs_->get_page(1)->get_label(), "Edited");
    EXPECT_EQ(sent[0].i_value, 1);
    EXPECT_EQ(sent[0].caller_id, 101);
    EXPECT_EQ(sent[0].s_value, "Edited");
    // Editing the label of tab 1 must not choose its page; the selection in the list stays on tab
    // 0 too.
    EXPECT_EQ(tabs_->get_current_tab(), 0);
    EXPECT_EQ(tabs_->get_tab_list()->get_selected_items(), (std::vector<list_item*>{tabs_->find_tab(0)}));
}

TEST_F(tab_widget_test, drop_event_carries_one_value_and_one_id_even_from_empty_lists) {
    add_pages(3);
    take_events();
    struct drop_case {
        std::vector<int> values;
        std::vector<int> ids;
        std::vector<int> expected_values;
        std::vector<int> expected_ids;
    };
    // Each row gives the values and ids that go in and those expected out. Of the values the last
    // is kept and of the ids the first, so {0, 2} in both lists gives {2} and {0}. Without ids the
    // event carries -1, and without values the list stays empty.
    const drop_case cases[] = {
        {{0, 2}, {0, 2}, {2}, {0}},
        {{1}, {}, {1}, {-1}},
        {{}, {}, {}, {-1}},
    };
    for (const drop_case& c : cases) {
        event e;
        e.type = item_type_list;
        e.event_type = event_kind::reordered;
        e.l_value = c.values;
        e.l_value_ids = c.ids;
        e.a_data = 1.0;
        e.c_data = 1.0;
        // Called directly, since a drag would not produce the empty lists on demand.
        tabs_->on_tab_list_event(e);
        std::vector<event> sent = of_type(take_events(), event_kind::reordered);
        ASSERT_EQ(sent.size(), 1u);
        // The list's type is not passed on; the type of the forwarded event is 0, while a_data and
        // c_data go through unchanged.
        EXPECT_EQ(sent[0].type, 0);
        EXPECT_EQ(sent[0].l_value, c.expected_values);
        EXPECT_EQ(sent[0].l_value_ids, c.expected_ids);
        EXPECT_DOUBLE_EQ(sent[0].a_data, 1.0);
        EXPECT_DOUBLE_EQ(sent[0].c_data, 1.0);
    }
}

TEST_F(tab_widget_test, tab_events_naming_no_page_do_nothing) {
    add_pages(2);
    take_events();
    // A tab list event names its page in caller_id. With two pages, -1 lies before the first index
    // and 2 just past the last.
    for (int d : {-1, 2, invalid_id}) {
        for (event_kind::kind kind :
             {event_kind::selection_changed, event_kind::text_edited, event_kind::clicked}) {
            event e;
            e.type = item_type_list;
            e.event_type = kind;
            e.caller_id = d;
            e.s_value = "x";
            tabs_->on_tab_list_event(e);
        }
    }
    EXPECT_TRUE(take_events().empty());
    EXPECT_EQ(tabs_->get_current_tab(), 0);
    EXPECT_EQ(tabs_->get_page(0)->get_label(), "Page 0");
    // A click event is what floats a page, so this shows that the bad indices did not fall back to
    // page 0.
    EXPECT_TRUE(tabs_->is_page_docked(0));
}

// ---- Floating pages ------------------------------------------------------------------------

TEST_F(tab_widget_test, pin_floats_a_page_and_closing_its_window_docks_it_back) {
    add_pages(3);
    take_events();
    click_pin(2);
    std::vector<event> sent = of_type(take_events(), event_kind::clicked);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].i_value, 2);
    EXPECT_EQ(sent[0].caller_id, 102);

    widget* page = tabs_->get_page(2);
    ASSERT_TRUE(tabs_->is_page_floating(2));
    EXPECT_EQ(page->get_parent(), nullptr);
    // A reference to the interface's own list, so the later search through it sees the page gone
    // after docking.
    const auto& tops = ui()->get_top_containers();
    EXPECT_NE(std::find(tops.begin(), tops.end(), page), tops.end());
    EXPECT_TRUE(page->bar_visible_);
    EXPECT_FALSE(page->fixed_);
    EXPECT_TRUE(page->closable_);
    // The close button looks like a pin here, because closing the window docks the page instead of
    // ending it.
    EXPECT_EQ(page->close_skin_type_, skin_type_pin);
    EXPECT_TRUE(page->minimizable_);
    EXPECT_TRUE(page->is_visible());
    // The page carries its index as its string id, and the closed event is matched to a page by
    // it.
    EXPECT_EQ(page->get_string_id(), "2");
    EXPECT_EQ(tabs_->find_tab(2)->side_button_skin_type_, skin_type_pin_floating);
    EXPECT_EQ(tabs_->get_current_tab(), 0);

    // The page's own events come through the tab widget.
    page->notify(event_kind::resized);
    sent = take_events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 102);
    EXPECT_EQ(sent[0].event_type, event_kind::resized);

    close_floating(page);
    sent = of_type(take_events(), event_kind::closed);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].i_value, 2);
    EXPECT_EQ(sent[0].caller_id, 102);
    EXPECT_EQ(sent[0].caller_string_id, "2");
    EXPECT_TRUE(tabs_->is_page_docked(2));
    EXPECT_EQ(std::find(tops.begin(), tops.end(), page), tops.end());
    // Docking by closing the window also makes the page current, although page 0 was current while
    // it floated.
    EXPECT_EQ(tabs_->get_current_tab(), 2);
    EXPECT_TRUE(page->is_visible());
    EXPECT_FALSE(page->bar_visible_);
    EXPECT_TRUE(page->fixed_);
    EXPECT_FALSE(page->closable_);
    EXPECT_EQ(page->close_skin_type_, skin_type_close);
    EXPECT_FALSE(page->minimizable_);
    EXPECT_EQ(tabs_->find_tab(2)->side_button_skin_type_, skin_type_pin_docked);
    EXPECT_EQ(ui()->get_foreground_container(), root_);
}

TEST_F(tab_widget_test, choosing_a_floating_page_brings_its_window_to_the_front) {
    add_pages(2);
    tabs_->set_page_floating(1, true);
    // Puts the root window in front first, so that the next check can tell that choosing the page
    // raised it.
    ui()->set_foreground_container(root_);
    tabs_->set_current_tab(1);
    EXPECT_EQ(ui()->get_foreground_container(), tabs_->get_page(1));
    // The floating page is now the current one, so the docked page 0 is hidden and the page area
    // shows nothing.
    EXPECT_TRUE(tabs_->get_page(0)->is_visible() == false);
    // Floating and docking twice changes nothing more.
    tabs_->set_page_floating(1, true);
    tabs_->set_page_floating(0, false);
    EXPECT_TRUE(tabs_->is_page_floating(1));
    EXPECT_TRUE(tabs_->is_page_docked(0));
}

TEST_F(tab_widget_test, close_event_with_a_bad_page_index_docks_nothing) {
    add_pages(3);
    tabs_->set_page_floating(1, true);
    widget* page = tabs_->get_page(1);
    take_events();
    // The index must be plain digits and name a page: text after the number, a sign or a leading
    // space is refused, as is 3 with three pages and a number too large for int.
    for (const char* bad : {"1x", "+1", "-1", " 1", "3", "99999999999", ""}) {
        // A new capture each round, so that the count of one belongs to this text alone.
        test::log_capture log;
        page->set_string_id(bad);
        close_floating(page);
        EXPECT_TRUE(of_type(take_events(), event_kind::closed).empty()) << bad;
        EXPECT_TRUE(tabs_->is_page_floating(1)) << bad;
        EXPECT_EQ(log.count("the closed page names no page"), 1) << bad;
    }
    // The page has been hidden and refused several times but still floats, so a proper index docks
    // it as usual.
    page->set_string_id("1");
    close_floating(page);
    EXPECT_EQ(of_type(take_events(), event_kind::closed).size(), 1u);
    EXPECT_TRUE(tabs_->is_page_docked(1));
}

TEST_F(tab_widget_test, remove_all_tabs_deletes_floating_pages_too) {
    add_pages(3);
    tabs_->set_page_floating(2, true);
    // Counts the floating page, which is a top container of its own; the count must fall by one
    // when it is deleted.
    const std::size_t tops_before = ui()->get_top_containers().size();
    tabs_->remove_all_items(true);
    EXPECT_EQ(tabs_->page_count(), 0);
    EXPECT_EQ(tabs_->get_current_tab(), -1);
    EXPECT_EQ(tabs_->get_current_page(), nullptr);
    EXPECT_EQ(ui()->get_top_containers().size(), tops_before - 1);
    // The tab bar stays, empty.
    ASSERT_NE(tabs_->get_tab_bar(), nullptr);
    EXPECT_EQ(tabs_->get_tab_bar()->get_parent(), tabs_);
    EXPECT_EQ(tabs_->get_tab_list()->entry_count(), 0);
    EXPECT_EQ(tabs_->get_tab_combo()->entry_count(), 0);
    // The one child left is the tab bar, which the removal has to pass over because it is a child
    // like the docked pages.
    EXPECT_EQ(tabs_->items_.size(), 1u);

    // Pages added afterwards start over at index 0.
    tabs_->add_item(make_page("Again", 200));
    EXPECT_EQ(tabs_->get_current_tab(), 0);
}

TEST_F(tab_widget_test, page_deleted_or_removed_from_outside_leaves_the_page_list) {
    add_pages(5);
    tabs_->set_current_tab(3);
    tabs_->set_page_floating(4, true);
    widget* floating = tabs_->get_page(4);
    delete tabs_->get_page(1);  // a docked page deleted by its user
    ASSERT_EQ(tabs_->page_count(), 4);
    // The current page is still the same one; its index went from 3 to 2 because a page before it
    // left the list.
    EXPECT_EQ(tabs_->get_current_tab(), 2);
    EXPECT_EQ(tabs_->get_current_page()->get_label(), "Page 3");
    EXPECT_EQ(floating->get_string_id(), "3");  // its close event names its new index
    EXPECT_EQ(tab_labels(), (std::vector<std::string>{"Page 0", "Page 2", "Page 3", "Page 4"}));

    tabs_->remove_item(tabs_->get_current_page(), true);
    // No neighbour takes the place of a removed current page, so the index becomes -1 until a page
    // is chosen or docked.
    EXPECT_EQ(tabs_->get_current_tab(), -1);
    EXPECT_EQ(tabs_->get_current_page(), nullptr);
    // The range reaches past the last child. The floating page is no child of the tab widget, so
    // it stays in the page list and ends up alone at index 0.
    tabs_->remove_items_range(0, 10);  // every child but the tab bar
    ASSERT_EQ(tabs_->page_count(), 1);
    EXPECT_EQ(tabs_->get_page(0), floating);
    ASSERT_EQ(tabs_->items_.size(), 1u);
    EXPECT_EQ(tabs_->items_[0], tabs_->get_tab_bar());

    // The page's string id has followed its index down to 0. With a stale id the close would name
    // no page and it would not dock.
    close_floating(floating);
    take_events();
    EXPECT_TRUE(tabs_->is_page_docked(0));
    EXPECT_EQ(tabs_->get_current_tab(), 0);
}

// A floating page has no parent, yet the tab widget's state holds it: the
// page, and whatever lies inside it, refuses the tab widget and whatever
// holds the tab widget, so that no tree holds itself and writing its state
// ends.
TEST_F(tab_widget_test, floating_page_refuses_its_tab_widget_and_what_holds_it) {
    // Builds a holder with a tab widget in it, whose floating page holds an inner widget, which
    // holds a second tab widget. The refusals are then tried at different depths of this chain.
    auto* holder = new widget("holder", 60, true, false, false);
    auto* tabs = new tab_widget("Free tabs", 61, true, false, false);
    holder->add_item(tabs);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(tabs->add_page(make_page("Page " + std::to_string(i), 110 + i)));
    tabs->set_page_floating(1, true);
    widget* page = tabs->get_page(1);
    ASSERT_TRUE(tabs->is_page_floating(1));
    auto* inner = new widget("inner", 62, true, false, false);
    page->add_item(inner);
    auto* other_tabs = new tab_widget("Other tabs", 63, true, false, false);
    inner->add_item(other_tabs);
    // Taken out without being deleted, so that no parent links the tab widget to anything and the
    // refusals rest on the floating page alone.
    holder->remove_item(tabs, false);  // free again, but still holding its floating page
    const std::size_t page_children = page->items_.size();

    struct refusal {
        const char* what;
        std::function<void()> attempt;
    };
    const std::vector<refusal> refusals = {
        {"tab widget into its floating page", [&] { page->add_item(tabs); }},
        {"tab widget inserted into its floating page", [&] { page->insert_item(0, tabs); }},
        {"tab widget among others into its floating page", [&] { page->add_items({tabs}); }},
        {"tab widget deeper into its floating page", [&] { inner->add_item(tabs); }},
    };
    for (const refusal& r : refusals) {
        test::log_capture log;
        r.attempt();
        // One report for an attempt, and no child count changes, so a refused item is not left
        // half added.
        EXPECT_EQ(log.asserts(), 1) << r.what;
        EXPECT_EQ(tabs->get_parent(), nullptr) << r.what;
        EXPECT_EQ(page->items_.size(), page_children) << r.what;
        EXPECT_EQ(inner->items_.size(), 1u) << r.what;
        EXPECT_EQ(other_tabs->page_count(), 0) << r.what;
    }

    // What holds the tab widget is refused as well.
    holder->add_item(tabs);
    // The ban covers the floating page itself and the widget inside it, so the check has to climb
    // from the target to the page and on to its owner.
    for (container* into : std::initializer_list<container*>{page, inner}) {
        test::log_capture log;
        into->add_item(holder);
        EXPECT_EQ(log.asserts(), 1);
        EXPECT_EQ(holder->get_parent(), nullptr);
    }
    {
        test::log_capture log;
        // Taking a page is refused by the same rule as adding a child: other_tabs lies inside the
        // floating page of a tab widget that holder contains.
        EXPECT_FALSE(other_tabs->add_page(holder));
        EXPECT_EQ(log.asserts(), 1);
    }

    // The state is written to its end: both tab widgets, once each.
    std::ostringstream out;
    holder->write_state(out);
    const std::string text = out.str();
    std::size_t tab_widgets = 0;
    // Closing tags are counted, so an element has to be complete to count. The two are the
    // holder's tab widget and the one inside its floating page; a third would mean that something
    // was written twice.
    for (std::size_t at = text.find("</tab_widget>"); at != std::string::npos; at = text.find("</tab_widget>", at + 1))
        ++tab_widgets;
    EXPECT_EQ(tab_widgets, 2u);

    // A floating page that was let go takes the tab widget again.
    tabs->set_page_floating(1, false);
    ASSERT_TRUE(tabs->is_page_docked(1));
    // Docked first and then removed without being deleted, so the page now belongs to the test and
    // has no link to the tab widget.
    tabs->remove_item(page, false);
    ASSERT_EQ(tabs->page_count(), 1);
    {
        test::log_capture log;
        holder->remove_item(tabs, false);
        page->add_item(tabs);
        EXPECT_EQ(log.asserts(), 0);
        EXPECT_EQ(tabs->get_parent(), page);
    }
    // The holder no longer contains the tab widget, which went into the page, so two deletes free
    // everything once.
    delete holder;
    delete page;
}

TEST_F(tab_widget_test, floating_page_outlives_its_tab_widget_cut_loose) {
    add_pages(3);
    tabs_->set_page_floating(1, true);
    widget* page = tabs_->get_page(1);
    ASSERT_EQ(page->owner_, tabs_);
    ui()->remove_top_container(root_, true);  // the tab widget goes with its window
    tabs_ = nullptr;
    // Owner and callback are both cleared when the tab widget goes; otherwise the page's next
    // event would call into a deleted object.
    EXPECT_EQ(page->owner_, nullptr);
    EXPECT_FALSE(page->event_callback_);
    const auto& tops = ui()->get_top_containers();
    ASSERT_NE(std::find(tops.begin(), tops.end(), page), tops.end());

    // Closing it now reaches the application only.
    close_floating(page);
    std::vector<event> sent = take_events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 101);
    EXPECT_EQ(sent[0].event_type, event_kind::closed);
    // With no tab widget to dock it and show it again, the page stays hidden after closing.
    EXPECT_FALSE(page->is_visible());
}

TEST_F(tab_widget_test, events_queued_for_a_tab_widget_that_is_gone_do_nothing) {
    add_pages(3);
    tabs_->set_page_floating(2, true);
    widget* page = tabs_->get_page(2);
    take_events();
    close_floating(page);  // queued with the tab widget's callback
    click_tab(1);          // queued for the tab list's callback
    // Both events are still waiting in the queue, so their callbacks would run on deleted objects
    // if the queue still delivered them.
    delete root_;
    root_ = nullptr;
    tabs_ = nullptr;
    EXPECT_TRUE(take_events().empty());
    // The floating page is no child of the deleted window, so it still exists and can be asked for
    // its parent.
    EXPECT_EQ(page->get_parent(), nullptr);
}

TEST_F(tab_widget_test, tab_widget_going_with_the_interface_leaves_nothing_behind) {
    add_pages(2);
    tabs_->set_page_floating(0, true);
    tabs_->set_page_floating(1, true);
    // The floating pages now lie in front of the tab widget's window, and
    // behind it once it comes to the front: either order goes cleanly.
    ui()->set_foreground_container(root_);
    kglui_interface::destroy_instance();
    // Destroying the interface deletes the widgets as well, so the fixture's pointers must not be
    // used after it.
    tabs_ = nullptr;
    root_ = nullptr;
}

// ---- Combo refill -------------------------------------------------------------------------------

TEST_F(tab_widget_test, open_combo_is_not_refilled_until_it_closes) {
    add_pages(3);
    combo* pages = tabs_->get_tab_combo();
    pages->open_popup();
    ASSERT_TRUE(pages->is_open());
    tabs_->get_page(1)->set_label("Renamed");
    tabs_->add_item(make_page("Page 3", 103));
    tabs_->update_size();
    // The open list keeps its three old entries, so the indices the user sees still match them.
    // The new page and the new label wait.
    EXPECT_EQ(pages->entry_count(), 3);
    EXPECT_EQ(pages->entries_[1].name, "Page 1");
    EXPECT_EQ(tab_labels()[1], "Renamed");  // the tabs follow at once

    pages->close_popup();
    // Closing the popup lets the next update_size() fill in what was held back, and the selection
    // stays on page 0.
    tabs_->update_size();
    EXPECT_EQ(pages->entry_count(), 4);
    EXPECT_EQ(pages->entries_[1].name, "Renamed");
    EXPECT_EQ(pages->get_selected_index(), 0);
}

// ---- Replay ------------------------------------------------------------------------------------------

TEST_F(tab_widget_test, replayed_events_choose_and_rename_pages_but_not_the_widget) {
    add_pages(3);
    event choose(item_type_tab_widget, tab_id, 2);
    choose.event_type = event_kind::selection_changed;
    // Applied directly as in a replay, so the result can be checked without take_events().
    tabs_->apply_event(choose);
    EXPECT_EQ(tabs_->get_current_tab(), 2);

    // The integer value 1 is the page index, and it makes this a rename of that page and not of
    // the tab widget.
    event rename(item_type_tab_widget, tab_id, 1);
    rename.event_type = event_kind::text_edited;
    rename.s_value = "Renamed";
    tabs_->apply_event(rename);
    EXPECT_EQ(tabs_->get_page(1)->get_label(), "Renamed");
    EXPECT_EQ(tabs_->get_label(), "Tabs");

    // The page-closed event is no close of the tab widget itself.
    event closed(item_type_tab_widget, tab_id, 1);
    closed.event_type = event_kind::closed;
    tabs_->apply_event(closed);
    EXPECT_TRUE(tabs_->is_visible());

    // Out of range, another id, or no integer value: nothing for the pages.
    for (int bad : {-1, 3}) {
        event e(item_type_tab_widget, tab_id, bad);
        e.event_type = event_kind::selection_changed;
        tabs_->apply_event(e);
        EXPECT_EQ(tabs_->get_current_tab(), 2);
    }
    event other(item_type_tab_widget, tab_id + 1, 0);
    other.event_type = event_kind::selection_changed;
    tabs_->apply_event(other);
    EXPECT_EQ(tabs_->get_current_tab(), 2);

    // The container's own title event still renames the tab widget.
    event title;
    title.id = tab_id;
    title.event_type = event_kind::text_edited;
    title.s_value = "New title";
    tabs_->apply_event(title);
    EXPECT_EQ(tabs_->get_label(), "New title");
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
