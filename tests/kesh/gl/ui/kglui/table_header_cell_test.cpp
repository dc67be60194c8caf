// Table cells, headers and rows: cell layout, colours under hover, press and
// selection, the cell events, the header's width floor and sort arrow.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/table_header_cell.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

class TableCellTest : public toolkit_test {
protected:
    void SetUp() override {
        toolkit_test::SetUp();
        ui();
    }
};

TEST_F(TableCellTest, NewCellLooksAsBuilt) {
    table_header_cell c(7);
    EXPECT_EQ(c.get_type(), 49);
    EXPECT_TRUE(c.changed_);
    EXPECT_TRUE(c.forward_mouse_);
    EXPECT_EQ(c.get_size(), default_item_size());
    ASSERT_EQ(c.items_.size(), 2u);
    EXPECT_EQ(c.items_[0], c.icon_);
    EXPECT_EQ(c.items_[1], c.body_);
    EXPECT_EQ(c.body_->items_.size(), 1u);
    EXPECT_EQ(c.label_->get_id(), 7);
    EXPECT_FALSE(c.label_->af_);
    EXPECT_FALSE(c.icon_->af_);
    EXPECT_TRUE(c.icon_->flipped_);
    EXPECT_TRUE(c.icon_->keep_aspect_ratio_);
    EXPECT_FALSE(c.auto_colours_);
}

TEST_F(TableCellTest, SameTextKeepsTheChangedFlagDown) {
    table_header_cell c(invalid_id);
    c.set_label("abc");
    EXPECT_TRUE(c.changed_);
    EXPECT_EQ(c.text(), "abc");
    c.changed_ = false;
    c.set_label("abc");
    EXPECT_FALSE(c.changed_);
    c.set_text_alignment(1, 0);
    EXPECT_TRUE(c.changed_);
    c.changed_ = false;
    c.set_label_skin_type(skin_type_plain);
    EXPECT_TRUE(c.changed_);
    c.changed_ = false;
    c.set_label_editable(true);
    EXPECT_TRUE(c.changed_);
    EXPECT_EQ(c.label_->cursor_, 32513);
    c.set_label_editable(false);
    EXPECT_EQ(c.label_->cursor_, 32512);
}

// A new text that leaves the label's size as it was leaves the layout as it
// was: the cell is not laid out again, and stands where a layout puts it.
// A text of another size, or one that empties the label, is laid out.
TEST_F(TableCellTest, ATextOfTheSameSizeNeedsNoLayout) {
    table_header_cell c(invalid_id);
    c.set_text_alignment(0, 0);
    c.set_label("ab");
    c.layout_cell(100, 20);
    c.changed_ = false;
    const vector2i label_size = c.label_->get_size();
    const vector2i body_place = c.body_->position_;
    c.set_label("ba");
    ASSERT_EQ(c.label_->get_size(), label_size) << "the same letters are as wide";
    EXPECT_FALSE(c.changed_);
    EXPECT_EQ(c.text(), "ba");
    c.layout_cell(100, 20);
    EXPECT_EQ(c.body_->position_, body_place) << "a layout would have left it there";

    c.set_label("a much wider text");
    EXPECT_TRUE(c.changed_);
    c.layout_cell(100, 20);
    EXPECT_LT(c.body_->position_.x(), body_place.x()) << "the centred body of a wider text starts further left";
    c.changed_ = false;
    c.set_label("");
    EXPECT_TRUE(c.changed_) << "an empty text hides the body";
}

// Whatever a cell's body holds beside its label, a layout that moves it
// marks it for the frame's look comparison, however many parts there are.
TEST_F(TableCellTest, ALayoutMarksEveryPartItMoves) {
    table_header_cell c(invalid_id);
    c.set_text_alignment(1, 0);
    c.set_label("ab");
    std::vector<label*> extra;
    for (int k = 0; k < 3; ++k) {
        extra.push_back(new label("x", invalid_id));
        c.body_->add_item(extra.back());
    }
    c.body_->arrangement_ = arrangement_horizontal;
    c.layout_cell(400, 20);
    std::vector<vector2i> before;
    for (label* l : extra) {
        l->look_marked_own_ = false;
        l->look_marked_ = false;
        before.push_back(l->position_);
    }
    c.set_label("a much wider text than before");
    c.layout_cell(400, 20);
    for (std::size_t k = 0; k < extra.size(); ++k) {
        ASSERT_NE(extra[k]->position_, before[k]) << "part " << k << " stands after the label";
        EXPECT_TRUE(extra[k]->look_marked_own_ || extra[k]->look_marked_) << "part " << k;
    }
}

// What the arrangement of a cell and its parts writes, field by field.
std::vector<int> arranged_fields(const table_header_cell& c) {
    std::vector<int> out;
    const auto add = [&out](const vector2i& v) {
        out.push_back(v.x());
        out.push_back(v.y());
    };
    for (const item* i : {static_cast<const item*>(c.icon_), static_cast<const item*>(c.label_)}) {
        add(i->position_);
        add(i->display_offset_);
        add(i->size_);
        out.push_back(i->visible_);
    }
    for (const container* k : {static_cast<const container*>(&c), static_cast<const container*>(c.body_)}) {
        add(k->position_);
        add(k->display_offset_);
        add(k->size_);
        add(k->content_size_);
        add(k->bar_size_);
        add(k->label_size_);
        out.push_back(k->visible_);
        out.push_back(k->h_bar_shown_);
        out.push_back(k->v_bar_shown_);
        out.push_back(static_cast<int>(k->display_label_.size()));
    }
    return out;
}

// A plain cell's layout is worked out from its label's and icon's sizes; the
// containers' own arrangement, run after it, finds every field as it is,
// whatever the text, alignment, icon, skin, editability and cell size.
TEST_F(TableCellTest, AFlatLayoutIsWhatTheArrangementFinds) {
    table_header_cell c(invalid_id);
    struct step {
        const char* what;
        std::function<void(table_header_cell&)> change;
        int width;
        int height;
        bool flat;
    };
    const std::vector<step> steps = {
        {"new", [](table_header_cell&) {}, 100, 16, true},
        {"a value", [](table_header_cell& c) { c.set_label("12.5"); }, 100, 16, true},
        {"a wider value", [](table_header_cell& c) { c.set_label("1234567.25"); }, 100, 16, true},
        {"left", [](table_header_cell& c) { c.set_text_alignment(1, 0); }, 100, 16, true},
        {"right", [](table_header_cell& c) { c.set_text_alignment(2, 0); }, 100, 16, true},
        {"top", [](table_header_cell& c) { c.set_text_alignment(2, 2); }, 100, 16, true},
        {"an icon", [](table_header_cell& c) { c.set_icon_colours({0.0, 1.0, 0.0, 1.0}); }, 100, 16, true},
        {"a narrow column", [](table_header_cell&) {}, 30, 16, true},
        {"a taller row", [](table_header_cell& c) { c.set_text_alignment(0, 0); }, 30, 40, true},
        {"no column", [](table_header_cell&) {}, 0, 16, true},
        {"no text", [](table_header_cell& c) { c.set_label(""); }, 90, 16, true},
        {"a warning", [](table_header_cell& c) {
             c.set_label("-");
             c.set_label_skin_type(skin_type_label_warning);
         }, 90, 16, true},
        {"plain again", [](table_header_cell& c) { c.set_label_skin_type(skin_type_plain); }, 90, 16, true},
        {"editable", [](table_header_cell& c) { c.set_label_editable(true); }, 90, 16, true},
        {"being edited", [](table_header_cell& c) { c.label_->set_editing(true); }, 90, 16, false},
        {"edited no more", [](table_header_cell& c) { c.label_->set_editing(false); }, 120, 16, true},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change(c);
        EXPECT_EQ(c.flat_layout_applies(), s.flat);
        c.layout_cell(s.width, s.height);
        EXPECT_EQ(c.get_size(), (vector2i{std::max(s.width, 0), s.height}));
        const std::vector<int> laid_out = arranged_fields(c);
        // The containers' arrangement, as the cell's size updates run it.
        c.body_->unlock_size_update(true);
        c.body_->lock_size_update();
        c.update_size();
        EXPECT_EQ(arranged_fields(c), laid_out);
    }
    // A header's body holds its sort arrow as well: laid out by the containers.
    table_header_button h(3);
    h.layout_cell(100, 16);
    EXPECT_FALSE(h.flat_layout_applies());
}

TEST_F(TableCellTest, EmptyLabelHidesTheBodyAndNoPictureHidesTheIcon) {
    table_header_cell c(invalid_id);
    c.icon_inset_ = 3;
    c.set_text_alignment(1, 0);
    c.layout_cell(100, 20);
    EXPECT_FALSE(c.body_->visible_);
    EXPECT_FALSE(c.icon_->visible_);
    EXPECT_EQ(c.get_size(), (vector2i{100, 20}));
    c.set_label("x");
    c.layout_cell(100, 20);
    EXPECT_TRUE(c.body_->visible_);
    EXPECT_EQ(c.body_->position_.x(), 3);  // the text starts at the inset
    // Editable with an empty text still shows the body.
    c.set_label("");
    c.set_label_editable(true);
    c.layout_cell(100, 20);
    EXPECT_TRUE(c.body_->visible_);
    EXPECT_TRUE(c.label_->af_);
}

TEST_F(TableCellTest, ColouredIconTakesASquareAndNarrowsTheLabel) {
    table_header_cell c(invalid_id);
    c.set_label("value");
    c.set_text_alignment(1, 0);
    c.set_icon_colours({0.0, 1.0, 0.0, 1.0});
    c.layout_cell(100, 20);
    EXPECT_TRUE(c.icon_->visible_);
    EXPECT_EQ(c.icon_->get_size(), (vector2i{20, 20}));
    EXPECT_EQ(c.icon_->position_, (vector2i{0, 0}));
    EXPECT_LE(c.label_->get_max_size().x(), 80);
    EXPECT_LE(c.label_->get_width(), 80);
    EXPECT_EQ(c.body_->position_.x(), 20);
    // Right alignment puts the icon at the right edge.
    c.set_text_alignment(2, 0);
    c.layout_cell(100, 20);
    EXPECT_EQ(c.icon_->position_.x(), 80);
    // A texture replaces the colours.
    c.set_icon_texture(nullptr);
    EXPECT_FALSE(c.icon_coloured_);
    c.layout_cell(100, 20);
    EXPECT_FALSE(c.icon_->visible_);
}

// Another colour of a shown icon is the icon's look alone: the cell's own
// look and its layout stay as they were. An icon that starts or stops
// showing, or turns from a colour to a picture, changes both.
TEST_F(TableCellTest, AnIconsColourIsTheIconsLookAlone) {
    table_header_cell c(invalid_id);
    c.set_label("7");
    const auto settle = [&c] {
        c.layout_cell(100, 20);
        c.changed_ = false;
        c.look_marked_own_ = false;
        c.icon_->look_marked_ = false;
    };
    c.set_icon_colours({0.0, 1.0, 0.0, 1.0});
    EXPECT_TRUE(c.changed_) << "the icon shows";
    EXPECT_TRUE(c.look_marked_own_);
    settle();
    c.set_icon_colours({1.0, 0.0, 0.0, 1.0});
    EXPECT_FALSE(c.changed_);
    EXPECT_FALSE(c.look_marked_own_);
    EXPECT_TRUE(c.icon_->look_marked_);
    EXPECT_EQ(c.icon_->colour_, (colour4d{1.0, 0.0, 0.0, 1.0}));
    settle();
    // A picture without data: no icon, and no longer a coloured one.
    gl::texture_rectangle empty(true);
    c.set_icon_texture(&empty);
    EXPECT_TRUE(c.changed_);
    EXPECT_TRUE(c.look_marked_own_);
    EXPECT_TRUE(c.icon_->look_marked_);
    settle();
    EXPECT_FALSE(c.icon_->visible_);
    c.set_icon_texture(nullptr);
    EXPECT_FALSE(c.changed_) << "no icon before, none after";
    EXPECT_FALSE(c.look_marked_own_);
    EXPECT_TRUE(c.icon_->look_marked_);
}

TEST_F(TableCellTest, HighlightColoursFollowHoverAndPress) {
    table_header_cell c(invalid_id);
    c.base_colour_ = {0.25, 0.5, 0.75, 1.0};
    c.pressed_ = true;
    c.hovered_ = true;
    c.update_cell_colors();
    EXPECT_DOUBLE_EQ(c.colour_[0], 0.25);  // highlighting off
    c.highlight_ = true;
    c.update_cell_colors();
    EXPECT_DOUBLE_EQ(c.colour_[0], 3.25);
    EXPECT_DOUBLE_EQ(c.colour_[1], 3.5);
    EXPECT_DOUBLE_EQ(c.colour_[2], 3.75);
    EXPECT_DOUBLE_EQ(c.colour_[3], 1.0);
    EXPECT_EQ(c.colour_, c.second_colour_);
    c.hovered_ = false;
    c.update_cell_colors();
    EXPECT_DOUBLE_EQ(c.colour_[0], 2.25);

    // A header ignores the press and brightens by one on hover.
    table_header_button h(invalid_id);
    h.pressed_ = true;
    h.hovered_ = true;
    h.update_cell_colors();
    EXPECT_DOUBLE_EQ(h.colour_[0], 0.0);
    h.sort_enabled_ = true;
    h.update_cell_colors();
    EXPECT_DOUBLE_EQ(h.colour_[0], 1.0);
}

TEST_F(TableCellTest, MouseKindsBecomeCellEvents) {
    table_header_cell c(invalid_id);
    c.set_string_id("sid");
    std::vector<event> got;
    c.event_callback_ = [&got](const event& e) { got.push_back(e); };
    c.draggable_ = true;
    item_mouse_event m;
    m.button = mouse_button_right;
    m.press_position = {50, 50};
    m.position = {50, 50};
    m.state = mouse_pressed;
    EXPECT_TRUE(c.on_mouse(m));
    m.state = mouse_double_clicked;
    EXPECT_TRUE(c.on_mouse(m));
    m.state = mouse_dragged;
    m.position = {52, 48};  // exactly 2 pixels: no drag start
    EXPECT_TRUE(c.on_mouse(m));
    m.position = {50, 53};  // 3 pixels: drag start after the move
    EXPECT_TRUE(c.on_mouse(m));
    m.state = mouse_released;
    EXPECT_TRUE(c.on_mouse(m));
    m.state = mouse_wheel_forward;
    EXPECT_FALSE(c.on_mouse(m));
    ui()->process_event_queues();
    std::vector<int> types;
    for (const event& e : got) types.push_back(e.event_type);
    EXPECT_EQ(types, (std::vector<int>{event_kind::pressed, event_kind::double_pressed, event_kind::pointer_moved,
                                       event_kind::pointer_moved, event_kind::drag_started, event_kind::released}));
    for (const event& e : got) {
        EXPECT_EQ(e.i_value, mouse_button_right);
        EXPECT_EQ(e.string_id, "sid");
        EXPECT_EQ(e.type, 49);
    }
    // Not draggable: no drag start whatever the distance.
    got.clear();
    c.draggable_ = false;
    m.state = mouse_dragged;
    m.position = {90, 90};
    c.on_mouse(m);
    ui()->process_event_queues();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event_type, event_kind::pointer_moved);
}

TEST_F(TableCellTest, HoverBrightensTheRowAndSendsEnterAndLeave) {
    auto* row = new highlight_widget(1);
    auto* c = new table_header_cell(invalid_id);
    row->add_item(c);
    std::unique_ptr<highlight_widget> owner(row);
    std::vector<event> got;
    c->event_callback_ = [&got](const event& e) { got.push_back(e); };
    c->highlight_ = true;
    row->hover_highlight_ = true;
    row->look_marked_own_ = false;
    c->on_mouse_over({1, 1});
    EXPECT_TRUE(c->hovered_);
    EXPECT_NEAR(row->colour_[0], 3.764, 1e-9);
    EXPECT_TRUE(row->look_marked_own_) << "the row's colour is its own look";
    EXPECT_DOUBLE_EQ(c->colour_[0], 1.0);
    row->look_marked_own_ = false;
    c->on_mouse_out();
    EXPECT_NEAR(row->colour_[0], 1.764, 1e-9);
    EXPECT_TRUE(row->look_marked_own_);
    row->look_marked_own_ = false;
    row->on_mouse_out();
    EXPECT_FALSE(row->look_marked_own_) << "the colour it had already";
    EXPECT_DOUBLE_EQ(c->colour_[0], 0.0);
    ui()->process_event_queues();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].event_type, event_kind::pointer_entered);
    EXPECT_EQ(got[1].event_type, event_kind::pointer_left);
    // Without hover highlighting the row keeps its colour, and leaving puts
    // the base colour back anyway.
    row->hover_highlight_ = false;
    row->set_colours({9, 9, 9, 1}, {9, 9, 9, 1});
    row->on_mouse_over({0, 0});
    EXPECT_DOUBLE_EQ(row->colour_[0], 9.0);
    row->on_mouse_out();
    EXPECT_NEAR(row->colour_[0], 1.764, 1e-9);
}

TEST_F(TableCellTest, RowColoursAreTenTimesTheGreys) {
    highlight_widget even(0);
    highlight_widget odd(1);
    EXPECT_NEAR(even.colour_[0], 1.176, 1e-9);
    EXPECT_NEAR(odd.colour_[0], 1.764, 1e-9);
    EXPECT_NEAR(odd.second_colour_[2], 1.764, 1e-9);
    EXPECT_DOUBLE_EQ(odd.colour_[3], 1.0);
    EXPECT_FALSE(odd.auto_colours_);
    EXPECT_TRUE(odd.draw_frame_);
    odd.selected_ = true;
    odd.update_colours();
    EXPECT_NEAR(odd.colour_[0], 5.372, 1e-9);
    EXPECT_NEAR(odd.colour_[1], 2.313, 1e-9);
    EXPECT_NEAR(odd.base_colour_[2], 2.313, 1e-9);
}

TEST_F(TableCellTest, HeaderButtonComesBeforeTheLabel) {
    table_header_button h(3);
    ASSERT_EQ(h.body_->items_.size(), 2u);
    EXPECT_EQ(h.body_->items_[0], h.button_);
    EXPECT_EQ(h.body_->items_[1], h.label_);
    EXPECT_FALSE(h.button_->visible_);
    EXPECT_EQ(h.button_->get_size(), (vector2i{14, 14}));
    // Sort state 1 with sorting off leaves the arrow hidden.
    h.sort_state_ = 1;
    h.update_sort_arrow();
    EXPECT_FALSE(h.button_->visible_);
    EXPECT_EQ(h.button_->get_skin_type(), skin_type_up_arrow);
    h.sort_enabled_ = true;
    h.sort_state_ = 2;
    h.update_sort_arrow();
    EXPECT_TRUE(h.button_->visible_);
    EXPECT_EQ(h.button_->get_skin_type(), skin_type_down_arrow);
    h.sort_state_ = 0;
    h.update_sort_arrow();
    EXPECT_FALSE(h.button_->visible_);
}

TEST_F(TableCellTest, HeaderWidthIsTheWidthAskedWhateverItsTitle) {
    // One rule for every source of a width: narrower than the title cuts the
    // title, it never widens the column.
    table_header_button h(3);
    h.set_label("Extrapolation (s)");
    h.changed_ = false;
    h.set_width(5);
    EXPECT_EQ(h.get_width(), 5);
    EXPECT_TRUE(h.changed_);
    h.set_width(-7);
    EXPECT_EQ(h.get_width(), 0);
    h.set_width(110);
    EXPECT_EQ(h.get_width(), 110) << "narrower than the title";
    const int height = h.get_height();
    h.set_width(400);
    EXPECT_EQ(h.get_width(), 400);
    EXPECT_EQ(h.get_height(), height);
}

TEST_F(TableCellTest, SortClickGoesToTheCallbackOnlyWhenEnabled) {
    table_header_button h(3);
    int clicks = 0;
    std::vector<event> got;
    h.click_callback_ = [&clicks](const item_mouse_event&) { ++clicks; };
    h.event_callback_ = [&got](const event& e) { got.push_back(e); };
    item_mouse_event m;
    m.state = mouse_pressed;
    m.button = mouse_button_left;
    EXPECT_TRUE(h.on_mouse(m));
    EXPECT_EQ(clicks, 0);
    h.sort_enabled_ = true;
    EXPECT_TRUE(h.on_mouse(m));
    EXPECT_EQ(clicks, 1);
    m.button = mouse_button_right;
    EXPECT_TRUE(h.on_mouse(m));
    EXPECT_EQ(clicks, 1);
    ui()->process_event_queues();
    EXPECT_EQ(got.size(), 2u);  // the first press and the right press
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
