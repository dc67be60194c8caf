// The label's display: layout per text mode, text size, line placement per
// alignment, wrapping in mode 8 (also where the width leaves no room), skin
// types, setters, the copy with its own geometry and the search field's
// parts without pictures.

#include "kesh/gl/ui/kglui/label.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kesh/font/font_manager.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Returns the line strings in order, so one comparison checks the number of lines as well as their
// content.
std::vector<std::string> texts(const label& l) {
    std::vector<std::string> out;
    for (const label_text_line& line : l.get_lines()) out.push_back(line.label_string_);
    return out;
}

class label_test : public widget_test {
protected:
    int lh() { return font_manager::instance().line_height(ui()->get_default_font()); }
    int width(const std::string& text) { return font_manager::instance().text_width(text, ui()->get_default_font()); }
};

TEST_F(label_test, construction_lays_the_name_out) {
    // An ASSERT ends just this test; with a line height of 0 the size checks below would prove
    // little.
    ASSERT_GT(lh(), 0) << "the default font must load for these tests";
    label l("Hello", 3);
    EXPECT_EQ(l.get_type(), item_type_label);
    EXPECT_EQ(l.get_skin_type(), skin_type_plain);
    EXPECT_TRUE(l.show_label_);
    EXPECT_EQ(l.text_mode_, 0);
    EXPECT_EQ(texts(l), (std::vector<std::string>{"Hello"}));
    EXPECT_EQ(l.get_lines()[0].width, width("Hello"));
    // The text size adds 4 to the height only; the widget size then adds 8 to the width. A name 30
    // wide at line height 14 gives {30, 18} and {38, 18}.
    EXPECT_EQ(l.label_size_, (vector2i{width("Hello"), lh() + 4}));
    EXPECT_EQ(l.get_size(), (vector2i{width("Hello") + 8, lh() + 4}));
    EXPECT_EQ(l.placeholder_, "Search");
}

TEST_F(label_test, layout_per_text_mode) {
    struct row {
        int mode;
        std::string text;
        std::vector<std::string> lines;
    };
    // Modes 2 and 8 start a new line at a line feed, while the other modes tried here, 42
    // included, put a space in its place. Two line feeds in a row thus give an empty line or two
    // spaces. Empty text still counts as one line.
    const std::vector<row> rows = {
        {0, "", {""}},
        {0, "a\n\nb", {"a  b"}},
        {0, "a\n", {"a "}},
        {1, "a\nb", {"a b"}},
        {2, "a\n\nb", {"a", "", "b"}},
        {2, "a\n", {"a", ""}},
        {2, "", {""}},
        {3, "1\n2", {"1 2"}},
        {8, "a\nb", {"a", "b"}},
        {42, "x\ny", {"x y"}},
        {0, "12", {"12"}},
        {0, "345", {"345"}},
        {0, "a long text", {"a long text"}},
        {2, "one", {"one"}},
        {0, "7", {"7"}},
    };
    // Each text on a fresh label, and on one label written with every text
    // in turn (a table cell's value): the same lines, sizes and widths, and
    // nothing built for the text before is taken for the new one.
    label again("", 1);
    for (const row& r : rows) {
        label fresh("", 1);
        for (label* l : {&fresh, &again}) {
            // set_text builds the lines from the mode in force at that moment, so the mode is
            // written first.
            l->text_mode_ = r.mode;
            l->set_text(r.text);
            EXPECT_EQ(texts(*l), r.lines) << r.mode << " '" << r.text << "'";
            // The label hands back the text with its line feeds, even in modes that lay them out
            // as spaces.
            EXPECT_EQ(l->get_label(), r.text);
            EXPECT_EQ(l->get_display_label(), r.text);
            int widest = 0;
            for (const std::string& t : r.lines) widest = std::max(widest, width(t));
            EXPECT_EQ(l->label_size_, (vector2i{widest, lh() * static_cast<int>(r.lines.size()) + 4})) << r.mode;
            EXPECT_EQ(l->get_size(), (vector2i{widest + 8, lh() * static_cast<int>(r.lines.size()) + 4})) << r.mode;
            for (const label_text_line& line : l->get_lines()) {
                EXPECT_EQ(line.width, width(line.label_string_));
                EXPECT_TRUE(line.text_cache_.text.empty());
            }
        }
    }
}

// The horizontal alignment is the first argument of set_text_alignment, the vertical one the
// second. In both, 0 centres, 1 means left or top and 2 means right or bottom.
TEST_F(label_test, line_placement_per_alignment) {
    label l("", 1);
    l.set_size(200, 40);
    struct vertical_row {
        int alignment, lines, line_height, top;
    };
    // Two lines of 14 take 28 of the height 40: centred they start at (40 - 28) / 2 = 6, at the
    // bottom at 40 - 28 - 1 = 11. Four lines take 56, and the offset stops at 0 instead of going
    // negative.
    for (const vertical_row& r : {vertical_row{0, 2, 14, 6}, vertical_row{1, 2, 14, 2}, vertical_row{2, 2, 14, 11},
                                  vertical_row{0, 4, 14, 0}, vertical_row{2, 4, 14, 0}}) {
        l.set_text_alignment(0, r.alignment);
        EXPECT_EQ(l.text_top_offset(r.lines, r.line_height), r.top) << r.alignment << " " << r.lines;
    }
    struct horizontal_row {
        int alignment, line_width, left;
    };
    // In a width of 200, a line of 50 starts at 75 when centred and at 150 on the right. The
    // margin of 4 is also the lower limit: a right-aligned line of 198 would start at 2 and is
    // moved to 4.
    for (const horizontal_row& r : {horizontal_row{1, 50, 4}, horizontal_row{0, 50, 75}, horizontal_row{2, 50, 150},
                                    horizontal_row{2, 300, 4}, horizontal_row{0, 300, 4}, horizontal_row{2, 198, 4}}) {
        l.set_text_alignment(r.alignment, 0);
        EXPECT_EQ(l.line_left_offset(r.line_width), r.left) << r.alignment << " " << r.line_width;
    }
}

TEST_F(label_test, mode_8_wraps_to_the_width_and_always_ends) {
    const std::string text = "the quick brown fox jumps over the lazy dog and keeps on running";
    // The smallest widths leave no room for even one character, so each piece must take at least
    // one or the layout would make no progress.
    for (int w : {400, 150, 60, 20, 4, 1, 0}) {
        label l("", 1);
        l.set_size(w, 40);
        l.text_mode_ = 8;
        l.set_text(text);
        std::string joined;
        for (const label_text_line& line : l.get_lines()) {
            EXPECT_FALSE(line.label_string_.empty()) << w;
            EXPECT_EQ(line.width, width(line.label_string_));
            joined += line.label_string_;
        }
        // Joined pieces give the text back exactly: the space at a break stays in one of them, and
        // no character is lost or repeated.
        EXPECT_EQ(joined, text) << w;
        if (w == 400) {
            EXPECT_LE(l.get_lines().size(), 2u);
        }
        if (w <= 4) {
            EXPECT_EQ(l.get_lines().size(), text.size()) << w;  // one character a piece
        }
    }
    // Lines broken at spaces stay within the width less two "O".
    label l("", 1);
    l.set_size(150, 40);
    l.text_mode_ = 8;
    l.set_text(text);
    // More than two lines shows that wrapping took place, which the width check below depends on.
    ASSERT_GT(l.get_lines().size(), 2u);
    for (const label_text_line& line : l.get_lines()) EXPECT_LT(line.width, 150 - 4 - 2 * width("O"));
}

TEST_F(label_test, set_label_keeps_line_feeds_and_respects_editing) {
    label l("one", 1);
    l.text_mode_ = 2;
    l.set_label("a\nb");
    EXPECT_EQ(texts(l), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(l.get_label(), "a\nb");
    l.label_as_tooltip_ = true;
    l.set_label("c");
    EXPECT_EQ(l.get_tooltip(), "c");
    l.set_editable(true);
    // While an edit is under way set_label drops its text, so an update from the program cannot
    // overwrite what is being typed.
    l.editing_ = true;
    l.set_label("ignored");
    EXPECT_EQ(l.get_label(), "c");
    l.editing_ = false;
    event e;
    e.id = 1;
    e.event_type = event_kind::text_edited;
    e.s_value = "from event";
    l.apply_event(e);
    EXPECT_EQ(l.get_label(), "from event");
    // An event takes effect only when its id matches the label's own, here 1.
    e.id = 2;
    e.s_value = "other";
    l.apply_event(e);
    EXPECT_EQ(l.get_label(), "from event");
    // Neither set_label nor apply_event queues an event of its own, so an applied edit is not
    // echoed back.
    EXPECT_TRUE(take_events().empty());
}

TEST_F(label_test, editing_size_grows_to_the_text) {
    label l("a rather long text for a small label", 1);
    l.set_size(30, 8);
    EXPECT_EQ(l.get_size(), (vector2i{30, 8}));
    l.set_editable(true);
    l.editing_ = true;
    // During editing the size follows the text and the set size of 30 by 8 is kept aside, to be
    // reported again once the label is no longer editable.
    EXPECT_EQ(l.get_size(), (vector2i{l.label_size_.x() + 8, lh() + 4}));
    EXPECT_EQ(l.get_width(), l.label_size_.x() + 8);
    l.set_editable(false);
    EXPECT_EQ(l.get_size(), (vector2i{30, 8}));
}

TEST_F(label_test, skin_types_and_setters) {
    for (int t : {15, 16, 18, 46, 95}) {
        label l("x", 1);
        l.set_size(50, 30);
        l.apply_skin_type(t);
        EXPECT_TRUE(l.show_label_) << t;
        EXPECT_EQ(l.get_skin_type(), t);
        EXPECT_EQ(l.get_size(), (vector2i{50, 30}));
    }
    label search("", 1);
    search.apply_skin_type(skin_type_search_field);
    // By the alignment values above, {1, 0} is left and vertically centred.
    EXPECT_EQ(search.text_alignment_, (std::array<int, 2>{1, 0}));
    EXPECT_EQ(search.search_part_at({5, 5}), search_part_text);  // no pictures: all text
    label pictured("x", 1);
    pictured.set_size(50, 30);
    pictured.apply_skin_type(skin_type_button);
    // The button skin turns the label text off, unlike the types in the loop, but leaves the size
    // alone too.
    EXPECT_FALSE(pictured.show_label_);
    EXPECT_EQ(pictured.get_size(), (vector2i{50, 30}));

    label l("x", 1);
    l.set_editable(true);
    EXPECT_EQ(l.cursor_, 32513);
    l.set_editable(false);
    EXPECT_EQ(l.cursor_, 32512);

    font_key bigger = l.get_font();
    bigger.size += 6;
    // Filled by hand to stand for an earlier drawing: set_font must empty it, or text rendered in
    // the old font could be shown again.
    l.text_cache_.text = "rendered";
    l.set_font(bigger);
    EXPECT_EQ(l.get_font(), bigger);
    EXPECT_EQ(l.text_cache_.text, "");
    l.set_text("x");
    EXPECT_EQ(l.label_size_.y(), font_manager::instance().line_height(bigger) + 4);
}

TEST_F(label_test, without_a_font_the_text_size_is_the_margins) {
    // The font manager is shared by all tests in the process, so the switch is put back at the
    // end. The checks in between are EXPECTs, which do not leave the test early and skip that
    // step.
    const bool previous = font_manager::instance().distance_field_switch();
    font_manager::instance().set_distance_field_switch(false);
    label l("text", 1);
    font_key missing;
    missing.size = 0;
    l.set_font(missing);
    l.set_text("some text");
    EXPECT_EQ(l.label_size_, (vector2i{0, 4}));
    EXPECT_EQ(l.get_lines()[0].width, 0);
    font_manager::instance().set_distance_field_switch(previous);
}

TEST_F(label_test, copy_keeps_the_lines_and_gets_its_own_geometry) {
    label l("a\nb", 4);
    l.text_mode_ = 2;
    // The constructor laid the text out in mode 0; setting the same text again must still rebuild
    // the lines for mode 2.
    l.set_text("a\nb");
    l.init_draw();
    gl::vertex_v2f* v = l.geometry_.map_buffer();
    v[0] = {1.0f, 2.0f};
    l.geometry_.unmap_buffer();
    label copy(l);
    EXPECT_EQ(texts(copy), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(copy.text_mode_, 2);
    // Checked before the copy's buffer is mapped and written. The 7 written there must not reach
    // the original, whose first vertex has to remain at 1.
    ASSERT_EQ(copy.geometry_.count(), 8);
    gl::vertex_v2f* c = copy.geometry_.map_buffer();
    c[0] = {7.0f, 7.0f};
    copy.geometry_.unmap_buffer();
    v = l.geometry_.map_buffer();
    EXPECT_EQ(v[0].x, 1.0f);
    l.geometry_.unmap_buffer();
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
