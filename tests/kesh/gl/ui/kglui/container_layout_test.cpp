/*
 * Checks container layout and hit testing by building small widget trees and comparing exact pixel
 * results. A test sets size, policies or arrangement on a probe container, adds children, and
 * reads positions and sizes back with no explicit layout call, so it relies on those setters and
 * additions having updated the layout. Expected values rest on a 2-pixel margin and 2-pixel
 * spacing unless a test changes them. Table-driven tests build a new container per row, while the
 * scrolling, title and hit-test cases change one object step by step, so their statement order
 * matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using layout_test = toolkit_test;

// Reads the stored positions in the order of items_, so the expected lists in the tables must
// follow the order in which children were added. Scroll offsets are not included, because they
// live in display_offset_.
std::vector<vector2i> positions(const container& c) {
    std::vector<vector2i> out;
    for (const item* i : c.items_) out.push_back(i->position_);
    return out;
}

// Adds children one at a time, so a layout that runs on addition sees every intermediate state,
// and only the final one is compared.
void add_sized(container& c, const std::vector<vector2i>& sizes) {
    for (const vector2i& s : sizes) c.add_item(sized_item(s.x(), s.y()));
}

TEST_F(layout_test, stacks_and_grid_sizes_and_positions) {
    struct row {
        std::string name;
        int arrangement;
        int fixed_width;  // 0: automatic sizing
        std::vector<vector2i> children;
        vector2i content;
        std::vector<vector2i> placed;
    };
    // Vertical row: height is 2+10+2+20+2+10+2 = 48 and width 2+50+2 = 54, and the 40-wide child
    // is centred against the 50-wide one at 2+(50-40)/2 = 7. Horizontal row: width is
    // 2+50+2+40+2+30+2 = 128. Grid row: columns start at 2 and 44, and a third would start at 86
    // and end at 126, past 100. The last grid row ends at 66, yet the content height is 70, so the
    // grid does not total its height as the stack does.
    const std::vector<row> rows = {
        {"vertical, centred", arrangement_vertical, 0, {{50, 10}, {40, 20}, {30, 10}}, {54, 48},
         {{2, 2}, {7, 14}, {12, 36}}},
        {"horizontal", arrangement_horizontal, 0, {{50, 10}, {40, 20}, {30, 10}}, {128, 24},
         {{2, 2}, {54, 2}, {96, 2}}},
        {"grid, width 100", arrangement_grid, 100, {{40, 20}, {40, 20}, {40, 20}, {40, 20}, {40, 20}}, {100, 70},
         {{2, 2}, {44, 2}, {2, 24}, {44, 24}, {2, 46}}},
        {"empty vertical", arrangement_vertical, 0, {}, {4, 4}, {}},
        {"empty grid", arrangement_grid, 0, {}, {2, 2}, {}},
    };
    for (const row& r : rows) {
        probe_container box("box", 1);
        // The height of 20 is deliberately below the grid's content height of 70, which shows that
        // content size is independent of the box size.
        if (r.fixed_width > 0) box.set_size(r.fixed_width, 20);
        // Without this, a bar could appear in the 20-high grid box and take width from the
        // columns.
        box.set_scroll_policies(scroll_policy_never, scroll_policy_never);
        box.set_arrangement(r.arrangement);
        add_sized(box, r.children);
        EXPECT_EQ(box.get_content_size(), r.content) << r.name;
        // Only an automatically sized box takes on its content size; the fixed one keeps what
        // set_size gave it.
        if (r.fixed_width == 0) {
            EXPECT_EQ(box.get_size(), r.content) << r.name;
        }
        EXPECT_EQ(positions(box), r.placed) << r.name;
    }
}

TEST_F(layout_test, stack_alignment) {
    struct row {
        int alignment;
        std::vector<int> x;
    };
    // In a 100-wide box the 50- and 40-wide children start at (100-50)/2 = 25 and 30 when centred
    // (0), at the margin when left (1), and at 100-50-2 = 48 and 58 when right (2). The
    // out-of-range value 7 must behave like left.
    for (const row& r : {row{0, {25, 30}}, row{1, {2, 2}}, row{2, {48, 58}}, row{7, {2, 2}}}) {
        probe_container box("box", 1);
        box.set_size(100, 100);
        box.set_scroll_policies(scroll_policy_never, scroll_policy_never);
        box.set_columns(r.alignment, 1);
        add_sized(box, {{50, 10}, {40, 10}});
        EXPECT_EQ(box.items_[0]->position_.x(), r.x[0]) << r.alignment;
        EXPECT_EQ(box.items_[1]->position_.x(), r.x[1]) << r.alignment;
    }
}

TEST_F(layout_test, placements_in_a_fixed_container) {
    struct row {
        int placement;
        vector2i expected;
    };
    // 200 x 100, margin 2, a 20 x 10 child, no bar, no scroll bars.
    const row rows[] = {
        {2, {2, 2}},      {3, {90, 2}},      {4, {178, 2}},    {5, {2, 45}},   {6, {90, 45}},
        {7, {178, 45}},   {8, {2, 88}},      {9, {90, 88}},    {10, {178, 88}}, {11, {2, 2}},
        {0, {33, 44}},
    };
    for (const row& r : rows) {
        probe_container box("box", 1);
        box.set_size(200, 100);
        auto* child = sized_item(20, 10);
        // An arbitrary starting position that matches no computed stop, so a placement that fails
        // to move the child is noticed.
        child->position_ = {33, 44};
        child->placement_ = r.placement;
        box.add_item(child);
        EXPECT_EQ(child->position_, r.expected) << r.placement;
        // Layout may move the child but must not rewrite its placement code.
        EXPECT_EQ(child->placement_, r.placement);
    }
}

TEST_F(layout_test, free_children_widen_the_content) {
    probe_container box("box", 1);
    auto* child = sized_item(30, 10);
    // Setting a position before adding keeps the child out of the centred stack. The content then
    // reaches its far edge plus one margin: 100+30+2 = 132 by 50+10+2 = 62.
    child->set_position(100, 50);
    box.add_item(child);
    EXPECT_EQ(box.get_content_size(), (vector2i{132, 62}));
    EXPECT_EQ(child->position_, (vector2i{100, 50}));
    box.remove_all_items(true);
    // The content must shrink again: an empty box is left with its two margins, 2+2 in both
    // directions.
    EXPECT_EQ(box.get_content_size(), (vector2i{4, 4}));
}

TEST_F(layout_test, hidden_children_take_no_room) {
    probe_container box("box", 1);
    add_sized(box, {{50, 10}, {40, 20}, {30, 10}});
    // Hiding must trigger a new layout and drop the child's spacing along with its height:
    // 2+10+2+10+2 = 26, with the third child moving up from y 36 to 14.
    box.items_[1]->set_visible(false);
    EXPECT_EQ(box.get_content_size(), (vector2i{54, 26}));
    EXPECT_EQ(box.items_[2]->position_, (vector2i{12, 14}));
}

TEST_F(layout_test, a_title_bar_and_a_header_push_the_children_down) {
    probe_container box("", 1, true);
    auto header = std::make_shared<probe_container>("header", 2);
    header->set_scroll_policies(scroll_policy_never, scroll_policy_never);
    header->add_item(sized_item(20, 6));
    box.set_header_item(header);
    add_sized(box, {{50, 10}});
    const int header_height = header->get_size().y();
    // The header is a container with its own margins: 2+6+2 = 10.
    EXPECT_EQ(header_height, 10);
    EXPECT_EQ(header->position_, (vector2i{0, 16}));
    // bar 16 + header 10 + 4 + margin 2
    EXPECT_EQ(box.items_[0]->position_.y(), 32);
    // The header is stretched to the box width, although its own content is only 20 wide.
    EXPECT_EQ(header->get_size().x(), box.get_size().x());
}

TEST_F(layout_test, a_negative_spacing_still_ends_with_one_column) {
    probe_container box("box", 1);
    box.set_size(24, 100);
    box.set_scroll_policies(scroll_policy_never, scroll_policy_never);
    // With 40-wide children this makes the column step 40-50 = -10, so adding columns would never
    // use up the width. The column count must still come out as one.
    box.set_spacing(-50);
    box.set_arrangement(arrangement_grid);
    add_sized(box, {{40, 20}, {40, 20}});
    EXPECT_EQ(box.items_[0]->position_, (vector2i{2, 2}));
    // Only x is compared here, since the negative spacing also affects the distance between rows.
    EXPECT_EQ(box.items_[1]->position_.x(), 2);
}

TEST_F(layout_test, a_narrow_grid_uses_one_column) {
    probe_container box("box", 1);
    // Narrower than a single 40-wide child, so the number of columns that fit is zero; the grid
    // must still use one and step down by 20+2 per row.
    box.set_size(10, 100);
    box.set_scroll_policies(scroll_policy_never, scroll_policy_never);
    box.set_arrangement(arrangement_grid);
    add_sized(box, {{40, 20}, {40, 20}, {40, 20}});
    EXPECT_EQ(positions(box), (std::vector<vector2i>{{2, 2}, {2, 24}, {2, 46}}));
}

TEST_F(layout_test, scroll_bars_follow_the_policies) {
    struct row {
        std::string name;
        vector2i container;
        vector2i child;
        int h_policy, v_policy;
        bool h_shown, v_shown;
    };
    // Policy 0 shows a bar when needed, 1 never and 2 always. In the fourth row the content is
    // 92+4 = 96 wide, which fits in 100 but not in the 88 left beside the vertical bar, so one bar
    // brings in the other and the decision cannot be made in a single pass.
    const std::vector<row> rows = {
        {"fits", {100, 100}, {50, 50}, 0, 0, false, false},
        {"too tall", {100, 100}, {50, 150}, 0, 0, false, true},
        {"too wide", {100, 100}, {150, 50}, 0, 0, true, false},
        // The vertical bar takes 12 pixels of width: then the width no longer fits.
        {"tall and nearly too wide", {100, 100}, {92, 150}, 0, 0, true, true},
        {"always", {100, 100}, {10, 10}, 2, 2, true, true},
        {"never", {100, 100}, {500, 500}, 1, 1, false, false},
    };
    for (const row& r : rows) {
        probe_container box("box", 1);
        box.set_size(r.container);
        box.set_scroll_policies(r.h_policy, r.v_policy);
        add_sized(box, {r.child});
        EXPECT_EQ(box.h_bar_shown_, r.h_shown) << r.name;
        EXPECT_EQ(box.v_bar_shown_, r.v_shown) << r.name;
        if (r.v_shown) {
            slider* bar = box.get_vertical_scroll_bar();
            // Stops before the null pointer is used; being an assertion, it also ends the loop, so
            // later rows are not run.
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE(bar->vertical_);
            EXPECT_EQ(bar->get_width(), 10);
            EXPECT_EQ(bar->position_.x(), r.container.x() - 10) << r.name;
            EXPECT_EQ(bar->position_.y(), 2) << r.name;
            // When both bars show, each gives up 16 pixels at the shared corner: in a 100-high box
            // the vertical bar is 100-16-4 = 80 high instead of 96.
            const int corner = r.h_shown ? 16 : 0;
            EXPECT_EQ(bar->get_height(), r.container.y() - corner - 4) << r.name;
            EXPECT_EQ(bar->get_id(), invalid_id);
            EXPECT_EQ(bar->skin_type_, skin_type_scroll_bar);
            EXPECT_FALSE(bar->show_value_);
            EXPECT_FALSE(bar->editable_);
            EXPECT_TRUE(bar->wheel_enabled_);
            EXPECT_EQ(bar->get_parent(), &box);
        }
        if (r.h_shown) {
            slider* bar = box.get_horizontal_scroll_bar();
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->get_height(), 10);
            EXPECT_EQ(bar->position_, (vector2i{2, r.container.y() - 10})) << r.name;
            const int corner = r.v_shown ? 16 : 0;
            EXPECT_EQ(bar->get_width(), r.container.x() - 4 - corner) << r.name;
        }
        // Bars carry invalid_id and must not enter the id index, so the count is the same whether
        // or not they are shown.
        EXPECT_EQ(box.index_size(), 1u);
    }
}

TEST_F(layout_test, scrolling_moves_every_child) {
    probe_container box("box", 1);
    box.set_size(100, 100);
    add_sized(box, {{50, 150}, {10, 10}});
    ASSERT_TRUE(box.v_bar_shown_);
    const int overflow = box.get_content_size().y() - 100;
    EXPECT_EQ(overflow, 66);  // 2 + 150 + 2 + 10 + 2 = 166
    // The scroll value is a fraction of the overflow, so 0.5 gives 66/2 = 33. Only display_offset_
    // changes, with a negative sign because the content moves up.
    box.set_vertical_scroll(0.5);
    for (item* child : box.items_) EXPECT_EQ(child->display_offset_, (vector2i{0, -33}));
    box.set_vertical_scroll(3.0);  // clamped to the bar's range
    EXPECT_EQ(box.get_vertical_scroll_bar()->value_, 1.0);
    for (item* child : box.items_) EXPECT_EQ(child->display_offset_, (vector2i{0, -66}));
    // The bar's own event (a drag) scrolls without a new layout.
    box.get_vertical_scroll_bar()->value_ = 0.0;
    box.get_vertical_scroll_bar()->event_callback_(event());
    for (item* child : box.items_) EXPECT_EQ(child->display_offset_, (vector2i{0, 0}));
    // The hit test follows the scrolled content.
    box.set_vertical_scroll(1.0);
    // At full scroll y 30 means content y 96, inside the first child's 2 to 152. In the next check
    // x 40 matters too: the 10-wide child is centred in the 88 pixels beside the bar and starts at
    // 39.
    EXPECT_EQ(box.get_item_at({30, 30}, hit_test_flags{}), box.items_[0]);
    EXPECT_EQ(box.get_item_at({40, 90}, hit_test_flags{}), box.items_[1]);  // content y 156: the small one
}

TEST_F(layout_test, set_vertical_scroll_needs_a_shown_bar) {
    probe_container box("box", 1);
    box.set_size(100, 100);
    add_sized(box, {{10, 10}});
    // With content that fits, no bar object exists, so the call must neither create one nor move
    // the children.
    box.set_vertical_scroll(0.5);
    EXPECT_EQ(box.get_vertical_scroll_bar(), nullptr);
    EXPECT_EQ(box.items_[0]->display_offset_, (vector2i{0, 0}));
}

TEST_F(layout_test, the_title_is_fitted_between_the_bar_buttons) {
    const font_key font = kglui_interface::instance()->get_default_font();
    font_manager& fonts = font_manager::instance();
    const std::string title = "A rather long window title for a narrow window";
    probe_container box(title, 1, true);  // closable and minimizable
    box.set_size(100, 50);
    // Two 16-pixel buttons and 10 further pixels are taken off, leaving 58 for the text.
    const int room = 100 - 2 * 16 - 10;
    ASSERT_GT(fonts.text_width(title, font), room);
    const std::string& shown = box.display_label_;
    // Guards the substr below: with a shorter string, size() - 3 would wrap around and throw.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_LE(fonts.text_width(shown, font), room);
    EXPECT_EQ(box.label_size_.x(), fonts.text_width(shown, font));
    // One more character would not fit.
    const std::string longer = title.substr(0, shown.size() - 2) + "...";
    EXPECT_GT(fonts.text_width(longer, font), room);

    // Widening must bring back the full title, so fitting has to start from the original text and
    // not from the shortened label.
    box.set_size(1000, 50);
    EXPECT_EQ(box.display_label_, title);
    EXPECT_EQ(box.bar_size_.x(), 1000);

    // The room is now 20-32-10 = -22, so the fitting must cope with a negative width and yield an
    // empty label.
    box.set_size(20, 50);  // not even "..." fits
    EXPECT_EQ(box.display_label_, "");
    EXPECT_EQ(box.label_size_.x(), 0);

    box.set_bar_visible(false);
    EXPECT_EQ(box.display_label_, "");
    EXPECT_EQ(box.label_size_, (vector2i{0, 0}));
}

TEST_F(layout_test, the_bar_width_comes_from_the_title) {
    const font_key font = kglui_interface::instance()->get_default_font();
    probe_container box("Title", 1, true);
    // No size is set here, so the width follows from the text plus a fixed 40 pixels.
    box.update_bar_size();
    EXPECT_EQ(box.bar_size_.x(), font_manager::instance().text_width("Title", font) + 40);
    EXPECT_EQ(box.bar_size_.y(), 16);
}

TEST_F(layout_test, title_bar_button_ranges) {
    struct row {
        bool closable, maximize, minimizable, third;
        int x, y;
        int expected;
    };
    // Slots are 16 pixels wide and counted from the right edge in the order close, maximize,
    // minimize, third. The first covers x 185 to 199 and the second 169 to 183, with 184 and 168
    // as dead pixels between them; y runs from 0 to 16 inclusive. A disabled button leaves no gap:
    // without close, minimize moves into the first slot and answers at 190.
    const row rows[] = {
        {true, false, true, false, 199, 0, bar_button_close},
        {true, false, true, false, 185, 16, bar_button_close},
        {true, false, true, false, 184, 5, bar_button_none},
        {true, false, true, false, 183, 5, bar_button_minimize},
        {true, false, true, false, 169, 5, bar_button_minimize},
        {true, false, true, false, 168, 5, bar_button_none},
        {true, false, true, false, 200, 5, bar_button_none},
        {true, false, true, false, 190, 17, bar_button_none},
        {true, false, true, false, 190, -1, bar_button_none},
        {false, false, true, false, 190, 5, bar_button_minimize},
        {true, true, true, true, 175, 5, bar_button_maximize},
        {true, true, true, true, 160, 5, bar_button_minimize},
        {true, true, true, true, 140, 5, bar_button_third},
        {true, true, true, true, 130, 5, bar_button_none},
    };
    for (const row& r : rows) {
        probe_container box("", 1, true);
        box.closable_ = r.closable;
        box.maximize_button_ = r.maximize;
        box.minimizable_ = r.minimizable;
        box.third_button_ = r.third;
        // Written directly so the ranges depend on a known width of 200 and not on the font.
        box.bar_size_ = {200, 16};
        EXPECT_EQ(box.bar_button_at({r.x, r.y}), r.expected) << r.x << "," << r.y;
    }
    probe_container bare("", 1, false);
    // A bar size alone is not enough: a container built without a title bar must ignore it.
    bare.bar_size_ = {200, 16};
    EXPECT_EQ(bare.bar_button_at({190, 5}), bar_button_none);
    EXPECT_FALSE(bare.is_on_bar({5, 5}));
}

TEST_F(layout_test, resize_grip_corners) {
    struct row {
        int anchor;
        vector2i point;
        bool on;
    };
    // 100 x 80, 16-pixel icons; the bounds are inclusive.
    const row rows[] = {
        {10, {84, 64}, true}, {10, {100, 80}, true}, {10, {83, 70}, false}, {10, {90, 63}, false},
        {8, {0, 64}, true},   {8, {16, 80}, true},   {8, {17, 70}, false},
        {4, {84, 0}, true},   {4, {100, 16}, true},  {4, {90, 17}, false},
        {2, {0, 0}, true},    {2, {16, 16}, true},   {2, {17, 5}, false},
        {3, {0, 0}, false},
    };
    for (const row& r : rows) {
        probe_container box("", 1);
        box.set_size(100, 80);
        box.resizable_ = true;
        box.grip_anchor_ = r.anchor;
        EXPECT_EQ(box.is_on_resize_grip(r.point), r.on) << r.anchor << ": " << r.point.x() << "," << r.point.y();
    }
    probe_container fixed("", 1);
    fixed.set_size(100, 80);
    EXPECT_FALSE(fixed.is_on_resize_grip({99, 79}));
}

// ---- Hit test ------------------------------------------------------------------------

struct hit_scene {
    // Shared tree for the hit tests. In top's coordinates inner covers 10 to 90 by 30 to 90, and
    // in_inner, placed relative to inner, 15 to 35 by 35 to 45. The two plain items overlap
    // between x 130 and 160 and y 40 and 50.
    probe_container top{"", 1, true};
    probe_container* inner = nullptr;
    probe_item* in_inner = nullptr;
    probe_item* plain = nullptr;
    probe_item* overlapping = nullptr;

    hit_scene() {
        top.set_size(200, 150);
        top.set_scroll_policies(scroll_policy_never, scroll_policy_never);
        inner = new probe_container("", 2);
        inner->set_size(80, 60);
        inner->set_position(10, 30);
        in_inner = sized_item(20, 10, 3);
        in_inner->set_position(5, 5);
        inner->add_item(in_inner);
        plain = sized_item(40, 20, 4);
        plain->set_position(120, 30);
        overlapping = sized_item(40, 20, 5);
        overlapping->set_position(130, 40);  // added last: on top
        top.add_items({inner, plain, overlapping});
    }
};

TEST_F(layout_test, hit_test_order_and_flags) {
    hit_scene s;
    // The flags are, in order: accept containers only, descend into child containers, and accept
    // only items with af_ set.
    const hit_test_flags all{false, true, false};
    const hit_test_flags whole{false, false, false};
    const hit_test_flags containers{true, true, false};
    const hit_test_flags containers_flat{true, false, false};
    const hit_test_flags af{false, true, true};
    struct row {
        std::string name;
        vector2i point;
        hit_test_flags flags;
        item* expected;
    };
    const std::vector<row> rows = {
        {"title bar", {50, 10}, all, &s.top},
        {"item in a child container", {20, 40}, all, s.in_inner},
        {"child container itself", {60, 80}, all, s.inner},
        {"child container as a whole", {20, 40}, whole, s.inner},
        {"plain item", {125, 35}, all, s.plain},
        {"last child on top", {135, 45}, all, s.overlapping},
        {"empty room", {100, 120}, all, &s.top},
        {"outside", {201, 50}, all, nullptr},
        {"bounds pass, contains_point refuses", {200, 150}, all, nullptr},
        {"containers only passes plain items", {125, 35}, containers, &s.top},
        {"containers only still enters", {20, 40}, containers, s.inner},
        {"containers only, flat", {20, 40}, containers_flat, &s.top},
    };
    for (const row& r : rows) EXPECT_EQ(s.top.get_item_at(r.point, r.flags), r.expected) << r.name;

    // af only: an item with af_ clear is passed over and its container answers.
    s.in_inner->set_af(false);
    EXPECT_EQ(s.top.get_item_at({20, 40}, af), s.inner);
    EXPECT_EQ(s.top.get_item_at({20, 40}, all), s.in_inner);
    s.inner->set_af(false);
    EXPECT_EQ(s.top.get_item_at({20, 40}, af), &s.top);
    s.top.set_af(false);
    EXPECT_EQ(s.top.get_item_at({20, 40}, af), nullptr);
    EXPECT_EQ(s.top.get_item_at({50, 10}, af), nullptr);  // not through its bar either

    // Hidden children are skipped; a hidden or disabled container gives nothing.
    s.overlapping->visible_ = false;
    EXPECT_EQ(s.top.get_item_at({135, 45}, all), s.plain);
    s.inner->enabled_flag_ = false;
    EXPECT_EQ(s.top.get_item_at({60, 80}, all), &s.top);
    s.top.visible_ = false;
    EXPECT_EQ(s.top.get_item_at({50, 80}, all), nullptr);
}

TEST_F(layout_test, hit_test_of_grip_scroll_bars_and_unclipped_containers) {
    probe_container box("", 1);
    box.set_size(100, 100);
    box.resizable_ = true;
    box.set_scroll_policies(scroll_policy_never, scroll_policy_always);
    auto* corner = sized_item(20, 20, 2);
    corner->set_position(80, 80);
    box.add_item(corner);
    // The point lies in both the 84 to 100 grip and the child at 80 to 100; the grip has to win or
    // the box could not be resized there.
    EXPECT_EQ(box.get_item_at({95, 95}, hit_test_flags{}), &box);  // the grip comes first
    slider* bar = box.get_vertical_scroll_bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(box.get_item_at({bar->position_.x() + 2, 20}, hit_test_flags{}), bar);
    // A scroll bar is not a container, so a containers-only search passes over it and the box
    // answers.
    EXPECT_EQ(box.get_item_at({bar->position_.x() + 2, 20}, hit_test_flags{true, true, false}), &box);

    auto* far = sized_item(10, 10, 3);
    far->set_position(150, 5);
    box.add_item(far);
    // The child starts at x 150, beyond the 100-wide box, so it can be hit only once
    // unclipped_hits_ is set.
    EXPECT_EQ(box.get_item_at({152, 7}, hit_test_flags{}), nullptr);
    box.unclipped_hits_ = true;
    EXPECT_EQ(box.get_item_at({152, 7}, hit_test_flags{}), far);

    box.minimize();
    box.unclipped_hits_ = false;
    EXPECT_EQ(box.get_item_at({10, 50}, hit_test_flags{}), nullptr);  // only the bar remains
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
