/*
 * Checks single toolkit items and short parent chains: measuring and sizing, visibility, focus,
 * drag and drop, draw ranges, destruction and handles. The probe classes open their fields to the
 * tests, so a case can start from a state that the setters would have adjusted on the way.
 * Expected text sizes are asked from the same font manager the items use, so they hold for
 * whatever default font is loaded. Children given to a container are created with new and left to
 * it, since a container destroys its items and an item deleted earlier takes itself off the
 * container's list. Interface pointers aimed at a local object are put back to null before that
 * object goes out of scope.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "support/log_capture.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using item_test = toolkit_test;

int text_width(const std::string& text, const font_key& key) {
    return font_manager::instance().text_width(text, key);
}

int line_height(const font_key& key) {
    return font_manager::instance().line_height(key);
}

// A font request the font manager cannot serve: without the distance-field
// switch, size 0 loads nothing.
class no_font_scope {
public:
    // The switch belongs to the shared font manager, so its old value is kept and put back by the
    // destructor, which also runs when a failed ASSERT leaves the test early.
    no_font_scope() : previous_(font_manager::instance().distance_field_switch()) {
        font_manager::instance().set_distance_field_switch(false);
    }
    ~no_font_scope() { font_manager::instance().set_distance_field_switch(previous_); }
    static font_key missing() {
        font_key key;
        key.size = 0;
        return key;
    }

private:
    bool previous_;
};

// A new item is 8 pixels wider than its text but at least 120 wide: a text of up to 112 pixels
// gives 120, one of 200 gives 208. The height is 16 whatever the line height, while label_size_
// holds the bare text measure without padding.
TEST_F(item_test, construction_defaults_and_size_from_the_label) {
    const font_key font = ui()->get_default_font();
    ASSERT_GT(line_height(font), 0) << "the default font must load for these tests";
    struct row {
        std::string label;
    };
    for (const row& r : {row{""}, row{"OK"}, row{std::string(60, 'W')}}) {
        probe_item p(r.label, 3);
        const int w = text_width(r.label, font);
        EXPECT_EQ(p.label_size_, (vector2i{w, line_height(font)})) << r.label;
        EXPECT_EQ(p.get_size(), (vector2i{std::max(120, w + 8), 16})) << r.label;
        EXPECT_EQ(p.display_label_, r.label);
        EXPECT_EQ(p.font_, font);
        EXPECT_TRUE(p.auto_resize_);
        EXPECT_EQ(p.placement_, placement_arranged);
        EXPECT_EQ(p.skin_type_, skin_type_button);
        // The largest 32-bit signed value in both directions leaves a new item without an
        // effective upper limit.
        EXPECT_EQ(p.max_size_, (vector2i{2147483647, 2147483647}));
        EXPECT_EQ(p.cursor_, 32512);
    }
}

TEST_F(item_test, an_id_of_minus_one_is_reported_and_kept) {
    kesh::test::log_capture capture;
    probe_item p("x", -1);
    EXPECT_EQ(p.get_id(), -1);
    EXPECT_EQ(capture.count("Assertion: id_ != -1"), 1);
    // The total stays at the one report from the first item: invalid_id is another value than -1
    // and passes the check silently.
    probe_item q("y", invalid_id);
    EXPECT_EQ(capture.asserts(), 1);
}

TEST_F(item_test, set_label_keeps_one_line_and_the_tooltip_keeps_the_original) {
    probe_item p("start", 1);
    p.label_as_tooltip_ = true;
    p.set_label("two\nlines");
    EXPECT_EQ(p.get_label(), "two lines");
    EXPECT_EQ(p.tooltip_, "two\nlines");
    // The one-line form is now the label: nothing changes, not even the tooltip.
    p.set_label("two lines");
    EXPECT_EQ(p.tooltip_, "two\nlines");

    // Without label_as_tooltip_ the line break in the label still has to go, but the tooltip is
    // left alone.
    probe_item q("start", 1);
    q.set_label("a\nb");
    EXPECT_EQ(q.tooltip_, "");
}

TEST_F(item_test, set_size_clamps_and_ends_automatic_sizing) {
    struct row {
        vector2i min, max, request, expected;
    };
    // The minimum is applied first and the maximum last. In the last row the requested width 70 is
    // raised to 100 and then cut to 50; with the order reversed it would end at 100. Negative
    // requests come out as the minimum, here 0.
    const row rows[] = {
        {{60, 0}, {200, 100}, {50, 10}, {60, 10}},
        {{0, 0}, {200, 100}, {300, 300}, {200, 100}},
        {{0, 0}, {200, 100}, {-5, -5}, {0, 0}},
        {{100, 0}, {50, 100}, {70, 20}, {50, 20}},  // minimum above maximum: the maximum wins
    };
    for (const row& r : rows) {
        probe_item p("x", 1);
        // The limits are written as fields because set_min_size and set_max_size pull each other
        // along, so a minimum above the maximum could not be set up through them.
        p.min_size_ = r.min;
        p.max_size_ = r.max;
        p.set_size(r.request);
        EXPECT_EQ(p.get_size(), r.expected) << r.request.x();
        EXPECT_FALSE(p.get_auto_resize());
    }
}

TEST_F(item_test, set_size_with_the_current_size_still_lays_out_while_sizing_automatically) {
    probe_container box;
    auto* p = new probe_item("x", 1);
    box.add_item(p);
    const vector2i size = p->get_size();
    const int before = box.updates_;
    // The numbers do not change, but the item stops sizing itself, and that alone must reach the
    // parent as a layout update. A plain test for an equal size at the top of set_size would lose
    // it.
    p->set_size(size);
    EXPECT_GT(box.updates_, before);
    EXPECT_FALSE(p->get_auto_resize());
    const int after = box.updates_;
    p->set_size(size);  // same size, automatic sizing off: nothing happens
    EXPECT_EQ(box.updates_, after);
}

TEST_F(item_test, size_limits_move_each_other_and_the_size) {
    {
        probe_item p("x", 1);
        p.auto_resize_ = false;
        p.size_ = {120, 16};
        p.max_size_ = {150, 300};
        // The new minimum width 200 lies above the maximum 150 and pushes it up to 200, while the
        // maximum height 300 is already large enough and stays. The size then grows from 120 by 16
        // to 200 by 20.
        p.set_min_size(200, 20);
        EXPECT_EQ(p.get_max_size(), (vector2i{200, 300}));
        EXPECT_EQ(p.get_size(), (vector2i{200, 20}));
    }
    {
        probe_item p("x", 1);
        p.auto_resize_ = false;
        p.size_ = {120, 16};
        p.min_size_ = {100, 10};
        // The opposite direction: the maximum width 80 pulls the minimum down from 100 to 80, the
        // minimum height 10 still fits under 12, and the size shrinks to 80 by 12.
        p.set_max_size(80, 12);
        EXPECT_EQ(p.get_min_size(), (vector2i{80, 10}));
        EXPECT_EQ(p.get_size(), (vector2i{80, 12}));
        // The setters for one axis keep the other axis as it was. Lowering the maximum width to 70
        // also drags the minimum width from 80 to 70, which shows in the last expectation of this
        // block.
        p.set_max_width(70);
        EXPECT_EQ(p.get_max_size(), (vector2i{70, 12}));
        p.set_min_height(5);
        EXPECT_EQ(p.get_min_size(), (vector2i{70, 5}));
    }
}

TEST_F(item_test, automatic_size_with_and_without_a_font) {
    const font_key font = ui()->get_default_font();
    probe_item p("Label", 1);
    // An explicit update drops the 120 by 16 used at construction and follows the text: width plus
    // 8, and 1.25 line heights cut to a whole number, so a line height of 13 gives 16.25 and then
    // 16.
    p.update_size();
    const int w = text_width("Label", font);
    EXPECT_EQ(p.get_size(), (vector2i{w + 8, static_cast<int>(line_height(font) * 1.25)}));

    // The label class sizes itself from the measured text, the line height
    // and its vertical margins.
    label l("Label", 2);
    l.update_size();
    EXPECT_EQ(l.get_size(), (vector2i{w + 8, line_height(font) + 4}));

    // The minimum width still applies to automatic sizing and replaces the narrower text width
    // plus 8.
    probe_item wide("Label", 3);
    wide.min_size_ = {300, 0};
    wide.update_size();
    EXPECT_EQ(wide.get_size().x(), 300);

    no_font_scope no_font;
    probe_item bare("Label", 4);
    bare.font_ = no_font_scope::missing();
    // The minimum is cleared so that it cannot hide the result: with no font the text measures 0
    // by 0, which leaves the 8 pixels of padding and a height of 0.
    bare.min_size_ = {0, 0};
    bare.update_size();
    EXPECT_EQ(bare.get_size(), (vector2i{8, 0}));
    EXPECT_EQ(bare.label_size_, (vector2i{0, 0}));
}

TEST_F(item_test, the_display_label_is_fitted_with_an_ellipsis) {
    const font_key font = ui()->get_default_font();
    const std::string long_text = "A label that is much wider than forty pixels";
    ASSERT_GT(text_width(long_text, font), 60);
    probe_item p(long_text, 1);
    // Of the 40 pixels 8 are padding, so text and ellipsis together have 32. Writing size_
    // directly leaves the fitting to the explicit call that follows.
    p.size_ = {40, 16};
    p.update_display_label();
    ASSERT_GE(p.display_label_.size(), 3u);
    EXPECT_EQ(p.display_label_.substr(p.display_label_.size() - 3), "...");
    EXPECT_LE(p.label_size_.x(), 32);
    EXPECT_LE(text_width(p.display_label_, font), 32);
    EXPECT_EQ(p.label_size_.y(), line_height(font));

    // Fitting starts again from the full label and not from the shortened text, so widening the
    // item brings everything back.
    p.size_ = {2000, 16};
    p.update_display_label();
    EXPECT_EQ(p.display_label_, long_text);

    // Not even "..." fits: nothing is displayed.
    p.size_ = {10, 16};
    // A width of 10 leaves 10 - 8 = 2 pixels for text.
    p.update_display_label();
    EXPECT_EQ(p.display_label_, "");
    EXPECT_EQ(p.label_size_.x(), 0);
}

TEST_F(item_test, set_visible_stamps_the_time_only_on_a_change) {
    probe_container box;
    auto* p = new probe_item("x", 1);
    box.add_item(p);
    const int updates = box.updates_;
    now_ = 1000;
    p->set_visible(false);
    EXPECT_EQ(p->visibility_time_, 1000);
    EXPECT_EQ(box.updates_, updates + 1);
    // Hiding an item that is already hidden keeps the stamp 1000 and asks the parent for no
    // further layout; otherwise repeated calls would keep restarting any timing based on the
    // stamp.
    now_ = 2000;
    p->set_visible(false);
    EXPECT_EQ(p->visibility_time_, 1000);
    EXPECT_EQ(box.updates_, updates + 1);
    p->set_visible(true);
    EXPECT_EQ(p->visibility_time_, 2000);
}

// The right and bottom edges are outside: a 30 by 10 item covers x from 0 to 29 and y from 0 to 9,
// so two items placed edge to edge do not both claim a point.
TEST_F(item_test, contains_point_bounds) {
    probe_item p("x", 1);
    p.set_size(30, 10);
    struct row {
        vector2i point;
        bool inside;
    };
    for (const row& r : {row{{0, 0}, true}, row{{29, 9}, true}, row{{30, 0}, false}, row{{0, 10}, false},
                         row{{-1, 0}, false}, row{{0, -1}, false}})
        EXPECT_EQ(p.contains_point(r.point), r.inside) << r.point.x() << "," << r.point.y();
}

TEST_F(item_test, focus_flags_climb_the_parent_chain) {
    probe_container outer("outer", 10);
    auto* inner = new probe_container("inner", 11);
    auto* p = new probe_item("x", 1);
    outer.add_item(inner);
    inner->add_item(p);
    // Set beforehand so that the check below shows the flag being cleared. As the notice climbs,
    // each item sets its flag if it is the one gaining the focus and clears it if not.
    outer.focused_ = true;
    ui()->focused_item_ = p;
    // The answer comes from the top of the chain: whether it is the focused item.
    EXPECT_FALSE(p->on_focus_gained(p));
    EXPECT_TRUE(p->focused_);
    EXPECT_FALSE(inner->focused_);
    EXPECT_FALSE(outer.focused_);
    EXPECT_EQ(inner->focus_gained_, 1);
    EXPECT_EQ(outer.focus_gained_, 1);
    p->on_focus_lost(nullptr);
    EXPECT_FALSE(p->focused_);
    EXPECT_EQ(inner->focus_lost_, 1);
    EXPECT_EQ(outer.focus_lost_, 1);
    ui()->focused_item_ = &outer;
    // The call starts at the child although outer gains the focus. The child loses its flag, outer
    // gets it, and the answer is now true because the top of the chain is the focused item.
    EXPECT_TRUE(p->on_focus_gained(&outer));
    EXPECT_TRUE(outer.focused_);
    EXPECT_FALSE(p->focused_);
    ui()->focused_item_ = nullptr;
}

TEST_F(item_test, destroying_the_focused_item_moves_the_focus_to_its_parent) {
    auto* box = new probe_container("box", 10);
    ui()->add_top_container(box);
    auto* p = new probe_item("x", 1);
    box->add_item(p);
    ui()->focused_item_ = p;
    // The destructor has to take the item off the box's list as well as pass on the focus, or the
    // box would later delete it a second time.
    delete p;
    EXPECT_EQ(ui()->get_focused_item(), box);
    EXPECT_EQ(box->focus_gained_, 1);
    EXPECT_TRUE(box->focused_);
    EXPECT_EQ(box->focus_lost_, 0);  // the dying item sends no focus loss
    EXPECT_TRUE(box->items_.empty());

    // With no parent to take over, the focus becomes null.
    auto* lone = new probe_item("y", 2);
    ui()->focused_item_ = lone;
    delete lone;
    EXPECT_EQ(ui()->get_focused_item(), nullptr);
}

TEST_F(item_test, drop_slots_accept_by_id_or_name) {
    probe_item p("target", 5);
    drag_record by_id;
    by_id.source_id = 42;
    drag_record by_name;
    by_name.source_string_id = "files";
    drag_record foreign;
    foreign.source_id = 1;
    foreign.source_string_id = "other";

    // The switch comes before the lists: while it is off nothing is accepted. Once it is on, a
    // match in either list is enough.
    EXPECT_FALSE(p.accepts_drop(by_id, {0, 0}));  // accepts_drop_ clear
    p.accepts_drop_ = true;
    p.accepted_drop_ids_ = {42};
    p.accepted_drop_names_ = {"files"};
    EXPECT_TRUE(p.accepts_drop(by_id, {0, 0}));
    EXPECT_TRUE(p.accepts_drop(by_name, {0, 0}));
    EXPECT_FALSE(p.accepts_drop(foreign, {0, 0}));

    p.on_drag_over(by_name, {3, 4});
    EXPECT_TRUE(p.drop_highlight_);
    EXPECT_EQ(p.drop_position_, (vector2i{3, 4}));
    // A refused drag removes the highlight left by the accepted one but does not store its own
    // position, so {3, 4} remains.
    p.on_drag_over(foreign, {7, 7});
    EXPECT_FALSE(p.drop_highlight_);
    EXPECT_EQ(p.drop_position_, (vector2i{3, 4}));
    p.on_drag_over(by_id, {1, 2});
    p.on_drag_leave();
    EXPECT_FALSE(p.drop_highlight_);

    p.on_drag_over(by_id, {1, 2});
    p.on_drop(by_id, {9, 8});
    EXPECT_EQ(p.drop_position_, (vector2i{9, 8}));
    EXPECT_FALSE(p.drop_highlight_);
    p.on_drag_over(by_id, {1, 2});
    // A refused drop also ends the highlight, and the position stays at {1, 2} from the last
    // accepted drag.
    p.on_drop(foreign, {5, 5});
    EXPECT_EQ(p.drop_position_, (vector2i{1, 2}));
    EXPECT_FALSE(p.drop_highlight_);
}

TEST_F(item_test, root_container_and_absolute_position) {
    probe_container top("top", 10);
    auto* middle = new probe_container("middle", 11);
    auto* p = new probe_item("x", 1);
    top.add_item(middle);
    middle->add_item(p);
    top.position_ = {100, 200};
    middle->position_ = {10, 20};
    middle->display_offset_ = {0, -5};
    p->position_ = {1, 2};
    p->display_offset_ = {0, -5};
    EXPECT_EQ(p->get_root_container(), &top);
    EXPECT_EQ(top.get_root_container(), &top);
    // Positions and display offsets add up along the chain: x is 100 + 10 + 1 = 111, y is 200 +
    // (20 - 5) + (2 - 5) = 212.
    EXPECT_EQ(p->get_absolute_position(), (vector2i{111, 212}));
    // A container without a parent is its own root, but a plain item without one has no root
    // container.
    probe_item lone("lone", 2);
    EXPECT_EQ(lone.get_root_container(), nullptr);
}

TEST_F(item_test, draw_ranges_grow_by_part) {
    probe_item p("x", 1);
    // A negative part number is ignored and must not be used as an index. Part 2 then grows the
    // list to three entries with 0 and 1 empty, and a second call for the same part appends to it.
    p.set_draw_ranges(-1, draw_range{0, 4, 5});
    EXPECT_TRUE(p.draw_ranges_.empty());
    p.set_draw_ranges(2, draw_range{0, 4, 5});
    p.set_draw_ranges(2, draw_range{4, 4, 5});
    ASSERT_EQ(p.draw_ranges_.size(), 3u);
    EXPECT_TRUE(p.get_draw_ranges(0).empty());
    EXPECT_EQ(p.get_draw_ranges(2).size(), 2u);
    EXPECT_EQ(p.get_draw_ranges(2)[1].first, 4);
    EXPECT_TRUE(p.get_draw_ranges(3).empty());
    EXPECT_TRUE(p.get_draw_ranges(-1).empty());
    // Building the geometry starts from an empty list; ranges kept from the previous build would
    // refer to old vertices.
    p.update_geometry({0, 0}, 1.0f);
    EXPECT_TRUE(p.draw_ranges_.empty());
}

TEST_F(item_test, a_contextual_menu_with_a_parent_is_reported_and_attached) {
    kesh::test::log_capture capture;
    probe_item p("x", 1);
    auto free_menu = std::make_shared<contextual_menu>("menu", 3);
    p.set_contextual_menu(free_menu);
    EXPECT_EQ(capture.asserts(), 0);
    EXPECT_EQ(p.get_contextual_menu(), free_menu);

    probe_container box;
    auto held = std::make_shared<contextual_menu>("held", 4);
    held->parent_ = &box;  // as if it were inside a container
    p.set_contextual_menu(held);
    EXPECT_EQ(capture.count("item::set_contextual_menu : contextual menu already have a parent"), 1);
    EXPECT_EQ(p.get_contextual_menu(), held);
    p.set_contextual_menu(held);  // the same menu: nothing happens
    EXPECT_EQ(capture.asserts(), 1);
    // The link to box was made by hand and box does not list the menu, so it is undone by hand
    // before the menu is released.
    held->parent_ = nullptr;
    p.reset_contextual_menu();
    EXPECT_EQ(p.get_contextual_menu(), nullptr);
}

TEST_F(item_test, apply_skin_type_shows_the_label_only_for_text_skins) {
    for (int type : {1, 15, 46}) {
        probe_item p("x", 1);
        // Cleared first, so that a true afterwards must come from apply_skin_type.
        p.show_label_ = false;
        p.apply_skin_type(type);
        EXPECT_TRUE(p.show_label_) << type;
        EXPECT_EQ(p.skin_type_, type);
    }
    probe_item p("x", 1);
    const vector2i size = p.get_size();
    p.apply_skin_type(skin_type_title_bar);
    EXPECT_FALSE(p.show_label_);
    EXPECT_EQ(p.skin_type_, skin_type_title_bar);
    EXPECT_EQ(p.get_size(), size);  // no picture: the size stays
}

TEST_F(item_test, is_visible_on_screen_needs_every_ancestor) {
    probe_container top("top", 10);
    auto* p = new probe_item("x", 1);
    top.add_item(p);
    EXPECT_TRUE(p->is_visible_on_screen());
    top.visible_ = false;
    EXPECT_FALSE(p->is_visible_on_screen());
    top.visible_ = true;
    // The interface's own flag counts like one more ancestor above the top container.
    ui()->visible_ = false;
    EXPECT_FALSE(p->is_visible_on_screen());
}

// ---- The destructor forgets every pointer the interface keeps ----------------

TEST_F(item_test, a_dying_item_leaves_no_interface_pointer_behind) {
    // One item is placed in every one of these pointers, so a single delete must clear them all.
    // It has no parent, so the focus ends at null instead of moving up.
    kglui_interface* u = ui();
    auto* p = new probe_item("x", 1);
    u->focused_item_ = p;
    u->hovered_item_ = p;
    u->drop_target_ = p;
    u->drag_payload_.source = p;
    u->tooltip_label_ = p;
    delete p;
    EXPECT_EQ(u->focused_item_, nullptr);
    EXPECT_EQ(u->hovered_item_, nullptr);
    EXPECT_EQ(u->drop_target_, nullptr);
    EXPECT_EQ(u->drag_payload_.source, nullptr);
    EXPECT_EQ(u->tooltip_label_, nullptr);

    // The open pop-up's opener.
    auto* opener = new probe_item("opener", 2);
    popup_widget popup(opener);
    u->popup_ = &popup;
    delete opener;
    EXPECT_EQ(popup.get_opener(), nullptr);
    u->popup_ = nullptr;

    // The open menu, and entries of both lists.
    auto* menu_bar = new probe_container("menu", 3);
    auto* window = new probe_container("window", 4);
    u->open_menu_ = menu_bar;
    u->top_containers_.push_back(menu_bar);
    u->window_stack_.push_back(window);
    // The window is listed twice on purpose: removing just the first match would leave a dangling
    // entry.
    u->window_stack_.push_back(window);
    delete menu_bar;
    delete window;
    EXPECT_EQ(u->open_menu_, nullptr);
    EXPECT_TRUE(u->top_containers_.empty());
    EXPECT_TRUE(u->window_stack_.empty());
}

TEST_F(item_test, a_dying_pop_up_is_forgotten) {
    auto* popup = new popup_widget(nullptr);
    popup->add_item(new probe_item("inside", 2));  // its children die while it is the pop-up
    ui()->popup_ = popup;
    delete popup;
    EXPECT_EQ(ui()->get_popup(), nullptr);
}

// ---- Handles ----------------------------------------------------------------------------

TEST_F(item_test, a_handle_names_one_item_not_an_address) {
    // Storage of the test's own, so that a second item surely takes the
    // address of the first.
    alignas(probe_item) unsigned char storage[sizeof(probe_item)];
    auto* first = ::new (storage) probe_item("first", 1);
    const item_handle on_first = first->handle();
    EXPECT_EQ(on_first.get(), first);
    EXPECT_TRUE(on_first.refers_to(first));
    // The storage does not come from a plain new, so the destructor is called by hand and the
    // bytes stay available for the second item.
    first->~probe_item();
    auto* second = ::new (storage) probe_item("second", 2);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_EQ(on_first.get(), nullptr);
    EXPECT_FALSE(on_first.refers_to(second));
    EXPECT_TRUE(second->handle().refers_to(second));

    // A copy is another item; an empty handle names none; a handle on a
    // container, taken as one on an item, names the same.
    probe_item copy(*second);
    EXPECT_FALSE(second->handle().refers_to(&copy));
    EXPECT_FALSE(item_handle().refers_to(second));
    EXPECT_TRUE(item_handle().empty());
    // A handle whose item is gone is still not empty: empty() tells whether it ever named an item,
    // get() whether that item is alive.
    EXPECT_FALSE(on_first.empty());
    probe_container box;
    const item_handle on_box = container_handle(&box);
    EXPECT_EQ(on_box.get(), &box);
    EXPECT_TRUE(on_box.refers_to(&box));
    // Nothing else would end the second item, because the array's scope releases the bytes without
    // running a destructor.
    second->~probe_item();
}

// An item class whose constructor throws once the item part is built.
class throwing_item : public probe_item {
public:
    // When this body throws, the language destroys the finished probe_item base and frees the
    // memory, but does not run the destructor of throwing_item. Whatever the base constructor
    // acquired must therefore be released by the base destructor.
    throwing_item() : probe_item("throws", 1) { throw std::runtime_error("no"); }
};

TEST_F(item_test, an_item_whose_constructor_throws_is_released) {
    // Under the leak checker, memory kept here is reported.
    EXPECT_THROW((void)new throwing_item(), std::runtime_error);
}

TEST_F(item_test, items_outliving_the_interface_do_not_build_a_new_one) {
    auto* p = new probe_item("x", 1);
    auto* box = new probe_container("box", 2);
    box->add_item(new probe_item("child", 3));
    // From here on the destructors below find no interface. They must look it up without creating
    // it, or the last expectation would meet a fresh instance built during clean-up.
    kglui_interface::destroy_instance();
    ASSERT_EQ(kglui_interface::instance_if_exists(), nullptr);
    delete p;
    delete box;
    EXPECT_EQ(kglui_interface::instance_if_exists(), nullptr);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
